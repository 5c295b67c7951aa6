#pragma once

#include <sys/types.h>

#include <string>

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

private:
    pid_t pid_ = -1;
    std::string display_;
};

}  // namespace testsupport
