#include "platform/associated_program.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "support/real_time_wait.h"
#include "support/signal_action_scope.h"
#include "support/temp_folder.h"

namespace {

// PATH for the length of a test.
class PathScope {
public:
    explicit PathScope(const std::string& path) : saved_(std::getenv("PATH") ? std::getenv("PATH") : "") {
        setenv("PATH", path.c_str(), 1);
    }
    ~PathScope() { setenv("PATH", saved_.c_str(), 1); }

private:
    std::string saved_;
};

TEST(OpenWithAssociatedProgram, HandsThePathToXdgOpenAsOneArgumentWithTheDefaultFileSizeSignal) {
    testsupport::TempFolder bin;
    // A stand-in opener that writes its arguments and the signals it ignores.
    std::string script = "#!/bin/sh\n{ printf '%s|%s\\n' \"$#\" \"$1\"; " +
                         std::string(testsupport::kPrintIgnoredSignals) + "; } > '" + bin / "opened.tmp" + "' && mv '" +
                         bin / "opened.tmp" + "' '" + bin / "opened" + "'\n";
    chmod(bin.Write("xdg-open", script).c_str(), 0755);
    PathScope path(bin.Path() + ":/usr/bin:/bin");
    // The game ignores the file-size signal for itself; the opener must not inherit that.
    testsupport::GameFileSizeSignalScope fileSize(SIG_DFL);
    // Blanks, quotes and a shell's special characters reach the program untouched.
    const std::string file = "/tmp/a folder/it's \"$HOME\" & `x`.txt";
    EXPECT_TRUE(platform::OpenWithAssociatedProgram(file));
    std::string opened;
    testsupport::WaitUntil([&] { return !(opened = testsupport::ReadFileText(bin / "opened")).empty(); },
                           std::chrono::milliseconds(10));
    EXPECT_EQ(opened.substr(0, opened.find('\n')), "1|" + file);
    EXPECT_EQ(testsupport::IgnoresSignal(opened, SIGXFSZ), false) << opened;
}

TEST(OpenWithAssociatedProgram, FailsWithoutXdgOpen) {
    testsupport::TempFolder empty;
    PathScope path(empty.Path() + ":/usr/bin:/bin");
    if (std::system("command -v xdg-open >/dev/null 2>&1") == 0) GTEST_SKIP() << "this machine has xdg-open";
    EXPECT_FALSE(platform::OpenWithAssociatedProgram("/tmp/x.txt"));
}

}  // namespace
