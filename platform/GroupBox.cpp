#include "platform/GroupBox.h"

#include <qdrawutil.h>

#include <QPainter>
#include <QStyle>

namespace corvantis {
namespace {

constexpr int kCaptionLeft = 8;  // where the caption's gap opens in the line
constexpr int kCaptionPadding = 2;

}  // namespace

TGroupBox::TGroupBox(const QString& caption, QWidget* parent) : QGroupBox(caption, parent) {}

QRect TGroupBox::FrameRect() const { return rect().adjusted(0, fontMetrics().height() / 2, 0, 0); }

void TGroupBox::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // An etched line; the style's group box frame would move down below a
    // caption line of its own.
    qDrawShadeRect(&painter, FrameRect(), palette(), true, 1, 0);

    if (title().isEmpty()) return;
    const QFontMetrics metrics = fontMetrics();
    const QRect gap(kCaptionLeft, 0, metrics.horizontalAdvance(title()) + 2 * kCaptionPadding,
                    metrics.height());
    const QWidget* under = parentWidget() ? parentWidget() : this;
    painter.fillRect(gap, under->palette().brush(under->backgroundRole()));
    style()->drawItemText(&painter, gap.adjusted(kCaptionPadding, 0, -kCaptionPadding, 0),
                          Qt::AlignLeft | Qt::AlignVCenter | Qt::TextHideMnemonic, palette(),
                          isEnabled(), title(), QPalette::WindowText);
}

}  // namespace corvantis
