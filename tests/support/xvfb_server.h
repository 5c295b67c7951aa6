#pragma once

#include <sys/types.h>

#include <optional>
#include <string>

#ifdef __SANITIZE_ADDRESS__
#include <sanitizer/lsan_interface.h>
#endif

namespace testsupport {

// An Xvfb server on a display number of its own choosing, stopped at the end. Display() is
// empty when the server could not be started. `screen` is Xvfb's screen geometry.
class XvfbServer {
public:
    explicit XvfbServer(const std::string& screen = "640x480x24");
    ~XvfbServer();
    XvfbServer(const XvfbServer&) = delete;
    XvfbServer& operator=(const XvfbServer&) = delete;

    const std::string& Display() const { return display_; }
    // Points SDL's video at this server: a video system already up (the headless one) is closed,
    // DISPLAY names the server and SDL_VIDEODRIVER is x11. The destructor then closes the window
    // and puts the headless settings back (SDL_VIDEODRIVER=dummy, no DISPLAY).
    void UseForVideo();

private:
    pid_t pid_ = -1;
    std::string display_;
    bool usedForVideo_ = false;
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
#ifdef __SANITIZE_ADDRESS__
    // SDL's X11 back-end and the libraries it starts (D-Bus among them) keep buffers for the life
    // of the process: the leak checker passes over what the session allocates.
    std::optional<__lsan::ScopedDisabler> x11Buffers_;
#endif
};

}  // namespace testsupport
