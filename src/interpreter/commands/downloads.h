// The download command.
//
// Handlers of the command table (command_table.cpp): each reads its command and answers as the
// dispatcher expects of its kind.
#pragma once

#include <string>

#include "interpreter/command_handler.h"

// 260: fetches a URL into a file or a string variable, or opens it.
bool CmdDownload(EventInterpreter& self, const EventCommand& command);

// The text of a finished download as the command stores it: compiled for the event that asked
// for it, as any value command compiles its text.
std::string CompileDownloadedText(const std::string& text, int mapEventId, int commonEventId, int mapId);
