#include "platform/code_page.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

enum class Direction { Both, DecodeOnly, EncodeOnly };

struct CodePageCase {
    int codePage;
    std::string bytes;
    std::u16string text;
    Direction direction;
    const char* what;
};

using enum Direction;

// Windows code-page behaviour, one row per rule: characters of each table, the extension
// characters, the single bytes outside the lead-byte ranges, end-user-defined characters and
// what becomes of bytes without a character.
const CodePageCase kCases[] = {
    // 932
    {932, "\x82\xA0", u"\u3042", Both, "hiragana a"},
    {932, "\\~", u"\\~", Both, "0x5C and 0x7E stay ASCII"},
    {932, "\xB1", u"\uFF71", Both, "half-width katakana"},
    {932, "\x81\x60", u"\uFF5E", Both, "wave dash decodes as the full-width tilde"},
    {932, "\x81\x60", u"\u301C", EncodeOnly, "the wave dash itself encodes to 0x8160"},
    {932, "\x81\x5C\x81\x61\x81\x7C", u"\u2015\u2225\uFF0D", Both, "dash, parallel, minus"},
    {932, "\x81\x5C\x81\x61\x81\x7C", u"\u2014\u2016\u2212", EncodeOnly, "their JIS look-alikes"},
    {932, "\\", u"\u00A5", EncodeOnly, "yen sign"},
    {932, "\x87\x54\x87\x40", u"\u2160\u2460", Both, "NEC row 13: roman one, circled one"},
    {932, "\x87\x9A", u"\u2235", DecodeOnly, "NEC duplicate of 'because'"},
    {932, "\x81\xE6", u"\u2235", Both, "'because' encodes to its JIS code"},
    {932, "\xED\x40", u"\u7E8A", DecodeOnly, "NEC-selected IBM kanji"},
    {932, "\xFA\x5C", u"\u7E8A", Both, "the same kanji encodes to its IBM code"},
    {932, "\xEE\xEF", u"\u2170", DecodeOnly, "NEC-selected small roman one"},
    {932, "\xFA\x40\xFA\x55", u"\u2170\uFFE4", Both, "IBM small roman one, broken bar"},
    {932, "\x80\xA0\xFD\xFE\xFF", u"\u0080\uF8F0\uF8F1\uF8F2\uF8F3", Both, "single bytes outside the table"},
    {932, "\xF0\x40\xF9\xFC", u"\uE000\uE757", Both, "end-user-defined characters"},
    {932, "\x81\x20" "A", u"\u30FBA", DecodeOnly, "lead byte with an invalid trail byte takes both"},
    {932, "\x85\x40", u"\u30FB", DecodeOnly, "unassigned pair"},
    {932, "A\x82", u"A\u30FB", DecodeOnly, "lead byte cut off by the end"},
    {932, "?", u"\u00E9", EncodeOnly, "a character 932 lacks"},
    {932, "??", u"\U0001F600", EncodeOnly, "a character outside the BMP: one '?' per half"},
    // 936
    {936, "\xD6\xD0", u"\u4E2D", Both, "hanzi"},
    {936, "\x80\xFF", u"\u20AC\uF8F5", Both, "euro sign and 0xFF"},
    {936, "\xAA\xA1\xF8\xA1\xA1\x40\xA7\xA0", u"\uE000\uE234\uE4C6\uE765", Both, "end-user-defined ranges"},
    {936, "\x81\x7F", u"?", DecodeOnly, "invalid trail byte"},
    {936, "A\x81", u"A?", DecodeOnly, "lead byte cut off by the end"},
    // 949
    {949, "\xC7\xD1\x81\x41", u"\uD55C\uAC02", Both, "hangul, also from the extended range"},
    {949, "\x80\xFF", u"\u0080\uF8F7", Both, "single bytes outside the table"},
    {949, "\xC9\xA1\xFE\xFE", u"\uE000\uE0BB", Both, "end-user-defined ranges"},
    {949, "\x81\x20", u"?", DecodeOnly, "invalid trail byte"},
    // 950
    {950, "\xA4\xA4\xA1\x45\xA1\xC3\xA3\xE1", u"\u4E2D\u2027\uFFE3\u20AC", Both, "hanzi and Windows choices"},
    {950, "\xF9\xF9", u"\u2550", DecodeOnly, "box drawing extension"},
    {950, "\x80\xFF", u"\u0080\uF8F8", Both, "single bytes outside the table"},
    {950, "\xFA\x40\x8E\x40\x81\x40\xC6\xA1\xC8\xFE", u"\uE000\uE311\uEEB8\uF6B1\uF848", Both,
     "end-user-defined ranges"},
    {950, "\xA1\x20", u"?", DecodeOnly, "invalid trail byte"},
    // 1252
    {1252, "\x80\x9F\xE9", u"\u20AC\u0178\u00E9", Both, "table characters"},
    {1252, "\x81\x8D\x8F\x90\x9D", u"\u0081\u008D\u008F\u0090\u009D", Both, "bytes the table leaves empty"},
    {1252, "?", u"\u3042", EncodeOnly, "a character 1252 lacks"},
    // 0: the system's ANSI code page
    {0, "\x82\xA0", u"\u3042", Both, "code page 0 is 932"},
    // UTF-8
    {65001, "\xC3\xA9\xF0\x9F\x98\x80", u"\u00E9\U0001F600", Both, "two- and four-byte forms"},
    {65001, "\xC0\x80", u"\uFFFD\uFFFD", DecodeOnly, "overlong form: each byte"},
    {65001, "\xE3\x81", u"\uFFFD", DecodeOnly, "cut-off sequence: one replacement"},
    {65001, "\xE3\x81" "A", u"\uFFFDA", DecodeOnly, "cut-off sequence before ASCII"},
    {65001, "\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD", DecodeOnly, "encoded surrogate"},
    {65001, "\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD", DecodeOnly, "above U+10FFFF"},
    {65001, "\x80" "A", u"\uFFFDA", DecodeOnly, "stray continuation byte"},
    {65001, "\xEF\xBF\xBD" "A", u"\xD800" "A", EncodeOnly, "lone surrogate"},
    // A code page that iconv lacks: Latin-1, so that nothing is lost.
    {12345, "A\xE9", u"A\u00E9", Both, "unknown code page"},
};

