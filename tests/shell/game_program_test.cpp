#include <sys/wait.h>

#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

namespace {

// Starts the built program headless for a few frames and returns its exit status.
int RunGame(const std::string& arguments, int frames) {
    std::string command = "env -u DISPLAY -u WAYLAND_DISPLAY GAME_TEST_FRAMES=" + std::to_string(frames) + " '" +
                          GAME_EXECUTABLE + "' " + arguments + " 2>&1";
    int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(GameProgram, RunsHeadlessAndEndsCleanlyWhenTheWindowCloses) { EXPECT_EQ(RunGame("", 5), 0); }

}  // namespace
