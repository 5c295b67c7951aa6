#include "text/escape_compiler.h"

#include <gtest/gtest.h>

#include <climits>
#include <map>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "catalogue/message_catalogue.h"
#include "core/run_values.h"
#include "data/compiled_text.h"
#include "interpreter/escape_sources.h"
#include "interpreter/variable_store.h"
#include "support/compiled_bytes.h"

using test_support::Hex;
using test_support::ToHex;

namespace {

// A game as the compiler sees it: variables, databases and pictures in maps, every read and
// error recorded.
struct FakeGame {
    std::map<int, int> numbers;
    std::map<int, std::string> strings;
    std::map<std::tuple<EscapeDatabase, int>, std::string> typeNames;
    std::map<std::tuple<EscapeDatabase, int, int>, std::string> dataNames;
    std::map<int, std::string> pictures;

    std::vector<int> numberReads;
    std::vector<int> stringReads;
    std::vector<std::pair<int, int>> numberWrites;
    std::vector<int> selectedMaps;
    std::vector<std::string> errors;  // the three lines joined by "|"

    EscapeSources Sources() {
        return {
            [this](int n) {
                numberReads.push_back(n);
                return numbers.count(n) ? numbers[n] : 0;
            },
            [this](int n) {
                stringReads.push_back(n);
                return strings.count(n) ? strings[n] : std::string("<<ERROR>>");
            },
            [this](int n, int value) { numberWrites.emplace_back(n, value); },
            [this](int mapId) { selectedMaps.push_back(mapId); },
            [this](EscapeDatabase db, int t) { return typeNames.count({db, t}) ? typeNames[{db, t}] : "×NoData"; },
            [this](EscapeDatabase db, int t, int d) {
                return dataNames.count({db, t, d}) ? dataNames[{db, t, d}] : "×NoData";
            },
            [this](int n) { return pictures.count(n) ? pictures[n] : std::string("<<NotFound>>"); },
            [] { return std::string("POS"); },
            [this](std::string a, std::string b, std::string c) { errors.push_back(a + "|" + b + "|" + c); },
        };
    }
};

// The running map event 7 on map 12, in common event 3.
constexpr int kMapEvent = 7;
constexpr int kCommonEvent = 3;
constexpr int kMap = 12;

constexpr size_t kMiB = size_t{1} << 20;

// A long compiled text of exactly `size` bytes, as a string variable holds a text file read into
// it: a block of numbered lines of Japanese with a colour sequence in each, `mark` at every line's
// start, repeated.
std::string LongText(size_t size, char mark) {
    const std::string black = Hex("01 06 02 0E 0E 0E 01");
    std::string block;
    for (int line = 0; line < 1000; ++line) block += mark + std::to_string(line) + " 勇者は" + black + "旅立った\n";
    std::string text;
    text.reserve(size);
    while (text.size() + block.size() <= size) text += block;
    text.append(block, 0, size - text.size());
    return text;
}

class EscapeCompiler : public ::testing::Test {
protected:
    void SetUp() override {
        ScreenWidth = 640;
        TestPlay = 0;
        SystemLanguage = kLanguageJapanese;  // messages are compared as their keys
    }
    void TearDown() override { TestPlay = 0; }

    std::string Full(const std::string& text) { return Compile(text, false); }
    std::string SubstitutionOnly(const std::string& text) { return Compile(text, true); }
    std::string Compile(const std::string& text, bool substitutionOnly) {
        EscapeSources sources = game.Sources();
        return CompileMessageText(kMapEvent, kCommonEvent, kMap, substitutionOnly, false, nullptr, nullptr, false, text,
                                  sources);
    }

