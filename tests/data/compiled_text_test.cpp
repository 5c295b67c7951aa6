#include "data/compiled_text.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "data/text_encoding.h"
#include "support/compiled_bytes.h"

using test_support::Hex;
using test_support::ToHex;

namespace {

TEST(CompiledText, DigitBytesAreGroupsOfBitsPlusFourteenReadUnsigned) {
    struct Case {
        int value;
        int count;
        std::string bytes;
    } cases[] = {
        {9999, 3, "10 2A 1D"},  // 2 x 4096 + 28 x 64 + 15
        {65535, 3, "1D 4D 4D"},  // the default speed
        {10000, 2, "AA 1E"},     // the high byte is not limited to six bits
        {0, 2, "0E 0E"},
        {5, 1, "13"},
        {242, 1, "00"},  // one digit is not limited: the sum wraps within its byte
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ToHex(EncodeDigits(c.value, c.count)), c.bytes) << c.value;
        EXPECT_EQ(DecodeDigits(Hex(c.bytes), 0, c.count), c.count == 1 ? (c.value + 14) % 256 - 14 : c.value);
    }
    EXPECT_EQ(DecodeDigits(Hex("01 05 18 AA"), 3, 2), 0);  // digits cut off by the end
}

TEST(CompiledText, WalkingBySequenceLengthStaysInsideTheText) {
    struct Case {
        std::string text;
        size_t at;
        size_t end;
    } cases[] = {
        {Hex("01 02 05 41"), 0, 3},
        {Hex("01 06 02 0E 0E 11 01 41"), 0, 7},  // the terminator belongs to the sequence
        {Hex("41 01 09 05"), 1, 4},              // claims more bytes than are left
        {Hex("01"), 0, 1},                       // a mark without a length byte
        {Hex("01 00 41"), 0, 1},                 // length 0 still moves on
    };
    for (const Case& c : cases) EXPECT_EQ(SequenceEnd(c.text, c.at), c.end) << ToHex(c.text);
}

TEST(CompiledText, UpgradeGivesEveryOlderCodeItsLengthByte) {
    // The older codes and the length bytes of their current form. Their payloads are those of
    // the current form: the bytes after the code are kept as they are.
    const std::pair<int, int> rows[] = {{1, 2},  {2, 6},  {3, 5},  {4, 5},  {5, 2},  {6, 2},  {7, 3},
                                        {9, 2},  {11, 2}, {12, 6}, {14, 2}, {15, 2}, {16, 2}, {17, 4},
                                        {18, 4}, {19, 2}, {20, 2}, {21, 2}, {22, 5}, {23, 2}, {24, 5},
                                        {25, 5}, {26, 2}, {27, 2}, {29, 5}, {30, 5}, {31, 5}, {32, 2}};
    for (auto [code, length] : rows) {
        const std::string payload(static_cast<size_t>(length - 2), '\x0E');
        // Appended, not "A" + std::string{...}: GCC 12 takes that for an overlapping copy (-Wrestrict).
        const std::string older = std::string("A\x01").append(1, static_cast<char>(code)).append(payload).append("B");
        const std::string current = std::string("A\x01")
                                        .append(1, static_cast<char>(length))
                                        .append(1, static_cast<char>(code))
                                        .append(payload)
                                        .append("B");
        EXPECT_EQ(ToHex(UpgradeCompiledText(older)), ToHex(current)) << code;
        EXPECT_EQ(OlderFormLength(static_cast<uint8_t>(code)), length) << code;
    }
    struct Case {
        std::string older;
        std::string current;
    } cases[] = {
        {"plain text", "plain text"},
        {Hex("41 01 03 0E 22 01 42"), Hex("41 01 05 03 0E 22 01 42")},
        // A payload whose digit is a mark is stepped over, not upgraded again.
        {Hex("01 11 01 01 01 05"), Hex("01 04 11 01 01 01 02 05")},
        {Hex("01 08 41"), Hex("01 08 41")},        // a code the older form lacked stays
        {Hex("01 02 0E"), Hex("01 06 02 0E")},     // a payload cut off by the end
        {Hex("41 01"), Hex("41 01")},
    };
    for (const Case& c : cases) EXPECT_EQ(ToHex(UpgradeCompiledText(c.older)), ToHex(c.current));
}

TEST(CompiledText, OlderTextsConvertOnlyBetweenTheirSequences) {
    // "あ", the older "\E" (no payload), "い", an older "\mx[" whose payload holds 0x8B (a lead
    // byte in code page 932) and a terminator, "う".
    const std::string older = Hex("82 A0 01 05 82 A2 01 18 8B 16 01 82 A4");
    const std::string utf8 = OlderCompiledTextToUtf8(older, "jpn_jpn.932");
    EXPECT_EQ(ToHex(utf8), ToHex("あ" + Hex("01 05") + "い" + Hex("01 18 8B 16 01") + "う"));
    EXPECT_EQ(ToHex(UpgradeCompiledText(utf8)), ToHex("あ" + Hex("01 02 05") + "い" + Hex("01 05 18 8B 16 01") + "う"));
    // The current form's walk would take the older code 5 for a length byte and leave four bytes
    // of text unconverted.
    EXPECT_NE(CompiledTextToUtf8(older, "jpn_jpn.932"), utf8);
}

