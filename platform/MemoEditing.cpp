/*
 * Carries out TMemo's changes to the text. Keys, the clipboard and input-method commits end in
 * Edit; undo and redo end in the model's Undo and Redo. Edit replaces a range in the model and
 * keeps the top line on the same text. AfterChange then drops every cached layout, clamps the top
 * row, updates the scroll bar and emits TextChanged, and Moved puts the caret after the new text.
 * Commands close the model's undo step before and after; typing, Backspace and Delete pass a merge
 * kind and leave the step open.
 */
#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QInputMethod>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <algorithm>

#include "platform/Memo.h"
#include "platform/MemoSupport.h"

namespace corvantis {
namespace {

// Empty text is false, so a key with no text, such as an arrow, never types. Surrogate halves pass
// so characters outside the BMP can be typed.
bool IsPrintableText(const QString& text) {
    if (text.isEmpty()) return false;
    return std::all_of(text.begin(), text.end(), [](QChar c) {
        return c.isPrint() || c.isSurrogate() || c == QLatin1Char('\t');
    });
}

// Alt, Meta and Control with a key are commands, never text: Alt with a
// letter that no button takes must not change the list. Control with Alt
// is how AltGr arrives on some systems, and types what it names.
bool TypesText(const QKeyEvent* event) {
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    // Ctrl and Alt together count as AltGr, so a Ctrl+Alt key whose text is "@" types "@", while
    // Alt+F or Ctrl+C alone returns false.
    const bool altGr = (modifiers & Qt::ControlModifier) && (modifiers & Qt::AltModifier);
    if (!altGr && (modifiers & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)))
        return false;
    return IsPrintableText(event->text());
}

}  // namespace

using namespace memo;

// --- Editing --------------------------------------------------------------

void TMemo::Edit(Pos from, Pos to, const QString& text, UndoMerge merge) {
    const std::int64_t linesBefore = m_model.LineCount();
    const std::int64_t editLine = m_model.LineOf(from);
    const Pos lengthBefore = m_model.Length();
    QString removed;
    const bool accessible = QAccessible::isActive();
    // The removed text is read before Replace, and only while accessibility is active and the
    // range is under 1048576 units. A longer removal is reported with no text, which
    // NotifyAccessibility skips.
    if (accessible && to - from < (Pos{1} << 20)) removed = FromModelUtf8(m_model.Utf8(from, to));
    // A refused Replace beeps and changes nothing here: caret, top row, layouts and signals stay
    // as they were.
    if (!m_model.Replace(from, to, ToModelUtf8(text), merge)) {
        QApplication::beep();
        return;
    }
    // The length the edit added as stored: old length 100, replacing 10..15 with "abc" leaves 98,
    // and 98 - (100 - 5) = 3.
    const Pos inserted = m_model.Length() - (lengthBefore - (to - from));
    if (editLine < m_top.line) {
        m_top.line = std::max(editLine, m_top.line + m_model.LineCount() - linesBefore);
        m_top.sub = 0;
    }
    // The caret collapses to from before AfterChange, because the old caret may lie past the end
    // of a shortened text. -1 makes the next Up or Down aim from the new caret's own x.
    m_cursor = m_anchor = from;
    m_preferredX = -1;
    AfterChange();
    Moved(false, from + inserted);
    // The inserted text is read back from the model, not taken from the argument, and is left
    // empty at 1048576 units or more.
    if (accessible) {
        NotifyAccessibility(from, removed,
                            inserted < (Pos{1} << 20)
                                ? FromModelUtf8(m_model.Utf8(from, from + inserted))
                                : QString());
    }
}

void TMemo::AfterChange() {
    ForgetLayouts();
    // With every layout dropped, the top line and its wrapped-line index are clamped against the
    // new text; LayoutOf lays the top line out again to count its wrapped lines.
    m_top.line = std::min(m_top.line, m_model.LineCount() - 1);
    m_top.sub = std::min(m_top.sub, LayoutOf(m_top.line).layout->lineCount() - 1);
    UpdateScrollBar();
    viewport()->update();
    emit TextChanged();
}

void TMemo::NotifyAccessibility(Pos from, const QString& removed, const QString& inserted) {
    // Accessible offsets are ints, so the position is clipped at INT_MAX. Removal goes out before
    // insertion at the same offset, so a replacement reads as a delete and then an insert; an
    // empty string sends nothing.
    const int at = static_cast<int>(std::min<Pos>(from, INT_MAX));
    if (!removed.isEmpty()) {
        QAccessibleTextRemoveEvent event(this, at, removed);
        QAccessible::updateAccessibility(&event);
    }
    if (!inserted.isEmpty()) {
        QAccessibleTextInsertEvent event(this, at, inserted);
        QAccessible::updateAccessibility(&event);
    }
}

