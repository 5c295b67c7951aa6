#include "shell/runtime_hooks.h"

#include "core/error_front.h"
#include "interpreter/execution_position.h"
#include "shell/error_popup.h"

void InstallRuntimeHooks() {
    SetErrorDisplay(DisplayErrorPopup);
    RegisterInterpreterPositionSource();
}
