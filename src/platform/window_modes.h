// How the game window sits on the desktop: windowed or full screen, its size as a multiple of the
// game screen (the "size rate"), maximised, bordered, on which display, and whether the game keeps
// running while another window has the focus.
//
// Every setting may be made before the window opens; it then applies when it opens. Full screen
// covers the display at its desktop resolution and the back buffer is scaled to it, so the game
// never changes the display's mode.
#pragma once

#include <vector>

namespace platform {

// A rectangle in desktop coordinates.
struct ScreenRect {
    int x = 0, y = 0, width = 0, height = 0;
    bool Contains(int px, int py) const { return px >= x && px < x + width && py >= y && py < y + height; }
};

// The frame that the desktop draws around a window's client area (title bar and borders), in
// pixels on each side.
struct WindowFrame {
    int top = 0, left = 0, bottom = 0, right = 0;
};

// The bounds of every display, in the system's order.
std::vector<ScreenRect> ListDisplays();
// The part of a display that windows may use (without panels and task bars); empty when unknown.
ScreenRect DisplayWorkArea(int display);
// The display under the mouse pointer (0 when none can be told).
int DisplayUnderCursor();
// The display for the window and for full screen; -1 takes the display under the pointer.
void SelectDisplay(int display);
int SelectedDisplay();
// The display the window is on (the selected one before the window opens).
int WindowDisplay();

// Full screen (true) or a window.
void SetFullScreen(bool on);
bool IsFullScreen();

// The window's client size as a multiple of the back buffer (1.0: one window pixel per pixel).
void SetWindowSizeRate(double rate);
double WindowSizeRate();

// Maximises the window (its client area then fills the display's work area, scaled).
void MaximizeWindow();
// Brings a maximised or minimised window back to its size rate.
void RestoreWindow();
bool IsWindowMaximized();
// A frame and title bar (true), or a bare client area.
void SetWindowBordered(bool bordered);
// Whether the player may resize the window; the back buffer is scaled to the new size.
void SetWindowResizable(bool resizable);
// The window's top-left corner on the desktop (false while no window is open).
bool GetWindowPosition(int& x, int& y);
void SetWindowPosition(int x, int y);
// The window's client size on the desktop (false while no window is open).
bool GetWindowSize(int& width, int& height);
// The frame around the window: all 0 while no window is open, for a borderless one, and where the
// desktop does not tell (no window manager).
WindowFrame GetWindowFrame();
// Raises the window and gives it the keyboard focus, with or without a window manager.
void FocusGameWindow();

// The commands that maximise and restore the window pass this hook: the game's own
// MaximizeWindow and RestoreWindow, and the player maximising or restoring the window.
enum class WindowCommand { Maximize, Restore };
using WindowCommandHook = void (*)(WindowCommand command);
// Installs the hook (nullptr removes it).
void SetWindowCommandHook(WindowCommandHook hook);

// Whether the game keeps running while its window is inactive (true by default). When false the
// message pump waits until the window is active again.
void SetRunWhenInactive(bool run);
bool RunWhenInactive();

}  // namespace platform
