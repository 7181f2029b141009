#include "platform/WindowFrame.h"

#include <QWidget>
#include <algorithm>

namespace corvantis {
namespace {

// Frame widths are known once the window has been mapped with a frame;
// before that the frame geometry equals the client geometry.
int FrameWidth(const QWidget& window) {
    return window.frameGeometry().width() - window.geometry().width();
}
int FrameHeight(const QWidget& window) {
    return window.frameGeometry().height() - window.geometry().height();
}

}  // namespace

int OuterWidth(const QWidget& window) { return window.frameGeometry().width(); }
int OuterHeight(const QWidget& window) { return window.frameGeometry().height(); }

void SetOuterWidth(QWidget& window, int width) {
    window.resize(std::max(0, width - FrameWidth(window)), window.height());
}

void SetOuterHeight(QWidget& window, int height) {
    window.resize(window.width(), std::max(0, height - FrameHeight(window)));
}

// QWidget::move places a window's frame, not its client area.
void SetOuterTop(QWidget& window, int top) { window.move(window.frameGeometry().x(), top); }

void SetOuterLeft(QWidget& window, int left) { window.move(left, window.frameGeometry().y()); }

}  // namespace corvantis
