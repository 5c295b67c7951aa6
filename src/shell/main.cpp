// The program's entry: start-up and the game, then shut-down.
#include <string>
#include <vector>

#include "platform/audio.h"
#include "platform/files.h"
#include "platform/process.h"
#include "shell/outer_loop.h"
#include "shell/startup.h"
#include "shell/startup_marks.h"

int main(int argc, char** argv) {
    InstallStartupMarks();
    platform::SetProgramPath(argc > 0 ? argv[0] : "");
    // A file-size limit fails a write (the old file stays) instead of ending the game.
    platform::IgnoreFileSizeSignal();
    // A restart starts the program again with these.
    platform::SetProgramArguments(std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc));
    // The sound output starts opening first, before any other thread runs (it may choose the
    // null output through the environment), and opens beside the start-up. Without one the game
    // runs silently on the null output.
    platform::InitAudio();
    std::string commandLine;
    for (int i = 1; i < argc; ++i) {
        if (i > 1) commandLine += ' ';
        commandLine += argv[i];
    }
    int result = RunGame(commandLine);
    // A start-up that stopped after its message, and game data that could not be loaded, end
    // with a failure code so that whoever started the game can tell.
    ShutDownAndExit(result == kExitSuccess ? kExitSuccess : kExitFailure);
}
