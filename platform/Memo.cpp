#include "platform/Memo.h"

#include "platform/MemoAccessible.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFocusEvent>
#include <QGuiApplication>
#include <QInputMethod>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStringDecoder>
#include <QStyle>
#include <QStyleHints>
#include <QTextLine>
#include <QWheelEvent>

#include <algorithm>

// Design. The view is a top row (a line and one of its wrapped lines) and
// the rows that fill the viewport below it; each paint lays out just those
// lines, keeping their layouts until the text, the width or the font
// changes. The scroll bar counts lines: its value is the top line and its
// maximum the top line of the last full page, so the last line can sit at
// the bottom but no further. The caret and the anchor are positions in the
// text; every edit goes through Edit, which keeps model, caret, view and
// signals in step.

namespace corvantis {
namespace {

// More lines than any view holds; past it the layouts kept are dropped.
constexpr std::size_t kMaxKeptLayouts = 2048;
// Auto-scroll while a drag is outside the view, and the X11 selection is
// not filled with more than this (a whole list is copied only on request).
constexpr int kAutoScrollInterval = 100;
constexpr qint64 kMaxSelectionClipboard = qint64{64} << 20;

QString FromModelUtf8(const std::string& bytes) {
    // A byte-order mark is a character of the text: kept.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
    return decoder.decode(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
}

// The text as the model stores it: paragraph separators are line ends.
std::string ToModelUtf8(QString text) {
    text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    const QByteArray bytes = text.toUtf8();
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

// Characters that end a word for double-click selection, as Qt's text
// engine has them.
bool IsWordSeparator(QChar c) {
    static constexpr char16_t kSeparators[] = u".,?!@#$:;-<>[](){}=/+%&^*'\"`~|\\";
    return QStringView(kSeparators).contains(c);
}

bool IsPrintableText(const QString& text) {
    if (text.isEmpty()) return false;
    return std::all_of(text.begin(), text.end(), [](QChar c) {
        return c.isPrint() || c.isSurrogate() || c == QLatin1Char('\t');
    });
}

QString WithShortcut(const char* text, QKeySequence::StandardKey key) {
    QString label = QCoreApplication::translate("QWidgetTextControl", text);
    const QKeySequence sequence(key);
    if (!sequence.isEmpty())
        label += QLatin1Char('\t') + sequence.toString(QKeySequence::NativeText);
    return label;
}

}  // namespace

TMemo::TMemo(QWidget* parent) : QAbstractScrollArea(parent) {
    InstallMemoAccessibleFactory();
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_InputMethodEnabled);
    setInputMethodHints(Qt::ImhMultiLine);
    viewport()->setCursor(Qt::IBeamCursor);
    viewport()->setBackgroundRole(QPalette::Base);
    viewport()->setAutoFillBackground(true);
    // The strips between client area and formatting rectangle belong to the
    // box, not to the viewport: give them the text background.
    setBackgroundRole(QPalette::Base);
    setAutoFillBackground(true);
    verticalScrollBar()->setSingleStep(1);
    UpdateScrollBar();
}

TMemo::~TMemo() = default;

// --- Text -----------------------------------------------------------------

void TMemo::SetModel(TextModel model) {
    const bool hadSelection = HasSelection();
    m_model = std::move(model);
    m_model.SetUnmodified();
    m_cursor = m_anchor = 0;
    m_preferredX = -1;
    m_top = {};
    ForgetLayouts();
    UpdateScrollBar();
    viewport()->update();
    emit TextChanged();
    emit CursorPositionChanged();
    if (hadSelection) emit SelectionChanged();
    if (QAccessible::isActive()) {
        QAccessibleEvent event(this, QAccessible::TextUpdated);
        QAccessible::updateAccessibility(&event);
    }
}

void TMemo::SetText(const QString& text) { SetUtf8Text(ToModelUtf8(text)); }

void TMemo::SetUtf8Text(std::string text) { SetModel(TextModel(std::move(text))); }

QString TMemo::StoredText() const { return FromModelUtf8(m_model.Utf8()); }

QString TMemo::SelectedText() const {
    return FromModelUtf8(m_model.Utf8(std::min(m_cursor, m_anchor), std::max(m_cursor, m_anchor)));
}

// --- Layout ---------------------------------------------------------------

qreal TMemo::TextWidth() const {
    const int width = viewport()->width();
    // No width yet: lay out without wrapping, as a text document does.
    return width > 0 ? width : qreal(INT_MAX);
}

int TMemo::ViewHeight() const { return viewport()->height(); }

void TMemo::ForgetLayouts() {
    m_layouts.clear();
    m_lastTopValid = false;
}

TMemo::Laid& TMemo::LayoutOf(std::int64_t line) {
    if (m_layoutWidth != TextWidth()) {
        m_layouts.clear();
        m_lastTopValid = false;
        m_layoutWidth = TextWidth();
    }
    const auto found = m_layouts.find(line);
    if (found != m_layouts.end()) return found->second;

    Laid laid;
    laid.start = m_model.LineStart(line);
    const QString text = FromModelUtf8(m_model.Utf8(laid.start, m_model.LineEnd(line)));
    laid.layout = std::make_unique<QTextLayout>(text, font());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    const bool rightToLeft = text.isRightToLeft();
    option.setTextDirection(rightToLeft ? Qt::RightToLeft : Qt::LeftToRight);
    option.setAlignment((rightToLeft ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignAbsolute);
    laid.layout->setTextOption(option);
    laid.layout->setCacheEnabled(true);
    if (!m_preedit.isEmpty() && m_model.LineOf(m_cursor) == line) {
        laid.layout->setPreeditArea(static_cast<int>(m_cursor - laid.start), m_preedit);
        laid.layout->setFormats(m_preeditFormats);
    }

    // As a plain text document lays out a block: leading included, the
    // lines one under the other over the whole width.
    const qreal width = TextWidth();
    qreal height = 0;
    laid.layout->beginLayout();
    for (;;) {
        QTextLine row = laid.layout->createLine();
        if (!row.isValid()) break;
        row.setLeadingIncluded(true);
        row.setLineWidth(width);
        row.setPosition(QPointF(0, height));
        height += row.height();
        if (row.leading() < 0) height += qCeil(row.leading());
    }
    laid.layout->endLayout();
    laid.height = height;
    return m_layouts.emplace(line, std::move(laid)).first->second;
}

int TMemo::WrappedLineCount(std::int64_t line) { return LayoutOf(line).layout->lineCount(); }

std::int64_t TMemo::FirstVisibleLine() const { return m_top.line; }

int TMemo::IndexInLine(const Laid& laid, Pos position) const {
    return static_cast<int>(position - laid.start);
}

TMemo::Pos TMemo::PositionInLine(const Laid& laid, int index) const { return laid.start + index; }

TMemo::Row TMemo::RowOf(Pos position) {
    const std::int64_t line = m_model.LineOf(position);
    Laid& laid = LayoutOf(line);
    const QTextLine row = laid.layout->lineForTextPosition(IndexInLine(laid, position));
    return Row{line, row.isValid() ? row.lineNumber() : laid.layout->lineCount() - 1};
}

namespace {

qreal RowHeight(const QTextLayout& layout, qreal height, int sub) {
    const qreal top = layout.lineAt(sub).y();
    const qreal bottom = sub + 1 < layout.lineCount() ? layout.lineAt(sub + 1).y() : height;
    return bottom - top;
}

}  // namespace

TMemo::Row TMemo::Advance(Row row, std::int64_t rows) {
    while (rows > 0) {
        const int count = LayoutOf(row.line).layout->lineCount();
        const std::int64_t rest = count - 1 - row.sub;
        if (rows <= rest) {
            row.sub += static_cast<int>(rows);
            break;
        }
        if (row.line + 1 >= m_model.LineCount()) {
            row.sub = count - 1;
            break;
        }
        rows -= rest + 1;
        ++row.line;
        row.sub = 0;
    }
    while (rows < 0) {
        if (-rows <= row.sub) {
            row.sub += static_cast<int>(rows);
            break;
        }
        if (row.line == 0) {
            row.sub = 0;
            break;
        }
        rows += row.sub + 1;
        --row.line;
        row.sub = LayoutOf(row.line).layout->lineCount() - 1;
    }
    return row;
}

TMemo::Row TMemo::LastTop() {
    if (m_lastTopValid && m_layoutWidth == TextWidth()) return m_lastTop;
    // Up from the end until the view is full.
    qreal room = ViewHeight();
    Row top{m_model.LineCount() - 1, 0};
    for (std::int64_t line = m_model.LineCount() - 1; line >= 0; --line) {
        Laid& laid = LayoutOf(line);
        if (laid.height <= room) {
            room -= laid.height;
            top = Row{line, 0};
            continue;
        }
        const int count = laid.layout->lineCount();
        top = Row{line + 1, 0};
        for (int sub = 0; sub < count; ++sub) {
            if (laid.height - laid.layout->lineAt(sub).y() <= room) {
                top = Row{line, sub};
                break;
            }
        }
        if (top.line >= m_model.LineCount()) top = Row{line, count - 1};
        break;
    }
    m_lastTop = top;
    m_lastTopValid = true;
    return top;
}

void TMemo::SetTop(Row top) {
    top.line = std::clamp<std::int64_t>(top.line, 0, m_model.LineCount() - 1);
    top.sub = std::clamp(top.sub, 0, LayoutOf(top.line).layout->lineCount() - 1);
    const Row last = LastTop();
    if (last < top) top = last;
    if (top == m_top) return;
    m_top = top;
    UpdateScrollBar();
    viewport()->update();
}

void TMemo::UpdateScrollBar() {
    const Row last = LastTop();
    if (last < m_top) m_top = last;
    m_settingScrollBar = true;
    QScrollBar* bar = verticalScrollBar();
    const int lineHeight = std::max(1, QFontMetrics(font()).lineSpacing());
    bar->setRange(0, static_cast<int>(last.line));
    bar->setPageStep(std::max(1, ViewHeight() / lineHeight));
    bar->setValue(static_cast<int>(m_top.line));
    m_settingScrollBar = false;
}

void TMemo::scrollContentsBy(int, int) {
    // The scroll bar moved: it names the top line.
    if (m_settingScrollBar) return;
    const Row last = LastTop();
    const std::int64_t line = verticalScrollBar()->value();
    m_top = line >= last.line ? last : Row{line, 0};
    viewport()->update();
}

// --- Geometry -------------------------------------------------------------

TMemo::Pos TMemo::HitTest(QPoint point) {
    Row row = m_top;
    Laid* laid = &LayoutOf(row.line);
    qreal y = 0;  // top of row in the view
    if (point.y() >= 0) {
        for (;;) {
            const qreal height = RowHeight(*laid->layout, laid->height, row.sub);
            if (point.y() < y + height) break;
            const Row next = Advance(row, 1);
            if (next == row) break;
            y += height;
            row = next;
            laid = &LayoutOf(row.line);
        }
    } else {
        while (y > point.y()) {
            const Row previous = Advance(row, -1);
            if (previous == row) break;
            row = previous;
            laid = &LayoutOf(row.line);
            y -= RowHeight(*laid->layout, laid->height, row.sub);
        }
    }
    const QTextLine line = laid->layout->lineAt(row.sub);
    const int index = line.xToCursor(point.x(), QTextLine::CursorBetweenCharacters);
    return std::clamp(PositionInLine(*laid, index), laid->start, m_model.LineEnd(row.line));
}

QRect TMemo::CursorRect() const { return PositionRect(m_cursor); }

QRect TMemo::PositionRect(Pos position) const {
    position = std::clamp<Pos>(position, 0, m_model.Length());
    auto* self = const_cast<TMemo*>(this);
    const Row caret = self->RowOf(position);
    // The caret's row relative to the top, counted row by row; a caret far
    // out of view stands just outside it.
    qreal y = 0;
    Row row = m_top;
    constexpr int kMaxWalk = 4096;
    int walked = 0;
    while (row < caret && walked++ < kMaxWalk) {
        Laid& laid = self->LayoutOf(row.line);
        y += RowHeight(*laid.layout, laid.height, row.sub);
        row = self->Advance(row, 1);
    }
    while (caret < row && walked++ < kMaxWalk) {
        row = self->Advance(row, -1);
        Laid& laid = self->LayoutOf(row.line);
        y -= RowHeight(*laid.layout, laid.height, row.sub);
    }
    Laid& laid = self->LayoutOf(caret.line);
    const QTextLine line = laid.layout->lineAt(caret.sub);
    int index = IndexInLine(laid, position);
    if (!m_preedit.isEmpty() && position == m_cursor) index += m_preeditCursor;
    const qreal x = line.cursorToX(index);
    const int width = style()->pixelMetric(QStyle::PM_TextCursorWidth, nullptr, this);
    return QRect(qRound(x), qRound(y), std::max(1, width),
                 qRound(RowHeight(*laid.layout, laid.height, caret.sub)));
}

void TMemo::EnsureCursorVisible() {
    const Row caret = RowOf(m_cursor);
    if (caret < m_top) {
        SetTop(caret);
        return;
    }
    // The highest top that still shows the caret's row whole.
    Laid& own = LayoutOf(caret.line);
    qreal height = RowHeight(*own.layout, own.height, caret.sub);
    Row lowest = caret;
    while (m_top < lowest) {
        const Row previous = Advance(lowest, -1);
        Laid& laid = LayoutOf(previous.line);
        const qreal rowHeight = RowHeight(*laid.layout, laid.height, previous.sub);
        if (height + rowHeight > ViewHeight()) break;
        height += rowHeight;
        lowest = previous;
    }
    if (m_top < lowest) SetTop(lowest);
}

// --- Caret and selection --------------------------------------------------

void TMemo::ShowCaret() {
    m_caretOn = true;
    const int flash = QGuiApplication::styleHints()->cursorFlashTime();
    if (hasFocus() && flash > 0) m_caretTimer.start(flash / 2, this);
}

void TMemo::Moved(bool keepAnchor, Pos position, bool keepPreferredX) {
    position = std::clamp<Pos>(position, 0, m_model.Length());
    const Pos oldCursor = m_cursor;
    const Pos oldAnchor = m_anchor;
    m_cursor = position;
    if (!keepAnchor) m_anchor = position;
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
    if ((oldCursor != oldAnchor || m_cursor != m_anchor) &&
        (oldCursor != m_cursor || oldAnchor != m_anchor)) {
        emit SelectionChanged();
    }
    if (hasFocus()) QGuiApplication::inputMethod()->update(Qt::ImQueryInput);
}

void TMemo::SetCursorPosition(Pos position, bool keepAnchor) {
    m_model.CloseUndoStep();
    Moved(keepAnchor, position);
}

void TMemo::SelectAll() {
    m_model.CloseUndoStep();
    m_anchor = 0;
    Moved(true, m_model.Length());
    CopyToSelectionClipboard();
}

void TMemo::CopyToSelectionClipboard() const {
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard->supportsSelection() || !HasSelection()) return;
    if (std::abs(m_cursor - m_anchor) > kMaxSelectionClipboard) return;
    clipboard->setText(SelectedText(), QClipboard::Selection);
}

// --- Moves ----------------------------------------------------------------

TMemo::Pos TMemo::NextCharacter(Pos position, QTextLayout::CursorMode mode) {
    const std::int64_t line = m_model.LineOf(position);
    Laid& laid = LayoutOf(line);
    const int index = IndexInLine(laid, position);
    if (index >= laid.layout->text().size())
        return line + 1 < m_model.LineCount() ? position + 1 : position;
    return PositionInLine(laid, laid.layout->nextCursorPosition(index, mode));
}

TMemo::Pos TMemo::PreviousCharacter(Pos position, QTextLayout::CursorMode mode) {
    Laid& laid = LayoutOf(m_model.LineOf(position));
    const int index = IndexInLine(laid, position);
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
    if (moved != index) return PositionInLine(laid, moved);
    const bool rightToLeft = laid.layout->textOption().textDirection() == Qt::RightToLeft;
    const bool forward = (direction > 0) != rightToLeft;
    if (forward)
        return index >= laid.layout->text().size() && line + 1 < m_model.LineCount() ? position + 1
                                                                                     : position;
    return index == 0 && position > 0 ? position - 1 : position;
}

TMemo::Pos TMemo::PreviousCodePoint(Pos position) const {
    if (position <= 0) return 0;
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
    if (m_preferredX < 0) {
        Laid& laid = LayoutOf(from.line);
        m_preferredX = laid.layout->lineAt(from.sub).cursorToX(IndexInLine(laid, position));
    }
    const Row to = Advance(from, rows);
    if (to == from) return position;
    Laid& laid = LayoutOf(to.line);
    const int index = laid.layout->lineAt(to.sub).xToCursor(m_preferredX);
    return PositionInLine(laid, index);
}

TMemo::Pos TMemo::RowStart(Pos position) {
    const Row row = RowOf(position);
    Laid& laid = LayoutOf(row.line);
    return PositionInLine(laid, laid.layout->lineAt(row.sub).textStart());
}

TMemo::Pos TMemo::RowEnd(Pos position) {
    const Row row = RowOf(position);
    Laid& laid = LayoutOf(row.line);
    const QTextLine line = laid.layout->lineAt(row.sub);
    int end = line.textStart() + line.textLength();
    // A wrapped row ends before the space it broke at.
    if (row.sub + 1 < laid.layout->lineCount() && end > line.textStart() &&
        laid.layout->text().at(end - 1).isSpace()) {
        --end;
    }
    return PositionInLine(laid, end);
}

TMemo::Pos TMemo::PageMove(Pos position, int direction) {
    const QRect caret = CursorRect();
    const Row oldTop = m_top;
    if (direction > 0) {
        // The first row not wholly in view comes to the top.
        Row row = m_top;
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
    if (m_preferredX < 0) m_preferredX = caret.left();
    if (m_top == oldTop) {
        // Nothing to scroll: to the first or the last row.
        return direction > 0 ? VerticalMove(position, std::numeric_limits<std::int32_t>::max())
                             : VerticalMove(position, std::numeric_limits<std::int32_t>::min());
    }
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
        const bool atEndAfterBlank = index == length && (text.at(index - 1).isSpace() ||
                                                         IsWordSeparator(text.at(index - 1)));
        if (!atEndAfterBlank)
            start = laid.layout->previousCursorPosition(index < length ? index + 1 : index,
                                                        QTextLayout::SkipWords);
    }
    int end = start;
    if (end < length) {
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
    if (!extend) {
        m_dragStart = start;
        m_dragEnd = end;
        m_anchor = start;
        Moved(true, end);
        return;
    }
    if (position < m_dragStart) {
        m_anchor = m_dragEnd;
        Moved(true, std::min(start, m_dragStart));
    } else {
        m_anchor = m_dragStart;
        Moved(true, std::max(end, m_dragEnd));
    }
}

bool TMemo::MoveKey(QKeyEvent* event) {
    struct KeyMove {
        QKeySequence::StandardKey move;
        QKeySequence::StandardKey select;
        int op;
    };
    enum {
        Right,
        Left,
        WordRight,
        WordLeft,
        Down,
        Up,
        Home,
        End,
        LineStart,
        LineEnd,
        Start,
        Finish,
        PageDown,
        PageUp
    };
    static const KeyMove kMoves[] = {
        {QKeySequence::MoveToNextChar, QKeySequence::SelectNextChar, Right},
        {QKeySequence::MoveToPreviousChar, QKeySequence::SelectPreviousChar, Left},
        {QKeySequence::MoveToNextWord, QKeySequence::SelectNextWord, WordRight},
        {QKeySequence::MoveToPreviousWord, QKeySequence::SelectPreviousWord, WordLeft},
        {QKeySequence::MoveToNextLine, QKeySequence::SelectNextLine, Down},
        {QKeySequence::MoveToPreviousLine, QKeySequence::SelectPreviousLine, Up},
        {QKeySequence::MoveToStartOfLine, QKeySequence::SelectStartOfLine, Home},
        {QKeySequence::MoveToEndOfLine, QKeySequence::SelectEndOfLine, End},
        {QKeySequence::MoveToStartOfBlock, QKeySequence::SelectStartOfBlock, LineStart},
        {QKeySequence::MoveToEndOfBlock, QKeySequence::SelectEndOfBlock, LineEnd},
        {QKeySequence::MoveToStartOfDocument, QKeySequence::SelectStartOfDocument, Start},
        {QKeySequence::MoveToEndOfDocument, QKeySequence::SelectEndOfDocument, Finish},
        {QKeySequence::MoveToNextPage, QKeySequence::SelectNextPage, PageDown},
        {QKeySequence::MoveToPreviousPage, QKeySequence::SelectPreviousPage, PageUp},
    };
    for (const KeyMove& move : kMoves) {
        const bool select = event->matches(move.select);
        if (!select && !event->matches(move.move)) continue;
        m_model.CloseUndoStep();
        Pos to = m_cursor;
        bool keepX = false;
        // Left and Right end a selection at its edge, as Qt's boxes do.
        if (!select && HasSelection() && (move.op == Right || move.op == Left)) {
            Moved(false,
                  move.op == Right ? std::max(m_cursor, m_anchor) : std::min(m_cursor, m_anchor));
            return true;
        }
        switch (move.op) {
            case Right:
                to = VisualMove(m_cursor, 1);
                break;
            case Left:
                to = VisualMove(m_cursor, -1);
                break;
            case WordRight:
                to = NextCharacter(m_cursor, QTextLayout::SkipWords);
                break;
            case WordLeft:
                to = PreviousCharacter(m_cursor, QTextLayout::SkipWords);
                break;
            case Down:
                to = VerticalMove(m_cursor, 1);
                keepX = true;
                break;
            case Up:
                to = VerticalMove(m_cursor, -1);
                keepX = true;
                break;
            case Home:
                to = RowStart(m_cursor);
                break;
            case End:
                to = RowEnd(m_cursor);
                break;
            case LineStart:
                to = m_model.LineStart(m_model.LineOf(m_cursor));
                break;
            case LineEnd:
                to = m_model.LineEnd(m_model.LineOf(m_cursor));
                break;
            case Start:
                to = 0;
                break;
            case Finish:
                to = m_model.Length();
                break;
            case PageDown:
                to = PageMove(m_cursor, 1);
                keepX = true;
                break;
            case PageUp:
                to = PageMove(m_cursor, -1);
                keepX = true;
                break;
        }
        Moved(select, to, keepX);
        if (select) CopyToSelectionClipboard();
        return true;
    }
    return false;
}

// --- Editing --------------------------------------------------------------

void TMemo::Edit(Pos from, Pos to, const QString& text, UndoMerge merge) {
    const std::int64_t linesBefore = m_model.LineCount();
    const std::int64_t editLine = m_model.LineOf(from);
    const Pos lengthBefore = m_model.Length();
    QString removed;
    const bool accessible = QAccessible::isActive();
    if (accessible && to - from < (Pos{1} << 20)) removed = FromModelUtf8(m_model.Utf8(from, to));
    if (!m_model.Replace(from, to, ToModelUtf8(text), merge)) {
        QApplication::beep();
        return;
    }
    const Pos inserted = m_model.Length() - (lengthBefore - (to - from));
    if (editLine < m_top.line) {
        m_top.line = std::max(editLine, m_top.line + m_model.LineCount() - linesBefore);
        m_top.sub = 0;
    }
    m_cursor = m_anchor = from;
    m_preferredX = -1;
    AfterChange();
    Moved(false, from + inserted);
    if (accessible) {
        NotifyAccessibility(from, removed,
                            inserted < (Pos{1} << 20)
                                ? FromModelUtf8(m_model.Utf8(from, from + inserted))
                                : QString());
    }
}

void TMemo::AfterChange() {
    ForgetLayouts();
    m_top.line = std::min(m_top.line, m_model.LineCount() - 1);
    m_top.sub = std::min(m_top.sub, LayoutOf(m_top.line).layout->lineCount() - 1);
    UpdateScrollBar();
    viewport()->update();
    emit TextChanged();
}

void TMemo::NotifyAccessibility(Pos from, const QString& removed, const QString& inserted) {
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
    Copy();
    m_model.CloseUndoStep();
    DeleteSelection();
}

void TMemo::Paste() {
    const QString text = QGuiApplication::clipboard()->text();
    if (text.isEmpty()) return;
    InsertText(text);
}

void TMemo::Undo() {
    Pos position = 0;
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
        Redo();
    } else if (event->matches(QKeySequence::Cut) || (shift && key == Qt::Key_Delete)) {
        Cut();
    } else if (event->matches(QKeySequence::Copy) || (ctrl && key == Qt::Key_Insert)) {
        Copy();
    } else if (event->matches(QKeySequence::Paste) || (shift && key == Qt::Key_Insert)) {
        Paste();
    } else if (event->matches(QKeySequence::SelectAll)) {
        SelectAll();
    } else if (event->matches(QKeySequence::DeleteStartOfWord)) {
        m_model.CloseUndoStep();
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
            Edit(PreviousCodePoint(m_cursor), m_cursor, QString(), UndoMerge::Backspace);
        }
    } else if (event->matches(QKeySequence::Delete)) {
        if (HasSelection()) {
            m_model.CloseUndoStep();
            DeleteSelection();
        } else if (m_cursor < m_model.Length()) {
            Edit(m_cursor, NextCharacter(m_cursor, QTextLayout::SkipCharacters), QString(),
                 UndoMerge::Delete);
        }
    } else if ((key == Qt::Key_Return || key == Qt::Key_Enter) &&
               (modifiers & ~Qt::ShiftModifier) == 0) {
        // Shift+Enter breaks the line inside the paragraph, as Qt's boxes do.
        m_model.CloseUndoStep();
        Edit(from, to,
             (modifiers & Qt::ShiftModifier) ? QString(QChar::LineSeparator) : QStringLiteral("\n"),
             UndoMerge::None);
        m_model.CloseUndoStep();
    } else {
        return false;
    }
    return true;
}

// Alt, Meta and Control with a key are commands, never text: Alt with a
// letter that no button takes must not change the list. Control with Alt
// is how AltGr arrives on some systems, and types what it names.
static bool TypesText(const QKeyEvent* event) {
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    const bool altGr = (modifiers & Qt::ControlModifier) && (modifiers & Qt::AltModifier);
    if (!altGr && (modifiers & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)))
        return false;
    return IsPrintableText(event->text());
}

