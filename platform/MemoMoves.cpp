/*
 * Works out where caret keys, word selection and paging put the caret, and applies every move
 * through Moved. Moved clamps the position, keeps or resets the anchor, and sends the change
 * signals. Positions are offsets into the model's text: each helper maps a position to its line's
 * cached layout with LayoutOf and IndexInLine, lets QTextLayout find the next cursor stop, and
 * maps back with PositionInLine. Where a layout runs out, the helper steps one position across the
 * line end. MoveKey matches a key event against Qt's standard move and select sequences and routes
 * it through CaretMoveTarget. Vertical and page moves share m_preferredX, so the caret keeps its
 * column across short lines.
 */
#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QStyleHints>
#include <QTextLine>
#include <algorithm>

#include "platform/Memo.h"
#include "platform/MemoSupport.h"

namespace corvantis {
namespace {

// Characters that end a word for double-click selection, as Qt's text
// engine has them.
bool IsWordSeparator(QChar c) {
    static constexpr char16_t kSeparators[] = u".,?!@#$:;-<>[](){}=/+%&^*'\"`~|\\";
    return QStringView(kSeparators).contains(c);
}

}  // namespace

using namespace memo;

// --- Caret and selection --------------------------------------------------

void TMemo::ShowCaret() {
    // Makes the caret visible at once and restarts its blink, so it stays solid while it moves.
    // The period is half the flash time, one on and one off phase per flash; a flash time of zero
    // or less means no blinking, and the caret stays on.
    m_caretOn = true;
    const int flash = QGuiApplication::styleHints()->cursorFlashTime();
    if (hasFocus() && flash > 0) m_caretTimer.start(flash / 2, this);
}

void TMemo::Moved(bool keepAnchor, Pos position, bool keepPreferredX) {
    // Every position is clamped to 0..Length, so callers may pass one step past either end.
    position = std::clamp<Pos>(position, 0, m_model.Length());
    const Pos oldCursor = m_cursor;
    const Pos oldAnchor = m_anchor;
    m_cursor = position;
    // Without keepAnchor the anchor follows the cursor, so any selection collapses.
    if (!keepAnchor) m_anchor = position;
    // Only vertical and page moves keep m_preferredX; every other move forgets the column.
    if (!keepPreferredX) m_preferredX = -1;
    ShowCaret();
    EnsureCursorVisible();
    viewport()->update();
    if (m_cursor != oldCursor) {
        emit CursorPositionChanged();
        if (QAccessible::isActive()) {
            QAccessibleTextCursorEvent event(this,
                                             static_cast<int>(std::min<Pos>(m_cursor, INT_MAX)));
            QAccessible::updateAccessibility(&event);
        }
    }
    // Sent when a selection existed before or exists now, and cursor or anchor changed. A plain
    // move from 5 to 6 with no selection sends nothing; Shift+Right from 5 with anchor 5 sends it.
    if ((oldCursor != oldAnchor || m_cursor != m_anchor) &&
        (oldCursor != m_cursor || oldAnchor != m_anchor)) {
        emit SelectionChanged();
    }
    // Tells the input method the caret and surrounding text changed, but only while this box has
    // focus.
    if (hasFocus()) QGuiApplication::inputMethod()->update(Qt::ImQueryInput);
}

void TMemo::SetCursorPosition(Pos position, bool keepAnchor) {
    // Closes the undo step so that typing before and after the jump forms separate undo steps.
    m_model.CloseUndoStep();
    Moved(keepAnchor, position);
}

void TMemo::SelectAll() {
    m_model.CloseUndoStep();
    // The anchor is set at 0, then Moved keeps it and puts the caret at the end.
    m_anchor = 0;
    Moved(true, m_model.Length());
    CopyToSelectionClipboard();
}

void TMemo::CopyToSelectionClipboard() const {
    QClipboard* clipboard = QGuiApplication::clipboard();
    // Does nothing on platforms without a selection clipboard or with an empty selection.
    if (!clipboard->supportsSelection() || !HasSelection()) return;
    // Selections longer than kMaxSelectionClipboard positions are not copied.
    if (std::abs(m_cursor - m_anchor) > kMaxSelectionClipboard) return;
    clipboard->setText(SelectedText(), QClipboard::Selection);
}

// --- Moves ----------------------------------------------------------------

TMemo::Pos TMemo::NextCharacter(Pos position, QTextLayout::CursorMode mode) {
    const std::int64_t line = m_model.LineOf(position);
    Laid& laid = LayoutOf(line);
    const int index = IndexInLine(laid, position);
    // At the end of the line's text the line end counts as one position: for line text "ab"
    // starting at 10, position 12 moves to 13, the next line's start. On the last line the
    // position stays.
    if (index >= laid.layout->text().size())
        return line + 1 < m_model.LineCount() ? position + 1 : position;
    // Otherwise the layout gives the next stop in the mode, a character or a word boundary.
    return PositionInLine(laid, laid.layout->nextCursorPosition(index, mode));
}

TMemo::Pos TMemo::PreviousCharacter(Pos position, QTextLayout::CursorMode mode) {
    Laid& laid = LayoutOf(m_model.LineOf(position));
    const int index = IndexInLine(laid, position);
    // At a line's start the step goes back across the line end to the previous line's end;
    // position 0 stays.
    if (index == 0) return position > 0 ? position - 1 : 0;
    return PositionInLine(laid, laid.layout->previousCursorPosition(index, mode));
}

TMemo::Pos TMemo::VisualMove(Pos position, int direction) {
    // Left and Right move as the line shows: in a right-to-left line Right
    // goes towards its start. Past the line's edge, on to the next or the
    // previous line.
    const std::int64_t line = m_model.LineOf(position);
    Laid& laid = LayoutOf(line);
    const int index = IndexInLine(laid, position);
    const int moved = direction > 0 ? laid.layout->rightCursorPosition(index)
                                    : laid.layout->leftCursorPosition(index);
    // If the layout moved the index, the move stays within the line; an unchanged index means the
    // caret is at the line's visual edge.
    if (moved != index) return PositionInLine(laid, moved);
    const bool rightToLeft = laid.layout->textOption().textDirection() == Qt::RightToLeft;
    // Forward means logical forward: Right in a left-to-right line, or Left in a right-to-left
    // line.
    const bool forward = (direction > 0) != rightToLeft;
    if (forward)
        return index >= laid.layout->text().size() && line + 1 < m_model.LineCount() ? position + 1
                                                                                     : position;
    return index == 0 && position > 0 ? position - 1 : position;
}

TMemo::Pos TMemo::PreviousCodePoint(Pos position) const {
    // Steps back one UTF-16 unit, or two when they form a surrogate pair, so a character outside
    // the Basic Multilingual Plane is not split.
    if (position <= 0) return 0;
    // LayoutOf is not const, so the layout is fetched through a non-const alias.
    auto* self = const_cast<TMemo*>(this);
    Laid& laid = self->LayoutOf(m_model.LineOf(position));
    const int index = IndexInLine(laid, position);
    const QString& text = laid.layout->text();
    if (index >= 2 && text.at(index - 1).isLowSurrogate() && text.at(index - 2).isHighSurrogate())
        return position - 2;
    return position - 1;
}

TMemo::Pos TMemo::VerticalMove(Pos position, std::int64_t rows) {
    const Row from = RowOf(position);
    // The first vertical move records the caret's x in its row. Later moves reuse it until a move
    // with keepPreferredX false resets it to -1 in Moved.
    if (m_preferredX < 0) {
        Laid& laid = LayoutOf(from.line);
        m_preferredX = laid.layout->lineAt(from.sub).cursorToX(IndexInLine(laid, position));
    }
    const Row to = Advance(from, rows);
    // On the first or last row Advance cannot move, and the position stays.
    if (to == from) return position;
    Laid& laid = LayoutOf(to.line);
    // Picks the cursor position in the target row closest to the remembered x.
    const int index = laid.layout->lineAt(to.sub).xToCursor(m_preferredX);
    return PositionInLine(laid, index);
}

// The start of the wrapped row holding the position, which can differ from the model line's start.
TMemo::Pos TMemo::RowStart(Pos position) {
    const Row row = RowOf(position);
    Laid& laid = LayoutOf(row.line);
    return PositionInLine(laid, laid.layout->lineAt(row.sub).textStart());
}

TMemo::Pos TMemo::RowEnd(Pos position) {
    const Row row = RowOf(position);
    Laid& laid = LayoutOf(row.line);
    const QTextLine line = laid.layout->lineAt(row.sub);
    // A row "hello " that wraps at the space has textStart 0 and textLength 6, so end is 6 and
    // becomes 5, before the space. The last row of a line keeps its full end.
    int end = line.textStart() + line.textLength();
    // A wrapped row ends before the space it broke at.
    if (row.sub + 1 < laid.layout->lineCount() && end > line.textStart() &&
        laid.layout->text().at(end - 1).isSpace()) {
        --end;
    }
    return PositionInLine(laid, end);
}

TMemo::Pos TMemo::PageMove(Pos position, int direction) {
    // Taken before scrolling, so the caret can stay at the same height on screen.
    const QRect caret = CursorRect();
    const Row oldTop = m_top;
    if (direction > 0) {
        // The first row not wholly in view comes to the top.
        Row row = m_top;
        // With a 100 px view and 30 px rows, y reaches 30, 60 and 90, then 120 at the fourth row,
        // which is only partly in view and becomes the top. With a 90 px view the loop stops on
        // the exact fit at the fourth row.
        qreal y = 0;
        for (;;) {
            Laid& laid = LayoutOf(row.line);
            y += RowHeight(*laid.layout, laid.height, row.sub);
            const Row next = Advance(row, 1);
            if (next == row || y > ViewHeight()) break;
            row = next;
            if (y == ViewHeight()) break;
        }
        SetTop(row);
    } else {
        Row row = m_top;
        // Walks back while the rows above still fit: with a 100 px view and 30 px rows, three rows
        // fit (90) and a fourth would make 120, so the top moves up three rows.
        qreal y = 0;
        for (;;) {
            const Row previous = Advance(row, -1);
            if (previous == row) break;
            Laid& laid = LayoutOf(previous.line);
            y += RowHeight(*laid.layout, laid.height, previous.sub);
            if (y > ViewHeight()) break;
            row = previous;
        }
        SetTop(row);
    }
    // A first page move takes its column from the caret's left edge.
    if (m_preferredX < 0) m_preferredX = caret.left();
    if (m_top == oldTop) {
        // Nothing to scroll: to the first or the last row.
        return direction > 0 ? VerticalMove(position, std::numeric_limits<std::int32_t>::max())
                             : VerticalMove(position, std::numeric_limits<std::int32_t>::min());
    }
    // The caret goes to the remembered column at the old caret's middle height, which now shows
    // text a page further on.
    return HitTest(QPoint(qRound(m_preferredX), caret.top() + caret.height() / 2));
}

std::pair<TMemo::Pos, TMemo::Pos> TMemo::WordAt(Pos position) {
    Laid& laid = LayoutOf(m_model.LineOf(position));
    const QString& text = laid.layout->text();
    const int length = static_cast<int>(text.size());
    int index = IndexInLine(laid, position);
    // The start: the word boundary before the character at the position.
    int start = index;
    if (index > 0) {
        // At the line's end after a space or a separator, start stays at the end, so the word is
        // empty.
        const bool atEndAfterBlank = index == length && (text.at(index - 1).isSpace() ||
                                                         IsWordSeparator(text.at(index - 1)));
        if (!atEndAfterBlank)
            start = laid.layout->previousCursorPosition(index < length ? index + 1 : index,
                                                        QTextLayout::SkipWords);
    }
    int end = start;
    if (end < length) {
        // A run of separators forms one word of its own; otherwise the word runs up to the next
        // space or separator.
        if (IsWordSeparator(text.at(end))) {
            ++end;
            while (end < length && IsWordSeparator(text.at(end))) ++end;
        } else {
            while (end < length && !text.at(end).isSpace() && !IsWordSeparator(text.at(end))) ++end;
        }
    }
    return {PositionInLine(laid, start), PositionInLine(laid, end)};
}

void TMemo::SelectWordAt(Pos position, bool extend) {
    const auto [start, end] = WordAt(position);
    // A fresh word selection records its bounds as the drag's first word, which later extensions
    // keep selected.
    if (!extend) {
        m_dragStart = start;
        m_dragEnd = end;
        m_anchor = start;
        Moved(true, end);
        return;
    }
    // Extending before the first word anchors at its end and takes the caret to the hovered word's
    // start: first word 10..15 and mouse in word 2..6 give anchor 15 and caret 2.
    if (position < m_dragStart) {
        m_anchor = m_dragEnd;
        Moved(true, std::min(start, m_dragStart));
    } else {
        m_anchor = m_dragStart;
        Moved(true, std::max(end, m_dragEnd));
    }
}

// Only computes the target; MoveKey applies it through Moved. RowStart and RowEnd work on wrapped
// rows, LineStart and LineEnd on model lines.
TMemo::Pos TMemo::CaretMoveTarget(CaretMove caret) {
    switch (caret) {
        case CaretMove::Right:
            return VisualMove(m_cursor, 1);
        case CaretMove::Left:
            return VisualMove(m_cursor, -1);
        case CaretMove::WordRight:
            return NextCharacter(m_cursor, QTextLayout::SkipWords);
        case CaretMove::WordLeft:
            return PreviousCharacter(m_cursor, QTextLayout::SkipWords);
        case CaretMove::Down:
            return VerticalMove(m_cursor, 1);
        case CaretMove::Up:
            return VerticalMove(m_cursor, -1);
        case CaretMove::RowStart:
            return RowStart(m_cursor);
        case CaretMove::RowEnd:
            return RowEnd(m_cursor);
        case CaretMove::LineStart:
            return m_model.LineStart(m_model.LineOf(m_cursor));
        case CaretMove::LineEnd:
            return m_model.LineEnd(m_model.LineOf(m_cursor));
        case CaretMove::Start:
            return 0;
        case CaretMove::Finish:
            return m_model.Length();
        case CaretMove::PageDown:
            return PageMove(m_cursor, 1);
        case CaretMove::PageUp:
            return PageMove(m_cursor, -1);
    }
    // A value outside the listed moves leaves the caret where it is.
    return m_cursor;
}

bool TMemo::MoveKey(QKeyEvent* event) {
    struct KeyMove {
        QKeySequence::StandardKey move;
        QKeySequence::StandardKey select;
        CaretMove caret;
    };
    using enum CaretMove;
    // Tried in order, and the first pair that matches the event wins.
    static constexpr KeyMove kKeyMoves[] = {
        {QKeySequence::MoveToNextChar, QKeySequence::SelectNextChar, Right},
        {QKeySequence::MoveToPreviousChar, QKeySequence::SelectPreviousChar, Left},
        {QKeySequence::MoveToNextWord, QKeySequence::SelectNextWord, WordRight},
        {QKeySequence::MoveToPreviousWord, QKeySequence::SelectPreviousWord, WordLeft},
        {QKeySequence::MoveToNextLine, QKeySequence::SelectNextLine, Down},
        {QKeySequence::MoveToPreviousLine, QKeySequence::SelectPreviousLine, Up},
        {QKeySequence::MoveToStartOfLine, QKeySequence::SelectStartOfLine, RowStart},
        {QKeySequence::MoveToEndOfLine, QKeySequence::SelectEndOfLine, RowEnd},
        {QKeySequence::MoveToStartOfBlock, QKeySequence::SelectStartOfBlock, LineStart},
        {QKeySequence::MoveToEndOfBlock, QKeySequence::SelectEndOfBlock, LineEnd},
        {QKeySequence::MoveToStartOfDocument, QKeySequence::SelectStartOfDocument, Start},
        {QKeySequence::MoveToEndOfDocument, QKeySequence::SelectEndOfDocument, Finish},
        {QKeySequence::MoveToNextPage, QKeySequence::SelectNextPage, PageDown},
        {QKeySequence::MoveToPreviousPage, QKeySequence::SelectPreviousPage, PageUp},
    };
    for (const KeyMove& move : kKeyMoves) {
        const bool select = event->matches(move.select);
        if (!select && !event->matches(move.move)) continue;
        // Each caret key closes the undo step before it moves.
        m_model.CloseUndoStep();
        const bool sideways = move.caret == Right || move.caret == Left;
        // Only the plain Left and Right keys collapse a selection; other plain keys move from the
        // caret itself.
        if (!select && HasSelection() && sideways) {
            // Left and Right end a selection at its edge, as Qt's boxes do.
            Moved(false, move.caret == Right ? std::max(m_cursor, m_anchor)
                                             : std::min(m_cursor, m_anchor));
            return true;
        }
        // Up, Down and the page keys aim at the column the caret came from.
        const bool keepX = move.caret == Down || move.caret == Up || move.caret == PageDown ||
                           move.caret == PageUp;
        // A select key keeps the anchor, so the selection grows or shrinks from it.
        Moved(select, CaretMoveTarget(move.caret), keepX);
        // A selection made from the keyboard is mirrored into the primary selection too.
        if (select) CopyToSelectionClipboard();
        return true;
    }
    // False tells the caller the key is no caret move.
    return false;
}

}  // namespace corvantis
