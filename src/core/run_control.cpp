/*
 * Keeps one hook for ending and one for restarting. Both ending functions try their hook first and
 * fall through to std::exit, so [[noreturn]] holds even when a hook returns.
 */
#include "core/run_control.h"

#include <cstdlib>

namespace {

ExitHook RegisteredExitHook = nullptr;
RestartHook RegisteredRestartHook = nullptr;

}  // namespace

void SetExitHook(ExitHook hook) { RegisteredExitHook = hook; }

void SetRestartHook(RestartHook hook) { RegisteredRestartHook = hook; }

void ExitProgram(int exitCode) {
    if (RegisteredExitHook != nullptr) RegisteredExitHook(exitCode);
    std::exit(exitCode);
}

void RestartProgramAndExit() {
    if (RegisteredRestartHook != nullptr) RegisteredRestartHook();
    std::exit(kExitSuccess);
}
