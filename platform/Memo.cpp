#include "platform/Memo.h"

#include <QAccessible>
#include <QScrollBar>
#include <QStringDecoder>
#include <QStyle>
#include <QTextLine>
#include <algorithm>

#include "platform/MemoAccessible.h"
#include "platform/MemoSupport.h"

// Design. The view is a top row (a line and one of its wrapped lines) and
// the rows that fill the viewport below it; each paint lays out just those
// lines, keeping their layouts until the text, the width or the font
// changes. The scroll bar counts lines: its value is the top line and its
// maximum the top line of the last full page, so the last line can sit at
// the bottom but no further. The caret and the anchor are positions in the
// text; every edit goes through Edit, which keeps model, caret, view and
// signals in step.
//
// The box's code is in four files: this one (text, layout, scrolling,
// geometry), MemoMoves.cpp (caret, selection and the keys that move them),
// MemoEditing.cpp (edits, clipboard, undo, the keys that type and input
// methods) and MemoEvents.cpp (mouse, wheel, menu, focus and painting).

namespace corvantis {

namespace memo {

QString FromModelUtf8(const std::string& bytes) {
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
    return decoder.decode(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
}

std::string ToModelUtf8(QString text) {
    text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    const QByteArray bytes = text.toUtf8();
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

qreal RowHeight(const QTextLayout& layout, qreal height, int sub) {
    const qreal top = layout.lineAt(sub).y();
    const qreal bottom = sub + 1 < layout.lineCount() ? layout.lineAt(sub + 1).y() : height;
    return bottom - top;
}

}  // namespace memo

using namespace memo;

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
