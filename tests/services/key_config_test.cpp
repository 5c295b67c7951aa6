#include "services/key_config.h"

#include <gtest/gtest.h>

#include <climits>

#include "core/run_values.h"
#include "platform/input.h"
#include "services/input_state.h"
#include "support/run_wide_values.h"

namespace {

namespace scan = platform::scan;

class KeyConfigTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::StartScriptedInput();
        ResetInputGlobals();
        CurrentKeyConfig() = KeyConfig();
        TestPlay = 0;
    }
    void TearDown() override { platform::StopScriptedInput(); }

    testsupport::RunWideScope runWide;

    static void Poll(std::initializer_list<int> scans, uint32_t padBits = 0) {
        platform::InputFrame f;
        for (int s : scans) f.Hold(s);
        f.pad.connected = padBits != 0;
        f.pad.bits = padBits;
        platform::QueueInputFrame(f);
        TheInputState.Poll();
    }
};

TEST_F(KeyConfigTest, KeyNames) {
    struct Case {
        int scan;
        const char* name;
    };
    const Case cases[] = {
        {1, "ESC"},      {2, "1"},       {11, "0"},    {14, "BS"}, {28, "Enter"}, {29, "左Ctrl"},     {39, ";"},
        {42, "左Shift"}, {43, "\\"},     {44, "Z"},    {51, ","},  {57, "SPACE"}, {68, "F10"},        {83, "Num ."},
        {87, "F11"},     {125, "\\"},    {144, "^"},   {145, "@"}, {146, ":"},    {156, "Num Enter"}, {157, "右Ctrl"},
        {181, "Num /"},  {184, "右Alt"}, {200, "↑"},   {203, "←"}, {205, "→"},    {208, "↓"},         {211, "DEL"},
        {13, "???"},     {-1, "???"},    {255, "???"},
    };
    for (const Case& c : cases) EXPECT_EQ(KeyName(c.scan), c.name) << c.scan;
}

TEST_F(KeyConfigTest, SlotsSwapWhenAKeyIsTakenAndRefuseCodesOutOfRange) {
    KeyConfig& c = CurrentKeyConfig();
    EXPECT_TRUE(CheckKeyConfigRange(true, 145, kSlotDecide));  // X is the cancel key: the two swap
    EXPECT_EQ(c.keyboardDecideKey, 145);
    EXPECT_EQ(c.keyboardCancelKey, 144);
    EXPECT_TRUE(CheckKeyConfigRange(true, 300, kSlotSub));
    EXPECT_EQ(c.keyboardSubKey, 300);
    EXPECT_FALSE(CheckKeyConfigRange(true, 99, kSlotSub));
    EXPECT_FALSE(CheckKeyConfigRange(true, 356, kSlotSub));
    EXPECT_FALSE(CheckKeyConfigRange(true, 144, 3));  // no such slot
    EXPECT_EQ(c.keyboardSubKey, 300);

    EXPECT_TRUE(CheckKeyConfigRange(false, 302, kSlotDecide));  // button 2 is the cancel button
    EXPECT_EQ(c.padDecideButton, 0x20);
    EXPECT_EQ(c.padCancelButton, 0x10);
    EXPECT_TRUE(CheckKeyConfigRange(false, 315, kSlotSub));
    EXPECT_EQ(c.padSubButton, 0x40000);
    const std::pair<int, int32_t> wide[] = {
        {316, 1 << 19}, {317, 1 << 20}, {318, 1 << 10}, {319, 1 << 13}, {320, 1 << 22}};
    for (auto [code, bit] : wide) {
        EXPECT_TRUE(CheckKeyConfigRange(false, code, kSlotSub));
        EXPECT_EQ(c.padSubButton, bit) << code;
    }
    TestPlay = 1;  // out of range in test play: an error shows, nothing changes
    EXPECT_FALSE(CheckKeyConfigRange(false, 300, kSlotSub));
    EXPECT_FALSE(CheckKeyConfigRange(false, 321, kSlotSub));
    EXPECT_EQ(c.padSubButton, 1 << 22);

    KeyConfig other;
    EXPECT_TRUE(CheckKeyConfigRange(true, 200, kSlotCancel, &other));
    EXPECT_EQ(other.keyboardCancelKey, 200);
    EXPECT_EQ(c.keyboardCancelKey, 144);
}

