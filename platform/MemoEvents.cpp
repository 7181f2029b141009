/*
 * Turns Qt's mouse, wheel, timer, focus, resize and paint events for the text box into changes of
 * its caret, selection and scroll state. A left press starts a drag by characters, a double click
 * starts one by words, and a press soon after a double click starts one by whole lines; moves then
 * extend the selection by that unit through Moved and SelectWordAt. While a drag is outside the
 * view, a timer scrolls one row at a time. Three timers share timerEvent: the caret blink, the
 * auto-scroll and the triple-click window. Painting walks the cached line layouts from the top row
 * down and draws the selection and the caret on the way.
 */
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFocusEvent>
#include <QGuiApplication>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QStyleHints>
#include <QTextLine>
#include <QWheelEvent>
#include <algorithm>

#include "platform/Memo.h"
#include "platform/MemoSupport.h"

namespace corvantis {
namespace {

// Translates the label in the QWidgetTextControl context, so Qt's own translations for these
// standard entries apply, and appends the platform's shortcut after a tab, which QMenu shows as
// the shortcut column; a key with no binding, such as UnknownKey, adds nothing.
QString WithShortcut(const char* text, QKeySequence::StandardKey key) {
    QString label = QCoreApplication::translate("QWidgetTextControl", text);
    const QKeySequence sequence(key);
    if (!sequence.isEmpty())
        label += QLatin1Char('\t') + sequence.toString(QKeySequence::NativeText);
    return label;
}

}  // namespace

using namespace memo;

// --- Mouse and wheel ------------------------------------------------------

void TMemo::mousePressEvent(QMouseEvent* event) {
    const QPoint point = event->position().toPoint();
    // Closes the open undo step before the caret moves, so edits on either side of the click are
    // not joined into one.
    m_model.CloseUndoStep();
    if (event->button() == Qt::LeftButton) {
        const Pos position = HitTest(point);
        // A press counts as the third click only while the timer from the double click runs and
        // the press lies within the drag distance of that double click.
        if (m_tripleClickTimer.isActive() &&
            (point - m_tripleClickPoint).manhattanLength() < QApplication::startDragDistance()) {
            // A third click takes the whole line with its line end.
            m_tripleClickTimer.stop();
            const std::int64_t line = m_model.LineOf(position);
            m_dragStart = m_model.LineStart(line);
            // Ending at the next line's start takes the line end into the selection; the last line
            // has none, so the selection stops at its end.
            m_dragEnd = line + 1 < m_model.LineCount() ? m_model.LineStart(line + 1)
                                                       : m_model.LineEnd(line);
            // The anchor is set first and Moved keeps it, so the selection spans the whole line.
            m_anchor = m_dragStart;
            Moved(true, m_dragEnd);
            m_drag = DragUnit::Line;
        } else {
            // With Shift the existing anchor stays and the selection grows; without it the
            // selection collapses at the click.
            Moved((event->modifiers() & Qt::ShiftModifier) != 0, position);
            m_drag = DragUnit::Character;
        }
        // Kept for the auto-scroll timer, which reads it between move events.
        m_lastMouse = point;
        event->accept();
    } else if (event->button() == Qt::MiddleButton &&
               QGuiApplication::clipboard()->supportsSelection()) {
        // The middle button pastes the primary selection at the click point: the caret moves there
        // first, and an empty selection inserts nothing.
        const QString text = QGuiApplication::clipboard()->text(QClipboard::Selection);
        Moved(false, HitTest(point));
        if (!text.isEmpty()) InsertText(text);
        event->accept();
    } else {
        // Other buttons are ignored, so the event goes on to the parent.
        event->ignore();
    }
}

void TMemo::mouseMoveEvent(QMouseEvent* event) {
    // Only a drag started by a press in this box, with the left button still held, extends the
    // selection.
    if (m_drag == DragUnit::None || !(event->buttons() & Qt::LeftButton)) {
        event->ignore();
        return;
    }
    m_lastMouse = event->position().toPoint();
    const Pos position = HitTest(m_lastMouse);
    if (m_drag == DragUnit::Word) {
        SelectWordAt(position, true);
    } else if (m_drag == DragUnit::Line) {
        const std::int64_t line = m_model.LineOf(position);
        // Above the first selected lines, the anchor goes to their end and the caret to the start
        // of the line under the mouse; otherwise the anchor stays at their start and the caret
        // goes past the hovered line's end, so the first lines stay selected either way.
        if (position < m_dragStart) {
            m_anchor = m_dragEnd;
            Moved(true, m_model.LineStart(line));
        } else {
            m_anchor = m_dragStart;
            Moved(true, line + 1 < m_model.LineCount() ? m_model.LineStart(line + 1)
                                                       : m_model.LineEnd(line));
        }
    } else {
        Moved(true, position);
    }
    // The timer starts only when not already running, because starting it again would restart its
    // period on every mouse move.
    const bool outside = m_lastMouse.y() < 0 || m_lastMouse.y() >= ViewHeight();
    if (outside && !m_autoScrollTimer.isActive()) {
        m_autoScrollTimer.start(kAutoScrollInterval, this);
    } else if (!outside) {
        m_autoScrollTimer.stop();
    }
    event->accept();
}

void TMemo::mouseReleaseEvent(QMouseEvent* event) {
    if (m_drag == DragUnit::None) {
        event->ignore();
        return;
    }
    // Ending the drag stops auto-scroll and mirrors the final selection into the primary
    // selection.
    m_drag = DragUnit::None;
    m_autoScrollTimer.stop();
    CopyToSelectionClipboard();
    event->accept();
}

void TMemo::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    m_model.CloseUndoStep();
    const QPoint point = event->position().toPoint();
    // Selects the word and sets m_drag to Word, so the following moves extend by whole words.
    SelectWordAt(HitTest(point), false);
    m_drag = DragUnit::Word;
    m_tripleClickPoint = point;
    // Opens the window in which a further press at this point counts as a triple click.
    m_tripleClickTimer.start(QApplication::doubleClickInterval(), this);
    CopyToSelectionClipboard();
    event->accept();
}