void TMemo::DeleteSelection() {
    if (!HasSelection()) return;
    Edit(std::min(m_cursor, m_anchor), std::max(m_cursor, m_anchor), QString(), UndoMerge::None);
}

void TMemo::InsertText(const QString& text) {
    // The step is closed before and after, so inserted text, such as a paste or an accessibility
    // edit, is kept apart from typing on either side.
    m_model.CloseUndoStep();
    Edit(std::min(m_cursor, m_anchor), std::max(m_cursor, m_anchor), text, UndoMerge::None);
    m_model.CloseUndoStep();
}

void TMemo::Copy() const {
    if (!HasSelection()) return;
    QGuiApplication::clipboard()->setText(SelectedText());
}

void TMemo::Cut() {
    if (!HasSelection()) return;
    // Copy runs first, while the selection still exists; the deletion then starts a new undo step.
    Copy();
    m_model.CloseUndoStep();
    DeleteSelection();
}

void TMemo::Paste() {
    const QString text = QGuiApplication::clipboard()->text();
    // A clipboard without text gives an empty string and does nothing; otherwise the paste
    // replaces the selection through InsertText.
    if (text.isEmpty()) return;
    InsertText(text);
}

void TMemo::Undo() {
    Pos position = 0;
    // With nothing to undo it returns false and nothing changes; otherwise the model gives the
    // caret's new place, and the same steps as after an edit follow.
    if (!m_model.Undo(position)) return;
    m_cursor = m_anchor = position;
    AfterChange();
    Moved(false, position);
}

void TMemo::Redo() {
    Pos position = 0;
    if (!m_model.Redo(position)) return;
    m_cursor = m_anchor = position;
    AfterChange();
    Moved(false, position);
}

bool TMemo::EditKey(QKeyEvent* event) {
    // Keypad is masked out so keypad keys act like the main ones; ctrl and shift mean that
    // modifier alone.
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    const int key = event->key();
    const bool ctrl = modifiers == Qt::ControlModifier;
    const bool shift = modifiers == Qt::ShiftModifier;
    const Pos from = std::min(m_cursor, m_anchor);
    const Pos to = std::max(m_cursor, m_anchor);

    if (event->matches(QKeySequence::Undo)) {
        Undo();
    } else if (event->matches(QKeySequence::Redo) || (ctrl && key == Qt::Key_Y) ||
               (modifiers == (Qt::ControlModifier | Qt::ShiftModifier) && key == Qt::Key_Z)) {
        // Ctrl+Y and Ctrl+Shift+Z redo as well as the platform's own Redo key.
        Redo();
    } else if (event->matches(QKeySequence::Cut) || (shift && key == Qt::Key_Delete)) {
        // Shift+Delete cuts, Ctrl+Insert copies and Shift+Insert pastes, besides the platform's
        // own keys.
        Cut();
    } else if (event->matches(QKeySequence::Copy) || (ctrl && key == Qt::Key_Insert)) {
        Copy();
    } else if (event->matches(QKeySequence::Paste) || (shift && key == Qt::Key_Insert)) {
        Paste();
    } else if (event->matches(QKeySequence::SelectAll)) {
        SelectAll();
    } else if (event->matches(QKeySequence::DeleteStartOfWord)) {
        m_model.CloseUndoStep();
        // With a selection the word-delete keys remove just the selection. Without one, to is the
        // caret and the range runs from the word stop before it.
        Edit(HasSelection() ? from : PreviousCharacter(m_cursor, QTextLayout::SkipWords), to,
             QString(), UndoMerge::None);
    } else if (event->matches(QKeySequence::DeleteEndOfWord)) {
        m_model.CloseUndoStep();
        Edit(from, HasSelection() ? to : NextCharacter(m_cursor, QTextLayout::SkipWords), QString(),
             UndoMerge::None);
    } else if (key == Qt::Key_Backspace && (modifiers & ~Qt::ShiftModifier) == 0) {
        if (HasSelection()) {
            m_model.CloseUndoStep();
            DeleteSelection();
        } else if (m_cursor > 0) {
            // Backspace accepts Shift but no other modifier, and does nothing at position 0. Its
            // merge kind lets a run of presses group in the model's undo.
            Edit(PreviousCodePoint(m_cursor), m_cursor, QString(), UndoMerge::Backspace);
        }
    } else if (event->matches(QKeySequence::Delete)) {
        if (HasSelection()) {
            m_model.CloseUndoStep();
            DeleteSelection();
        } else if (m_cursor < m_model.Length()) {
            // Delete at the very end of the text does nothing; otherwise it removes up to the next
            // caret stop in SkipCharacters mode.
            Edit(m_cursor, NextCharacter(m_cursor, QTextLayout::SkipCharacters), QString(),
                 UndoMerge::Delete);
        }
    } else if ((key == Qt::Key_Return || key == Qt::Key_Enter) &&
               (modifiers & ~Qt::ShiftModifier) == 0) {
        // Shift+Enter breaks the line inside the paragraph, as Qt's boxes do.
        m_model.CloseUndoStep();
        // Shift+Enter puts in U+2028, which the model keeps inside the line; only the LF from
        // plain Enter starts a new line.
        Edit(from, to,
             (modifiers & Qt::ShiftModifier) ? QString(QChar::LineSeparator) : QStringLiteral("\n"),
             UndoMerge::None);
        m_model.CloseUndoStep();
    } else {
        // Anything else returns false, so keyPressEvent can try it as typed text.
        return false;
    }
    return true;
}