TEST_F(KeyConfigTest, SlotCodesAndNames) {
    KeyConfig& c = CurrentKeyConfig();
    EXPECT_EQ(PadBitToKeyCode(kSlotDecide, true), 144);
    EXPECT_EQ(PadBitToKeyCode(kSlotCancel, false), 302);
    c.padSubButton = 0x40000;
    EXPECT_EQ(PadBitToKeyCode(kSlotSub, false), 315);
    c.padSubButton = 0x30;  // two bits: no single button
    EXPECT_EQ(PadBitToKeyCode(kSlotSub, false), 0);
    EXPECT_EQ(PadButtonName(kSlotSub, false), "");
    c.padSubButton = 1 << 19;
    EXPECT_EQ(PadBitToKeyCode(kSlotSub, false), 0);
    EXPECT_EQ(PadButtonName(kSlotDecide, true), "Z");
    EXPECT_EQ(PadButtonName(kSlotCancel, false), "ボタン2");
    c.keyboardCancelKey = 300;
    EXPECT_EQ(PadButtonName(kSlotCancel, true), "↑");
    c.keyboardCancelKey = -5;  // from a damaged save: no name, no crash
    EXPECT_EQ(PadButtonName(kSlotCancel, true), "???");
    c.keyboardCancelKey = INT_MIN;
    EXPECT_EQ(PadButtonName(kSlotCancel, true), "???");
}

TEST_F(KeyConfigTest, KeyboardCaptureSkipsTheGameKeysAndLooksForNewPresses) {
    int last = 0;
    Poll({scan::kSpace, scan::kEnter, scan::kLeftShift});
    EXPECT_EQ(CaptureKeyboardKey(false, false, &last, -1), 0);  // these are never captured
    Poll({scan::kSpace, scan::kUp});
    EXPECT_EQ(CaptureKeyboardKey(false, false, &last, -1), 0);     // cursor keys lie above the scanned range
    EXPECT_EQ(CaptureKeyboardKey(false, false, &last, 300), 300);  // but can be tested by their code
    EXPECT_EQ(CaptureKeyboardKey(false, false, &last, 301), 0);

    Poll({scan::kZ, scan::kX});
    EXPECT_EQ(CaptureKeyboardKey(false, false, &last, -1), 144);  // the first held key
    EXPECT_EQ(CaptureKeyboardKey(true, false, &last, -1), 144);   // newly pressed: remembered
    EXPECT_EQ(last, scan::kZ);
    EXPECT_EQ(CaptureKeyboardKey(false, true, &last, -1), 145);  // Z is the last one: X comes next
    EXPECT_EQ(last, 0);
    Poll({scan::kZ, scan::kX});
    EXPECT_EQ(CaptureKeyboardKey(false, true, &last, -1), 0);  // both were held in the frame before
    Poll({scan::kZ, scan::kX, 30});                            // A
    EXPECT_EQ(CaptureKeyboardKey(false, true, &last, -1), 130);
    Poll({});
    last = 7;
    EXPECT_EQ(CaptureKeyboardKey(false, true, &last, -1), 0);
    EXPECT_EQ(last, 0);
}

TEST_F(KeyConfigTest, PadCapture) {
    struct Step {
        uint32_t bits;
        bool newPress, repeat;
        int last, code;
        int result, lastAfter;
    };
    const Step steps[] = {
        {0x20, false, false, 302, -1, 302, 0},  // neither flag: last is cleared first
        {0x20, true, false, 0, -1, 302, 302},   // the first set bit, remembered
        {0x20, false, true, 302, -1, 0, 302},   // the same button as last: 0, last stays
        {0x60, false, true, 302, -1, 0, 302},   // the first set bit is still button 2
        {0x40, false, true, 302, -1, 303, 0},    {0x40, false, false, 5, 303, 303, 0},  // a tested button
        {0x40, false, false, 5, 302, 0, 0},                                             // a tested button that is up
        {0x40, true, false, 5, 300, 0, 0},                                              // codes 300 and 316..320 give 0
        {0x40, true, false, 5, 318, 0, 0},       {0, true, false, 5, -1, 0, 0},         // nothing pressed
        {0x40000, true, false, 0, -1, 315, 315},
    };
    int n = 0;
    for (const Step& s : steps) {
        Poll({}, s.bits);
        int last = s.last;
        EXPECT_EQ(CapturePadButton(s.newPress, s.repeat, &last, s.code), s.result) << "step " << n;
        EXPECT_EQ(last, s.lastAfter) << "step " << n;
        ++n;
    }
}

}  // namespace