TEST(CompiledText, FindSkipsSequencesForShortPatterns) {
    const std::string colourThenB = Hex("01 06 02 0E 0E 10 01") + "b";  // "\c[2]b"
    struct Case {
        std::string text;
        std::string pattern;
        int start;
        int found;
    } cases[] = {
        {colourThenB, "b", 0, 7},
        {colourThenB, Hex("0E"), 0, -1},           // never a payload byte
        {colourThenB, Hex("0E 0E 10 01"), 0, 3},   // four bytes: raw, inside the sequence
        {"a" + Hex("01 02 01") + "b", Hex("01 02 01"), 0, 1},  // a pattern with a mark finds sequences
        {"abab", "b", 2, 3},
        {"abab", "ab", -5, 0},
        {"abab", "", 0, -1},
        {"abab", "b", 9, -1},
        {"ab", "abc", 0, -1},
        {"ab" + Hex("01 09"), "x", 0, -1},  // a length past the end ends the search
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FindInCompiledText(c.text, c.pattern, c.start), c.found) << ToHex(c.text) << " / " << ToHex(c.pattern);
    }
}

TEST(CompiledText, PlainTextDropsFormatting) {
    struct Case {
        std::string compiled;
        std::string plain;
    } cases[] = {
        {Hex("01 02 09") + "漢,かん]字", "漢字"},  // ruby: the base text alone
        {Hex("01 02 09") + "漢,かん", "漢"},
        {Hex("01 02 09") + "漢" + Hex("01 02 05"), "漢" + Hex("01 02 05")},  // no comma: the rest, raw
        {Hex("01 02 17") + "a.png]text", "text"},
        {Hex("01 02 22") + "a.png", ""},
        {"C:" + Hex("01 02 01") + "dir", "C:\\dir"},
        {Hex("01 06 02 0E 0E 10 01") + "A" + Hex("01 04 12 1D 3B 01 02 14") + "B", "AB"},
        {"A" + Hex("01 06 02"), "A"},
    };
    for (const Case& c : cases) EXPECT_EQ(ToHex(CompiledTextToPlain(c.compiled)), ToHex(c.plain)) << ToHex(c.compiled);
}

TEST(CompiledText, SourceWritesParameterlessSequencesBackAsEscapes) {
    const std::string colour = Hex("01 06 02 0E 0E 10 01");
    struct Case {
        std::string compiled;
        std::string source;
    } cases[] = {
        {Hex("01 02 14 01 02 05"), "<C>\\E"},
        {Hex("01 02 06 01 02 09 01 02 0B 01 02 0E 01 02 0F 01 02 10 01 02 13 01 02 15"),
         "\\N\\r[\\<\\.\\!\\^<L><R>"},
        {Hex("01 02 17 01 02 1A 01 02 1B 01 02 20 01 02 22 01 02 28 01 02 29"), "\\img[\\A+\\A-\\>\\imgS[\\sh+\\sh-"},
        {"C:" + Hex("01 02 01") + "dir", "C:\\dir"},  // a literal backslash comes back as one
        // Six-byte sequences go, whatever their code.
        {Hex("01 05 03 0E 22 01") + "x" + Hex("01 05 16 0E 0E 1A") + "y", "xy"},
        {Hex("01 05 04 0E 36 01 01 05 25 0E 10 24 01 05 26 5B 4C 01 01 05 27 5C 18 01") + "z", "z"},
        // Sequences of other lengths stay as bytes.
        {colour + "A" + Hex("01 03 07 78 01 04 11 10 01"), colour + "A" + Hex("01 03 07 78 01 04 11 10 01")},
        {"A" + Hex("01 02"), "A"},                     // the pair ends the text
        {Hex("01 02 00 41"), Hex("00 41")},            // the pair before a 0x00 goes
        {Hex("01 02 08 41 01 02 2A"), Hex("01 02 08 41 01 02 2A")},  // codes of no escape stay
        {Hex("41 01 05 03"), "A"},                     // a six-byte sequence cut short
        // The older code 31 becomes an icon sequence, which goes: no stray digits remain.
        {UpgradeCompiledText(Hex("41 01 1F 0E 0E 15 42")), "AB"},
    };
    for (const Case& c : cases) EXPECT_EQ(ToHex(CompiledTextToSource(c.compiled)), ToHex(c.source)) << ToHex(c.compiled);
}

TEST(CompiledText, OneLineSourceAndRestoredBackslashes) {
    EXPECT_EQ(CompiledTextToSourceOneLine("a\n" + Hex("01 02 14") + "b\n"), "a\\n<C>b\\n");
    EXPECT_EQ(RestoreBackslashes("a\\b" + Hex("01 02 01")), "a\\b\\");
    // A plain backslash right after a mark and a 2 pairs up with them in the second step.
    EXPECT_EQ(ToHex(RestoreBackslashes(Hex("01 02") + "\\")), ToHex("\\" + Hex("02 01")));
}

TEST(CompiledText, RandomBytesNeverUpsetAConversion) {
    std::mt19937 rng(20240611);
    for (int round = 0; round < 20000; ++round) {
        const std::string text = test_support::RandomCompiledBytes(rng, 48);
        const std::string pattern = test_support::RandomCompiledBytes(rng, 5);
        const int start = static_cast<int>(rng() % 60) - 5;
        const int found = FindInCompiledText(text, pattern, start);
        if (found >= 0) {
            EXPECT_GE(found, std::max(start, 0));
            EXPECT_EQ(text.compare(static_cast<size_t>(found), pattern.size(), pattern), 0);
        }
        EXPECT_LE(CompiledTextToPlain(text).size(), text.size());
        const std::string upgraded = UpgradeCompiledText(text);
        if (text.find('\x01') == std::string::npos) {
            EXPECT_EQ(upgraded, text);
        }
        CompiledTextToSource(upgraded);
        CompiledTextToSourceOneLine(text);
        RestoreBackslashes(text);
        CompiledTextToUtf8(text, "jpn_jpn.932");
        OlderCompiledTextToUtf8(text, "jpn_jpn.932");
        SequenceEnd(text, rng() % (text.size() + 1));
        DecodeDigits(text, rng() % (text.size() + 2), 1 + static_cast<int>(rng() % 3));
    }
}

}  // namespace
