// Keys and the mouse sent to a real X window reach the input record. Runs under its own Xvfb
// server and is skipped on a machine without Xvfb or xdotool.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>


#include "core/run_values.h"
#include "platform/clock.h"
#include "platform/input.h"
#include "platform/window.h"
#include "platform/window_modes.h"
#include "services/input_state.h"
#include "services/key_config.h"
#include "support/leak_check_pause.h"
#include "support/input_poll.h"
#include "support/real_time_wait.h"
#include "support/xvfb_server.h"

// SDL's X11 video driver starts the system's D-Bus library, which keeps a buffer for the life of
// the process; the leak checker is told to pass over that library alone.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libdbus-1.so\n";
}

namespace {

bool Runs(const std::string& command) { return testsupport::RunWithinDeadline(command); }

using testsupport::PollInputUntil;

TEST(InputStateUnderXvfb, KeysAndTheMouseSentWithXdotoolReachTheInputRecord) {
    if (access("/usr/bin/Xvfb", X_OK) != 0 || access("/usr/bin/xdotool", X_OK) != 0)
        GTEST_SKIP() << "Xvfb or xdotool is missing";
    testsupport::XvfbServer server;
    ASSERT_FALSE(server.Display().empty()) << "Xvfb did not start";
    server.UseForVideo();
    // SDL's X11 back-end loads and unloads X libraries that keep buffers for the life of the
    // process; the leak checker passes over what this run allocates (the headless input tests
    // stay checked).
    testsupport::LeakCheckPause x11Buffers;
    platform::SetClock(nullptr);  // real waits: the X server answers in real time
    platform::StopScriptedInput();
    ResetInputGlobals();
    CurrentKeyConfig() = KeyConfig();

    const std::string title = "input-xvfb-" + std::to_string(getpid());
    platform::SetWindowTitle(title);
    ASSERT_TRUE(platform::OpenWindow(320, 240, 32));
    platform::PumpMessages();
    ASSERT_TRUE(testsupport::RunSearchWithinDeadline("xdotool search --sync --onlyvisible --name " + title +
                                                     " windowfocus --sync"));
    ASSERT_TRUE(PollInputUntil([] { return platform::IsWindowActive(); })) << "the window never got the focus";

    ASSERT_TRUE(Runs("xdotool keydown z"));
    EXPECT_TRUE(PollInputUntil([] { return TheInputState.keys[platform::scan::kZ] != 0; }));
    EXPECT_EQ(TheInputState.gameKeyHeld[kGameDecide], 1);  // Z is the decide key
    ASSERT_TRUE(Runs("xdotool keyup z"));
    EXPECT_TRUE(PollInputUntil([] { return TheInputState.keys[platform::scan::kZ] == 0; }));

    // A tap while no poll runs (the waits pump both of its events): the poll that first finds it
    // sees it held, and only that one.
    ASSERT_TRUE(Runs("xdotool key x"));
    platform::WaitMs(300);
    EXPECT_TRUE(PollInputUntil([] { return TheInputState.keys[platform::scan::kX] == 1; }));
    platform::WaitMs(10);
    TheInputState.Poll();
    EXPECT_EQ(TheInputState.keys[platform::scan::kX], 0);

    ASSERT_TRUE(Runs("xdotool keydown Up"));
    EXPECT_TRUE(PollInputUntil([] { return TheInputState.dir8 == 8; }));
    Runs("xdotool keyup Up");

    // The mouse: the window shows the screen at twice its size, and the poll still reports game
    // pixels.
    ScreenWidth = 320;
    ScreenHeight = 240;
    ScreenScale = 1;
    platform::SetWindowSizeRate(2.0);
    ASSERT_TRUE(PollInputUntil([] {
        int width = 0, height = 0;
        platform::GetWindowSize(width, height);
        return width == 640 && height == 480;
    })) << "the window never took its doubled size";
    const std::string window = "xdotool search --sync --onlyvisible --name " + title + " ";
    ASSERT_TRUE(testsupport::RunSearchWithinDeadline(window + "mousemove --sync --window %1 200 100"));
    EXPECT_TRUE(PollInputUntil([] { return TheInputState.mouseX == 100 && TheInputState.mouseY == 50; }))
        << TheInputState.mouseX << "," << TheInputState.mouseY;
    ASSERT_TRUE(Runs("xdotool mousedown 1"));
    EXPECT_TRUE(PollInputUntil([] { return TheInputState.mouseHeld[kMouseButtonLeft] != 0; }));
    ASSERT_TRUE(Runs("xdotool mouseup 1"));
    EXPECT_TRUE(PollInputUntil([] { return TheInputState.mouseHeld[kMouseButtonLeft] == 0; }));
    ASSERT_TRUE(Runs("xdotool click 5"));  // the wheel turned once towards the user
    EXPECT_TRUE(PollInputUntil([] { return TheInputState.mouseWheel == -1; }));
    // Moving the pointer from the game: the next polls find it where it was put.
    TheInputState.SetMousePosition(30, 20);
    for (int i = 0; i < 20; ++i) {
        platform::WaitMs(10);
        TheInputState.Poll();
    }
    EXPECT_EQ(TheInputState.mouseX, 30);
    EXPECT_EQ(TheInputState.mouseY, 20);
    platform::SetWindowSizeRate(1.0);
    ScreenWidth = 640;
    ScreenHeight = 480;
}

}  // namespace
