#include "platform/tool_window.h"

#include <gtest/gtest.h>

#include "platform/window.h"

namespace {

TEST(ToolWindow, ShowsThePixelsItIsGivenAndGoesWithTheVideoSystem) {
    ASSERT_TRUE(platform::OpenWindow(320, 240, 32));
    int window = platform::OpenToolWindow("Tools", 10, 20, 64, 48);
    ASSERT_NE(window, -1);
    EXPECT_TRUE(platform::IsToolWindow(window));
    platform::ScreenRect rect;
    ASSERT_TRUE(platform::GetToolWindowRect(window, rect));
    EXPECT_EQ(rect.width, 64);
    EXPECT_EQ(rect.height, 48);

    // A picture smaller than the window: the rest stays black.
    platform::PixelBuffer picture(32, 16, platform::RgbColour(200, 100, 50));
    picture.At(3, 4) = platform::RgbColour(1, 2, 3);
    platform::ShowToolWindowPixels(window, picture);
    platform::PixelBuffer shown = platform::ReadToolWindowPixels(window);
    ASSERT_EQ(shown.width, 64);
    ASSERT_EQ(shown.height, 48);
    EXPECT_EQ(shown.At(0, 0), platform::RgbColour(200, 100, 50));
    EXPECT_EQ(shown.At(3, 4), platform::RgbColour(1, 2, 3));
    EXPECT_EQ(shown.At(40, 30), platform::RgbColour(0, 0, 0));
    // The game window's pump serves it and still runs the game.
    EXPECT_TRUE(platform::PumpMessages());

    platform::CloseToolWindow(window);
    EXPECT_FALSE(platform::IsToolWindow(window));
    EXPECT_TRUE(platform::ReadToolWindowPixels(window).pixels.empty());
    // A stale handle does nothing.
    platform::CloseToolWindow(window);
    platform::ShowToolWindowPixels(window, picture);

    // Tool windows end with the video system.
    int second = platform::OpenToolWindow("Tools", 0, 0, 8, 8);
    ASSERT_NE(second, -1);
    platform::CloseWindow();
    EXPECT_FALSE(platform::IsToolWindow(second));
}

}  // namespace
