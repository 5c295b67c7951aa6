/*
 * Converts between the codes that commands use and what the configuration stores: a keyboard slot
 * holds the code itself, a pad slot holds a bit mask. CheckKeyConfigRange turns a code into the
 * stored value and PadBitToKeyCode turns it back, which PadButtonName then makes into text. These
 * work on a record passed in or on the one CurrentKeyConfig returns. The two capture functions
 * leave the configuration alone: they read TheInputState, so it must have been polled for the
 * frame, and keep their only memory between calls in the caller's `last`.
 */
#include "services/key_config.h"

#include <string_view>

#include "catalogue/message_catalogue.h"
#include "core/error_front.h"
#include "core/run_values.h"
#include "platform/input_keymap.h"
#include "services/input_state.h"

namespace {

constexpr int kPadButtonCount = 15;
constexpr uint32_t kFirstPadButtonBit = 0x10;

// Keys that capture never reports: Backspace, Enter, both Shifts, Space, Caps Lock and Kana (they
// serve the game's own keys or change the keyboard's mode). Escape lies below the scanned range.
constexpr int kCaptureFirst = 2;
// The scan stops here, so keys with higher scan codes, such as the arrows (200, 203, 205, 208),
// are found only when the caller asks for their code explicitly.
constexpr int kCaptureLast = 146;
bool SkippedByCapture(int scan) {
    using namespace platform::scan;
    return scan == kBackspace || scan == kEnter || scan == kLeftShift || scan == kRightShift || scan == kSpace ||
           scan == kCapsLock || scan == kKana;
}

// The field of a slot (const or not, as the record is); null for a slot other than 0..2.
template <typename Config>
auto KeyboardSlot(Config& c, int slot) -> decltype(&c.keyboardDecideKey) {
    switch (slot) {
        case kSlotDecide:
            return &c.keyboardDecideKey;
        case kSlotCancel:
            return &c.keyboardCancelKey;
        case kSlotSub:
            return &c.keyboardSubKey;
        default:
            return nullptr;
    }
}

// The counterpart for the pad fields. These hold bit masks, not codes 301 and up, so callers must
// convert before they compare or store.
template <typename Config>
auto PadSlot(Config& c, int slot) -> decltype(&c.padDecideButton) {
    switch (slot) {
        case kSlotDecide:
            return &c.padDecideButton;
        case kSlotCancel:
            return &c.padCancelButton;
        case kSlotSub:
            return &c.padSubButton;
        default:
            return nullptr;
    }
}

// The pad bit that a pad configuration code stands for; 0 outside 301..320. Codes 316..320 reach
// bits beyond the fifteen buttons (318 and 319 repeat the bits of buttons 7 and 10).
uint32_t PadConfigBit(int code) {
    // The fifteen buttons fill bits 4 to 18. Code 316 gives bit 19, which PadBitToKeyCode reads
    // back as 0, while 318 gives bit 10 and reads back as 307.
    if (code >= kPadCodeFirst && code <= kPadCodeLast) return PadCodeBit(code);
    switch (code) {
        case 316:
            return 1u << 19;
        case 317:
            return 1u << 20;
        case 318:
            return 1u << 10;
        case 319:
            return 1u << 13;
        case 320:
            return 1u << 22;
        default:
            return 0;
    }
}

// Exactly one of the two texts is set in each entry. KeyName takes `name` whenever `catalogueKey`
// is null, so an entry with neither would build a string from a null pointer.
struct KeyNameEntry {
    int scan;
    const char* name;
    const char16_t* catalogueKey;  // names of the system's own texts go through the catalogue
};

constexpr KeyNameEntry kKeyNames[] = {
    {1, "ESC", nullptr},     {2, "1", nullptr},        {3, "2", nullptr},           {4, "3", nullptr},
    {5, "4", nullptr},       {6, "5", nullptr},        {7, "6", nullptr},           {8, "7", nullptr},
    {9, "8", nullptr},       {10, "9", nullptr},       {11, "0", nullptr},          {12, "-", nullptr},
    {14, "BS", nullptr},     {15, "TAB", nullptr},     {16, "Q", nullptr},          {17, "W", nullptr},
    {18, "E", nullptr},      {19, "R", nullptr},       {20, "T", nullptr},          {21, "Y", nullptr},
    {22, "U", nullptr},      {23, "I", nullptr},       {24, "O", nullptr},          {25, "P", nullptr},
    {26, "[", nullptr},      {27, "]", nullptr},       {28, "Enter", nullptr},      {29, nullptr, u"左Ctrl"},
    {30, "A", nullptr},      {31, "S", nullptr},       {32, "D", nullptr},          {33, "F", nullptr},
    {34, "G", nullptr},      {35, "H", nullptr},       {36, "J", nullptr},          {37, "K", nullptr},
    {38, "L", nullptr},      {39, nullptr, u";"},      {42, nullptr, u"左Shift"},   {43, "\\", nullptr},
    {44, "Z", nullptr},      {45, "X", nullptr},       {46, "C", nullptr},          {47, "V", nullptr},
    {48, "B", nullptr},      {49, "N", nullptr},       {50, "M", nullptr},          {51, nullptr, u","},
    {52, ".", nullptr},      {53, "/", nullptr},       {54, nullptr, u"右Shift"},   {55, "Num *", nullptr},
    {56, nullptr, u"左Alt"}, {57, "SPACE", nullptr},   {58, "Caps", nullptr},       {59, "F1", nullptr},
    {60, "F2", nullptr},     {61, "F3", nullptr},      {62, "F4", nullptr},         {63, "F5", nullptr},
    {64, "F6", nullptr},     {65, "F7", nullptr},      {66, "F8", nullptr},         {67, "F9", nullptr},
    {68, "F10", nullptr},    {69, "NumLock", nullptr}, {70, "Scroll", nullptr},     {71, "Num 7", nullptr},
    {72, "Num 8", nullptr},  {73, "Num 9", nullptr},   {74, "Num -", nullptr},      {75, "Num 4", nullptr},
    {76, "Num 5", nullptr},  {77, "Num 6", nullptr},   {78, "Num +", nullptr},      {79, "Num 1", nullptr},
    {80, "Num 2", nullptr},  {81, "Num 3", nullptr},   {82, "Num 0", nullptr},      {83, "Num .", nullptr},
    {87, "F11", nullptr},    {88, "F12", nullptr},     {125, "\\", nullptr},        {144, "^", nullptr},
    {145, "@", nullptr},     {146, nullptr, u":"},     {156, "Num Enter", nullptr}, {157, nullptr, u"右Ctrl"},
    {181, "Num /", nullptr}, {184, nullptr, u"右Alt"}, {197, "Pause", nullptr},     {199, "HOME", nullptr},
    {200, nullptr, u"↑"},    {201, "PageUp", nullptr}, {203, nullptr, u"←"},        {205, nullptr, u"→"},
    {207, "END", nullptr},   {208, nullptr, u"↓"},     {209, "PageDown", nullptr},  {211, "DEL", nullptr},
};

// Indexed by pad code minus 301, so the order must follow the button numbers.
constexpr const char16_t* kButtonNames[kPadButtonCount] = {
    u"ボタン1", u"ボタン2",  u"ボタン3",  u"ボタン4",  u"ボタン5",  u"ボタン6",  u"ボタン7", u"ボタン8",
    u"ボタン9", u"ボタン10", u"ボタン11", u"ボタン12", u"ボタン13", u"ボタン14", u"ボタン15"};

// The pad code 301..315 of a mask of exactly one button bit; 0 otherwise.
int PadCodeOfMask(uint32_t mask) {
    for (int n = 0; n < kPadButtonCount; ++n)
        if (mask == kFirstPadButtonBit << n) return kPadCodeFirst + n;
    // A mask with several bits, such as 0x30, equals no single button bit and also ends here.
    return 0;
}

}  // namespace

