// The kit's log file. Nothing is written until a path is given (test play asks for it).
#pragma once

#include <string>

namespace platform {

// Starts logging into `path` (a real path: no link on it is followed), emptying the file; an empty
// path stops logging.
void EnableLogFile(const std::string& path);
bool IsLogFileEnabled();
// Appends `text` (UTF-8) to the log as it stands; does nothing while logging is off.
void WriteLog(const std::string& text);

}  // namespace platform
