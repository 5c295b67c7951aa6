// The main function of every test program. Two checks run around each test, so that a test's
// result never depends on the tests that ran before it in the same process:
// - The run-wide values that a test may change (language, code page, game folder, screen size,
//   clock, ...; support/run_wide_values.h) are as they were when the test started: a test that
//   changes one restores it.
// - Tests run in an empty scratch folder of their own, so that a file written by mistake beside
//   the program (a log, a save, a screenshot of a game whose folder was never set) lands there
//   instead of in the source tree or the build folder. After each test the folder must still be
//   empty.
// A test that breaks either fails, named, and what it left is put back.
// The record of image files already reported as missing or unreadable (reported once per run) is
// emptied after each test, so that every test sees the first failure of a file reported.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "services/image_failures.h"
#include "services/sound_record.h"
#include "shell/runtime_hooks.h"
#include "state/screen_state.h"
#include "support/run_wide_values.h"
#include "support/temp_folder.h"

namespace {

namespace fs = std::filesystem;

class IsolationCheck : public testing::EmptyTestEventListener {
public:
    explicit IsolationCheck(std::string folder) : folder_(std::move(folder)) {}

    void OnTestStart(const testing::TestInfo&) override { before_ = testsupport::RunWideValues(); }

    // Runs before the result is printed (end events reach the listeners in reverse order), so
    // a failure here belongs to the test that just ran.
    void OnTestEnd(const testing::TestInfo&) override {
        ForgetImageFailures();
        const std::string changed = testsupport::RunWideValues().RestoreFrom(before_);
        if (!changed.empty()) ADD_FAILURE() << "The test changed run-wide values and left them:" << changed;
        std::error_code error;
        for (const fs::directory_entry& entry : fs::directory_iterator(folder_, error)) {
            ADD_FAILURE() << "The test wrote " << entry.path().filename()
                          << " into the current folder; tests write only into folders of their own";
            fs::remove_all(entry.path(), error);
        }
    }

private:
    std::string folder_;
    testsupport::RunWideValues before_;
};

}  // namespace

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    // The error display and the interpreter's position, as the program's start registers them.
    InstallRuntimeHooks();
    testsupport::TempFolder scratch;
    if (chdir(scratch.Path().c_str()) != 0) {
        std::perror("cannot enter the scratch folder");
        return 1;
    }
    // The listener list owns what it is given; appended after the printer, whose end events
    // come later.
    testing::UnitTest::GetInstance()->listeners().Append(new IsolationCheck(scratch.Path()));
    // The live records the services work on, bound as the program's start binds them.
    BindSoundRecord(CurrentScreenState);
    const int result = RUN_ALL_TESTS();
    // Leave the scratch folder before it is removed.
    if (chdir("/") != 0) std::perror("cannot leave the scratch folder");
    return result;
}
