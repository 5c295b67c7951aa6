#include "platform/tool_window.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "platform/input.h"
#include "platform/window.h"
#include "platform/window_modes.h"
#include "support/real_time_wait.h"
#include "support/xvfb_server.h"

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

TEST(ToolWindowUnderXvfb, AClickOnItIsItsOwnAndNeverTheGames) {
    // A tool window over the game screen (the debug log where the screen has no room beside
    // the game): its click went into the game's mouse buttons too, and a notice over the game
    // that its button shows would take that click as its answer.
    if (!testsupport::XvfbSession::Available() || access("/usr/bin/xdotool", X_OK) != 0)
        GTEST_SKIP() << "Xvfb or xdotool is missing";
    testsupport::XvfbSession session;
    ASSERT_FALSE(session.Display().empty()) << "Xvfb did not start";
    const std::string title = "tool-window-click-" + std::to_string(getpid());
    platform::SetWindowTitle(title);
    ASSERT_TRUE(platform::OpenWindow(320, 240, 32));
    platform::SetWindowPosition(0, 0);
    platform::RefreshInputDevices();
    ASSERT_TRUE(testsupport::RunSearchWithinDeadline("xdotool search --sync --onlyvisible --name " + title +
                                                     " windowfocus --sync"));
    const int window = platform::OpenToolWindow("Tools", 50, 50, 100, 80);
    ASSERT_NE(window, -1);
    int clicks = 0;
    platform::SetToolWindowHandler(window, [&](const platform::ToolWindowEvent& event) {
        if (event.kind == platform::ToolWindowEvent::Kind::Click) ++clicks;
    });
    ASSERT_TRUE(testsupport::RunSearchWithinDeadline("xdotool search --sync --onlyvisible --name Tools"));
    platform::ScreenRect rect;
    ASSERT_TRUE(testsupport::WaitUntil(
        [&] { return platform::GetToolWindowRect(window, rect) && rect.x == 50 && rect.y == 50; },
        [] { platform::PumpMessages(); }, std::chrono::milliseconds(10)));

    ASSERT_TRUE(testsupport::RunWithinDeadline("xdotool mousemove 80 80 click 1"));
    ASSERT_TRUE(testsupport::WaitUntil([&] { return clicks == 1; }, [] { platform::PumpMessages(); },
                                       std::chrono::milliseconds(10)));
    platform::RefreshInputDevices();
    EXPECT_EQ(platform::GetMouseButtons() & platform::kMouseLeft, 0);
    platform::CloseToolWindow(window);
}

}  // namespace
