/*
 * Moves clipboard text through SDL, checking the video subsystem on each call.
 */
#include "platform/clipboard.h"

#include <SDL.h>

namespace platform {

bool SetClipboardUtf8(const std::string& text) {
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0) return false;
    // SDL takes a C string, so text after an embedded NUL is dropped.
    return SDL_SetClipboardText(text.c_str()) == 0;
}

std::string GetClipboardUtf8() {
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0 || !SDL_HasClipboardText()) return {};
    char* text = SDL_GetClipboardText();
    if (!text) return {};
    std::string result = text;
    // The caller owns SDL's buffer.
    SDL_free(text);
    return result;
}

}  // namespace platform