    FakeGame game;
};

TEST_F(EscapeCompiler, GoldenBytesOfClampedNumbers) {
    EXPECT_EQ(ToHex(Full("\\c[10000]")), "01 06 02 10 2A 1D 01");  // 9999 = 2 x 4096 + 28 x 64 + 15
    EXPECT_EQ(ToHex(Full("\\mx[5000]")), "01 05 18 AA 1E 01");     // 10000, read back unsigned
    EXPECT_EQ(ToHex(Full("\\-[0]")), "01 03 07 78");
    EXPECT_EQ(DecodeDigits(Full("\\mx[5000]"), 3, 2) - kPenOffset, 5000);
}

// Every escape with what each mode makes of it. Formatting escapes, "\\", a lone backslash, a
// carriage return and "\pic[" stay as typed when only substitutions are expanded.
TEST_F(EscapeCompiler, EveryEscapeInBothModes) {
    game.pictures[3] = "Picture/face.png";
    struct Case {
        std::string source;
        std::string full;
    } cases[] = {
        {"\\c[3]", Hex("01 06 02 0E 0E 11 01")},
        {"\\f[20]", Hex("01 05 03 0E 22 01")},
        {"\\m[40]", Hex("01 05 04 0E 36 01")},
        {"\\E", Hex("01 02 05")},
        {"\\N", Hex("01 02 06")},
        {"\\-[-5]", Hex("01 03 07 73")},
        {"\\r[漢,かん]", Hex("01 02 09") + "漢,かん]"},
        {"\\<", Hex("01 02 0B")},
        {"\\sp[100]", Hex("01 06 0C 0E 0F 32 01")},
        {"\\.", Hex("01 02 0E")},
        {"\\!", Hex("01 02 0F")},
        {"\\^", Hex("01 02 10")},
        {"\\font[2]", Hex("01 04 11 10 01")},
        {"\\space[5]", Hex("01 04 12 1D 3B")},
        {"<L>", Hex("01 02 13")},
        {"<C>", Hex("01 02 14")},
        {"<R>", Hex("01 02 15")},
        {"\\i[12]", Hex("01 05 16 0E 0E 1A")},
        {"\\img[a.png]", Hex("01 02 17") + "a.png]"},
        {"\\mx[5000]", Hex("01 05 18 AA 1E 01")},
        {"\\my[-5000]", Hex("01 05 19 0E 0E 01")},
        {"\\A+", Hex("01 02 1A")},
        {"\\A-", Hex("01 02 1B")},
        {"\\ax[10]", Hex("01 05 1D 5C 20 01")},
        {"\\ay[0]", Hex("01 05 1E 5C 16 01")},
        {"\\iS[7]", Hex("01 05 1F 0E 0E 15")},
        {"\\>", Hex("01 02 20")},
        {"\\cE[-1]", Hex("01 05 21 0E 0E 0E")},
        {"\\imgS[b]", Hex("01 02 22") + "b]"},
        {"\\wE[9]", Hex("01 05 23 0E 13 01")},
        {"\\cS[4]", Hex("01 05 24 0E 0E 13")},
        {"\\isize[150]", Hex("01 05 25 0E 10 24")},
        {"\\bx[-10]", Hex("01 05 26 5B 4C 01")},
        {"\\f+[2]", Hex("01 05 27 5C 18 01")},
        {"\\sh+", Hex("01 02 28")},
        {"\\sh-", Hex("01 02 29")},
        {"\\\\", Hex("01 02 01")},
        {"\\q", Hex("01 02 01") + "q"},
        {"a\r\nb", "a\nb"},
        {"\\pic[3]", "Picture/face.png"},
        {"\\pic[4]", "<<NotFound>>"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ToHex(Full(c.source)), ToHex(c.full)) << c.source;
        EXPECT_EQ(SubstitutionOnly(c.source), c.source) << c.source;
    }
    EXPECT_TRUE(game.errors.empty());
}

TEST_F(EscapeCompiler, SubstitutionsReadTheirVariablesInBothModes) {
    game.numbers[2000001] = 42;
    game.numbers[2000000 + 3 * 100000 + 5] = -8;
    game.numbers[2000000 + 9 * 100000 + 1] = 99;
    game.strings[3000002] = "Alice";
    game.numbers[1000000 + kMapEvent * 10 + 4] = 6;
    game.strings[15000000 + kCommonEvent * 100 + 7] = "self text";
    game.numbers[15000000 + kCommonEvent * 100 + 2] = 22;
    game.numbers[15000000 + kCommonEvent * 100 + 12] = 33;
    game.numbers[9000010] = 640;
    game.strings[9900026] = "prefix";
    struct Case {
        std::string source;
        std::string inserted;
    } cases[] = {
        {"\\v[1]", "42"},
        {"\\v3[5]", "-8"},
        {"\\v9[1]", "99"},
        {"\\s[2]", "Alice"},
        {"\\self[4]", "6"},
        {"\\cself[7]", "self text"},  // 5 to 9: texts
        {"\\cself[2]", "22"},
        {"\\cself[12]", "33"},
        {"\\sys[10]", "640"},
        {"\\sysS[26]", "prefix"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Full("<" + c.source + ">"), "<" + c.inserted + ">") << c.source;
        EXPECT_EQ(SubstitutionOnly("<" + c.source + ">"), "<" + c.inserted + ">") << c.source;
    }
    // "\self[" first makes the store address the map the caller named.
    EXPECT_EQ(game.selectedMaps, (std::vector<int>{kMap, kMap}));
    EXPECT_TRUE(game.errors.empty());
}

TEST_F(EscapeCompiler, InnerSubstitutionsRunBeforeTheEscapeThatReadsThem) {
    game.numbers[2000003] = 7;
    EXPECT_EQ(ToHex(Full("\\c[\\v[3]]")), "01 06 02 0E 0E 15 01");
    // Substitution only: the colour escape stays, the variable is expanded.
    EXPECT_EQ(SubstitutionOnly("\\c[\\v[3]]x"), "\\c[7]x");
    // A string variable's compiled text is not compiled again.
    game.strings[3000001] = Hex("01 02 14") + "\\c[1]";
    EXPECT_EQ(Full("\\s[1]"), Hex("01 02 14") + "\\c[1]");
}

TEST_F(EscapeCompiler, BackslashesAndAngleBrackets) {
    game.numbers[2000001] = 5;
    EXPECT_EQ(Full("\\\\v[1]"), Hex("01 02 01") + "v[1]");
    EXPECT_EQ(SubstitutionOnly("\\\\v[1]"), "\\\\v[1]");
    // A backslash before a letter that starts no escape of its own stays, backslash included.
    EXPECT_EQ(Full("\\a \\ab \\sx \\v["), "\\a \\ab \\sx \\v[");
    EXPECT_EQ(Full("ab<C>cd <X> <L"), "ab" + Hex("01 02 14") + "cd <X> <L");
    EXPECT_EQ(Full("a\\"), "a" + Hex("01 02 01"));  // a backslash that ends the text
    // "\<" right before "C>": the centring wins and the backslash stays a plain byte.
    EXPECT_EQ(Full("\\<C>"), "\\" + Hex("01 02 14"));
}

TEST_F(EscapeCompiler, TokensListEscapesInTextOrder) {
    const std::string text = "\\c[1]あ\\v[2]\r\n<R>" + Hex("01 05 03 0E 22 01") + "\\\\\\s[1]\\z";
    std::vector<MessageTokenKind> kinds;
    std::vector<int32_t> positions;
    TokenizeMessageText(text, kinds, positions, false);
    using K = MessageTokenKind;
    EXPECT_EQ(kinds, (std::vector<K>{K::Color, K::Variable, K::CarriageReturn, K::AlignRight, K::Backslash,
                                     K::StringVariable, K::LoneBackslash}));
    EXPECT_EQ(positions, (std::vector<int32_t>{0, 8, 13, 15, 24, 26, 31}));
    kinds.clear();
    positions.clear();
    TokenizeMessageText(text, kinds, positions, true);
    EXPECT_EQ(kinds, (std::vector<K>{K::Variable, K::StringVariable}));
    EXPECT_EQ(positions, (std::vector<int32_t>{8, 26}));
}

TEST_F(EscapeCompiler, NumbersAreLimitedAsTheFormatHoldsThem) {
    struct Case {
        std::string source;
        std::string full;
    } cases[] = {
        {"\\c[-4]", Hex("01 06 02 0E 0E 0E 01")},
        {"\\f[1]", Hex("01 05 03 0E 10 01")},
        {"\\f[5000]", Hex("01 05 03 1D 35 01")},  // 999
        {"\\m[0]", Hex("01 05 04 0E 0F 01")},
        {"\\m[99999]", Hex("01 05 04 18 0E 01")},  // the screen width, 640
        {"\\-[-150]", Hex("01 03 07 14")},        // 20
        {"\\sp[0]", Hex("01 06 0C 1D 4D 4D 01")},  // 65535: the default speed
        {"\\sp[70000]", Hex("01 06 0C 1C 37 2E 01")},
        {"\\space[-2000]", Hex("01 04 12 0E 0E")},
        {"\\i[10000]", Hex("01 05 16 10 2A 1D")},
        {"\\cS[-9]", Hex("01 05 24 0E 0E 0E")},
        {"\\wE[0]", Hex("01 05 23 0E 0F 01")},
        {"\\isize[1000]", Hex("01 05 25 0E 1D 35")},  // 999
        // atoi reads blanks and a sign and stops at the first other byte; no digits read 0.
        {"\\i[ +12x]", Hex("01 05 16 0E 0E 1A")},
        {"\\i[x]", Hex("01 05 16 0E 0E 0E")},
        // Values beyond 32 bits saturate and offsets are added in 64 bits: nothing wraps around.
        {"\\mx[99999999999]", Hex("01 05 18 AA 1E 01")},
        {"\\ax[-2147483648]", Hex("01 05 1D 0E 0E 01")},
        {"\\space[2147483647]", Hex("01 04 12 2D 1E")},  // 2000
        {"\\cE[2147483647]", Hex("01 05 21 10 2A 1E")},  // 10000
    };
    for (const Case& c : cases) EXPECT_EQ(ToHex(Full(c.source)), ToHex(c.full)) << c.source;
    EXPECT_TRUE(game.errors.empty());
}

TEST_F(EscapeCompiler, OutOfRangeNumbersShowTheirMessages) {
    EXPECT_EQ(ToHex(Full("\\c[10000]")), "01 06 02 10 2A 1D 01");
    EXPECT_EQ(ToHex(Full("\\-[150]")), "01 03 07 DC");  // 220, silently outside test play
    EXPECT_EQ(ToHex(Full("\\font[5]")), "01 04 11 13 01");  // stored as typed
    EXPECT_EQ(ToHex(Full("\\font[242]")), "01 04 11 00 01");  // the digit wraps within its byte
    ASSERT_EQ(game.errors.size(), 3u);
    EXPECT_EQ(game.errors[0], "エラー：\\cの[]内は9999以下までしか受け付けません|指定色 > 10000|POS");
    EXPECT_EQ(game.errors[1], "エラー：\\fontの[ ]内の値が0～3の範囲を超えています||");

    game.errors.clear();
    TestPlay = 1;
    EXPECT_EQ(ToHex(Full("\\-[-150]")), "01 03 07 14");
    EXPECT_EQ(game.errors, (std::vector<std::string>{"エラー：\\-の数値が-100～100の範囲を超えています|-150|POS"}));
}

TEST_F(EscapeCompiler, AMissingBracketReplacesOnlyTheBackslashAndTheNextCharacter) {
    game.numbers[2000001] = 42;
    EXPECT_EQ(Full("\\v[1"), "42[1");
    EXPECT_EQ(ToHex(Full("\\space[5")), ToHex(Hex("01 04 12 1D 3B") + "pace[5"));  // 1005
    EXPECT_EQ(ToHex(Full("\\c[3")), ToHex(Hex("01 06 02 0E 0E 11 01") + "[3"));
    EXPECT_EQ(Full("\\udb[3:4:5"), "\\udb[3:4:5");  // a database escape stays whole
    EXPECT_EQ(game.errors, (std::vector<std::string>{
                               "エラー：\\v[の「]」が見つかりません|POS|",
                               "エラー：\\spaceの「]」が見つかりません|POS|",
                               "エラー：\\cの「]」が見つかりません|POS|",
                               "エラー：\\?dbの「]」が見つかりません|POS|",
                           }));
    // Every escape with a number has its own message.
    game.errors.clear();
    Full("\\v5[1 \\self[ \\sysS[ \\iS[ \\cE[ \\f+[ \\pic[1");
    EXPECT_EQ(game.errors, (std::vector<std::string>{
                               "エラー：\\pic[の「]」が見つかりません|POS|",
                               "エラー：\\f+[の「]」が見つかりません|POS|",
                               "エラー：\\cE[の「]」が見つかりません|POS|",
                               "エラー：\\iの「]」が見つかりません|POS|",
                               "エラー：\\sysSの「]」が見つかりません|POS|",
                               "エラー：\\selfの「]」が見つかりません|POS|",
                               "エラー：\\v?の「]」が見つかりません|POS|",
                           }));
    // A bracket that a substitution without its own bracket inserts closes an earlier escape.
    game.strings[3000000] = "]";
    EXPECT_EQ(ToHex(Full("\\c[5\\s[0")), ToHex(Hex("01 06 02 0E 0E 13 01") + "[0"));
    EXPECT_EQ(Full("\\udb[1\\s[0"), "×NoData[0");
}

TEST_F(EscapeCompiler, DatabaseEscapesByTheirColons) {
    game.typeNames[{EscapeDatabase::User, 3}] = "Items";
    game.dataNames[{EscapeDatabase::Variable, 3, 4}] = "Potion";
    game.strings[1000000000 + 3 * 1000000 + 4 * 100 + 5] = "Heals";
    game.numbers[1300000000 + 1 * 1000000 + 2 * 100 + 3] = 250;  // a number field: no string
    EXPECT_EQ(Full("\\udb[3]"), "Items");
    EXPECT_EQ(Full("\\cdb[3:4]"), "Potion");
    EXPECT_EQ(Full("\\udb[3:4:5]"), "Heals");
    EXPECT_EQ(Full("\\sdb[1:2:3]"), "250");
    EXPECT_EQ(Full("\\sdb[1:2:3:9]"), "250");      // more colons: still a cell
    EXPECT_EQ(Full("\\udb[3]:4:5]"), "Items:4:5]");  // colons after the bracket change nothing
    EXPECT_EQ(SubstitutionOnly("\\udb[3:4:5]"), "Heals");
    EXPECT_EQ(game.stringReads, (std::vector<int>{1003000405, 1301000203, 1301000203, 1003000405}));
    EXPECT_TRUE(game.errors.empty());
}

TEST_F(EscapeCompiler, DatabaseCellNumbersStayInsideTheirDatabase) {
    // ((base + type) x 10000 + data) x 100 + field overflows 32 bits for large typed numbers:
    // formed in 64 bits and kept inside the escape's own database.
    struct Case {
        std::string source;
        int cell;
    } cases[] = {
        {"\\udb[0:9999:99]", 1000999999},
        {"\\udb[0:0:100]", 1000000100},           // a field past 99 carries into the next entry
        {"\\udb[2000000000:5:5]", 1099999999},    // not into the variable database
        {"\\cdb[-1:0:0]", 1100000000},            // not into the user database
        {"\\sdb[99999:99999:99999]", 1399999999},  // not past the last database
        {"\\sdb[-2147483648:0:0]", 1300000000},
        {"\\udb[0:-2147483648:-2147483648]", 1000000000},  // nor into other kinds of variable
    };
    for (const Case& c : cases) {
        game.stringReads.clear();
        Full(c.source);
        EXPECT_EQ(game.stringReads, (std::vector<int>{c.cell})) << c.source;
    }
}

TEST_F(EscapeCompiler, InsertedDatabaseTextsAreCompiledInOneMorePassOnly) {
    game.strings[1000000000] = "\\c[2]\\udb[0:0:1]";
    game.strings[1000000001] = "\\c[3]";
    game.dataNames[{EscapeDatabase::User, 0, 1}] = "\\E";
    game.typeNames[{EscapeDatabase::User, 0}] = "\\N";
    // The first cell's text is compiled in the second pass; the cell it inserts there stays as it is.
    EXPECT_EQ(ToHex(Full("\\udb[0:0:0]")), ToHex(Hex("01 06 02 0E 0E 10 01") + "\\c[3]"));
    EXPECT_EQ(ToHex(Full("\\udb[0:1]")), "01 02 05");  // a data name: compiled too
    EXPECT_EQ(Full("\\udb[0]"), "\\N");  // a type name: no second pass
    // A number field gives no second pass either.
    game.numbers[1000000002] = 5;
    EXPECT_EQ(Full("\\E\\udb[0:0:2]"), Hex("01 02 05") + "5");
}

TEST_F(EscapeCompiler, InsertionsStopWhereTheTextWouldPassItsLongestLength) {
    game.strings[3000000] = std::string(kMiB, 'a');
    // A long text of its own (a download) leaves room for three and a half insertions.
    std::string text(kMaxCompiledTextBytes - 3 * kMiB - kMiB / 2, 'b');
    for (int i = 0; i < 10; ++i) text += "\\s[0]";
    // Insertions go in from the last escape to the first: three fit beside the escapes still
    // waiting, the fourth does not, and from then on every escape is removed unread.
    const std::string compiled = Full(text);
    EXPECT_EQ(compiled.size(), kMaxCompiledTextBytes - kMiB / 2);
    EXPECT_EQ(compiled.find_first_not_of('b'), text.size() - 50);
    EXPECT_EQ(compiled.find_first_not_of('a', text.size() - 50), std::string::npos);
    EXPECT_EQ(game.stringReads.size(), 4u);
}

// A copy or an append inserts each string once and keeps it: however long the strings, the
// result comes out whole as long as it fits in the longest text.
TEST_F(EscapeCompiler, CopiesAndAppendsOfLongStringsComeOutWhole) {
    game.strings[3000001] = LongText(9 * kMiB + kMiB / 2, 'A');
    game.strings[3000002] = LongText(5 * kMiB, 'B');
    game.strings[3000003] = LongText(4 * kMiB, 'C');
    const std::string& copied = game.strings[3000001];
    struct Case {
        std::string text;
        std::string expected;
    };
    const Case cases[] = {
        {"\\s[1]", copied},
        {"\\s[1]\\s[1]", copied + copied},
        {"前\\s[2]\\s[3]後", "前" + game.strings[3000002] + game.strings[3000003] + "後"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const std::string compiled = Full(c.text);
        EXPECT_EQ(compiled.size(), c.expected.size());
        EXPECT_TRUE(compiled == c.expected);
    }
}

// A copy may fill the longest text to its last byte; one byte more and its place stays empty.
TEST_F(EscapeCompiler, ACopyFillsTheLongestTextToItsLastByte) {
    game.strings[3000001] = LongText(kMaxCompiledTextBytes - 2, 'A');
    const std::string compiled = Full("(\\s[1])");
    ASSERT_EQ(compiled.size(), kMaxCompiledTextBytes);
    EXPECT_TRUE(compiled.starts_with('(') && compiled.ends_with(')'));
    EXPECT_EQ(compiled.compare(1, kMaxCompiledTextBytes - 2, game.strings[3000001]), 0);
    EXPECT_EQ(Full("((\\s[1])"), "(()");
}

// A long copy beside a database cell, or made by the cell's second pass, comes out whole: the
// bound of a first pass that a second reads again counts the escapes it inserts, not the bytes.
// A string of more escapes than that bound goes past it: its place stays empty, and the cell is
// removed unread.
TEST_F(EscapeCompiler, OnlyTheEscapesThatAFirstPassInsertsAreHeldToTheReexpansionBound) {
    game.strings[3000001] = LongText(9 * kMiB + kMiB / 2, '<');
    game.strings[1000000000] = "\\s[1]";
    EXPECT_TRUE(Full("\\udb[0:0:0]") == game.strings[3000001]);
    EXPECT_TRUE(Full("\\udb[0:0:0]\\s[1]") == game.strings[3000001] + game.strings[3000001]);

    std::string escapes;
    for (size_t i = 0; i <= kMaxReexpandedEscapeMarks / 2; ++i) escapes += "\\s[9]<";
    game.strings[3000002] = escapes;
    game.stringReads.clear();
    EXPECT_EQ(Full("\\udb[0:0:0]\\s[2]"), "");
    EXPECT_EQ(game.stringReads, std::vector<int>{3000002});
    // Without a database escape no second pass follows, and nothing bounds them but the budget.
    EXPECT_TRUE(Full("\\s[2]") == escapes);
}

// A string variable of 10 KB holding 2,000 substitutions of itself, inserted by 2,000 escapes
// after a database cell that holds it too: the cell would make a second pass expand four million
// of them. The bound of a first pass that a second reads again stops it after 750 insertions of
// 2,000 escapes each; the cell and everything before it are removed unread, so no second pass
// follows.
TEST_F(EscapeCompiler, SelfExpandingSubstitutionsStopAtTheReexpansionBound) {
    std::string substitutions;
    for (int i = 0; i < 2000; ++i) substitutions += "\\s[0]";
    game.strings[3000000] = substitutions;
    game.strings[1000000000] = substitutions;
    const std::string compiled = Full("\\udb[0:0:0]" + substitutions);
    const size_t fitting = kMaxReexpandedEscapeMarks / 2000;
    EXPECT_EQ(compiled, [&] {
        std::string inserted;
        for (size_t i = 0; i < fitting; ++i) inserted += substitutions;
        return inserted;
    }());
    // The escape that no longer fits is read; none after it.
    EXPECT_EQ(game.stringReads, std::vector<int>(fitting + 1, 3000000));
}

// An escape whose "]" lies after a later insertion takes that insertion out again, so the text
// stays short however many such groups follow; what they inserted still counts.
TEST_F(EscapeCompiler, InsertionsThatAreTakenOutAgainCountAgainstTheBudget) {
    game.strings[3000001] = std::string(kMaxInsertedTextBytes / 4, 'a');
    game.strings[3000002] = "]";
    std::string text;
    for (int i = 0; i < 10; ++i) text += "\\c[\\s[1]\\s[2]";
    const std::string compiled = Full(text);
    // Three groups fit, the fourth's long text does not.
    EXPECT_EQ(game.stringReads.size(), 8u);
    const std::string black = Hex("01 06 02 0E 0E 0E 01");
    EXPECT_TRUE(compiled.ends_with(black + black + black + black)) << ToHex(compiled.substr(0, 64));
    EXPECT_LT(compiled.size(), text.size());
}

TEST_F(EscapeCompiler, ALeadingAtLineSetsSystemVariableZero) {
    auto compile = [this](const std::string& text) {
        return CompileMessageText(kMapEvent, kCommonEvent, kMap, false, false, nullptr, nullptr, true, text,
                                  game.Sources());
    };
    EXPECT_EQ(compile("@15\nHello\\E"), "Hello" + Hex("01 02 05"));
    EXPECT_EQ(compile("@15"), "");  // no line feed: nothing left, nothing stored
    EXPECT_EQ(compile("@1234567890\nText"), "Text");
    EXPECT_EQ(compile("@123456789\nText"), "Text");
    EXPECT_EQ(compile("No@1\nText"), "No@1\nText");
    EXPECT_EQ(game.numberWrites, (std::vector<std::pair<int, int>>{{9000000, 15}, {9000000, 0}, {9000000, 123456789}}));
    EXPECT_EQ(game.errors, (std::vector<std::string>{"＠後に数字だけでなく、文字が入っている可能性があります||"}));
    // Without the flag the line is text.
    EXPECT_EQ(Full("@15\nText"), "@15\nText");
}

TEST_F(EscapeCompiler, WrappingAddsPrefixAndSuffixBeforeCompiling) {
    const std::string prefix = "\\c[1]";
    const std::string suffix = "\\E";
    EXPECT_EQ(ToHex(CompileMessageText(0, 0, 0, false, true, &prefix, &suffix, true, "@2\nA", game.Sources())),
              ToHex(Hex("01 06 02 0E 0E 0F 01") + "A" + Hex("01 02 05")));
    EXPECT_EQ(CompileMessageText(0, 0, 0, false, true, nullptr, &suffix, false, "A", game.Sources()),
              "A" + Hex("01 02 05"));
    EXPECT_EQ(CompileMessageText(0, 0, 0, false, false, &prefix, &suffix, false, "A", game.Sources()), "A");
}

TEST_F(EscapeCompiler, TheGameSourcesReachTheStoreAndAnswerForMissingPictures) {
    // The picture list cannot answer yet: every picture reads as missing.
    EXPECT_EQ(CompileMessageText(0, 0, 0, false, false, nullptr, nullptr, false, "\\pic[1]", GameEscapeSources()), "<<NotFound>>");
    Variables = VariableStore();
    // Self variable 0 of map event 1 on map 44, not on the current map.
    Variables.selfVariableMap = 44;
    SetNumberVariable(1000010, 7);
    EXPECT_EQ(CompileMessageText(1, -1, 44, false, false, nullptr, nullptr, false, "\\self[0]", GameEscapeSources()), "7");
    EXPECT_EQ(CompileMessageText(1, -1, 45, false, false, nullptr, nullptr, false, "\\self[0]", GameEscapeSources()), "0");
    Variables = VariableStore();
}

TEST_F(EscapeCompiler, RandomTextsNeverUpsetTheCompiler) {
    std::mt19937 rng(77);
    // Every read answers with random bytes too, so that inserted texts reach the second pass.
    EscapeSources sources = game.Sources();
    sources.readString = [&rng](int) { return test_support::RandomCompiledBytes(rng, 12); };
    sources.typeName = [&rng](EscapeDatabase, int) { return test_support::RandomCompiledBytes(rng, 12); };
    sources.dataName = [&rng](EscapeDatabase, int, int) { return test_support::RandomCompiledBytes(rng, 12); };
    sources.pictureText = [&rng](int) { return test_support::RandomCompiledBytes(rng, 12); };
    std::vector<MessageTokenKind> kinds;
    std::vector<int32_t> positions;
    for (int round = 0; round < 20000; ++round) {
        const std::string text = test_support::RandomCompiledBytes(rng, 40);
        const bool substitutionOnly = round % 2 == 1;
        kinds.clear();
        positions.clear();
        TokenizeMessageText(text, kinds, positions, substitutionOnly);
        ASSERT_EQ(kinds.size(), positions.size());
        for (size_t k = 0; k < positions.size(); ++k) {
            ASSERT_LT(static_cast<size_t>(positions[k]), text.size());
            if (k > 0) {
                ASSERT_LT(positions[k - 1], positions[k]);
            }
        }
        CompileMessageText(1, 2, 3, substitutionOnly, round % 3 == 0, &text, nullptr, round % 5 == 0, text, sources);
    }
}

}  // namespace
