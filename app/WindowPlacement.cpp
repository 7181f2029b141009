#include "app/WindowPlacement.h"

#include "base/Errors.h"

namespace corvantis {

WindowPlacement MainWindowPlacement(std::int32_t screenWidth, std::int32_t screenHeight,
                                    const ScreenRect& taskbar, std::int32_t outerWidthReadBack) {
    WindowPlacement placement;
    placement.outerWidth = kMainWindowOuterWidth;
    const std::int32_t taskbarHeight = CheckedSub(taskbar.bottom, taskbar.top);
    placement.outerHeight = CheckedSub(screenHeight, taskbarHeight);
    placement.top = 0;
    placement.left = CheckedSub(screenWidth, outerWidthReadBack) / 2;
    return placement;
}

}  // namespace corvantis
