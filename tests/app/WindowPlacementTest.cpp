/*
 * Checks MainWindowPlacement, which turns a screen size, a taskbar rectangle and the outer width
 * read back from the window system into a placement. It first checks a table of layouts, field by
 * field, then checks that arithmetic past the int32 range throws Error.
 */
#include <gtest/gtest.h>

#include <climits>

#include "app/WindowPlacement.h"
#include "base/Errors.h"

namespace corvantis {
namespace {

struct PlacementCase {
    const char* what;
    std::int32_t screenWidth;
    std::int32_t screenHeight;
    ScreenRect taskbar;
    std::int32_t outerWidthReadBack;
    WindowPlacement expected;
};

TEST(MainWindowPlacementTest, Cases) {
    // Left is half of the screen width less the read-back width, truncated toward zero: (1024 -
    // 620) / 2 = 202, (1023 - 620) / 2 = 201, (600 - 620) / 2 = -10 and (1024 - 640) / 2 = 192.
    // The expected width stays 620 in every row. The second value is the screen height less the
    // taskbar rectangle's height, wherever the taskbar sits: 768 - 30 = 738 at the bottom or top,
    // and 768 - 768 = 0 for the full-height left one.
    const PlacementCase cases[] = {
        {"taskbar at the bottom", 1024, 768, {0, 738, 1024, 768}, 620, {620, 738, 0, 202}},
        {"no taskbar", 1024, 768, {}, 620, {620, 768, 0, 202}},
        // Not moved below a top taskbar: its upper 30 pixels lie under it.
        {"taskbar at the top", 1024, 768, {0, 0, 1024, 30}, 620, {620, 738, 0, 202}},
        {"taskbar at the left, full height", 1024, 768, {0, 0, 60, 768}, 620, {620, 0, 0, 202}},
        {"odd screen width", 1023, 768, {}, 620, {620, 768, 0, 201}},
        {"screen narrower than the window: truncated toward zero",
         600,
         768,
         {},
         620,
         {620, 768, 0, -10}},
        {"window system widened the window", 1024, 768, {}, 640, {620, 768, 0, 192}},
    };
    for (const PlacementCase& c : cases) {
        SCOPED_TRACE(c.what);
        const WindowPlacement placement =
            MainWindowPlacement(c.screenWidth, c.screenHeight, c.taskbar, c.outerWidthReadBack);
        EXPECT_EQ(placement.outerWidth, c.expected.outerWidth);
        EXPECT_EQ(placement.outerHeight, c.expected.outerHeight);
        EXPECT_EQ(placement.top, c.expected.top);
        EXPECT_EQ(placement.left, c.expected.left);
    }
}

TEST(MainWindowPlacementTest, OverflowIsAnError) {
    // INT32_MIN less a taskbar height of 10, or INT32_MIN less a width of 620, falls below the
    // int32 range, so each call must throw Error rather than wrap.
    EXPECT_THROW(MainWindowPlacement(1024, INT32_MIN, {0, 0, 0, 10}, 620), Error);
    EXPECT_THROW(MainWindowPlacement(INT32_MIN, 768, {}, 620), Error);
}

}  // namespace
}  // namespace corvantis
