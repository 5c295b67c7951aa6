// The one game window and the presentation of our back buffer into it.
// Without a display (neither DISPLAY nor WAYLAND_DISPLAY set) SDL's dummy video driver is chosen,
// so the program and every test run the same way on a machine with no screen.
#pragma once

#include <string>
#include <vector>

#include "platform/pixel_buffer.h"

namespace platform {

// True when no display is available (neither DISPLAY nor WAYLAND_DISPLAY set) or SDL's dummy or
// offscreen video driver is chosen: the window is only simulated.
bool IsHeadless();

// Opens the window with a client area of width x height and makes the back buffer that size.
// colourBits is 16 or 32; the back buffer is 32-bit either way. Returns false when the video
// system cannot start.
bool OpenWindow(int width, int height, int colourBits);
// Closes the window and ends the video system; the back buffer stays readable.
void CloseWindow();
bool IsWindowOpen();

// The window caption (UTF-8).
void SetWindowTitle(const std::string& title);
const std::string& WindowTitle();

// Handles pending window and input events. Returns false once the window was asked to close
// (the close box, or RequestQuit); it stays false until the window is opened again.
bool PumpMessages();
// Asks the message pump to report a quit, as the close box does.
void RequestQuit();
// Puts a quit into the window's event queue, as the close box does; unlike RequestQuit it may be
// called from any thread (a test's watchdog ends a wait that nothing else would end).
void PostQuitEvent();
// For tests of whole frame loops: the pump reports a quit after `pumps` more calls (0 cancels).
// The environment variable GAME_TEST_FRAMES sets the same for a started program.
void QuitAfterPumps(int pumps);

// The game's own drawing surface, the size given to OpenWindow.
PixelBuffer& BackBuffer();
// Sampling used when the back buffer is scaled to the window: nearest (false) or linear (true).
void SetPresentSmoothing(bool linear);
// Shows the back buffer in the window, scaled to the client area.
void PresentBackBuffer();
// Called right after every PresentBackBuffer that reached the window (nullptr: none). The
// program's start-up marks use it to tell when the first picture is on screen.
void SetPresentObserver(void (*observer)());
// Reads back what the last PresentBackBuffer put into the window, at window size
// (tests compare it with what was drawn). Empty when no window is open.
PixelBuffer ReadPresentedFrame();

// The errors that the X server reported for the window system's requests since the last call,
// one a line ("BadWindow (request 25, resource 0x200008)"), in their order; the record is empty
// afterwards. Xlib would end the program at the first such error, from inside the library: the
// game writes each to standard error, keeps it here and goes on (an error means a request was
// refused, such as one for a window that is already gone, and the window system stays usable).
std::vector<std::string> TakeDisplayErrors();

}  // namespace platform
