#include "support/xvfb_server.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <utility>

#include "platform/png_file.h"
#include "platform/window.h"
#include "support/golden.h"
#include "support/real_time_wait.h"

extern char** environ;

namespace testsupport {

bool RunWithinDeadline(const std::string& command) {
    // The command goes to sh -c as one single-quoted word.
    std::string quoted;
    for (char c : command) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    const std::string bounded =
        "timeout " + std::to_string(kRealTimeDeadline.count()) + " sh -c '" + quoted + "' >/dev/null 2>&1";
    return std::system(bounded.c_str()) == 0;
}

platform::PixelBuffer CaptureXScreen(const std::string& display, const std::string& file) {
    if (!RunWithinDeadline("/usr/bin/import -display " + display + " -window root png24:" + file)) return {};
    return platform::LoadPng(file).value_or(platform::PixelBuffer{});
}

platform::PixelBuffer CaptureXRect(const std::string& display, int x, int y, int width, int height,
                                   const std::string& file) {
    const std::string geometry =
        std::to_string(width) + "x" + std::to_string(height) + "+" + std::to_string(x) + "+" + std::to_string(y);
    if (!RunWithinDeadline("/usr/bin/import -display " + display + " -window root -crop " + geometry +
                           " +repage png24:" + file))
        return {};
    return platform::LoadPng(file).value_or(platform::PixelBuffer{});
}

platform::PixelBuffer CaptureOnceShown(const std::function<platform::PixelBuffer()>& capture,
                                       const std::string& name, const std::function<void()>& step) {
    const std::optional<platform::PixelBuffer> golden = LoadGolden(name);
    const char* update = std::getenv("GAME_UPDATE_GOLDENS");
    if (!golden || (update && *update == '1')) {
        for (int i = 0; i < 100; ++i) {
            step();
            usleep(10000);
        }
        return capture();
    }
    platform::PixelBuffer shown;
    WaitUntil([&] { return (shown = capture()).pixels == golden->pixels; }, step, std::chrono::milliseconds(20));
    return shown;
}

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
    if (pid_ > 0 && n > 0) {
        // Appended, not ":" + std::string(...): GCC 12 takes that for an overlapping copy (-Wrestrict).
        std::string display(1, ':');
        display.append(buffer, static_cast<size_t>(n - (buffer[n - 1] == '\n')));
        display_ = std::move(display);
    }
}

void XvfbServer::UseForVideo() {
    platform::CloseWindow();
    setenv("DISPLAY", display_.c_str(), 1);
    setenv("SDL_VIDEODRIVER", "x11", 1);
    // SDL's X11 video starts D-Bus; without a session bus D-Bus launches one for the X display,
    // and two such launches at once (two test programs, each with its server) can block for good.
    // A bus address that cannot be reached makes SDL go on without it.
    if (const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS")) savedBus_ = bus;
    setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/test-bus", 1);
    usedForVideo_ = true;
}

XvfbServer::~XvfbServer() {
    if (usedForVideo_) {
        platform::CloseWindow();
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        unsetenv("DISPLAY");
        if (savedBus_)
            setenv("DBUS_SESSION_BUS_ADDRESS", savedBus_->c_str(), 1);
        else
            unsetenv("DBUS_SESSION_BUS_ADDRESS");
    }
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }
}

XvfbSession::XvfbSession(const std::string& screen) : server_(screen) {
    platform::CloseWindow();
    if (server_.Display().empty()) return;
    server_.UseForVideo();
    x11Buffers_.emplace();
}

XvfbSession::~XvfbSession() {
    // The server's end closes the windows and puts the headless settings back.
    platform::CloseWindow();
    x11Buffers_.reset();
}

bool XvfbSession::Available() {
    return access("/usr/bin/Xvfb", X_OK) == 0;
}

}  // namespace testsupport
