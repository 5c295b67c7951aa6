// Starting programs: the restart commands end this process and start a new one of the same
// program, given the same arguments; the desktop opener starts xdg-open.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace platform {

// Remembers the arguments the program was started with (argv[1] on), for StartProgramAgain.
void SetProgramArguments(std::vector<std::string> arguments);
// The arguments remembered.
const std::vector<std::string>& ProgramArguments();
// Starts a new process of the program (ProgramFile, files.h) with the remembered arguments, in the current
// folder, and returns without waiting for it. False when it cannot be started.
bool StartProgramAgain();

// How a new process is started: the program's file and its arguments (argv[1] on). Tests put
// their own in place of the real start; null puts the real one back.
using ProcessStarter = std::function<bool(const std::string& program, const std::vector<std::string>& arguments)>;
void SetProcessStarter(ProcessStarter starter);

// What StartProcess changes for the new process.
struct ProcessOptions {
    // The program is a name looked for in the folders of PATH.
    bool searchPath = false;
    // Standard input reads /dev/null; standard output and error stay the game's.
    bool inputFromNothing = false;
};

// Starts `program` with `arguments` (argv[1] on; argv[0] is `program`) as a process of its own:
// no shell sees the arguments, and it runs in the current folder with this process's environment
// and standard streams. The signals the game ignores for itself (IgnoreFileSizeSignal, files.h)
// start with their default action. Returns without waiting: the new process's id, which the caller
// reaps or leaves behind, or -1 when it cannot be started.
int StartProcess(const std::string& program, const std::vector<std::string>& arguments,
                 const ProcessOptions& options = {});

}  // namespace platform