void TMemo::keyPressEvent(QKeyEvent* event) {
    // The layout cache is bounded: past kMaxKeptLayouts entries, every layout is dropped before
    // the key is handled.
    if (m_layouts.size() > kMaxKeptLayouts) ForgetLayouts();
    // Caret keys are tried before editing keys; a key either one handles is consumed.
    if (MoveKey(event) || EditKey(event)) {
        event->accept();
        return;
    }
    // Tab moves the focus on; where no other control takes it, it types nothing.
    const bool tab = event->key() == Qt::Key_Tab || event->key() == Qt::Key_Backtab;
    if (!tab && TypesText(event)) {
        const Pos from = std::min(m_cursor, m_anchor);
        const Pos to = std::max(m_cursor, m_anchor);
        // Typing over a selection closes the open step first, so the replacement starts a step of
        // its own; plain typing can merge with the typing before it.
        if (from != to) m_model.CloseUndoStep();
        Edit(from, to, event->text(), UndoMerge::Typing);
        event->accept();
        return;
    }
    // Unhandled keys, Tab among them, are ignored so the parent widget can act on them.
    event->ignore();
}

bool TMemo::event(QEvent* event) {
    if (event->type() == QEvent::ShortcutOverride) {
        // The box's own keys are not anybody's shortcuts while it has the focus.
        auto* key = static_cast<QKeyEvent*>(event);
        static const QKeySequence::StandardKey kOwn[] = {
            QKeySequence::Copy,
            QKeySequence::Cut,
            QKeySequence::Paste,
            QKeySequence::Undo,
            QKeySequence::Redo,
            QKeySequence::SelectAll,
            QKeySequence::Delete,
            QKeySequence::DeleteStartOfWord,
            QKeySequence::DeleteEndOfWord,
            QKeySequence::MoveToNextWord,
            QKeySequence::MoveToPreviousWord,
            QKeySequence::MoveToStartOfDocument,
            QKeySequence::MoveToEndOfDocument,
            QKeySequence::SelectNextWord,
            QKeySequence::SelectPreviousWord,
            QKeySequence::SelectStartOfDocument,
            QKeySequence::SelectEndOfDocument,
            QKeySequence::MoveToStartOfLine,
            QKeySequence::MoveToEndOfLine,
        };
        const bool own = std::any_of(std::begin(kOwn), std::end(kOwn),
                                     [&](QKeySequence::StandardKey k) { return key->matches(k); });
        const bool ctrl = key->modifiers() == Qt::ControlModifier;
        // Accepting the override claims the key, so its key press reaches keyPressEvent rather
        // than a shortcut with the same keys. Typed text, Ctrl+Y and Ctrl+Insert, which EditKey
        // also handles, are claimed too.
        if (own || TypesText(key) ||
            (ctrl && (key->key() == Qt::Key_Y || key->key() == Qt::Key_Insert))) {
            event->accept();
            return true;
        }
    }
    return QAbstractScrollArea::event(event);
}

// --- Input methods --------------------------------------------------------

