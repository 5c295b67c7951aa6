// The key configuration (which keyboard key and pad button act as decide, cancel and sub, the
// key repeat timing, and how the pad gives directions), the display names of keys and pad
// buttons, and the capture of the key or button being pressed for the key-input command.
//
// Key codes: a keyboard key is its DirectInput scan code + 100 (100..355); pad button n (1..15)
// is 300 + n and stands for bit 0x10 << (n - 1) of the pad bit mask.
#pragma once

#include <cstdint>
#include <string>

// The key configuration fields of the screen state, saved with the game. The field names are the
// screen state's own.
struct KeyConfig {
    int32_t keyboardDecideKey = 144;        // Z
    int32_t keyboardCancelKey = 145;        // X
    int32_t keyboardSubKey = 146;           // C
    int32_t padDecideButton = 0x10;         // button 1
    int32_t padCancelButton = 0x20;         // button 2
    int32_t padSubButton = 0x40;            // button 3
    int32_t directionRepeatFirstWait = 16;  // 60 Hz frames before a held key first repeats
    int32_t directionRepeatNextWait = 5;    // 60 Hz frames between further repeats
    int32_t decideKeyRepeat = 0;            // 1: the decide key repeats while a key wait holds it
    int32_t cancelKeyRepeat = 0;
    uint8_t mouseCursorShown = 1;
    uint8_t povDirectionInput = 1;        // the pad's hat gives directions
    uint8_t leftStickDirectionInput = 1;  // the pad's left stick gives directions
    int32_t directInputLayout = 1;        // pads read through DirectInput follow their own layouts
};

// The key configuration of the running game: the record that start-up binds, the fields of
// CurrentScreenState (until then a record of defaults).
KeyConfig& CurrentKeyConfig();
// Binds the live key configuration (start-up binds CurrentScreenState's).
void BindKeyConfig(KeyConfig& config);

constexpr int kKeyboardCodeFirst = 100;
constexpr int kKeyboardCodeLast = 355;
constexpr int kPadCodeFirst = 301;
constexpr int kPadCodeLast = 315;
// Key configuration also takes 316..320 for pad bits beyond the fifteen buttons.
constexpr int kPadConfigCodeLast = 320;

// Slots of the three configurable game keys.
constexpr int kSlotDecide = 0;
constexpr int kSlotCancel = 1;
constexpr int kSlotSub = 2;

// The pad bit of a pad key code 301..315 (0 for other codes).
uint32_t PadCodeBit(int code);

// Assigns a keyboard code (100..355) or a pad code (301..320) to a slot of `target` (null: the
// running game's). A value that another slot holds is swapped with the slot's old value. Out of
// range nothing changes and test play shows an error. Returns whether the slot was set.
bool CheckKeyConfigRange(bool keyboard, int code, int slot, KeyConfig* target = nullptr);
// The keyboard code of a slot, or the pad code 301..315 of its pad bit (0 for any other mask).
int PadBitToKeyCode(int slot, bool keyboard, const KeyConfig* source = nullptr);
// The display name of a slot's keyboard key, or "Button n" (through the catalogue) for its pad bit.
std::string PadButtonName(int slot, bool keyboard);
// The display name of a keyboard key by scan code; "???" for keys without one.
std::string KeyName(int scanCode);

// The keyboard key being pressed (see the definition for the rules). `last` carries the scan code
// of the last captured key between calls.
int CaptureKeyboardKey(bool newPress, bool repeatMode, int* last, int code);
// The pad button being pressed; `last` carries the last captured code between calls.
int CapturePadButton(bool newPress, bool repeatMode, int* last, int code);
