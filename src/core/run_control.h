// Ending and restarting the program from anywhere: the shell registers how (release everything,
// write "Game.ini", start the program again) at start; deep code only asks for it, and the
// program ends at once, as the shell's own calls do.
#pragma once

// Exit codes of the program.
inline constexpr int kExitSuccess = 0;
inline constexpr int kExitFailure = 1;

// What ends the program with an exit code (it does not return).
using ExitHook = void (*)(int exitCode);
// What starts the program anew and ends this one (it does not return).
using RestartHook = void (*)();
// Register the hooks (nullptr: none).
void SetExitHook(ExitHook hook);
void SetRestartHook(RestartHook hook);

// Ends the program through the exit hook; without one (or should it return), std::exit.
[[noreturn]] void ExitProgram(int exitCode);
// Starts the program anew through the restart hook; without one (or should it return), the
// program ends with kExitSuccess, as a restart whose new process could not start does.
[[noreturn]] void RestartProgramAndExit();