void TMemo::inputMethodEvent(QInputMethodEvent* event) {
    // A commit is a nonempty commit string or a replacement; an event that only carries a preedit
    // skips the edit.
    const bool commits = !event->commitString().isEmpty() || event->replacementLength() > 0;
    if (commits) {
        Pos from = std::min(m_cursor, m_anchor);
        Pos to = std::max(m_cursor, m_anchor);
        // A replacement is relative to the caret and kept inside the caret's line: with the caret
        // at 105 on a line spanning 100..110, start -3 and length 3 replace 102..105.
        if (event->replacementLength() > 0 || event->replacementStart() != 0) {
            const std::int64_t line = m_model.LineOf(m_cursor);
            from = std::clamp<Pos>(m_cursor + event->replacementStart(), m_model.LineStart(line),
                                   m_model.LineEnd(line));
            to = std::clamp<Pos>(from + event->replacementLength(), from, m_model.LineEnd(line));
        }
        // The old preedit is cleared before Edit so no layout built during the edit includes it.
        m_preedit.clear();
        Edit(from, to, event->commitString(), UndoMerge::Typing);
    }
    m_preedit = event->preeditString();
    m_preeditFormats.clear();
    // Without a Cursor attribute, the preedit caret stands at the preedit's end.
    m_preeditCursor = static_cast<int>(m_preedit.size());
    m_preeditCursorVisible = true;
    for (const QInputMethodEvent::Attribute& attribute : event->attributes()) {
        if (attribute.type == QInputMethodEvent::TextFormat) {
            const QTextCharFormat format = attribute.value.value<QTextFormat>().toCharFormat();
            if (format.isValid()) {
                QTextLayout::FormatRange range;
                // Format ranges index the caret line's layout, so they are shifted by the caret's
                // index in that line.
                range.start =
                    IndexInLine(LayoutOf(m_model.LineOf(m_cursor)), m_cursor) + attribute.start;
                range.length = attribute.length;
                range.format = format;
                m_preeditFormats.append(range);
            }
        } else if (attribute.type == QInputMethodEvent::Cursor) {
            m_preeditCursor = attribute.start;
            // A Cursor attribute of length 0 hides the preedit caret.
            m_preeditCursorVisible = attribute.length != 0;
        } else if (attribute.type == QInputMethodEvent::Selection && m_preedit.isEmpty()) {
            // Selection attributes are taken only with no preedit and count from the caret line's
            // start; the anchor is clamped into the text.
            const Pos lineStart = m_model.LineStart(m_model.LineOf(m_cursor));
            m_anchor = std::clamp<Pos>(lineStart + attribute.start, 0, m_model.Length());
            Moved(true, lineStart + attribute.start + attribute.length);
        }
    }
    // The caret's line is laid out again, with or without the preedit.
    m_layouts.erase(m_model.LineOf(m_cursor));
    m_lastTopValid = false;
    EnsureCursorVisible();
    viewport()->update();
    event->accept();
}

QVariant TMemo::inputMethodQuery(Qt::InputMethodQuery query) const {
    // Positions and surrounding text are given within the caret's line, which keeps answers small
    // in a long text; only ImAbsolutePosition counts from the start of the text.
    const std::int64_t line = m_model.LineOf(m_cursor);
    const Pos lineStart = m_model.LineStart(line);
    const Pos lineEnd = m_model.LineEnd(line);
    const auto lineText = [&](Pos from, Pos to) { return FromModelUtf8(m_model.Utf8(from, to)); };
    switch (query) {
        case Qt::ImEnabled:
            return isEnabled();
        case Qt::ImReadOnly:
            return false;
        case Qt::ImHints:
            return static_cast<int>(inputMethodHints());
        case Qt::ImFont:
            return font();
        case Qt::ImCursorRectangle:
            // CursorRect is in viewport coordinates; the viewport's offset moves it into the
            // widget's own.
            return QRectF(CursorRect().translated(viewport()->geometry().topLeft()));
        case Qt::ImAnchorRectangle:
            return QRectF(CursorRect().translated(viewport()->geometry().topLeft()));
        case Qt::ImInputItemClipRectangle:
            return QRectF(viewport()->geometry());
        case Qt::ImCursorPosition:
            return static_cast<int>(m_cursor - lineStart);
        case Qt::ImAnchorPosition:
            // An anchor on another line is clamped to the caret line's ends, so the offset stays
            // inside the surrounding text.
            return static_cast<int>(std::clamp(m_anchor, lineStart, lineEnd) - lineStart);
        case Qt::ImAbsolutePosition:
            return static_cast<qlonglong>(m_cursor);
        case Qt::ImSurroundingText:
            return lineText(lineStart, lineEnd);
        case Qt::ImTextBeforeCursor:
            return lineText(lineStart, m_cursor);
        case Qt::ImTextAfterCursor:
            return lineText(m_cursor, lineEnd);
        case Qt::ImCurrentSelection:
            // A selection longer than kMaxSelectionClipboard is reported as empty instead of being
            // built as one string.
            return std::abs(m_cursor - m_anchor) <= kMaxSelectionClipboard ? SelectedText()
                                                                           : QString();
        case Qt::ImMaximumTextLength:
            return QVariant();
        default:
            return QAbstractScrollArea::inputMethodQuery(query);
    }
}

}  // namespace corvantis
