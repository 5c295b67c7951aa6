// The test-play debug log: the text that the debug-text command, the error popup and other
// test-play reports append to, and the window beside the game window that shows its tail with a
// button that saves the whole log to "DebugLog.txt" in the game folder and opens that file.
// Also the hook that tracks whether the game window is maximised.
#pragma once

#include <cstddef>
#include <string>

#include "platform/tool_window.h"
#include "platform/window_modes.h"

// The whole log in the game's code page, lines ended by CR LF.
extern std::string DebugLogText;
// The log changed since the window last showed it.
extern int DebugLogChanged;
// The window exists.
extern int DebugWindowOpen;
// 1 after the game window was maximised, 0 after it was restored.
extern int WindowMaximized;

// The window shows at most this many bytes from the end of the log.
inline constexpr size_t kDebugLogTailBytes = 2000;
inline constexpr const char* kDebugLogFileName = "DebugLog.txt";
// The window's client size: its width where the screen has room for it beside the game, and the
// narrowest it opens at where it has not (a narrower window shows shorter lines of the log).
inline constexpr int kDebugWindowWidth = 360;
inline constexpr int kDebugWindowMinWidth = 240;
inline constexpr int kDebugWindowHeight = 400;
// The margin around the log and the save button, and where the button lies.
inline constexpr int kDebugWindowMargin = 4;
inline constexpr int kDebugSaveButtonY = 370;
inline constexpr int kDebugSaveButtonHeight = 26;
// The save button of a window of this client width.
platform::ScreenRect DebugSaveButton(int windowWidth);

// Appends a UTF-8 line to the log in the game's code page, followed by CR LF, and marks the log
// changed.
void AppendDebugLogLine(const std::string& line);

namespace DebugLogWindow {
// Creates and shows the window beside the game window, empties the log.
void Open();
// Shows the log's tail (while the window is open) and clears DebugLogChanged.
void Refresh();
// Destroys the window.
void Close();
// The window's close box: closes it; returns 0.
int HandleClose();
// The window's events: its close box, and clicks on the save button.
void DialogProc(const platform::ToolWindowEvent& event);
// The tool window (-1 while none is open).
int WindowHandle();
}  // namespace DebugLogWindow

// Where the window opens (its client area and width), beside the game window: `game` is the game
// window's client area on the desktop and `frame` the frame the desktop draws around it, and alike
// around this window; `area` is the part of the display that windows may use (an empty area does
// not limit it). The frames keep a small gap. Right of the game where the area has room for the
// whole width, else left of it; else narrower (down to kDebugWindowMinWidth) on the side with more
// room, so that it still covers nothing of the game; where neither side has room even for that,
// at its narrowest, at the area's edge where it covers the least of the game (the right edge when
// both cover as much), and where the area is narrower than it, at its left edge. The top edges are
// level, moved down or up into the area (the window's top edge, with its title, stays inside
// first).
platform::ScreenRect DebugWindowPlacement(const platform::ScreenRect& game, const platform::WindowFrame& frame,
                                          const platform::ScreenRect& area);

// The text the window shows of a log: its last kDebugLogTailBytes bytes (the cut may fall inside
// a character) with escaped backslashes restored.
std::string DebugLogTail(const std::string& log);
// Saves the whole log with LF line ends to "DebugLog.txt" in the game folder, opens it with the
// desktop's program and says so through the error popup. A file that cannot be written is
// reported by a message box, and nothing is opened.
void SaveDebugLog();

// The game window's maximise and restore commands pass here.
void MainWindowHook(platform::WindowCommand command);

// A font of the test-play tools' text (this window's and the shell's) in that size, made again
// when the game has deleted every font.
int TestPlayToolFont(int size);
