// The test-play debug log: the text that the debug-text command, the error popup and other
// test-play reports append to, and the window beside the game that shows its tail.
//
// MINIMAL STAND-IN: the log text is kept; the window does not exist yet. The debug log window
// replaces this file in place.
#pragma once

#include <string>

// The whole log in the game's code page, lines ended by CR LF.
extern std::string DebugLogText;
// The log changed since the window last showed it.
extern int DebugLogChanged;
// The window exists.
extern int DebugWindowOpen;

namespace DebugLogWindow {
// Creates and shows the window.
void Open();
// Shows the log's tail.
void Refresh();
// Destroys the window.
void Close();
}  // namespace DebugLogWindow
