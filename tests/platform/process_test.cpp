#include "platform/process.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/files.h"
#include "support/real_time_wait.h"
#include "support/signal_action_scope.h"
#include "support/temp_folder.h"

namespace {

using testsupport::TempFolder;

// The program path and arguments of the test binary, put back at the end.
class ProcessTest : public ::testing::Test {
protected:
    void TearDown() override {
        platform::SetProgramPath("");
        platform::SetProgramArguments({});
        platform::SetProcessStarter(nullptr);
    }
};

TEST_F(ProcessTest, StartsTheProgramAgainWithItsArgumentsAndOnlyTheIgnoredSignalsItInherits) {
    // The file-size signal as the game found it at its start: the game ignores it for itself,
    // and the new game gets back what was found; a hangup that whoever started the game ignored
    // (nohup) stays ignored.
    struct Case {
        const char* what;
        void (*found)(int);
        bool ignoresFileSize;
    } cases[] = {
        {"the default found", SIG_DFL, false},
        {"ignored by whoever started the game", SIG_IGN, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder tmp;
        // A stand-in program that writes its path, each argument on a line, and the signals it
        // ignores.
        tmp.Write("game/Game", "#!/bin/sh\n{ printf '%s\\n' \"$0\"; for a in \"$@\"; do printf '%s\\n' \"$a\"; done; " +
                                   std::string(testsupport::kPrintIgnoredSignals) + "; } > '" + tmp / "started.tmp" +
                                   "' && mv '" + tmp / "started.tmp" + "' '" + tmp / "started" + "'\n");
        ASSERT_EQ(::chmod((tmp / "game/Game").c_str(), 0755), 0);
        platform::SetProgramPath(tmp / "game/./Game");
        // Blanks and a shell's special characters reach the new process untouched.
        platform::SetProgramArguments({"Test_Of_Main", "-f", "my data", "it's $HOME"});
        testsupport::GameFileSizeSignalScope fileSize(c.found);
        testsupport::SignalActionScope hangUp(SIGHUP, SIG_IGN);
        ASSERT_TRUE(platform::StartProgramAgain());
        std::string started;
        testsupport::WaitUntil([&] { return !(started = testsupport::ReadFileText(tmp / "started")).empty(); },
                               std::chrono::milliseconds(10));
        EXPECT_EQ(started.substr(0, started.find("SigIgn:")),
                  tmp / "game/Game\nTest_Of_Main\n-f\nmy data\nit's $HOME\n");
        EXPECT_EQ(testsupport::IgnoresSignal(started, SIGXFSZ), c.ignoresFileSize) << started;
        EXPECT_EQ(testsupport::IgnoresSignal(started, SIGHUP), true) << started;
    }
}

TEST_F(ProcessTest, AStarterTakesThePlaceOfTheRealStart) {
    TempFolder tmp;
    platform::SetProgramPath(tmp / "Game");
    platform::SetProgramArguments({"-f", "Data2"});
    std::vector<std::string> seen;
    platform::SetProcessStarter([&](const std::string& program, const std::vector<std::string>& arguments) {
        seen.push_back(program);
        seen.insert(seen.end(), arguments.begin(), arguments.end());
        return false;
    });
    EXPECT_FALSE(platform::StartProgramAgain());
    EXPECT_EQ(seen, (std::vector<std::string>{tmp / "Game", "-f", "Data2"}));
    // Back to the real start: a program that does not exist cannot be started.
    platform::SetProcessStarter(nullptr);
    EXPECT_FALSE(platform::StartProgramAgain());
}

}  // namespace
