/*
 * Passes shell functions to the setters of the lower layers, so that those reach the popup, exit
 * and restart without depending on the shell.
 */
#include "shell/runtime_hooks.h"

#include "core/error_front.h"
#include "core/run_control.h"
#include "interpreter/execution_position.h"
#include "services/key_config.h"
#include "shell/error_popup.h"
#include "shell/outer_loop.h"
#include "state/screen_state.h"

void InstallRuntimeHooks() {
    SetErrorDisplay(DisplayErrorPopup);
    RegisterInterpreterPositionSource();
    SetExitHook(ShutDownAndExit);
    SetRestartHook(RestartProgram);
    BindKeyConfig(CurrentScreenState);
}