TEST(CodePage, ConvertsAsWindowsDoes) {
    for (const CodePageCase& c : kCases) {
        SCOPED_TRACE(std::to_string(c.codePage) + ": " + c.what);
        if (c.direction != EncodeOnly) {
            EXPECT_EQ(platform::CodePageToUtf16(c.codePage, c.bytes), c.text);
        }
        if (c.direction != DecodeOnly) {
            EXPECT_EQ(platform::Utf16ToCodePage(c.codePage, c.text), c.bytes);
        }
    }
}

// Text decoded in pieces gives what the whole text gives, wherever the pieces are cut: in the
// middle of a double-byte character, of a UTF-8 sequence, or of an invalid one.
TEST(CodePage, TextDecodedInPiecesIsDecodedAsAWhole) {
    std::vector<std::pair<int, std::string>> texts;
    for (const CodePageCase& c : kCases)
        if (c.direction != EncodeOnly) texts.emplace_back(c.codePage, c.bytes);
    texts.emplace_back(932, "a\x82\xA0\xB1\x82");                       // ends with a lead byte
    texts.emplace_back(65001, "\xE3\x81\x82\xF0\x9F\x98\x80\xE3\x81");  // ends inside a sequence
    texts.emplace_back(65001, "\xF0\x9F\xE3\x81\x82\xC3");
    for (const auto& [codePage, bytes] : texts) {
        SCOPED_TRACE(std::to_string(codePage) + ": " + bytes);
        const std::string whole =
            platform::Utf16ToCodePage(platform::kCodePageUtf8, platform::CodePageToUtf16(codePage, bytes));
        for (size_t first = 0; first <= bytes.size(); ++first) {
            for (size_t second = first; second <= bytes.size(); ++second) {
                // Three pieces: up to `first`, up to `second`, the rest (some of them empty).
                platform::CodePageToUtf8Stream stream(codePage);
                std::string out = "x";
                stream.Append(std::string_view(bytes).substr(0, first), out);
                stream.Append(std::string_view(bytes).substr(first, second - first), out);
                stream.Append(std::string_view(bytes).substr(second), out);
                stream.Finish(out);
                ASSERT_EQ(out, "x" + whole) << first << " " << second;
            }
        }
        // Byte by byte, twice over: Finish starts afresh.
        platform::CodePageToUtf8Stream stream(codePage);
        for (int round = 0; round < 2; ++round) {
            std::string out;
            for (char c : bytes) stream.Append(std::string_view(&c, 1), out);
            stream.Finish(out);
            EXPECT_EQ(out, whole);
        }
    }
}

TEST(CodePage, EveryBytePairOf932RoundTripsWhereWindowsMapsIt) {
    // Every pair that decodes to a character other than the default one encodes back to a pair
    // that decodes to the same character (duplicates such as the NEC/IBM codes pick one code).
    int mapped = 0;
    for (int lead = 0x81; lead <= 0xFC; ++lead) {
        if (lead > 0x9F && lead < 0xE0) continue;
        for (int trail = 0x40; trail <= 0xFC; ++trail) {
            std::string bytes = {static_cast<char>(lead), static_cast<char>(trail)};
            std::u16string text = platform::CodePageToUtf16(932, bytes);
            ASSERT_EQ(text.size(), 1u);
            if (text[0] == u'\u30FB') continue;
            ++mapped;
            EXPECT_EQ(platform::CodePageToUtf16(932, platform::Utf16ToCodePage(932, text)), text)
                << std::hex << lead << " " << trail;
        }
    }
    // JIS X 0208 and the Windows extensions, with the 1,880 end-user-defined codes.
    EXPECT_GT(mapped, 9000);
}

}  // namespace
