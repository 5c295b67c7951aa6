#include "support/xvfb_server.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <utility>

#include "platform/png_file.h"
#include "platform/window.h"
#include "support/golden.h"

namespace testsupport {

bool RunWithinDeadline(const std::string& command) {
    using std::chrono::milliseconds;
    const long long left =
        std::chrono::duration_cast<milliseconds>(WaitDeadline() - std::chrono::steady_clock::now()).count();
    if (left <= 0) return false;
    // The command goes to sh -c as one single-quoted word. timeout ends the command's whole
    // process group, and a command that outlives the request by 5 s is killed.
    std::string quoted;
    for (char c : command) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    const std::string seconds = std::to_string(left / 1000) + "." + std::to_string(1000 + left % 1000).substr(1);
    const std::string bounded = "timeout -k 5 " + seconds + " sh -c '" + quoted + "' >/dev/null 2>&1";
    return std::system(bounded.c_str()) == 0;
}

bool RunSearchWithinDeadline(const std::string& command) {
    return WaitUntil([&] { return RunWithinDeadline(command); }, std::chrono::milliseconds(100));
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
    // What earlier tests left in the record of X errors is not this test's.
    platform::TakeDisplayErrors();
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return;
    const std::string fd = std::to_string(fds[1]);
    const char* argv[] = {"Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(), "-nolisten", "tcp", nullptr};
    const pid_t parent = getpid();
    pid_ = fork();
    if (pid_ == 0) {
        // The server gets SIGTERM, on which it ends cleanly, when the thread that made it ends:
        // with the test program however that ends. Only async-signal-safe calls until exec.
        if (prctl(PR_SET_PDEATHSIG, SIGTERM) != 0 || getppid() != parent) _exit(127);
        // The pipe's end for the display number stays open in the server.
        if (fcntl(fds[1], F_SETFD, 0) != 0) _exit(127);
        execv("/usr/bin/Xvfb", const_cast<char**>(argv));
        _exit(127);
    }
    close(fds[1]);
    // Xvfb writes the display number and a line break once it accepts connections (and closes
    // the pipe when it fails), in more than one write: the pipe is read to the line break, since
    // a server whose line break finds the pipe closed gives up. A server that does neither
    // within the test's budget is given up too.
    std::string number;
    const auto deadline = WaitDeadline();
    while (pid_ > 0 && number.find('\n') == std::string::npos) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd ready{fds[0], POLLIN, 0};
        const int polled = poll(&ready, 1, static_cast<int>(std::max<long long>(0, left.count())));
        if (polled < 0 && errno == EINTR) continue;
        char buffer[16];
        const ssize_t n = polled > 0 ? read(fds[0], buffer, sizeof buffer) : 0;
        if (n <= 0 || number.size() > 16) break;
        number.append(buffer, static_cast<size_t>(n));
    }
    close(fds[0]);
    if (const size_t end = number.find('\n'); pid_ > 0 && end != std::string::npos && end > 0) {
        // Appended, not ":" + number.substr(...): GCC 12 takes that for an overlapping copy (-Wrestrict).
        std::string display(1, ':');
        display.append(number, 0, end);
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
    // Xlib would have ended the program at the first of these; the test fails instead.
    for (const std::string& error : platform::TakeDisplayErrors()) ADD_FAILURE() << "X error: " << error;
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    // A server that does not end on SIGTERM within a few seconds is killed.
    for (int tries = 0; tries < 500; ++tries) {
        const pid_t ended = waitpid(pid_, nullptr, WNOHANG);
        if (ended == pid_ || (ended < 0 && errno != EINTR)) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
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
