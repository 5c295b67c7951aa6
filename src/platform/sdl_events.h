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

}  // namespace platform
