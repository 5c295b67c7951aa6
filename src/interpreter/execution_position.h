// The text that names the running event command's position, appended to error messages.
#pragma once

#include <string>

// "処理地点:【...】" with the map event, common event and line of the running command.
std::string ExecutionPositionText();
