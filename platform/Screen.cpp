/*
 * Reads the primary screen's size and taskbar strip through Qt. With no primary screen it gives an
 * empty size or nothing. The strip comes from comparing the screen's full and available geometry.
 */
#include "platform/Screen.h"

#include <QGuiApplication>
#include <QRect>
#include <QScreen>

namespace corvantis {

std::optional<ScreenRect> TaskbarRectFromGeometries(const QRect& full, const QRect& available) {
    const int height = full.height() - available.height();
    if (height <= 0) return std::nullopt;
    ScreenRect rect;
    rect.left = full.left();
    rect.right = full.left() + full.width();
    // An available area that starts lower means the panel is at the top. Otherwise the strip is
    // the bottom rows: full 0..1080 with available height 1040 gives top 1040 and bottom 1080.
    if (available.top() > full.top()) {
        rect.top = full.top();
    } else {
        rect.top = full.top() + full.height() - height;
    }
    rect.bottom = rect.top + height;
    return rect;
}

QSize DesktopScreen::PrimaryScreenSize() const {
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->geometry().size() : QSize();
}

std::optional<ScreenRect> DesktopScreen::TaskbarRect() const {
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) return std::nullopt;
    return TaskbarRectFromGeometries(screen->geometry(), screen->availableGeometry());
}

}  // namespace corvantis
