#pragma once

#include <sys/types.h>

#include <functional>
#include <optional>
#include <string>

#include "platform/pixel_buffer.h"
#include "support/leak_check_pause.h"
#include "support/real_time_wait.h"


namespace testsupport {

// Runs a shell command (xdotool, import) quietly; false when it fails or outlasts the real-time
// deadline of tests, or a window test's budget (real_time_wait.h), after which it is ended.
bool RunWithinDeadline(const std::string& command);
// Runs an xdotool command that starts with a search for a window (and may act on the windows
// found, where doing that twice does no harm) again until it succeeds or the deadline passes.
// xdotool walks the window tree without an X error handler of its own: a window that goes away
// during the walk (SDL makes and drops one whenever its video starts) ends it with BadWindow.
bool RunSearchWithinDeadline(const std::string& command);

// What the X server `display` shows, as ImageMagick's import reads it into `file`: the whole
// screen, or the rectangle at (x, y) of the given size. Empty when import fails.
platform::PixelBuffer CaptureXScreen(const std::string& display, const std::string& file);
platform::PixelBuffer CaptureXRect(const std::string& display, int x, int y, int width, int height,
                                   const std::string& file);

// Captures with `capture`, calling `step` between tries (to pump the window's messages), until
// it shows the golden `name` or the real-time deadline passes, and returns the last capture.
// While goldens are being renewed there is nothing to wait for: it steps for a second, then
// captures once.
platform::PixelBuffer CaptureOnceShown(const std::function<platform::PixelBuffer()>& capture,
                                       const std::string& name, const std::function<void()>& step);

// An Xvfb server on a display number of its own choosing for one test of real windows, stopped
// at the end; the server also ends when the thread that made it does, however the test program
// ends (killed at CTest's time limit too), so make it on the thread that runs the test. Display()
// is empty when the server could not be started. `screen` is Xvfb's screen geometry.
//
// While it lives, the test's real-time waits share the budget kWindowTestBudget, and the X errors
// that the window system reports (platform::TakeDisplayErrors) fail the test at the end, each with
// its own message; a test that provokes them takes them itself before.
class XvfbServer {
public:
    explicit XvfbServer(const std::string& screen = "640x480x24");
    ~XvfbServer();
    XvfbServer(const XvfbServer&) = delete;
    XvfbServer& operator=(const XvfbServer&) = delete;

    const std::string& Display() const { return display_; }
    // Points SDL's video at this server: a video system already up (the headless one) is closed,
    // DISPLAY names the server, SDL_VIDEODRIVER is x11 and D-Bus has no session bus to find or
    // launch. The destructor then closes the window and puts the headless settings back
    // (SDL_VIDEODRIVER=dummy, no DISPLAY, the bus address as it was).
    void UseForVideo();

private:
    RealTimeBudget budget_{kWindowTestBudget};
    pid_t pid_ = -1;
    std::string display_;
    bool usedForVideo_ = false;
    std::optional<std::string> savedBus_;
};

// Real windows on a fresh Xvfb server for the session's life: the headless video system is left,
// DISPLAY and SDL_VIDEODRIVER name the server, and both go back to the headless settings at the
// end. Close every window before the session ends.
class XvfbSession {
public:
    explicit XvfbSession(const std::string& screen = "640x480x24");
    ~XvfbSession();
    XvfbSession(const XvfbSession&) = delete;
    XvfbSession& operator=(const XvfbSession&) = delete;

    // Whether Xvfb is installed at all.
    static bool Available();
    const std::string& Display() const { return server_.Display(); }

private:
    XvfbServer server_;
    // SDL's X11 back-end and the libraries it starts (D-Bus among them) keep buffers for the life
    // of the process: the leak checker passes over what the session allocates.
    std::optional<LeakCheckPause> x11Buffers_;
};

}  // namespace testsupport
