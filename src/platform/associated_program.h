// Opening a file or URL with the program the desktop associates with it (xdg-open).
#pragma once

#include <string>

namespace platform {

// Starts the desktop's opener for `target` and returns without waiting for it. The target is
// handed over as one argument, never through a shell. False when the opener cannot be started.
bool OpenWithAssociatedProgram(const std::string& target);

}  // namespace platform
