// An "xdg-open" put early on PATH for the length of a test: it writes what it was asked to open
// into a file instead of starting a program.
#pragma once

#include <string>

#include "support/temp_folder.h"

namespace testsupport {

class FakeDesktopOpener {
public:
    FakeDesktopOpener();
    ~FakeDesktopOpener();
    FakeDesktopOpener(const FakeDesktopOpener&) = delete;
    FakeDesktopOpener& operator=(const FakeDesktopOpener&) = delete;

    // What was opened; waits a little, as the opener runs in the background.
    std::string Opened() const;
    // True when nothing was opened within a short wait.
    bool NothingOpened() const;

private:
    TempFolder bin_;
    std::string savedPath_;
};

}  // namespace testsupport
