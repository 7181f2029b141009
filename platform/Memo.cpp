#include "platform/Memo.h"

#include <QScrollBar>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>

namespace corvantis {

TMemo::TMemo(QWidget* parent) : QPlainTextEdit(parent) {
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setTabChangesFocus(true);
    // The formatting rectangle is the viewport; the document adds no margin
    // of its own inside it.
    document()->setDocumentMargin(0);
    // The strips between client area and formatting rectangle belong to the
    // box, not to the viewport: give them the text background.
    setBackgroundRole(QPalette::Base);
    setAutoFillBackground(true);
}

void TMemo::SetText(const QString& text) {
    // The document's own setPlainText leaves undo off while it inserts and
    // clears the history.
    document()->setPlainText(text);
    document()->setModified(false);
    moveCursor(QTextCursor::Start);
}

QString TMemo::StoredText() const {
    return document()->toRawText().replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
}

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
