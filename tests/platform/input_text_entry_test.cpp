#include <gtest/gtest.h>

#include "platform/input.h"
#include "platform/text_input.h"
#include "platform/window.h"

namespace {

using namespace platform;

class TextEntry : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(OpenWindow(64, 48, 32)); }
    void TearDown() override {
        DeleteAllTextEntries();
        CloseWindow();
    }
    static void Type(const std::string& text) {
        PostTextEvent(text);
        PumpMessages();
    }
    static void Press(int scanCode) {
        PostKeyEvent(scanCode, true);
        PostKeyEvent(scanCode, false);
        PumpMessages();
    }
};

TEST_F(TextEntry, TypingEditingAndEnter) {
    int h = CreateTextEntry(100, false);
    ASSERT_GT(h, 0);
    Type("ignored before activation");
    EXPECT_EQ(GetTextEntryText(h), "");
    ASSERT_TRUE(ActivateTextEntry(h));
    Type("abcあい");
    EXPECT_EQ(GetTextEntryText(h), "abcあい");
    Press(scan::kBackspace);  // a whole character goes
    EXPECT_EQ(GetTextEntryText(h), "abcあ");
    Press(scan::kHome);
    Press(scan::kDelete);
    Press(scan::kRight);
    Type("X");
    EXPECT_EQ(GetTextEntryText(h), "bXcあ");
    EXPECT_EQ(GetTextEntryCursor(h), 2);
    Press(scan::kEscape);  // cancelling is not allowed for this entry
    EXPECT_EQ(GetTextEntryState(h), TextEntryState::Typing);
    Press(scan::kEnter);
    EXPECT_EQ(GetTextEntryState(h), TextEntryState::Done);
    Type("more");
    EXPECT_EQ(GetTextEntryText(h), "bXcあ");  // a finished entry takes no more typing
}

TEST_F(TextEntry, TheLimitCountsBytesAndNeverCutsACharacter) {
    int h = CreateTextEntry(7, true);
    ActivateTextEntry(h);
    Type("ab");
    Type("あいう");  // 9 bytes: only one character still fits
    EXPECT_EQ(GetTextEntryText(h), "abあ");
    Type("c");
    Type("d");
    EXPECT_EQ(GetTextEntryText(h), "abあcd");
    ASSERT_TRUE(SetTextEntryText(h, "012345あ"));
    EXPECT_EQ(GetTextEntryText(h), "012345");
    EXPECT_EQ(GetTextEntryCursor(h), 6);
    Type(std::string(40, 'z'));  // longer than one event holds
    EXPECT_EQ(GetTextEntryText(h), "012345z");
    Press(scan::kEscape);
    EXPECT_EQ(GetTextEntryState(h), TextEntryState::Cancelled);
}

TEST_F(TextEntry, DeletedHandlesStayDead) {
    int a = CreateTextEntry(10, true);
    DeleteTextEntry(a);
    int b = CreateTextEntry(10, true);  // takes the same slot
    EXPECT_NE(a, b);
    EXPECT_EQ(GetTextEntryState(a), TextEntryState::Invalid);
    EXPECT_FALSE(ActivateTextEntry(a));
    EXPECT_FALSE(SetTextEntryText(a, "x"));
    DeleteTextEntry(a);  // a second delete does nothing to the newer entry
    EXPECT_EQ(GetTextEntryState(b), TextEntryState::Typing);
    for (int bad : {0, -1, 0x7FFF0001}) EXPECT_EQ(GetTextEntryState(bad), TextEntryState::Invalid);
}

TEST_F(TextEntry, TheComposedTextAndItsConvertedPartAreKeptUntilTyped) {
    int h = CreateTextEntry(100, true);
    ASSERT_TRUE(ActivateTextEntry(h));
    Type("ab");
    // "かんじ" with its last two characters being converted: counted in characters, kept in bytes.
    PostTextEditingEvent("かんじ", 1, 2);
    PumpMessages();
    EXPECT_EQ(GetTextEntryComposition(h), "かんじ");
    int start = -1, length = -1;
    GetTextEntryCompositionSelection(h, start, length);
    EXPECT_EQ(start, 3);
    EXPECT_EQ(length, 6);
    // A selection past the end stops at the end.
    PostTextEditingEvent("か", 0, 9);
    PumpMessages();
    GetTextEntryCompositionSelection(h, start, length);
    EXPECT_EQ(start, 0);
    EXPECT_EQ(length, 3);
    Type("漢字");
    EXPECT_EQ(GetTextEntryText(h), "ab漢字");
    EXPECT_EQ(GetTextEntryComposition(h), "");
    GetTextEntryCompositionSelection(h, start, length);
    EXPECT_EQ(length, 0);
}

}  // namespace
