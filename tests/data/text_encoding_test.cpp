#include "data/text_encoding.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/window.h"

namespace {

struct LocaleCase {
    int slot;
    std::string bytes;  // in the slot's code page
    std::string utf8;
    std::u16string utf16;
    bool roundTrip;  // false: the bytes hold something that encodes back differently
};

// Each code page of the locale table with its UTF-8 and UTF-16 forms.
const LocaleCase kLocaleCases[] = {
    {1, "\x83\x51\x81\x5B\x83\x80", "ゲーム", u"ゲーム", true},
    {1, "\x81\x60\x87\x54\xFA\x40", "～Ⅰⅰ", u"～Ⅰⅰ", true},  // wave dash, NEC and IBM extensions
    {1, "\xED\x40", "纊", u"纊", false},                       // NEC-selected IBM: encodes to FA5C
    {1, "\x81\x20" "A\x82", "・A・", u"・A・", false},          // invalid pair, cut-off lead byte
    {2, "\xC7\xD1\xB1\xDB", "한글", u"한글", true},
    {2, "\xC7\xD1\x81\x20", "한?", u"한?", false},  // a lead byte with an invalid trail byte
    {3, "\xA4\xA4\xA4\xE5", "中文", u"中文", true},
    {3, "\xA4\xA4\xA1", "中?", u"中?", false},  // a lead byte cut off by the end
    {4, "\xD6\xD0\xCE\xC4\x80", "中文€", u"中文€", true},
    {4, "\x81\x7F" "A", "?A", u"?A", false},
    {5, "caf\xE9\x81", "café\xC2\x81", u"café\u0081", true},
    {6, "Stra\xDF" "e", "Straße", u"Straße", true},
    {7, "\x82\xA0", "あ", u"あ", true},  // an empty slot converts with the system's ANSI code page
};

class TextEncoding : public ::testing::Test {
protected:
    void TearDown() override { CodePageSlot = 1; }
};

TEST_F(TextEncoding, ConvertsEachCodePageOfTheLocaleTable) {
    for (const LocaleCase& c : kLocaleCases) {
        SCOPED_TRACE("slot " + std::to_string(c.slot) + " " + c.utf8);
        CodePageSlot = c.slot;
        const std::string locale = CurrentLocaleName();
        int length = -1;
        EXPECT_EQ(CodePageToUtf8(c.bytes.c_str(), &length, locale), c.utf8);
        EXPECT_EQ(length, static_cast<int>(c.utf8.size()));
        EXPECT_EQ(std::u16string(CodePageToWide(locale, c.bytes.c_str())), c.utf16);
        EXPECT_EQ(std::u16string(Utf8ToWide(c.utf8.c_str())), c.utf16);
        EXPECT_EQ(std::string(WideToUtf8(c.utf16.c_str())), c.utf8);
        if (c.roundTrip) {
            EXPECT_EQ(std::string(Utf8ToCodePage(locale, c.utf8.c_str())), c.bytes);
            EXPECT_EQ(std::string(WideToCodePage(locale, c.utf16.c_str())), c.bytes);
        }
    }
}

TEST_F(TextEncoding, LocaleNamesGiveTheirCodePage) {
    EXPECT_EQ(CodePageOfLocale("jpn_jpn.932"), 932);
    EXPECT_EQ(CodePageOfLocale("ENU_USA.1252"), 1252);
    EXPECT_EQ(CodePageOfLocale(""), 0);
    EXPECT_EQ(CodePageOfLocale("C"), 0);
    EXPECT_EQ(CodePageOfLocale("x.99999999999999"), INT_MAX);  // saturates instead of overflowing
    CodePageSlot = 12;
    EXPECT_EQ(CurrentLocaleName(), "");
}

TEST_F(TextEncoding, EmptyCodePageTextGivesEmptyTextAndLengthZero) {
    int length = -1;
    EXPECT_EQ(CodePageToUtf8("", &length, "jpn_jpn.932"), "");
    EXPECT_EQ(length, 0);
    length = -1;
    EXPECT_EQ(CodePageToUtf8(nullptr, &length, "jpn_jpn.932"), "");
    EXPECT_EQ(length, 0);
}

TEST_F(TextEncoding, ResultsLiveForNineMoreCallsOfTheSameFunction) {
    std::vector<const char16_t*> results;
    for (int i = 0; i < 11; ++i) results.push_back(Utf8ToWide(std::to_string(i).c_str()));
    EXPECT_EQ(results[0], results[10]);
    EXPECT_EQ(std::u16string(results[0]), u"10");
    EXPECT_EQ(std::u16string(results[1]), u"1");

    // Other functions have rings of their own.
    const char* kept = WideToUtf8(u"kept");
    for (int i = 0; i < 9; ++i) {
        Utf8ToWide("other");
        Utf8ToCodePage("", "other");
        IntToText(i);
    }
    EXPECT_STREQ(kept, "kept");
}

TEST_F(TextEncoding, EachThreadHasItsOwnRings) {
    const char16_t* mine = Utf8ToWide("main thread");
    std::thread worker([] {
        for (int i = 0; i < 25; ++i) Utf8ToWide("worker");
    });
    worker.join();
    EXPECT_EQ(std::u16string(mine), u"main thread");
}

TEST_F(TextEncoding, WideToCodePageDropsALeadingByteOrderMarkOnlyBeforeMoreText) {
    EXPECT_EQ(std::string(WideToCodePage("ENU_USA.1252", u"\uFEFFA")), "A");
    EXPECT_EQ(std::string(WideToCodePage("ENU_USA.1252", u"\uFFFEA")), "A");
    EXPECT_EQ(std::string(WideToCodePage("ENU_USA.1252", u"\uFEFF")), "?");  // kept, and 1252 lacks it
    EXPECT_EQ(std::string(WideToCodePage("", u"A\uFEFF")), "A?");
}

TEST_F(TextEncoding, CompiledTextConvertsOnlyThePlainRuns) {
    const std::string locale = "jpn_jpn.932";
    const std::string sequence("\x01\x04\x05\x00\x11", 5);  // payload with a 0x00 byte
    struct Case {
        std::string compiled;
        std::string expected;
    } cases[] = {
        {"\x82\xA0", "あ"},
        {"\x82\xA0" + sequence + "\x82\xA2", "あ" + sequence + "い"},
        {sequence + sequence, sequence + sequence},
        // A length byte of 16 or more: the whole text is plain, control bytes included.
        {"\x82\xA0\x01\x10\x82\xA2", "あ\x01\x10い"},
        // A sequence that claims more bytes than the text holds ends with the text.
        {"\x82\xA0\x01\x09\x05", "あ\x01\x09\x05"},
        {std::string("\x82\xA0\x01", 3), "あ\x01"},
    };
    for (const Case& c : cases) EXPECT_EQ(CompiledTextToUtf8(c.compiled, locale), c.expected);
}

TEST_F(TextEncoding, ValidUtf8IsJudgedByItsBytePattern) {
    struct Case {
        const char* text;
        bool valid;
    } cases[] = {
        {"", true},
        {"plain", true},
        {"あ漢字😀", true},
        {"\xC0\x80", true},          // overlong, not rejected
        {"\xED\xA0\x80", true},      // surrogate, not rejected
        {"\x80", false},             // continuation byte as lead
        {"\xF8\x88\x80\x80", false}, // five-byte lead
        {"\xE3\x81", false},         // cut short by the NUL
        {"\xE3\x41\x81", false},     // wrong continuation
        {"\x82\xA0", false},         // code page 932 text
    };
    for (const Case& c : cases) EXPECT_EQ(IsValidUtf8(c.text), c.valid) << c.text;
    EXPECT_FALSE(IsValidUtf8(nullptr));
}

TEST_F(TextEncoding, IntToTextWritesDecimalIntoItsRing) {
    EXPECT_STREQ(IntToText(0), "0");
    EXPECT_STREQ(IntToText(-42), "-42");
    EXPECT_STREQ(IntToText(INT_MIN), "-2147483648");
    char* first = IntToText(1);
    for (int i = 0; i < 9; ++i) EXPECT_NE(IntToText(i), first);
    EXPECT_STREQ(first, "1");
    EXPECT_EQ(IntToText(7), first);
}

TEST_F(TextEncoding, ReplaceAllNeverSearchesReplacedText) {
    struct Case {
        std::string text, search, replacement, expected;
    } cases[] = {
        {"a-b-c", "-", "+", "a+b+c"},
        {"aaa", "a", "aa", "aaaaaa"},  // the replacement holds the search text
        {"abab", "ab", "", ""},
        {"....", "..", "", ""},
        {"text", "", "x", "text"},  // an empty search text changes nothing (and ends)
        {"", "a", "b", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(ReplaceAll(c.text, c.search, c.replacement), c.expected);
    EXPECT_EQ(ReplaceAllWide(u"ああい", u"あ", u"う"), u"ううい");
    EXPECT_EQ(ReplaceAllWide(u"x", u"", u"y"), u"x");
}

// Holds a text in a heap buffer exactly as long as the text and its NUL, so that a read past the
// NUL is caught by the address sanitizer.
std::vector<char> ExactText(const std::string& text) {
    std::vector<char> buffer(text.begin(), text.end());
    buffer.push_back('\0');
    return buffer;
}

TEST_F(TextEncoding, CountStringWidthCountsCells) {
    struct Case {
        std::string text;
        int width;
    } cases[] = {
        {"", 0},
        {"abc", 3},
        {"ｱA", 2},              // half-width katakana and a Latin letter
        {"あ", 2},
        {"a\nb\r", 2},           // line breaks count nothing
        {"\x01\x80" "a", 1},     // control byte and stray continuation byte count nothing
        {"😀", 2},
        {"\xEF\xBD\xA5", 2},     // U+FF65 is outside this rule's half-width range
        {"\xEF\xBF\x9F", 1},     // U+FFDF is inside it
        {"a\xE3", 3},            // a character cut off by the end counts, then the walk ends
        {"\xEF\xBD", 2},
        {"\xF0", 2},
    };
    for (const Case& c : cases) {
        std::vector<char> text = ExactText(c.text);
        EXPECT_EQ(CountStringWidth(text.data()), c.width) << c.text;
    }
    EXPECT_EQ(CountStringWidth(nullptr), 0);
}

TEST_F(TextEncoding, CutStringToWidthKeepsTheLongestFittingPrefix) {
    struct Case {
        std::string text;
        unsigned limit;
        bool mark;
        std::string expected;
    } cases[] = {
        {"あいう", 4, true, "あい.."},
        {"あいう", 6, true, "あいう"},
        {"あいう", 4, false, "あい"},
        // The character that does not fit is the last one: the scan has reached the end, so no
        // mark follows.
        {"あいう", 5, true, "あい"},
        {"abcdef", 3, true, "abc.."},
        {"ab\ncd", 4, true, "ab\ncd"},  // line breaks take no width
        {"ｱｲｳｴ", 2, true, "ｱｲ.."},
        {"abc", 0, true, ".."},
        {"", 5, true, ""},
        {"a\xE3\x81", 10, true, "a\xE3\x81"},  // a character cut off by the end keeps its bytes
        {"a\xF0", 10, true, "a\xF0"},
    };
    for (const Case& c : cases) EXPECT_EQ(CutStringToWidth(c.text, c.limit, c.mark), c.expected) << c.text;
}

TEST_F(TextEncoding, EncodeBase64UsesTheStandardAlphabetAndPadding) {
    struct Case {
        std::string bytes, expected;
    } cases[] = {
        {"f", "Zg=="},       {"fo", "Zm8="},           {"foo", "Zm9v"},           {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}, {std::string("\xFF\xFE\x00", 3), "//4A"},
    };
    for (const Case& c : cases) EXPECT_EQ(EncodeBase64(c.bytes.data(), c.bytes.size()), c.expected);
    EXPECT_EQ(EncodeBase64("x", 0), "");
    EXPECT_EQ(EncodeBase64(nullptr, 3), "");
}

TEST_F(TextEncoding, UrlEncodeKeepsLettersDigitsAndSixMarks) {
    struct Case {
        std::string text, expected;
    } cases[] = {
        {"a b", "a+b"},
        {"/", "%2F"},
        {"ü", "%C3%BC"},
        {"Az09&*-.=_", "Az09&*-.=_"},
        {"~?%+", "%7E%3F%25%2B"},
        {std::string("a\0b", 3), "a%00b"},
    };
    for (const Case& c : cases) EXPECT_EQ(UrlEncode(c.text), c.expected);
}

TEST_F(TextEncoding, ClipboardTextGoesThroughTheSystemClipboard) {
    EXPECT_FALSE(SetClipboardText("before the video system"));
    EXPECT_EQ(GetClipboardText(), u"");
    ASSERT_TRUE(platform::OpenWindow(64, 48, 32));
    EXPECT_TRUE(SetClipboardText("クリップ\nboard"));
    EXPECT_EQ(GetClipboardText(), u"クリップ\nboard");
    EXPECT_FALSE(SetClipboardText(""));
    EXPECT_TRUE(SetClipboardText("bad \xFF byte"));
    EXPECT_EQ(GetClipboardText(), u"bad \uFFFD byte");
    platform::CloseWindow();
}

}  // namespace