namespace {

// Not owned: the bound record must outlive every use of CurrentKeyConfig.
KeyConfig* BoundKeyConfig = nullptr;

}  // namespace

KeyConfig& CurrentKeyConfig() {
    // Changes made before binding land in this record and are not carried over when another is
    // bound.
    static KeyConfig defaults;
    return BoundKeyConfig != nullptr ? *BoundKeyConfig : defaults;
}

void BindKeyConfig(KeyConfig& config) { BoundKeyConfig = &config; }

uint32_t PadCodeBit(int code) {
    // The range test also keeps the shift count within 0..14. For example, 303 gives 0x10 << 2 =
    // 0x40, the default sub button.
    return code >= kPadCodeFirst && code <= kPadCodeLast ? kFirstPadButtonBit << (code - kPadCodeFirst) : 0;
}

bool CheckKeyConfigRange(bool keyboard, int code, int slot, KeyConfig* target) {
    KeyConfig& config = target ? *target : CurrentKeyConfig();
    // Both accessors have the same signature, so one swap loop below serves keyboard and pad
    // alike.
    int32_t* (*slotOf)(KeyConfig&, int) = keyboard ? KeyboardSlot<KeyConfig> : PadSlot<KeyConfig>;
    int32_t* field = slotOf(config, slot);
    if (!field) return false;
    int32_t value = 0;
    if (keyboard) {
        if (code < kKeyboardCodeFirst || code > kKeyboardCodeLast) {
            if (TestPlay)
                ShowErrorPopup(
                    true, GetLocalizedText(u"ERROR:キー設定(キーボード)で範囲外(100～355外)の値を与えました"), "", "");
            return false;
        }
        value = code;
    } else {
        uint32_t bit = PadConfigBit(code);
        if (bit == 0) {
            if (TestPlay)
                ShowErrorPopup(true, GetLocalizedText(u"ERROR:キー設定(パッド)で範囲外(301～314外)の値を与えました"),
                               "", "");
            return false;
        }
        value = static_cast<int32_t>(bit);
    }
    // Runs before the new value is stored, because the other slot needs this slot's old one. With
    // decide 144 and cancel 145, setting decide to 145 first makes cancel 144.
    for (int other = kSlotDecide; other <= kSlotSub; ++other) {
        int32_t* otherField = slotOf(config, other);
        if (other != slot && *otherField == value) *otherField = *field;  // swap, so no two slots share a key
    }
    *field = value;
    return true;
}

