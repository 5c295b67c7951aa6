/*
 * Checks window scaling, display queries, full screen, running without the focus, and the
 * clipboard. The size rate, the full-screen flag and the run-when-inactive flag live outside the
 * window: they are set here before OpenWindow, and the tests put them back at the end because
 * later tests share them.
 */
#include <gtest/gtest.h>

#include "platform/clipboard.h"
#include "platform/window.h"
#include "platform/window_modes.h"

namespace {

using namespace platform;

TEST(WindowModes, SizeRateSetBeforeAndAfterOpening) {
    SetWindowSizeRate(2.0);
    ASSERT_TRUE(OpenWindow(80, 60, 32));
    PresentBackBuffer();
    // The presented frame is the window size times the rate: 80x60 gives 160x120 at 2.0 and 120x90
    // at 1.5.
    PixelBuffer shown = ReadPresentedFrame();
    EXPECT_EQ(shown.width, 160);
    EXPECT_EQ(shown.height, 120);
    SetWindowSizeRate(1.5);
    PumpMessages();
    PresentBackBuffer();
    shown = ReadPresentedFrame();
    EXPECT_EQ(shown.width, 120);
    EXPECT_EQ(shown.height, 90);
    EXPECT_DOUBLE_EQ(WindowSizeRate(), 1.5);
    SetWindowSizeRate(0);  // refused
    SetWindowSizeRate(-1);
    EXPECT_DOUBLE_EQ(WindowSizeRate(), 1.5);
    SetWindowSizeRate(1.0);
    CloseWindow();
}

TEST(WindowModes, DisplaysAndFullScreen) {
    std::vector<ScreenRect> displays = ListDisplays();
    ASSERT_FALSE(displays.empty());
    EXPECT_GT(displays[0].width, 0);
    // An index into the list above, taken before the window opens; the window is expected on that
    // same display below.
    int under = DisplayUnderCursor();
    EXPECT_GE(under, 0);
    EXPECT_LT(under, static_cast<int>(displays.size()));
    ScreenRect work = DisplayWorkArea(0);
    EXPECT_GT(work.width, 0);
    EXPECT_LE(work.width, displays[0].width);

    SetFullScreen(true);  // asked before the window exists
    EXPECT_TRUE(IsFullScreen());
    ASSERT_TRUE(OpenWindow(80, 60, 32));
    EXPECT_TRUE(IsFullScreen());
    SetFullScreen(false);
    EXPECT_FALSE(IsFullScreen());
    EXPECT_EQ(WindowDisplay(), under);
    CloseWindow();
}

TEST(WindowModes, RunWhenInactiveDefaultsToOn) {
    EXPECT_TRUE(RunWhenInactive());
    SetRunWhenInactive(false);
    ASSERT_TRUE(OpenWindow(16, 16, 32));
    EXPECT_TRUE(PumpMessages());  // without a display the pump never waits for the focus
    CloseWindow();
    SetRunWhenInactive(true);
}

TEST(Clipboard, TextRoundTrip) {
    ASSERT_TRUE(OpenWindow(16, 16, 32));
    if (!SetClipboardUtf8("クリップ board")) GTEST_SKIP() << "no clipboard on this video driver";
    EXPECT_EQ(GetClipboardUtf8(), "クリップ board");
    CloseWindow();
}

}  // namespace
