#include "platform/input_keymap.h"

#include <gtest/gtest.h>

namespace {

using platform::KeyboardLayout;

// SDL scancodes are the USB keyboard usage numbers.
constexpr int kUsbZ = 29, kUsbReturn = 40, kUsbEscape = 41, kUsbEquals = 46, kUsbLeftBracket = 47,
              kUsbRightBracket = 48, kUsbBackslash = 49, kUsbNonUsHash = 50, kUsbSemicolon = 51, kUsbApostrophe = 52,
              kUsbGrave = 53, kUsbF1 = 58, kUsbPrintScreen = 70, kUsbPause = 72, kUsbInsert = 73, kUsbUp = 82,
              kUsbKeypadDivide = 84, kUsbKeypadEnter = 88, kUsbKeypad0 = 98, kUsbRo = 135, kUsbKana = 136,
              kUsbYen = 137, kUsbLeftCtrl = 224, kUsbRightCtrl = 228, kUsbRightAlt = 230, kUsbLeftGui = 227;

TEST(KeyMap, ScanCodesOfSdlKeysInBothLayouts) {
    struct Case {
        int usb;
        int us, japanese;
    };
    const Case cases[] = {
        {kUsbZ, 44, 44},
        {kUsbReturn, 28, 28},
        {kUsbEscape, 1, 1},
        {kUsbEquals, 13, 144},       // "^" on a Japanese keyboard
        {kUsbLeftBracket, 26, 145},  // "@"
        {kUsbRightBracket, 27, 26},  // "["
        {kUsbBackslash, 43, 27},     // "]"
        {kUsbNonUsHash, 43, 27},
        {kUsbSemicolon, 39, 39},
        {kUsbApostrophe, 40, 146},  // ":"
        {kUsbGrave, 41, 148},       // half-width/full-width
        {kUsbF1, 59, 59},
        {kUsbPrintScreen, 183, 183},
        {kUsbPause, 197, 197},
        {kUsbInsert, 210, 210},
        {kUsbUp, 200, 200},
        {kUsbKeypadDivide, 181, 181},
        {kUsbKeypadEnter, 156, 156},
        {kUsbKeypad0, 82, 82},
        {kUsbRo, 115, 43},  // "\" (ro)
        {kUsbKana, 112, 112},
        {kUsbYen, 125, 125},
        {kUsbLeftCtrl, 29, 29},
        {kUsbRightCtrl, 157, 157},
        {kUsbRightAlt, 184, 184},
        {kUsbLeftGui, 219, 219},
        {0, 0, 0},
        {500, 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(platform::ScanCodeFromSdl(c.usb, KeyboardLayout::Us), c.us) << c.usb;
        EXPECT_EQ(platform::ScanCodeFromSdl(c.usb, KeyboardLayout::Japanese), c.japanese) << c.usb;
    }
}

TEST(KeyMap, EveryNamedKeyCanBePressed) {
    // The scan codes that have display names.
    const int named[] = {1,   2,   3,   4,   5,   6,   7,   8,   9,   10,  11,  12,  14,  15,  16,  17,  18,
                         19,  20,  21,  22,  23,  24,  25,  26,  27,  28,  29,  30,  31,  32,  33,  34,  35,
                         36,  37,  38,  39,  42,  43,  44,  45,  46,  47,  48,  49,  50,  51,  52,  53,  54,
                         55,  56,  57,  58,  59,  60,  61,  62,  63,  64,  65,  66,  67,  68,  69,  70,  71,
                         72,  73,  74,  75,  76,  77,  78,  79,  80,  81,  82,  83,  87,  88,  125, 144, 145,
                         146, 156, 157, 181, 184, 197, 199, 200, 201, 203, 205, 207, 208, 209, 211};
    for (int code : named) {
        bool reached = false;
        for (KeyboardLayout layout : {KeyboardLayout::Us, KeyboardLayout::Japanese}) {
            int sdl = platform::SdlScancodeFromScanCode(code, layout);
            if (sdl == 0) continue;
            EXPECT_EQ(platform::ScanCodeFromSdl(sdl, layout), code);
            reached = true;
        }
        EXPECT_TRUE(reached) << "no key gives scan code " << code;
    }
}

TEST(KeyMap, CodesFitTheKeyTable) {
    for (const platform::KeyMapEntry& e : platform::KeyMapTable()) {
        EXPECT_GT(e.usCode, 0) << e.sdlScancode;
        EXPECT_GT(e.japaneseCode, 0) << e.sdlScancode;
    }
}

}  // namespace