void TMemo::wheelEvent(QWheelEvent* event) {
    // Partial wheel steps add up: with a step of 120, deltas of 50, 50 and 50 give 150, so one
    // notch with 30 left over. Division truncates toward zero, so -150 gives -1 notch and -30 left
    // over.
    const int delta = event->angleDelta().y() + m_wheelRemainder;
    const int notches = delta / QWheelEvent::DefaultDeltasPerStep;
    m_wheelRemainder = delta % QWheelEvent::DefaultDeltasPerStep;
    if (notches == 0) {
        event->accept();
        return;
    }
    const Row before = m_top;
    // A positive delta (wheel turned away) scrolls back: one notch with three wheel lines moves
    // the top three rows up.
    SetTop(Advance(m_top, -static_cast<std::int64_t>(notches) * QApplication::wheelScrollLines()));
    // At either end the wheel belongs to whatever holds the box.
    if (m_top == before) {
        // Ignoring the event passes it to the parent.
        event->ignore();
    } else {
        event->accept();
    }
}

void TMemo::timerEvent(QTimerEvent* event) {
    if (event->timerId() == m_caretTimer.timerId()) {
        // Each tick flips the caret between shown and hidden and repaints.
        m_caretOn = !m_caretOn;
        viewport()->update();
    } else if (event->timerId() == m_autoScrollTimer.timerId()) {
        // Above the view gives -1, below gives 1. Once the pointer is back inside, the timer
        // stops.
        const int direction = m_lastMouse.y() < 0 ? -1 : m_lastMouse.y() >= ViewHeight() ? 1 : 0;
        if (direction == 0) {
            m_autoScrollTimer.stop();
            return;
        }
        SetTop(Advance(m_top, direction));
        // Hit-tests the view's top or bottom pixel row at the mouse's x, so the selection reaches
        // the row just scrolled in rather than a point outside the view.
        const QPoint inside(m_lastMouse.x(), direction < 0 ? 0 : ViewHeight() - 1);
        const Pos position = HitTest(inside);
        // A word drag keeps extending by words; any other drag unit moves the caret to the point.
        if (m_drag == DragUnit::Word) {
            SelectWordAt(position, true);
        } else {
            Moved(true, position);
        }
    } else if (event->timerId() == m_tripleClickTimer.timerId()) {
        // Stopping here ends the triple-click window after one interval.
        m_tripleClickTimer.stop();
    } else {
        // Any other timer goes to the base class.
        QAbstractScrollArea::timerEvent(event);
    }
}

// --- Menu, focus, paint ---------------------------------------------------

QMenu* TMemo::CreateStandardContextMenu() {
    // The menu is parented to the box; the caller decides how long it lives.
    auto* menu = new QMenu(this);
    // Sets each action's label, object name and enabled state, and connects it with this as
    // context, so the connection ends with the box.
    const auto add = [&](const char* name, const char* text, QKeySequence::StandardKey key,
                         bool enabled, auto slot) {
        QAction* action = menu->addAction(WithShortcut(text, key));
        action->setObjectName(QString::fromLatin1(name));
        action->setEnabled(enabled);
        connect(action, &QAction::triggered, this, slot);
    };
    // Cut, Copy and Delete are enabled only while something is selected.
    const bool selection = HasSelection();
    add("edit-undo", "&Undo", QKeySequence::Undo, IsUndoAvailable(), [this] { Undo(); });
    add("edit-redo", "&Redo", QKeySequence::Redo, IsRedoAvailable(), [this] { Redo(); });
    menu->addSeparator();
    add("edit-cut", "Cu&t", QKeySequence::Cut, selection, [this] { Cut(); });
    add("edit-copy", "&Copy", QKeySequence::Copy, selection, [this] { Copy(); });
    // mimeData can be null, so Paste is enabled only when there is clipboard data and it holds
    // text.
    const QMimeData* clipboard = QGuiApplication::clipboard()->mimeData();
    add("edit-paste", "&Paste", QKeySequence::Paste, clipboard && clipboard->hasText(),
        [this] { Paste(); });
    // Delete has no standard shortcut, so its label has no shortcut part. It closes the undo step
    // before deleting, so the deletion is not joined to earlier typing.
    add("edit-delete", "Delete", QKeySequence::UnknownKey, selection, [this] {
        m_model.CloseUndoStep();
        DeleteSelection();
    });
    menu->addSeparator();
    // Select All is enabled only when the model has text.
    add("select-all", "Select All", QKeySequence::SelectAll, !m_model.IsEmpty(),
        [this] { SelectAll(); });
    return menu;
}

