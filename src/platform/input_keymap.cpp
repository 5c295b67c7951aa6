/*
 * Translates between SDL scancodes and DirectInput scan codes through one constant table that
 * holds a code for US-style layouts and one for the Japanese layout. Going from SDL the table is
 * binary searched, so its order matters; going back it is scanned from the front, because the
 * codes are neither sorted nor unique. Both directions take the layout as an argument, and
 * CurrentKeyboardLayout supplies it by asking SDL. Nothing here changes after compilation, so the
 * lookups need no set-up.
 */
#include "platform/input_keymap.h"

#include <SDL.h>

#include <algorithm>

namespace platform {
namespace {

// A key whose code does not depend on the layout.
constexpr KeyMapEntry Same(int sdl, int code) {
    // The casts are needed because braces reject narrowing a run-time int to uint8_t. A code above
    // 255 would wrap silently, so table codes must stay within 1..255; 0 is taken as the answer
    // for an unknown key.
    return {sdl, static_cast<uint8_t>(code), static_cast<uint8_t>(code)};
}
// A key that a Japanese layout reports under a code of its own.
constexpr KeyMapEntry ByLayout(int sdl, int us, int japanese) {
    // The Japanese column can reuse a number that means another key in the US column: 26 is the
    // left bracket key in one and the right bracket key in the other. A code therefore has a
    // meaning only together with its layout.
    return {sdl, static_cast<uint8_t>(us), static_cast<uint8_t>(japanese)};
}

// Sorted by SDL scancode.
constexpr KeyMapEntry kKeyMap[] = {
    Same(SDL_SCANCODE_A, 30),
    Same(SDL_SCANCODE_B, 48),
    Same(SDL_SCANCODE_C, 46),
    Same(SDL_SCANCODE_D, 32),
    Same(SDL_SCANCODE_E, 18),
    Same(SDL_SCANCODE_F, 33),
    Same(SDL_SCANCODE_G, 34),
    Same(SDL_SCANCODE_H, 35),
    Same(SDL_SCANCODE_I, 23),
    Same(SDL_SCANCODE_J, 36),
    Same(SDL_SCANCODE_K, 37),
    Same(SDL_SCANCODE_L, 38),
    Same(SDL_SCANCODE_M, 50),
    Same(SDL_SCANCODE_N, 49),
    Same(SDL_SCANCODE_O, 24),
    Same(SDL_SCANCODE_P, 25),
    Same(SDL_SCANCODE_Q, 16),
    Same(SDL_SCANCODE_R, 19),
    Same(SDL_SCANCODE_S, 31),
    Same(SDL_SCANCODE_T, 20),
    Same(SDL_SCANCODE_U, 22),
    Same(SDL_SCANCODE_V, 47),
    Same(SDL_SCANCODE_W, 17),
    Same(SDL_SCANCODE_X, 45),
    Same(SDL_SCANCODE_Y, 21),
    Same(SDL_SCANCODE_Z, 44),
    Same(SDL_SCANCODE_1, 2),
    Same(SDL_SCANCODE_2, 3),
    Same(SDL_SCANCODE_3, 4),
    Same(SDL_SCANCODE_4, 5),
    Same(SDL_SCANCODE_5, 6),
    Same(SDL_SCANCODE_6, 7),
    Same(SDL_SCANCODE_7, 8),
    Same(SDL_SCANCODE_8, 9),
    Same(SDL_SCANCODE_9, 10),
    Same(SDL_SCANCODE_0, 11),
    Same(SDL_SCANCODE_RETURN, scan::kEnter),
    Same(SDL_SCANCODE_ESCAPE, scan::kEscape),
    Same(SDL_SCANCODE_BACKSPACE, scan::kBackspace),
    Same(SDL_SCANCODE_TAB, scan::kTab),
    Same(SDL_SCANCODE_SPACE, scan::kSpace),
    Same(SDL_SCANCODE_MINUS, 12),
    ByLayout(SDL_SCANCODE_EQUALS, 13, scan::kCircumflex),
    ByLayout(SDL_SCANCODE_LEFTBRACKET, 26, scan::kAt),
    ByLayout(SDL_SCANCODE_RIGHTBRACKET, 27, 26),  // "[" on a Japanese keyboard
    ByLayout(SDL_SCANCODE_BACKSLASH, 43, 27),     // "]"
    ByLayout(SDL_SCANCODE_NONUSHASH, 43, 27),
    Same(SDL_SCANCODE_SEMICOLON, 39),
    ByLayout(SDL_SCANCODE_APOSTROPHE, 40, scan::kColon),
    ByLayout(SDL_SCANCODE_GRAVE, 41, scan::kKanji),
    Same(SDL_SCANCODE_COMMA, 51),
    Same(SDL_SCANCODE_PERIOD, 52),
    Same(SDL_SCANCODE_SLASH, 53),
    Same(SDL_SCANCODE_CAPSLOCK, scan::kCapsLock),
    Same(SDL_SCANCODE_F1, 59),
    Same(SDL_SCANCODE_F2, 60),
    Same(SDL_SCANCODE_F3, 61),
    Same(SDL_SCANCODE_F4, 62),
    Same(SDL_SCANCODE_F5, 63),
    Same(SDL_SCANCODE_F6, 64),
    Same(SDL_SCANCODE_F7, 65),
    Same(SDL_SCANCODE_F8, 66),
    Same(SDL_SCANCODE_F9, 67),
    Same(SDL_SCANCODE_F10, 68),
    Same(SDL_SCANCODE_F11, scan::kF11),
    Same(SDL_SCANCODE_F12, scan::kF12),
    Same(SDL_SCANCODE_PRINTSCREEN, scan::kPrintScreen),
    Same(SDL_SCANCODE_SCROLLLOCK, scan::kScrollLock),
    Same(SDL_SCANCODE_PAUSE, scan::kPause),
    Same(SDL_SCANCODE_INSERT, scan::kInsert),
    Same(SDL_SCANCODE_HOME, scan::kHome),
    Same(SDL_SCANCODE_PAGEUP, scan::kPageUp),
    Same(SDL_SCANCODE_DELETE, scan::kDelete),
    Same(SDL_SCANCODE_END, scan::kEnd),
    Same(SDL_SCANCODE_PAGEDOWN, scan::kPageDown),
    Same(SDL_SCANCODE_RIGHT, scan::kRight),
    Same(SDL_SCANCODE_LEFT, scan::kLeft),
    Same(SDL_SCANCODE_DOWN, scan::kDown),
    Same(SDL_SCANCODE_UP, scan::kUp),
    Same(SDL_SCANCODE_NUMLOCKCLEAR, 69),
    Same(SDL_SCANCODE_KP_DIVIDE, 181),
    Same(SDL_SCANCODE_KP_MULTIPLY, 55),
    Same(SDL_SCANCODE_KP_MINUS, 74),
    Same(SDL_SCANCODE_KP_PLUS, 78),
    Same(SDL_SCANCODE_KP_ENTER, scan::kNumpadEnter),
    Same(SDL_SCANCODE_KP_1, 79),
    Same(SDL_SCANCODE_KP_2, 80),
    Same(SDL_SCANCODE_KP_3, 81),
    Same(SDL_SCANCODE_KP_4, 75),
    Same(SDL_SCANCODE_KP_5, 76),
    Same(SDL_SCANCODE_KP_6, 77),
    Same(SDL_SCANCODE_KP_7, 71),
    Same(SDL_SCANCODE_KP_8, 72),
    Same(SDL_SCANCODE_KP_9, 73),
    Same(SDL_SCANCODE_KP_0, 82),
    Same(SDL_SCANCODE_KP_PERIOD, 83),
    Same(SDL_SCANCODE_NONUSBACKSLASH, 86),
    Same(SDL_SCANCODE_APPLICATION, 221),
    Same(SDL_SCANCODE_POWER, 222),
    Same(SDL_SCANCODE_KP_EQUALS, 141),
    Same(SDL_SCANCODE_F13, 100),
    Same(SDL_SCANCODE_F14, 101),
    Same(SDL_SCANCODE_F15, 102),
    Same(SDL_SCANCODE_MUTE, 160),
    Same(SDL_SCANCODE_VOLUMEUP, 176),
    Same(SDL_SCANCODE_VOLUMEDOWN, 174),
    Same(SDL_SCANCODE_KP_COMMA, 179),
    ByLayout(SDL_SCANCODE_INTERNATIONAL1, 115, 43),  // the "\ _" (ro) key
    Same(SDL_SCANCODE_INTERNATIONAL2, scan::kKana),
    Same(SDL_SCANCODE_INTERNATIONAL3, scan::kYen),
    Same(SDL_SCANCODE_INTERNATIONAL4, 121),  // henkan (convert)
    Same(SDL_SCANCODE_INTERNATIONAL5, 123),  // muhenkan (no convert)
    Same(SDL_SCANCODE_LANG5, scan::kKanji),  // half-width/full-width, where the system reports it apart
    Same(SDL_SCANCODE_LCTRL, scan::kLeftCtrl),
    Same(SDL_SCANCODE_LSHIFT, scan::kLeftShift),
    Same(SDL_SCANCODE_LALT, scan::kLeftAlt),
    Same(SDL_SCANCODE_LGUI, scan::kLeftWindows),
    Same(SDL_SCANCODE_RCTRL, scan::kRightCtrl),
    Same(SDL_SCANCODE_RSHIFT, scan::kRightShift),
    Same(SDL_SCANCODE_RALT, scan::kRightAlt),
    Same(SDL_SCANCODE_RGUI, scan::kRightWindows),
    Same(SDL_SCANCODE_AUDIOMUTE, 160),
    Same(SDL_SCANCODE_SLEEP, 223),
};

// An entry added out of order stops the build here; otherwise the binary search in Find could miss
// keys that are in the table. Equal neighbours would pass this check, and Find would then return
// the first of them.
static_assert(std::is_sorted(std::begin(kKeyMap), std::end(kKeyMap),
                             [](const KeyMapEntry& a, const KeyMapEntry& b) { return a.sdlScancode < b.sdlScancode; }),
              "the key map is searched by SDL scancode");

// Gives a pointer into the constant table, which stays valid for the whole run, or null when no
// entry has this scancode.
const KeyMapEntry* Find(int sdlScancode) {
    // Finds the first entry whose scancode is not below the one asked for, which may be the key
    // itself, the next higher key or the end of the table.
    auto it = std::lower_bound(std::begin(kKeyMap), std::end(kKeyMap), sdlScancode,
                               [](const KeyMapEntry& e, int code) { return e.sdlScancode < code; });
    // The end test must come first, since a scancode above the last entry leaves nothing to read.
    // The equality test rejects gaps: 110 lands on the entry for SDL_SCANCODE_MUTE (127) and gives
    // null.
    return it != std::end(kKeyMap) && it->sdlScancode == sdlScancode ? &*it : nullptr;
}

}  // namespace

// The span refers to the static table itself, so nothing is copied and callers may keep it.
std::span<const KeyMapEntry> KeyMapTable() {
    return kKeyMap;
}

int ScanCodeFromSdl(int sdlScancode, KeyboardLayout layout) {
    const KeyMapEntry* e = Find(sdlScancode);
    if (!e) return 0;
    return layout == KeyboardLayout::Japanese ? e->japaneseCode : e->usCode;
}

// Several keys can share a code, and the one with the lowest SDL scancode wins because the table
// is walked in order. Code 43 in the US layout gives SDL_SCANCODE_BACKSLASH, not NONUSHASH, and
// 160 gives MUTE, not AUDIOMUTE. A round trip may therefore end on a different key from the one it
// began with.
int SdlScancodeFromScanCode(int scanCode, KeyboardLayout layout) {
    for (const KeyMapEntry& e : kKeyMap) {
        if ((layout == KeyboardLayout::Japanese ? e.japaneseCode : e.usCode) == scanCode) return e.sdlScancode;
    }
    // 0 is SDL_SCANCODE_UNKNOWN, so it cannot be mistaken for a real key.
    return 0;
}

KeyboardLayout CurrentKeyboardLayout() {
    // Before the video subsystem is up the answer falls back to US-style, so a caller that keeps
    // an early result may hold the wrong layout.
    if (!SDL_WasInit(SDL_INIT_VIDEO)) return KeyboardLayout::Us;
    // The result is not cached: each call asks SDL again and follows its present key mapping.
    return SDL_GetKeyFromScancode(SDL_SCANCODE_EQUALS) == SDLK_CARET ? KeyboardLayout::Japanese : KeyboardLayout::Us;
}

}  // namespace platform
