/*
 * Moves UTF-8 text between std::string and SDL's clipboard, once EnsureSdlVideo succeeds.
 */
#include "platform/clipboard.h"

#include <SDL.h>

#include "platform/sdl_events.h"

namespace platform {

std::string GetClipboardText() {
    if (!EnsureSdlVideo() || !SDL_HasClipboardText()) return {};
    char* text = SDL_GetClipboardText();
    // Copied before SDL_free releases SDL's buffer; null gives empty text.
    std::string result = text ? text : "";
    SDL_free(text);
    return result;
}

bool SetClipboardText(const std::string& utf8) {
    // SDL reports success as 0.
    return EnsureSdlVideo() && SDL_SetClipboardText(utf8.c_str()) == 0;
}

}  // namespace platform
