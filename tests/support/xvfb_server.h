#pragma once

#include <sys/types.h>

#include <string>

namespace testsupport {

// An Xvfb server on a display number of its own choosing, stopped at the end. Display() is
// empty when the server could not be started.
class XvfbServer {
public:
    XvfbServer();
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

}  // namespace testsupport