void TMemo::keyPressEvent(QKeyEvent* event) {
    if (m_layouts.size() > kMaxKeptLayouts) ForgetLayouts();
    if (MoveKey(event) || EditKey(event)) {
        event->accept();
        return;
    }
    // Tab moves the focus on; where no other control takes it, it types nothing.
    const bool tab = event->key() == Qt::Key_Tab || event->key() == Qt::Key_Backtab;
    if (!tab && TypesText(event)) {
        const Pos from = std::min(m_cursor, m_anchor);
        const Pos to = std::max(m_cursor, m_anchor);
        if (from != to) m_model.CloseUndoStep();
        Edit(from, to, event->text(), UndoMerge::Typing);
        event->accept();
        return;
    }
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
    const bool commits = !event->commitString().isEmpty() || event->replacementLength() > 0;
    if (commits) {
        Pos from = std::min(m_cursor, m_anchor);
        Pos to = std::max(m_cursor, m_anchor);
        if (event->replacementLength() > 0 || event->replacementStart() != 0) {
            const std::int64_t line = m_model.LineOf(m_cursor);
            from = std::clamp<Pos>(m_cursor + event->replacementStart(), m_model.LineStart(line),
                                   m_model.LineEnd(line));
            to = std::clamp<Pos>(from + event->replacementLength(), from, m_model.LineEnd(line));
        }
        m_preedit.clear();
        Edit(from, to, event->commitString(), UndoMerge::Typing);
    }
    m_preedit = event->preeditString();
    m_preeditFormats.clear();
    m_preeditCursor = static_cast<int>(m_preedit.size());
    m_preeditCursorVisible = true;
    for (const QInputMethodEvent::Attribute& attribute : event->attributes()) {
        if (attribute.type == QInputMethodEvent::TextFormat) {
            const QTextCharFormat format = attribute.value.value<QTextFormat>().toCharFormat();
            if (format.isValid()) {
                QTextLayout::FormatRange range;
                range.start =
                    IndexInLine(LayoutOf(m_model.LineOf(m_cursor)), m_cursor) + attribute.start;
                range.length = attribute.length;
                range.format = format;
                m_preeditFormats.append(range);
            }
        } else if (attribute.type == QInputMethodEvent::Cursor) {
            m_preeditCursor = attribute.start;
            m_preeditCursorVisible = attribute.length != 0;
        } else if (attribute.type == QInputMethodEvent::Selection && m_preedit.isEmpty()) {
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
            return QRectF(CursorRect().translated(viewport()->geometry().topLeft()));
        case Qt::ImAnchorRectangle:
            return QRectF(CursorRect().translated(viewport()->geometry().topLeft()));
        case Qt::ImInputItemClipRectangle:
            return QRectF(viewport()->geometry());
        case Qt::ImCursorPosition:
            return static_cast<int>(m_cursor - lineStart);
        case Qt::ImAnchorPosition:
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
            return std::abs(m_cursor - m_anchor) <= kMaxSelectionClipboard ? SelectedText()
                                                                           : QString();
        case Qt::ImMaximumTextLength:
            return QVariant();
        default:
            return QAbstractScrollArea::inputMethodQuery(query);
    }
}

// --- Mouse and wheel ------------------------------------------------------

void TMemo::mousePressEvent(QMouseEvent* event) {
    const QPoint point = event->position().toPoint();
    m_model.CloseUndoStep();
    if (event->button() == Qt::LeftButton) {
        const Pos position = HitTest(point);
        if (m_tripleClickTimer.isActive() &&
            (point - m_tripleClickPoint).manhattanLength() < QApplication::startDragDistance()) {
            // A third click takes the whole line with its line end.
            m_tripleClickTimer.stop();
            const std::int64_t line = m_model.LineOf(position);
            m_dragStart = m_model.LineStart(line);
            m_dragEnd = line + 1 < m_model.LineCount() ? m_model.LineStart(line + 1)
                                                       : m_model.LineEnd(line);
            m_anchor = m_dragStart;
            Moved(true, m_dragEnd);
            m_drag = DragUnit::Line;
        } else {
            Moved((event->modifiers() & Qt::ShiftModifier) != 0, position);
            m_drag = DragUnit::Character;
        }
        m_lastMouse = point;
        event->accept();
    } else if (event->button() == Qt::MiddleButton &&
               QGuiApplication::clipboard()->supportsSelection()) {
        const QString text = QGuiApplication::clipboard()->text(QClipboard::Selection);
        Moved(false, HitTest(point));
        if (!text.isEmpty()) InsertText(text);
        event->accept();
    } else {
        event->ignore();
    }
}

void TMemo::mouseMoveEvent(QMouseEvent* event) {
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
    SelectWordAt(HitTest(point), false);
    m_drag = DragUnit::Word;
    m_tripleClickPoint = point;
    m_tripleClickTimer.start(QApplication::doubleClickInterval(), this);
    CopyToSelectionClipboard();
    event->accept();
}

void TMemo::wheelEvent(QWheelEvent* event) {
    const int delta = event->angleDelta().y() + m_wheelRemainder;
    const int notches = delta / QWheelEvent::DefaultDeltasPerStep;
    m_wheelRemainder = delta % QWheelEvent::DefaultDeltasPerStep;
    if (notches == 0) {
        event->accept();
        return;
    }
    const Row before = m_top;
    SetTop(Advance(m_top, -static_cast<std::int64_t>(notches) * QApplication::wheelScrollLines()));
    // At either end the wheel belongs to whatever holds the box.
    if (m_top == before) {
        event->ignore();
    } else {
        event->accept();
    }
}

void TMemo::timerEvent(QTimerEvent* event) {
    if (event->timerId() == m_caretTimer.timerId()) {
        m_caretOn = !m_caretOn;
        viewport()->update();
    } else if (event->timerId() == m_autoScrollTimer.timerId()) {
        const int direction = m_lastMouse.y() < 0 ? -1 : m_lastMouse.y() >= ViewHeight() ? 1 : 0;
        if (direction == 0) {
            m_autoScrollTimer.stop();
            return;
        }
        SetTop(Advance(m_top, direction));
        const QPoint inside(m_lastMouse.x(), direction < 0 ? 0 : ViewHeight() - 1);
        const Pos position = HitTest(inside);
        if (m_drag == DragUnit::Word) {
            SelectWordAt(position, true);
        } else {
            Moved(true, position);
        }
    } else if (event->timerId() == m_tripleClickTimer.timerId()) {
        m_tripleClickTimer.stop();
    } else {
        QAbstractScrollArea::timerEvent(event);
    }
}

// --- Menu, focus, paint ---------------------------------------------------

QMenu* TMemo::CreateStandardContextMenu() {
    auto* menu = new QMenu(this);
    const auto add = [&](const char* name, const char* text, QKeySequence::StandardKey key,
                         bool enabled, auto slot) {
        QAction* action = menu->addAction(WithShortcut(text, key));
        action->setObjectName(QString::fromLatin1(name));
        action->setEnabled(enabled);
        connect(action, &QAction::triggered, this, slot);
    };
    const bool selection = HasSelection();
    add("edit-undo", "&Undo", QKeySequence::Undo, IsUndoAvailable(), [this] { Undo(); });
    add("edit-redo", "&Redo", QKeySequence::Redo, IsRedoAvailable(), [this] { Redo(); });
    menu->addSeparator();
    add("edit-cut", "Cu&t", QKeySequence::Cut, selection, [this] { Cut(); });
    add("edit-copy", "&Copy", QKeySequence::Copy, selection, [this] { Copy(); });
    const QMimeData* clipboard = QGuiApplication::clipboard()->mimeData();
    add("edit-paste", "&Paste", QKeySequence::Paste, clipboard && clipboard->hasText(),
        [this] { Paste(); });
    add("edit-delete", "Delete", QKeySequence::UnknownKey, selection, [this] {
        m_model.CloseUndoStep();
        DeleteSelection();
    });
    menu->addSeparator();
    add("select-all", "Select All", QKeySequence::SelectAll, !m_model.IsEmpty(),
        [this] { SelectAll(); });
    return menu;
}

void TMemo::contextMenuEvent(QContextMenuEvent* event) {
    QMenu* menu = CreateStandardContextMenu();
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
    event->accept();
}

void TMemo::focusInEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusInEvent(event);
    ShowCaret();
    viewport()->update();
}

