/*
 * Puts a shell script in front of the real opener on PATH and reads back the file in which it
 * records its first argument.
 */
#include "support/fake_desktop_opener.h"

#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "support/real_time_wait.h"

namespace testsupport {

FakeDesktopOpener::FakeDesktopOpener() : savedPath_(std::getenv("PATH") ? std::getenv("PATH") : "") {
    std::string script = "#!/bin/sh\nprintf '%s' \"$1\" > '" + bin_ / "opened" + "'\n";
    chmod(bin_.Write("xdg-open", script).c_str(), 0755);
    setenv("PATH", (bin_.Path() + ":" + savedPath_).c_str(), 1);
}

FakeDesktopOpener::~FakeDesktopOpener() {
    setenv("PATH", savedPath_.c_str(), 1);
}

std::string FakeDesktopOpener::Opened() const {
    std::string text;
    // Stops at the first non-empty read; if none comes, the text returned is empty.
    WaitUntil([&] { return !(text = ReadFileText(bin_ / "opened")).empty(); }, std::chrono::milliseconds(10));
    return text;
}

bool FakeDesktopOpener::NothingOpened() const {
    // Absence gives no event to wait for, so this sleeps the full time.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    return ReadFileText(bin_ / "opened").empty();
}

}  // namespace testsupport
