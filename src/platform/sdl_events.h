// Inside the platform layer only: lets the input half see the SDL events that the window's
// message pump takes off the queue.
#pragma once

#include <SDL.h>

namespace platform {

using SdlEventHandler = void (*)(const SDL_Event& event);
// Registers a handler that PumpMessages calls for every event (once per handler).
void AddSdlEventHandler(SdlEventHandler handler);

// Starts SDL's video system once, choosing the dummy driver when there is no display.
bool EnsureSdlVideo();

// Takes the next event into `event`, waiting up to `timeoutMs` for one; false when none came.
// Every wait for events goes through here, never through SDL_WaitEvent (see window.cpp).
bool WaitForSdlEvent(SDL_Event& event, int timeoutMs);

// Makes the X errors of SDL's connections go to the record of TakeDisplayErrors instead of
// ending the program (display_errors.cpp). Called before the video system starts, so that SDL's
// X11 back-end keeps our handler under its own and puts it back when it ends.
void CatchDisplayErrors();

// The game window, or nullptr while none is open (window modes and input work on it).
SDL_Window* MainSdlWindow();
// Whether the message pump waits while the window is inactive (the game does not run in the
// background); set through SetRunWhenInactive of window_modes.h.
bool PumpWaitsWhileInactive();
// Gives a window that has just been opened the modes asked for before it existed.
void ApplyWindowModesToNewWindow();
// Whether a notice waits (NoticeInputScope of input.h) while the keyboard is with one of the
// runtime's windows: the notice reads it, so the pump must not wait for the game window.
bool NoticeHasKeyboard();
// Closes every tool window (before the video system ends, which would destroy them under us).
void CloseAllToolWindows();

}  // namespace platform