void TMemo::focusOutEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusOutEvent(event);
    m_caretTimer.stop();
    m_caretOn = false;
    viewport()->update();
}

void TMemo::changeEvent(QEvent* event) {
    QAbstractScrollArea::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        ForgetLayouts();
        UpdateScrollBar();
        viewport()->update();
    }
}

void TMemo::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    ForgetLayouts();
    UpdateScrollBar();
}

void TMemo::paintEvent(QPaintEvent* event) {
    if (m_layouts.size() > kMaxKeptLayouts) ForgetLayouts();
    QPainter painter(viewport());
    const QRect area = event->rect();
    const QPalette::ColorGroup group = hasFocus() ? QPalette::Active : QPalette::Inactive;
    QTextCharFormat selected;
    selected.setBackground(palette().brush(group, QPalette::Highlight));
    selected.setForeground(palette().brush(group, QPalette::HighlightedText));
    const Pos selectionStart = std::min(m_cursor, m_anchor);
    const Pos selectionEnd = std::max(m_cursor, m_anchor);
    const bool caretShown =
        m_caretOn && hasFocus() && (m_preedit.isEmpty() || m_preeditCursorVisible);
    const int caretWidth = style()->pixelMetric(QStyle::PM_TextCursorWidth, nullptr, this);
    painter.setPen(palette().color(group, QPalette::Text));

    Laid& first = LayoutOf(m_top.line);
    qreal y = -first.layout->lineAt(std::min(m_top.sub, first.layout->lineCount() - 1)).y();
    for (std::int64_t line = m_top.line; line < m_model.LineCount() && y < area.bottom() + 1;
         ++line) {
        Laid& laid = LayoutOf(line);
        if (y + laid.height >= area.top()) {
            QList<QTextLayout::FormatRange> selections;
            const Pos lineEnd = laid.start + laid.layout->text().size();
            if (selectionStart < selectionEnd && selectionStart <= lineEnd &&
                selectionEnd > laid.start) {
                QTextLayout::FormatRange range;
                range.start = static_cast<int>(std::max(selectionStart, laid.start) - laid.start);
                // A selected line end shows as a selected space after the line.
                range.length = static_cast<int>(std::min(selectionEnd, lineEnd + 1) - laid.start) -
                               range.start;
                range.format = selected;
                selections.append(range);
            }
            laid.layout->draw(&painter, QPointF(0, y), selections, area);
            if (caretShown && m_cursor >= laid.start && m_cursor <= lineEnd &&
                m_model.LineOf(m_cursor) == line) {
                int index = IndexInLine(laid, m_cursor);
                if (!m_preedit.isEmpty()) index += m_preeditCursor;
                laid.layout->drawCursor(&painter, QPointF(0, y), index, caretWidth);
            }
        }
        y += laid.height;
    }
}

// --- Formatting rectangle -------------------------------------------------

TextRect TMemo::ClientRect() const {
    // maximumViewportSize follows size() at once (the viewport itself is laid
    // out only when the resize event arrives, which Qt holds back for hidden
    // widgets) and leaves out frame, viewport margins and the scroll bar.
    const QSize inner = maximumViewportSize();
    const QMargins margins = viewportMargins();
    return {0, 0, inner.width() + margins.left() + margins.right(),
            inner.height() + margins.top() + margins.bottom()};
}

void TMemo::SetFormattingRect(const TextRect& rect) {
    const TextRect client = ClientRect();
    setViewportMargins(std::max(0, rect.left), std::max(0, rect.top),
                       std::max(0, client.right - rect.right),
                       std::max(0, client.bottom - rect.bottom));
}

TextRect TMemo::FormattingRect() const {
    const TextRect client = ClientRect();
    const QMargins margins = viewportMargins();
    return {margins.left(), margins.top(), client.right - margins.right(),
            client.bottom - margins.bottom()};
}

}  // namespace corvantis