int PadBitToKeyCode(int slot, bool keyboard, const KeyConfig* source) {
    const KeyConfig& config = source ? *source : CurrentKeyConfig();
    const int32_t* field = keyboard ? KeyboardSlot(config, slot) : PadSlot(config, slot);
    if (!field) return 0;
    return keyboard ? *field : PadCodeOfMask(static_cast<uint32_t>(*field));
}

std::string PadButtonName(int slot, bool keyboard) {
    int code = PadBitToKeyCode(slot, keyboard);
    if (keyboard)
        return code >= kKeyboardCodeFirst && code <= kKeyboardCodeLast ? KeyName(code - kKeyboardCodeFirst) : "???";
    if (code == 0) return {};
    return GetLocalizedText(kButtonNames[code - kPadCodeFirst]);
}

std::string KeyName(int scanCode) {
    for (const KeyNameEntry& e : kKeyNames) {
        if (e.scan == scanCode) return e.catalogueKey ? GetLocalizedText(e.catalogueKey) : e.name;
    }
    return "???";
}

// With a code of 100..355, only that key is tested and it counts for as long as it is held, even
// one that the scan skips. With other codes the lowest suitable scan code wins. Without either
// mode, a held key is reported at every call.
int CaptureKeyboardKey(bool newPress, bool repeatMode, int* last, int code) {
    const InputState& input = TheInputState;
    if (newPress) *last = 0;
    if (code >= kKeyboardCodeFirst && code <= kKeyboardCodeLast)
        return input.keys[code - kKeyboardCodeFirst] ? code : 0;
    for (int scan = kCaptureFirst; scan <= kCaptureLast; ++scan) {
        if (SkippedByCapture(scan) || !input.keys[scan]) continue;
        if (!newPress && !repeatMode) return scan + kKeyboardCodeFirst;
        // Passing over a key held since the last frame lets a later one through: with A (30) held
        // and S (31) just pressed, the result is 131. The test against `last` matters only in
        // repeat mode, since a new-press call has already set it to 0, which no scanned key uses.
        if (scan == *last || input.keysBefore[scan]) continue;
        *last = newPress ? scan : 0;
        return scan + kKeyboardCodeFirst;
    }
    *last = 0;
    return 0;
}

// New presses are recognised by `last` alone, not by the previous frame's input. In new-press mode
// a held button is reported once, then gives 0 until it is released or another button is found.
int CapturePadButton(bool newPress, bool repeatMode, int* last, int code) {
    const uint32_t bits = TheInputState.padBits;
    if (!newPress && !repeatMode) *last = 0;
    int found = 0;
    if (code >= kPadCodeFirst && code <= kPadCodeLast) {
        if (bits & PadCodeBit(code)) found = code;
    } else if (code == kPadCodeFirst - 1 || (code > kPadCodeLast && code <= kPadConfigCodeLast)) {
        *last = 0;
        return 0;
    } else {
        // Only the lowest held button is considered. While button 1 stays down, pressing button 2
        // still finds 301, so new-press mode keeps returning 0.
        for (int n = 0; n < kPadButtonCount && !found; ++n)
            if (bits & (kFirstPadButtonBit << n)) found = kPadCodeFirst + n;
    }
    if (found == 0) {
        *last = 0;
        return 0;
    }
    // `last` stays as it is here, which keeps the held button silent on the following calls too.
    // With neither mode set it was cleared above, so this never matches.
    if (found == *last) return 0;
    *last = newPress ? found : 0;
    return found;
}
