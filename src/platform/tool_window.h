// Windows for the author's tools beside the game window (the debug log): each shows a picture
// that the caller draws and reports clicks, wheel turns and its close box to a handler. They are
// served by the game window's message pump (PumpMessages), so their handlers run inside it, and
// they never feed the game's input: buttons and the wheel over a tool window stay there, and so do
// keys, except that a notice waiting over the game screen reads the keys typed into a tool window
// too (NoticeInputScope of input.h).
//
// Tool windows are int handles, never 0 or -1 when valid; a stale handle does nothing.
#pragma once

#include <functional>
#include <string>

#include "platform/pixel_buffer.h"
#include "platform/window_modes.h"

namespace platform {

// What happened in a tool window. Positions are pixels of its client area.
struct ToolWindowEvent {
    enum class Kind { Click, Wheel, Close };
    Kind kind = Kind::Click;
    int x = 0, y = 0;
    int wheel = 0;  // notches, away from the user positive
};
using ToolWindowHandler = std::function<void(const ToolWindowEvent&)>;

// Opens a tool window with a client area of width x height at (x, y) on the desktop (its frame
// taken as wide as the game window's). -1 when the video system cannot make it. Showing it may
// take the keyboard from the game window (without a window manager it does): FocusGameWindow
// gives it back.
int OpenToolWindow(const std::string& title, int x, int y, int width, int height);
// Closes it; its handler is not called again.
void CloseToolWindow(int window);
bool IsToolWindow(int window);
// The handler that receives the window's events from the message pump.
void SetToolWindowHandler(int window, ToolWindowHandler handler);
// Shows the pixels, which are drawn at the window's top-left corner; they are shown again
// whenever the window is uncovered.
void ShowToolWindowPixels(int window, const PixelBuffer& pixels);
// The window's client area on the desktop (false for a stale handle).
bool GetToolWindowRect(int window, ScreenRect& rect);
// Gives the input focus to the tool window.
void FocusToolWindow(int window);
// Reads back what the window shows, at its client size (tests).
PixelBuffer ReadToolWindowPixels(int window);

}  // namespace platform
