#include "support/xvfb_server.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/window.h"

extern char** environ;

namespace testsupport {

XvfbServer::XvfbServer(const std::string& screen) {
    int fds[2];
    if (pipe(fds) != 0) return;
    std::string fd = std::to_string(fds[1]);
    const char* argv[] = {"Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(), "-nolisten", "tcp", nullptr};
    if (posix_spawn(&pid_, "/usr/bin/Xvfb", nullptr, nullptr, const_cast<char**>(argv), environ) != 0) pid_ = -1;
    close(fds[1]);
    // Xvfb writes the display number once it accepts connections.
    char buffer[16] = {};
    ssize_t n = read(fds[0], buffer, sizeof buffer - 1);
    close(fds[0]);
    if (pid_ > 0 && n > 0) display_ = ":" + std::string(buffer, static_cast<size_t>(n - (buffer[n - 1] == '\n')));
}

void XvfbServer::UseForVideo() {
    platform::CloseWindow();
    setenv("DISPLAY", display_.c_str(), 1);
    setenv("SDL_VIDEODRIVER", "x11", 1);
    usedForVideo_ = true;
}

XvfbServer::~XvfbServer() {
    if (usedForVideo_) {
        platform::CloseWindow();
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        unsetenv("DISPLAY");
    }
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }
}

XvfbSession::XvfbSession(const std::string& screen) : server_(screen) {
    platform::CloseWindow();
    if (server_.Display().empty()) return;
    setenv("DISPLAY", server_.Display().c_str(), 1);
    setenv("SDL_VIDEODRIVER", "x11", 1);
#ifdef __SANITIZE_ADDRESS__
    x11Buffers_.emplace();
#endif
}

XvfbSession::~XvfbSession() {
    platform::CloseWindow();
#ifdef __SANITIZE_ADDRESS__
    x11Buffers_.reset();
#endif
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    unsetenv("DISPLAY");
}

bool XvfbSession::Available() {
    return access("/usr/bin/Xvfb", X_OK) == 0;
}

}  // namespace testsupport
