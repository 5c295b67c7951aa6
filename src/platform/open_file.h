// Opening a file or URL with the desktop's program for it (xdg-open), as a double click would.
#pragma once

#include <string>

namespace platform {

// Starts "xdg-open" (found through PATH) on the path or URL and returns without waiting for the
// program it starts. False when it could not be started.
bool OpenWithAssociatedProgram(const std::string& pathOrUrl);

}  // namespace platform
