// The keyboard as the subsystems see it: keys are numbered by the DirectInput scan codes of a
// Windows keyboard (1 Escape, 28 Enter, 200 cursor up ...), and a game's key code is that number
// + 100. SDL numbers keys by USB usage; this table turns one into the other.
//
// Three keys of a Japanese keyboard report codes of their own (144 "^", 145 "@", 146 ":") and the
// half-width/full-width key reports 148; the keys printed "[", "]" and "\" (ro) there report the
// codes of those characters on a US keyboard (26, 27, 43), although they sit elsewhere. Which code
// such a key gives follows the keyboard layout in use, so the table has a column for US-style
// layouts and one for the Japanese layout.
#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace platform {

// The 256-byte key table: entry n is 1 while the key of DirectInput scan code n is held.
constexpr int kKeyTableSize = 256;
using KeyTable = std::array<uint8_t, kKeyTableSize>;

enum class KeyboardLayout { Us, Japanese };

// DirectInput scan codes the runtime names in its own logic.
namespace scan {
constexpr int kEscape = 1;
constexpr int kBackspace = 14;
constexpr int kTab = 15;
constexpr int kEnter = 28;
constexpr int kLeftCtrl = 29;
constexpr int kLeftShift = 42;
constexpr int kZ = 44;
constexpr int kX = 45;
constexpr int kC = 46;
constexpr int kRightShift = 54;
constexpr int kLeftAlt = 56;
constexpr int kSpace = 57;
constexpr int kCapsLock = 58;
constexpr int kF1 = 59;
constexpr int kF2 = 60;
constexpr int kF3 = 61;
constexpr int kF4 = 62;
constexpr int kF5 = 63;
constexpr int kF6 = 64;
constexpr int kF7 = 65;
constexpr int kF8 = 66;
constexpr int kF9 = 67;
constexpr int kF10 = 68;
constexpr int kScrollLock = 70;
constexpr int kNumpad7 = 71;
constexpr int kNumpad8 = 72;
constexpr int kNumpad4 = 75;
constexpr int kNumpad6 = 77;
constexpr int kNumpad2 = 80;
constexpr int kNumpad0 = 82;
constexpr int kF11 = 87;
constexpr int kF12 = 88;
constexpr int kKana = 112;
constexpr int kYen = 125;
constexpr int kCircumflex = 144;
constexpr int kAt = 145;
constexpr int kColon = 146;
constexpr int kKanji = 148;
constexpr int kNumpadEnter = 156;
constexpr int kRightCtrl = 157;
constexpr int kPrintScreen = 183;
constexpr int kRightAlt = 184;
constexpr int kPause = 197;
constexpr int kHome = 199;
constexpr int kUp = 200;
constexpr int kPageUp = 201;
constexpr int kLeft = 203;
constexpr int kRight = 205;
constexpr int kEnd = 207;
constexpr int kDown = 208;
constexpr int kPageDown = 209;
constexpr int kInsert = 210;
constexpr int kDelete = 211;
constexpr int kLeftWindows = 219;
constexpr int kRightWindows = 220;
}  // namespace scan

// One key: its SDL scancode (the USB usage number) and its scan code in each layout.
struct KeyMapEntry {
    int sdlScancode;
    uint8_t usCode;
    uint8_t japaneseCode;
};

// Every key the runtime knows, in SDL scancode order.
std::span<const KeyMapEntry> KeyMapTable();
// The scan code of an SDL scancode in a layout; 0 for a key the runtime does not know.
int ScanCodeFromSdl(int sdlScancode, KeyboardLayout layout);
// The SDL scancode that gives a scan code in a layout; 0 when no key gives it.
int SdlScancodeFromScanCode(int scanCode, KeyboardLayout layout);

// The layout of the keyboard in use, as the window system reports it (US-style unless the key
// right of "0" and "-" types "^").
KeyboardLayout CurrentKeyboardLayout();

}  // namespace platform