void TMemo::contextMenuEvent(QContextMenuEvent* event) {
    QMenu* menu = CreateStandardContextMenu();
    // The menu pops up without blocking and deletes itself once it closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
    event->accept();
}

void TMemo::focusInEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusInEvent(event);
    // Gaining focus shows the caret at once and restarts the blink. The repaint switches the
    // colours to the Active palette group.
    ShowCaret();
    viewport()->update();
}

void TMemo::focusOutEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusOutEvent(event);
    // Losing focus stops the blink and hides the caret; painting then uses the Inactive palette
    // group.
    m_caretTimer.stop();
    m_caretOn = false;
    viewport()->update();
}

void TMemo::changeEvent(QEvent* event) {
    QAbstractScrollArea::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        // Cached layouts carry the old font's measures, so they are dropped and the scroll range
        // is recomputed from the new row heights.
        ForgetLayouts();
        UpdateScrollBar();
        viewport()->update();
    }
}

void TMemo::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    // A new width changes where lines wrap, so every cached layout and the scroll range are
    // redone.
    ForgetLayouts();
    UpdateScrollBar();
}

void TMemo::paintEvent(QPaintEvent* event) {
    // The layout cache is cleared whole once it holds more than kMaxKeptLayouts lines.
    if (m_layouts.size() > kMaxKeptLayouts) ForgetLayouts();
    QPainter painter(viewport());
    const QRect area = event->rect();
    // Without focus, the selection takes the Inactive highlight colours.
    const QPalette::ColorGroup group = hasFocus() ? QPalette::Active : QPalette::Inactive;
    QTextCharFormat selected;
    selected.setBackground(palette().brush(group, QPalette::Highlight));
    selected.setForeground(palette().brush(group, QPalette::HighlightedText));
    const Pos selectionStart = std::min(m_cursor, m_anchor);
    const Pos selectionEnd = std::max(m_cursor, m_anchor);
    // The caret is drawn only in the blink's on phase, with focus, and while there is either no
    // preedit text or the preedit asks for its cursor to be shown.
    const bool caretShown =
        m_caretOn && hasFocus() && (m_preedit.isEmpty() || m_preeditCursorVisible);
    const int caretWidth = style()->pixelMetric(QStyle::PM_TextCursorWidth, nullptr, this);
    painter.setPen(palette().color(group, QPalette::Text));

    Laid& first = LayoutOf(m_top.line);
    // Starts above the view by the top row's offset within its line: if the top row is row 2 of a
    // line at y 30, the line is drawn from y -30. The row index is clamped to the layout's last
    // row.
    qreal y = -first.layout->lineAt(std::min(m_top.sub, first.layout->lineCount() - 1)).y();
    // Stops at the last line or once y is past the bottom of the area to repaint.
    for (std::int64_t line = m_top.line; line < m_model.LineCount() && y < area.bottom() + 1;
         ++line) {
        Laid& laid = LayoutOf(line);
        // Lines wholly above the repaint area are not drawn, but their height still moves y on.
        if (y + laid.height >= area.top()) {
            QList<QTextLayout::FormatRange> selections;
            const Pos lineEnd = laid.start + laid.layout->text().size();
            // The selection touches this line when it starts at or before the line's end position
            // and ends after its start.
            if (selectionStart < selectionEnd && selectionStart <= lineEnd &&
                selectionEnd > laid.start) {
                QTextLayout::FormatRange range;
                // A line starting at 10 with 5 characters has lineEnd 15. For a selection 12..20
                // the range starts at 2 and has length min(20, 16) - 10 - 2 = 4, covering indices
                // 2..5, the last of them the line-end space.
                range.start = static_cast<int>(std::max(selectionStart, laid.start) - laid.start);
                // A selected line end shows as a selected space after the line.
                range.length = static_cast<int>(std::min(selectionEnd, lineEnd + 1) - laid.start) -
                               range.start;
                range.format = selected;
                selections.append(range);
            }
            laid.layout->draw(&painter, QPointF(0, y), selections, area);
            // The cursor must lie within this line's positions, and LineOf must place it on this
            // line.
            if (caretShown && m_cursor >= laid.start && m_cursor <= lineEnd &&
                m_model.LineOf(m_cursor) == line) {
                int index = IndexInLine(laid, m_cursor);
                // During preedit the index moves by m_preeditCursor, so the caret sits inside the
                // text being composed.
                if (!m_preedit.isEmpty()) index += m_preeditCursor;
                laid.layout->drawCursor(&painter, QPointF(0, y), index, caretWidth);
            }
        }
        // y grows by the full line height whether or not the line was drawn.
        y += laid.height;
    }
}

}  // namespace corvantis
