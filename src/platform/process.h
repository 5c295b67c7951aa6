// Starting the program again: the restart commands end this process and start a new one of the
// same program, given the same arguments.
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

}  // namespace platform
