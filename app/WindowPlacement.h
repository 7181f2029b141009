#pragma once
// Where the main window opens: 620 pixels wide, as tall as the screen less
// the taskbar's height (whichever edge the taskbar is docked to), at the
// top of the screen and centred across it. All arithmetic is signed 32-bit
// and checked; nothing is clamped, so a narrow screen gives a negative left.

#include <cstdint>

#include "platform/Screen.h"

namespace corvantis {

inline constexpr std::int32_t kMainWindowOuterWidth = 620;

struct WindowPlacement {
    std::int32_t outerWidth = 0;
    std::int32_t outerHeight = 0;
    std::int32_t top = 0;
    std::int32_t left = 0;

    friend bool operator==(const WindowPlacement&, const WindowPlacement&) = default;
};

// taskbar: all zeros when there is none. outerWidthReadBack: the window's
// outer width after it was set to kMainWindowOuterWidth (the window system
// may have changed it). The left is the halved difference truncated toward
// zero: -21 gives -10.
WindowPlacement MainWindowPlacement(std::int32_t screenWidth, std::int32_t screenHeight,
                                    const ScreenRect& taskbar, std::int32_t outerWidthReadBack);

}  // namespace corvantis
