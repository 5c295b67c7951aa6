/*
 * Checks the mapping between SDL scancodes and the program's own scan codes, in both directions
 * and for the US and Japanese layouts. The expected pairs are written out as numbers instead of
 * being taken from KeyMapTable, so a wrong entry there shows as a mismatch. Two tests go from the
 * SDL side to the scan code, one starts from the scan code and makes the round trip, and the last
 * walks the table itself.
 */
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
    // The same physical key can change its code with the layout: USB 48 gives 27 on a US keyboard
    // and 26 on a Japanese one. Two keys can also share a code, as USB 49 and 50 do with 43 (US)
    // or 27 (Japanese). The last two rows are numbers without a key, which give 0.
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

// Every key that has a display name, from the key that gives it (USB usage numbers). Keys whose
// code follows the layout are listed for the layout that gives it.
TEST(KeyMap, EveryNamedKeyComesFromItsKey) {
    enum In { kBoth, kUs, kJapanese };
    struct Case {
        int scan, usb;
        In layout;
    };
    // Codes 26, 27 and 43 have two rows because a different key gives them in each layout, such as
    // 26 from USB 47 (US) or 48 (Japanese). 144, 145 and 146 are listed for the Japanese layout
    // alone.
    const Case cases[] = {
        {1, 41, kBoth},      {2, 30, kBoth},       {3, 31, kBoth},       {4, 32, kBoth},       {5, 33, kBoth},
        {6, 34, kBoth},      {7, 35, kBoth},       {8, 36, kBoth},       {9, 37, kBoth},       {10, 38, kBoth},
        {11, 39, kBoth},     {12, 45, kBoth},      {14, 42, kBoth},      {15, 43, kBoth},      {16, 20, kBoth},
        {17, 26, kBoth},     {18, 8, kBoth},       {19, 21, kBoth},      {20, 23, kBoth},      {21, 28, kBoth},
        {22, 24, kBoth},     {23, 12, kBoth},      {24, 18, kBoth},      {25, 19, kBoth},      {26, 47, kUs},
        {26, 48, kJapanese}, {27, 48, kUs},        {27, 49, kJapanese},  {28, 40, kBoth},      {29, 224, kBoth},
        {30, 4, kBoth},      {31, 22, kBoth},      {32, 7, kBoth},       {33, 9, kBoth},       {34, 10, kBoth},
        {35, 11, kBoth},     {36, 13, kBoth},      {37, 14, kBoth},      {38, 15, kBoth},      {39, 51, kBoth},
        {42, 225, kBoth},    {43, 49, kUs},        {43, 135, kJapanese}, {44, 29, kBoth},      {45, 27, kBoth},
        {46, 6, kBoth},      {47, 25, kBoth},      {48, 5, kBoth},       {49, 17, kBoth},      {50, 16, kBoth},
        {51, 54, kBoth},     {52, 55, kBoth},      {53, 56, kBoth},      {54, 229, kBoth},     {55, 85, kBoth},
        {56, 226, kBoth},    {57, 44, kBoth},      {58, 57, kBoth},      {59, 58, kBoth},      {60, 59, kBoth},
        {61, 60, kBoth},     {62, 61, kBoth},      {63, 62, kBoth},      {64, 63, kBoth},      {65, 64, kBoth},
        {66, 65, kBoth},     {67, 66, kBoth},      {68, 67, kBoth},      {69, 83, kBoth},      {70, 71, kBoth},
        {71, 95, kBoth},     {72, 96, kBoth},      {73, 97, kBoth},      {74, 86, kBoth},      {75, 92, kBoth},
        {76, 93, kBoth},     {77, 94, kBoth},      {78, 87, kBoth},      {79, 89, kBoth},      {80, 90, kBoth},
        {81, 91, kBoth},     {82, 98, kBoth},      {83, 99, kBoth},      {87, 68, kBoth},      {88, 69, kBoth},
        {125, 137, kBoth},   {144, 46, kJapanese}, {145, 47, kJapanese}, {146, 52, kJapanese}, {156, 88, kBoth},
        {157, 228, kBoth},   {181, 84, kBoth},     {184, 230, kBoth},    {197, 72, kBoth},     {199, 74, kBoth},
        {200, 82, kBoth},    {201, 75, kBoth},     {203, 80, kBoth},     {205, 79, kBoth},     {207, 77, kBoth},
        {208, 81, kBoth},    {209, 78, kBoth},     {211, 76, kBoth},
    };
    for (const Case& c : cases) {
        // Not an either-or: a kBoth row passes both conditions. A kJapanese row must skip this
        // one, since USB 46 gives 144 there but 13 on a US keyboard.
        if (c.layout != kJapanese) {
            EXPECT_EQ(platform::ScanCodeFromSdl(c.usb, KeyboardLayout::Us), c.scan) << c.usb;
        }
        if (c.layout != kUs) {
            EXPECT_EQ(platform::ScanCodeFromSdl(c.usb, KeyboardLayout::Japanese), c.scan) << c.usb;
        }
    }
}

// Goes from scan code to SDL key and back. The list holds the same codes as the scan column of the
// test above, so a newly named key belongs in both.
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
            // 0 means this layout has no key for the code, which is no failure yet: one layout is
            // enough, and only a code with 0 in both fails below.
            if (sdl == 0) continue;
            // The round trip starts from the scan code because the other way need not return to
            // the same key: USB 49 and 50 both give 43 on a US keyboard.
            EXPECT_EQ(platform::ScanCodeFromSdl(sdl, layout), code);
            reached = true;
        }
        EXPECT_TRUE(reached) << "no key gives scan code " << code;
    }
}

// An entry must have a real code in both layouts, because 0 is what ScanCodeFromSdl returns for a
// number without a key.
TEST(KeyMap, CodesFitTheKeyTable) {
    for (const platform::KeyMapEntry& e : platform::KeyMapTable()) {
        EXPECT_GT(e.usCode, 0) << e.sdlScancode;
        EXPECT_GT(e.japaneseCode, 0) << e.sdlScancode;
    }
}

}  // namespace
