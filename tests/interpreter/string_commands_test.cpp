/*
 * Runs string commands of the event interpreter against a temporary game folder and checks the
 * variables, files and popups they leave behind. Small builders pack a target, an option word and
 * texts into a command. The fixture runs it in its world and hands back the popups or the text of
 * string variable 0. Expected texts are mostly given in compiled form, with control sequences in
 * place of the escapes that scripts write. State kept in globals, such as the test play flag, the
 * code page flag and the read limit, has to be set before the command that depends on it.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/run_values.h"
#include "data/basic_settings.h"
#include "data/compiled_text.h"
#include "data/game_files.h"
#include "data/paths.h"
#include "data/text_encoding.h"
#include "interpreter/commands/strings.h"
#include "interpreter/variable_store.h"
#include "map/game_event.h"
#include "map/game_map_state.h"
#include "map/game_player.h"
#include "pictures/picture_list.h"
#include "platform/text_input.h"
#include "shell/outer_loop.h"
#include "state/screen_state.h"
#include "state/shell_state.h"
#include "support/compiled_bytes.h"
#include "support/interpreter_world.h"
#include "support/records_writer.h"
#include "support/sound_writers.h"
#include "support/temp_folder.h"
#include "support/variable_numbers.h"

namespace {

using testsupport::kNormalVariable0;
using testsupport::kStringVariable0;

using test_support::ToHex;
using testsupport::Command;

// The int arguments that follow are the target variable's number, the option word, the source
// variable's number (0 for a literal), and for file operations the encoding. A literal source is
// the first string argument and a replacement is the second.
constexpr int32_t kStringOperation = 122;

// Source kinds and operations of the option word.
constexpr int kLiteral = 0;
constexpr int kVariable = 1;
constexpr int kKeyboard = 3;
constexpr int kIndirectTarget = 1 << 4;
// Operations are values of a field, not separate flags: kCutFirstLine (0x300) has the bits of both
// kAppend (0x100) and kFirstLine (0x200). Combine one operation with a source kind, never two
// operations.
constexpr int kAppend = 0x100;
constexpr int kFirstLine = 0x200;
constexpr int kCutFirstLine = 0x300;
constexpr int kCutFirstCharacter = 0x400;
constexpr int kReadFile = 0x500;
constexpr int kWriteFile = 0x600;
constexpr int kList = 0x700;
constexpr int kRemove = 0x800;
constexpr int kReplace = 0x900;
constexpr int kBefore = 0xA00;
constexpr int kAfter = 0xB00;
constexpr int kBase64 = 0xE00;
constexpr int kPlainText = 0x40000;
// Shares bit 0x40000 with kPlainText and 0x100 with kAppend, yet is an operation of its own.
constexpr int kCutLastCharacter = 0x40100;
constexpr int kEntryCancel = 1 << 12;
constexpr int kEntryStartText = 1 << 13;

// File encodings of int argument 4.
constexpr int kAutomatic = 0;
constexpr int kUtf8 = 1;
constexpr int kCodePage = 2;

// A string operation on string variable `target` from a literal text.
EventCommand FromText(int target, int operation, const std::string& text, const std::string& replacement = "") {
    // kLiteral is 0, so the OR leaves the operation unchanged and just names the source kind.
    return Command(kStringOperation, {target, operation | kLiteral, 0}, {text, replacement});
}
// A string operation on `target` from string variable `source`.
EventCommand FromVariable(int target, int operation, int source) {
    return Command(kStringOperation, {target, operation | kVariable, source}, {"", ""});
}
// A file read or write with an encoding.
EventCommand WithEncoding(int target, int operation, const std::string& path, int encoding) {
    return Command(kStringOperation, {target, operation | kLiteral, 0, encoding}, {path, ""});
}

// Gives string variable i counted from kStringVariable0 and grows the store when it is too short,
// so a test may touch a variable that no command has written yet. Growth can move the strings, so
// don't hold the reference across a call that may enlarge the store.
std::string& Text(int i) {
    if (Variables.strings.size() <= static_cast<size_t>(i)) Variables.strings.resize(static_cast<size_t>(i) + 1);
    return Variables.strings[static_cast<size_t>(i)];
}

// The compiled form of the escape \c[2]. Comparing with it checks that an operation handled the
// sequence as a unit and not byte by byte.
const std::string kRed = ControlSequence(TextControlCode::Color, 2);
// "あ" and "日本" in code page 932.
const std::string kCp932A = "\x82\xA0";
const std::string kCp932Nihon = "\x93\xFA\x96\x7B";

// Turns test play on, because the error popups that many tests expect appear only then. The world
// is a member, so it is already built when the constructor body sets the flag, and the flag is
// back at 0 before the world is torn down.
class StringOperationCommand : public ::testing::Test {
protected:
    StringOperationCommand() { TestPlay = 1; }
    ~StringOperationCommand() override { TestPlay = 0; }

    // Runs one command and gives back the popups it showed.
    std::vector<std::string> Run(EventCommand command) {
        world.RunCommands({std::move(command)});
        return world.TakePopups();
    }
    // Reads string variable 0 whatever the command's target was, so it suits only commands that
    // write to kStringVariable0. Popups are dropped; use Run where they matter.
    std::string Result(EventCommand command) {
        Run(std::move(command));
        return Text(0);
    }
    // Gives the raw bytes on disk, without decoding or line end conversion. A file that was never
    // written reads as an empty string, which the refused write below relies on.
    std::string File(const std::string& relative) const { return testsupport::ReadFileText(world.folder / relative); }

    testsupport::InterpreterWorld world;
};

TEST_F(StringOperationCommand, CutsJapaneseTextAndItsControlSequencesAsWholeCharacters) {
    struct Case {
        const char* what;
        int operation;
        std::string source, taken, rest;
    };
    // The source is variable 1 and the target variable 0, so both halves of a cut can be checked.
    // In the CR case the source is split at the first line feed: the CR before it goes into
    // neither half, and the later line feed stays in the rest. Without a line feed the whole text
    // is taken and the source ends up empty.
    const Case cases[] = {
        {"first character is a sequence", kCutFirstCharacter, kRed + "あい", kRed, "あい"},
        {"first character", kCutFirstCharacter, "あい", "あ", "い"},
        {"last character is a sequence", kCutLastCharacter, "あい" + kRed, kRed, "あい"},
        {"last character", kCutLastCharacter, "a日本", "本", "a日"},
        {"first line without CR", kCutFirstLine, "あ" + kRed + "い\r\nう\nえ", "あ" + kRed + "い", "う\nえ"},
        {"no line feed", kCutFirstLine, "あいう", "あいう", ""},
        {"first line keeps the source", kFirstLine, "上\n下", "上", "上\n下"},
        {"empty", kCutFirstCharacter, "", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Text(1) = c.source;
        // With test play on, a complaint about the text would show as a popup, so an empty list
        // means the cut accepted it as well formed.
        EXPECT_TRUE(Run(FromVariable(kStringVariable0, c.operation, kStringVariable0 + 1)).empty());
        EXPECT_EQ(ToHex(Text(0)), ToHex(c.taken));
        EXPECT_EQ(ToHex(Text(1)), ToHex(c.rest));
    }
    // A byte that starts no character is taken alone, with a message that the encoding may be
    // wrong; a sequence with the length byte 0xFF is taken alone silently.
    Text(1) = "\x80\x81x";
    // 0x80 and 0x81 are continuation bytes in UTF-8 and cannot start a character. The cut still
    // moves on by one byte, leaving 0x81 and "x", so repeated cuts come to an end on broken text
    // too.
    std::vector<std::string> popups = Run(FromVariable(kStringVariable0, kCutFirstCharacter, kStringVariable0 + 1));
    ASSERT_EQ(popups.size(), 1u);
    EXPECT_NE(popups[0].find("ファイル読み込み時の文字コードが違う可能性があります"), std::string::npos);
    EXPECT_EQ(Text(1), "\x81x");
    // The literal is split because a hex escape takes every hex digit after it: "\xFFa" in one
    // piece would be read as a single, too large value.
    Text(1) =
        "\x01\xFF"
        "a";
    EXPECT_TRUE(Run(FromVariable(kStringVariable0, kCutFirstCharacter, kStringVariable0 + 1)).empty());
    EXPECT_EQ(Text(1),
              "\xFF"
              "a");
}

TEST_F(StringOperationCommand, SearchesSkipControlSequences) {
    struct Case {
        const char* what;
        std::string target;
        int operation;
        std::string pattern, replacement, expected;
    };
    // Variable 0 is both the searched text and the place of the result. Inserted text is not
    // searched again: 猫と猫 becomes 猫猫と猫猫 and the work stops there, although the replacement holds
    // the pattern. The replacement is compiled first, so its \c[2] arrives as a control sequence.
    // A pattern that does not occur makes kBefore give <<NotFound>>, not the whole text or an
    // empty one.
    const Case cases[] = {
        {"remove", kRed + "あいあ", kRemove, "あ", "", kRed + "い"},
        {"replace", "猫と猫", kReplace, "猫", "犬", "犬と犬"},
        {"replacement holding the pattern", "猫と猫", kReplace, "猫", "猫猫", "猫猫と猫猫"},
        {"replacement with an escape", "a-b", kReplace, "-", "\\c[2]", "a" + kRed + "b"},
        {"before", "名前：" + kRed + "太郎", kBefore, "：", "", "名前"},
        {"after", "名前：" + kRed + "太郎", kAfter, "：", "", kRed + "太郎"},
        {"not found", "名前", kBefore, "：", "", "<<NotFound>>"},
        // A plain backslash of the target is compiled before the search.
        {"plain backslash", "a\\b", kAfter, "a", "", std::string(kLiteralBackslash) + "b"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Text(0) = c.target;
        EXPECT_EQ(ToHex(Result(FromText(kStringVariable0, c.operation, c.pattern, c.replacement))), ToHex(c.expected));
    }
}

// Replacing and removing in a long text (a text file read into a variable, say) take one pass
// over it: in place, every match would move the rest of the text, a million times over here.
// The work is counted: every byte of the result is written once.
TEST_F(StringOperationCommand, ReplacingInALongTextTakesOnePassOverIt) {
    // About a million "ab" pairs, 2 MiB in all. Replacing "a" with "xyz" gives 4 bytes a pair, 4
    // MiB; removing it gives 1 byte a pair, 1 MiB.
    constexpr size_t kPairs = size_t{1} << 20;
    std::string text;
    text.reserve(2 * kPairs);
    for (size_t i = 0; i < kPairs; ++i) text += "ab";
    struct Case {
        const char* what;
        int operation;
        std::string replacement, unit;
    };
    const Case cases[] = {
        {"replace", kReplace, "xyz", "xyzb"},
        {"remove", kRemove, "", "b"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string expected;
        expected.reserve(kPairs * c.unit.size());
        for (size_t i = 0; i < kPairs; ++i) expected += c.unit;
        // Set again for each case, since the command overwrites its own source.
        Text(0) = text;
        // The counter keeps running across commands, so only the difference around this one run
        // can be compared.
        const int64_t writtenBefore = ReplacedTextBytesWritten();
        EXPECT_TRUE(Run(FromText(kStringVariable0, c.operation, "a", c.replacement)).empty());
        // Compared as a bool, so that a failure does not print megabytes of text.
        EXPECT_TRUE(Text(0) == expected);
        EXPECT_EQ(ReplacedTextBytesWritten() - writtenBefore, static_cast<int64_t>(expected.size()));
    }
}

TEST_F(StringOperationCommand, AssignsAppendsAndStoresNumbers) {
    Text(0) = "前";
    // The C++ literal "\\c[2]" is \c[2] in the command, which is compiled to kRed before the
    // append.
    EXPECT_EQ(Result(FromText(kStringVariable0, kAppend, "\\c[2]後")), "前" + kRed + "後");
    EXPECT_EQ(Result(FromText(kStringVariable0, 0, "新")), "新");
    // With kPlainText the control sequence is dropped and only the visible text is stored.
    EXPECT_EQ(Result(FromText(kStringVariable0, kPlainText, "\\c[2]色")), "色");
    // A number target takes the number the text begins with.
    Run(FromText(kNormalVariable0 + 1, 0, "42番"));
    EXPECT_EQ(Variables.series[0][1], 42);
    // An indirect target: normal variable 2 holds the string variable's number.
    Variables.series[0][2] = kStringVariable0 + 5;
    // The command names normal variable 2, but the text goes to the variable whose number it
    // holds: kStringVariable0 + 5, which is Text(5).
    Run(FromText(kNormalVariable0 + 2, kIndirectTarget, "間接"));
    EXPECT_EQ(Text(5), "間接");
}

// A text file of 9.5 MiB read into a string variable and copied, and texts of 5 and 4 MiB put
// together by substitutions and by an append: every result is whole, byte for byte.
TEST_F(StringOperationCommand, LongTextsAreCopiedAndAppendedWhole) {
    constexpr size_t kMiB = size_t{1} << 20;
    // Repeats whole lines while they fit and pads with dots to the exact size, so the end never
    // splits a multi-byte character. The first line below has 23 bytes in UTF-8: 433107 of them
    // fill 9961461 of the 9961472 bytes and 11 dots follow.
    auto longText = [](size_t size, const std::string& line) {
        std::string text;
        text.reserve(size);
        while (text.size() + line.size() <= size) text += line;
        text.resize(size, '.');
        return text;
    };
    const std::string file = longText(9 * kMiB + kMiB / 2, "一行目 line of text\n");
    world.folder.Write("Save/long.txt", file);
    Run(FromText(kStringVariable0 + 1, kReadFile, "Save/long.txt"));
    // \s[1] is replaced by the text of string variable 1, so the whole file passes through the
    // substitution.
    Run(FromText(kStringVariable0 + 2, 0, "\\s[1]"));
    EXPECT_TRUE(Text(2) == file);

    const std::string five = longText(5 * kMiB, "五" + kRed + "\n");
    const std::string four = longText(4 * kMiB, "四\n");
    Text(3) = five;
    Text(4) = four;
    Run(FromText(kStringVariable0 + 5, 0, "\\s[3]\\s[4]"));
    EXPECT_TRUE(Text(5) == five + four);
    // Has to come after the substitution above, because it changes variable 3, which that step
    // reads.
    Run(FromText(kStringVariable0 + 3, kAppend, "\\s[4]"));
    EXPECT_TRUE(Text(3) == five + four);
}

TEST_F(StringOperationCommand, RequestTokens) {
    world.folder.Write("Data/tone.wav", testsupport::ToneWavFixture());
    world.folder.Write("Data/a.txt", "a");
    Game_Event& chest = world.AddEvent(5);
    chest.record.name = "宝箱";
    // The chest has a tile and no graphic file, so its file name request answers with a tile
    // number: 7 here comes back as <TILE>39, 32 higher. The door, which has a file, answers with
    // the file's name.
    chest.tileGraphic = 7;
    Game_Event& door = world.AddEvent(6);
    door.graphicFile = "CharaChip/door.png";
    // The name index is filled by hand and has to agree with the event's own name and number, as
    // the tokens below look the event up in both directions.
    CurrentMap.eventIdByName["宝箱"] = 5;
    CurrentMap.tileset.imageFiles[1] = "MapChip/a.png";
    Player.graphicFile = "CharaChip/hero.png";
    Player.overlayGraphics = {"hat.png", "cape.png"};
    CommonEventNameIndex = {{"回復", 3}};
    // The pictures get numbers 3 and 4 but sit at positions 0 and 1. The tokens ask by number, the
    // lines below index by position.
    for (int number : {3, 4}) {
        ActivePictures.pictures.emplace_back();
        ActivePictures.pictures.back().number = number;
    }
    ActivePictures.pictures[0].fileName = "Picture/flower.png";
    ActivePictures.pictures[1].isString = true;
    ActivePictures.pictures[1].textRenderer.source = "Hi";

    struct Case {
        std::string text, expected;
    };
    // Widths count 2 for a full-width character, 1 for a half-width one and 0 for a line feed: あい
    // is 4, ab makes 6, and the escaped backslash, one character once compiled, makes 7. A cut
    // never splits a character: with a limit of 5, あい takes 4 and う would reach 6, so it is left
    // out. The cut token without its closing >> gives an empty text. The file request also answers
    // 1 for a folder, while the directory request answers 0 for a file.
    const Case cases[] = {
        {"<<GET_SOUNDTIME>>Data/tone.wav", "400"},
        {"<<GET_SOUNDTIME>>Data/a.txt", "-1"},
        {"<<GET_FILE_EXIST>>Data/a.txt", "1"},
        {"<<GET_FILE_EXIST>>DATA\\\\A.TXT", "1"},
        {"<<GET_FILE_EXIST>>Data/b.txt", "0"},
        {"<<GET_FILE_EXIST>>Data", "1"},
        {"<<GET_DIRECTORY_EXIST>>Data/", "1"},
        {"<<GET_DIRECTORY_EXIST>>Data/a.txt", "0"},
        {"<<GET_MAPEVENT_ID_FROM_NAME>>宝箱", "5"},
        {"<<GET_MAPEVENT_ID_FROM_NAME>>扉", "-1"},
        {"<<GET_MAPEVENT_NAME_FROM_ID>>5", "宝箱"},
        {"<<GET_MAPEVENT_NAME_FROM_ID>>9", "<<NotFound>>"},
        {"<<GET_COMMONEVENT_ID_FROM_NAME>>回復", "3"},
        {"<<GET_COMMONEVENT_ID_FROM_NAME>>毒", "-1"},
        {"<<GET_FILENAME_FROM_PICTURE>>3", "Picture/flower.png"},
        {"<<GET_FILENAME_FROM_PICTURE>>4", "Hi"},
        {"<<GET_FILENAME_FROM_PICTURE>>5", "<<NotFound>>"},
        {"<<GET_TILE_FILENAME>>1", "MapChip/a.png"},
        {"<<GET_TILE_FILENAME>>32", "<<NotFound>>"},
        {"<<GET_MAPEV_FILENAME>>-2", "CharaChip/hero.png\nhat.png\ncape.png"},
        {"<<GET_MAPEV_FILENAME>>5", "<TILE>39"},
        {"<<GET_MAPEV_FILENAME>>6", "CharaChip/door.png"},
        {"<<GET_MAPEV_FILENAME>>-8", "<<NotFound>>"},
        {"<<GET_STRING_WIDTH_COUNT>>あいab\\\\\n", "7"},
        {"<<CUT_STRING_WIDTH_COUNT=5>>あいうえ", "あい"},
        {"<<CUT_STRING_WIDTH_COUNT=3>>a\\\\bc", "a" + std::string(kLiteralBackslash) + "b"},
        {"<<CUT_STRING_WIDTH_COUNT=5あいうえ", ""},
        // A text that begins with "<<" but holds no token names a file.
        {"<<NO_SUCH_TOKEN>>", "<NoFile>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // A leftover text tells a real answer, even an empty one, from a target that was never
        // written.
        Text(0) = "old";
        EXPECT_EQ(Result(FromText(kStringVariable0, kReadFile, c.text)), c.expected);
    }
    // The answer also goes into a number target. Asking for the missing file first and the present
    // one second makes the variable change from 0 to 1.
    Run(FromText(kNormalVariable0 + 1, kReadFile, "<<GET_FILE_EXIST>>Data/b.txt"));
    EXPECT_EQ(Variables.series[0][1], 0);
    Run(FromText(kNormalVariable0 + 1, kReadFile, "<<GET_FILE_EXIST>>Data/a.txt"));
    EXPECT_EQ(Variables.series[0][1], 1);
    // This index is global and would still hold the entry in later tests.
    CommonEventNameIndex.clear();
}

TEST_F(StringOperationCommand, ReadsFilesInUtf8AndInTheGameCodePage) {
    world.folder.Write("Data/plain.txt", "こんにちは\r\n世界");
    world.folder.Write("Data/marked.txt",
                       "\xEF\xBB\xBF"
                       "印");
    world.folder.Write("Data/cp932.txt", kCp932A + kCp932Nihon);
    world.folder.Write("Data/ascii.txt", "abc");
    struct Case {
        std::string file;
        int encoding;
        bool codePageGame;
        std::string expected;
    };
    // A UTF-8 mark wins over both the requested encoding and the game's setting, and is not part
    // of the result. Without a mark an explicit encoding overrides the game's, as plain.txt shows
    // in a code-page game. CR LF is read as a single line feed.
    const Case cases[] = {
        {"Data/plain.txt", kAutomatic, false, "こんにちは\n世界"},
        {"Data/marked.txt", kAutomatic, false, "印"},
        {"Data/marked.txt", kCodePage, false, "印"},
        // Text that is not UTF-8 is read in the code page.
        {"Data/cp932.txt", kAutomatic, false, "あ日本"},
        {"Data/cp932.txt", kCodePage, false, "あ日本"},
        // A game whose text is in a code page reads its files in it; a mark still says UTF-8.
        {"Data/cp932.txt", kAutomatic, true, "あ日本"},
        {"Data/marked.txt", kAutomatic, true, "印"},
        {"Data/plain.txt", kUtf8, true, "こんにちは\n世界"},
        {"Data/ascii.txt", kCodePage, false, "abc"},
        {"Data/none.txt", kAutomatic, false, "<NoFile>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file + " " + std::to_string(c.encoding) + (c.codePageGame ? " code-page game" : ""));
        // 1 stands for a game with UTF-8 text, 0 for one in a code page. It decides what
        // kAutomatic means, so it is set before each read.
        TheBasicSettings.utf8Flag = c.codePageGame ? 0 : 1;
        EXPECT_EQ(Result(WithEncoding(kStringVariable0, kReadFile, c.file, c.encoding)), c.expected);
    }
}

TEST_F(StringOperationCommand, WritesFilesInEachEncodingAsText) {
    // Written as text: the line feed becomes CR LF, the compiled backslash a backslash.
    Text(0) = "日本\n" + std::string(kLiteralBackslash) + "x";
    const std::string utf8 = "日本\r\n\\x";
    const std::string cp932 = kCp932Nihon + "\r\n\\x";
    TheBasicSettings.utf8Flag = 1;
    // The test makes no folder Save/out itself; the write has to provide it. An automatic write in
    // a UTF-8 game adds no mark, while an explicit kUtf8 does, whatever the game's setting.
    EXPECT_TRUE(Run(WithEncoding(kStringVariable0, kWriteFile, "Save/out/auto.txt", kAutomatic)).empty());
    EXPECT_TRUE(Run(WithEncoding(kStringVariable0, kWriteFile, "Save/utf8.txt", kUtf8)).empty());
    EXPECT_TRUE(Run(WithEncoding(kStringVariable0, kWriteFile, "Save/cp.txt", kCodePage)).empty());
    TheBasicSettings.utf8Flag = 0;
    EXPECT_TRUE(Run(WithEncoding(kStringVariable0, kWriteFile, "Save/game.txt", kAutomatic)).empty());
    EXPECT_TRUE(Run(WithEncoding(kStringVariable0, kWriteFile, "Save/game8.txt", kUtf8)).empty());
    EXPECT_EQ(ToHex(File("Save/out/auto.txt")), ToHex(utf8));
    EXPECT_EQ(ToHex(File("Save/utf8.txt")), ToHex("\xEF\xBB\xBF" + utf8));
    EXPECT_EQ(ToHex(File("Save/cp.txt")), ToHex(cp932));
    EXPECT_EQ(ToHex(File("Save/game.txt")), ToHex(cp932));
    EXPECT_EQ(ToHex(File("Save/game8.txt")), ToHex("\xEF\xBB\xBF" + utf8));
    // The target keeps its text, and the files read back in their encodings.
    EXPECT_EQ(Text(0), "日本\n" + std::string(kLiteralBackslash) + "x");
    TheBasicSettings.utf8Flag = 1;
    Text(0) = "日本";
    Run(WithEncoding(kStringVariable0, kWriteFile, "Save/back.txt", kCodePage));
    EXPECT_EQ(Result(WithEncoding(kStringVariable0, kReadFile, "Save/back.txt", kCodePage)), "日本");
    // Writes over the code page version of the same file. Anything left of the old bytes would
    // show in the read that follows.
    Run(WithEncoding(kStringVariable0, kWriteFile, "Save/back.txt", kUtf8));
    EXPECT_EQ(Result(WithEncoding(kStringVariable0, kReadFile, "Save/back.txt", kAutomatic)), "日本");
}

TEST_F(StringOperationCommand, PathsOutsideTheGameFolderAreRefused) {
    world.folder.Write("Data/a.txt", "a");
    // Two of these spellings, "Data/../Data/a.txt" and "./Data/a.txt", lead to the file just
    // written and are refused all the same: the form of the path counts, not only where it ends.
    const std::vector<std::string> paths = {"/etc/hostname", "\\etc\\hostname", "../a.txt",     "Data/../Data/a.txt",
                                            "C:\\a.txt",     "./Data/a.txt",    "%TEMP%\\a.txt"};
    for (const std::string& path : paths) {
        SCOPED_TRACE(path);
        // The command text is compiled first, where a doubled backslash stands for one, so each
        // backslash is doubled to reach the path check unchanged.
        const std::string escaped = ReplaceAll(path, "\\", "\\\\");
        Text(0) = "kept";
        // A refused read or Base64 request shows a popup and leaves the target alone. The list
        // below also refuses but replaces the target with <<ERROR>>, so it has to run after these
        // checks.
        for (int operation : {kReadFile, kBase64}) {
            EXPECT_FALSE(Run(FromText(kStringVariable0, operation, escaped)).empty());
            EXPECT_EQ(Text(0), "kept");
        }
        EXPECT_FALSE(Run(FromText(kStringVariable0, kWriteFile, escaped)).empty());
        Run(FromText(kStringVariable0, kList, escaped));
        EXPECT_EQ(Text(0), "<<ERROR>>");
        // The request tokens answer as if nothing were there, 0 or -1, even for spellings that
        // lead to an existing file.
        EXPECT_EQ(Result(FromText(kStringVariable0, kReadFile, "<<GET_FILE_EXIST>>" + escaped)), "0");
        EXPECT_EQ(Result(FromText(kStringVariable0, kReadFile, "<<GET_DIRECTORY_EXIST>>" + escaped)), "0");
        EXPECT_EQ(Result(FromText(kStringVariable0, kReadFile, "<<GET_SOUNDTIME>>" + escaped)), "-1");
    }
    // Outside test play the refusals say nothing.
    TestPlay = 0;
    EXPECT_TRUE(Run(FromText(kStringVariable0, kReadFile, "../a.txt")).empty());
}

TEST_F(StringOperationCommand, WritesIntoBasicDataAreRefused) {
    Text(0) = "x";
    std::vector<std::string> popups = Run(FromText(kStringVariable0, kWriteFile, "Data/BasicData/Game.dat"));
    ASSERT_EQ(popups.size(), 1u);
    EXPECT_NE(popups[0].find("Basicdataと名の付くフォルダ内"), std::string::npos);
    EXPECT_EQ(File("Data/BasicData/Game.dat"), "");
    // The folder name is matched without regard to case.
    EXPECT_FALSE(Run(FromText(kStringVariable0, kWriteFile, "data/basicdata/x.project")).empty());
    // An empty path writes nothing; a failed write is reported.
    EXPECT_FALSE(Run(FromText(kStringVariable0, kWriteFile, "")).empty());
    // A folder that already has the file's name makes the write itself fail, after the path has
    // passed the checks.
    world.folder.MakeFolder("Save/taken");
    popups = Run(FromText(kStringVariable0, kWriteFile, "Save/taken"));
    ASSERT_EQ(popups.size(), 1u);
    EXPECT_NE(popups[0].find("ファイルを出力できませんでした"), std::string::npos);
}

TEST_F(StringOperationCommand, FolderListsAreSortedByFoldedNameWithoutTheParent) {
    world.folder.Write("Data/List/b.txt", "");
    world.folder.Write("Data/List/A.txt", "");
    world.folder.MakeFolder("Data/List/c");
    // Files and folders are listed together, and nothing marks c as a folder.
    EXPECT_EQ(Result(FromText(kStringVariable0, kList, "Data\\\\List")), "A.txt\nb.txt\nc");
    EXPECT_EQ(Result(FromText(kStringVariable0, kList, "data/list/")), "A.txt\nb.txt\nc");
    // Letters fold to lower case, so "_" (between the upper and the lower letters) comes first;
    // names equal when folded keep their byte order.
    world.folder.Write("Data/Fold/b", "");
    world.folder.Write("Data/Fold/_x", "");
    world.folder.Write("Data/Fold/a", "");
    // "A" and "a" are two files only where the file system tells case apart; elsewhere this write
    // would hit the file above and the list would be one name short.
    world.folder.Write("Data/Fold/A", "");
    EXPECT_EQ(Result(FromText(kStringVariable0, kList, "Data/Fold")), "_x\nA\na\nb");
    // A missing folder and a path that names a file give the same <<ERROR>>.
    EXPECT_EQ(Result(FromText(kStringVariable0, kList, "Data/Missing")), "<<ERROR>>");
    EXPECT_EQ(Result(FromText(kStringVariable0, kList, "Data/List/b.txt")), "<<ERROR>>");
}

TEST_F(StringOperationCommand, Base64OfAFileExceptTheGameData) {
    world.folder.Write("Data/man.bin", "Man");
    // The three bytes 4D 61 6E split into the 6-bit values 19, 22, 5 and 46, which are T, W, F and
    // u.
    EXPECT_EQ(Result(FromText(kStringVariable0, kBase64, "Data/man.bin")), "TWFu");
    EXPECT_EQ(Result(FromText(kStringVariable0, kBase64, "Data/none.bin")), "<NoFile>");
    // A refusal keeps the old text, unlike a missing file, which puts <NoFile> into the target.
    Text(0) = "kept";
    for (const char* path :
         {"Data/BasicData/CommonEvent.dat", "Data/BasicData/SysDataBase.project", "Data/MapData/Map001.MPS"}) {
        SCOPED_TRACE(path);
        std::vector<std::string> popups = Run(FromText(kStringVariable0, kBase64, path));
        ASSERT_EQ(popups.size(), 1u);
        EXPECT_NE(popups[0].find("Base64読込では以下のファイルを読み込めません"), std::string::npos);
        EXPECT_EQ(Text(0), "kept");
    }
}

TEST_F(StringOperationCommand, FilesLargerThanATextMayHoldAreReportedAndNotRead) {
    // Puts the global limit back on every way out, including the early return of a failed ASSERT.
    // It has to be declared before the limit is changed, since it saves the value at that moment.
    struct LimitScope {
        int64_t saved = TextFileReadLimit;
        ~LimitScope() { TextFileReadLimit = saved; }
    } limit;
    TextFileReadLimit = 16;
    // The limit is inclusive: 16 bytes are read and 17 are not. It applies to the file's size, not
    // the result's: the 16 bytes become 24 Base64 characters, five full groups and a padded one
    // for the last byte.
    world.folder.Write("Save/fits.txt", std::string(16, 'x'));
    world.folder.Write("Save/large.txt", std::string(17, 'x'));
    EXPECT_EQ(Result(FromText(kStringVariable0, kReadFile, "Save/fits.txt")), std::string(16, 'x'));
    EXPECT_EQ(Result(FromText(kStringVariable0, kBase64, "Save/fits.txt")), "eHh4eHh4eHh4eHh4eHh4eA==");
    for (int operation : {kReadFile, kBase64}) {
        SCOPED_TRACE(operation);
        Text(0) = "before";
        const std::vector<std::string> popups = Run(FromText(kStringVariable0, operation, "Save/large.txt"));
        // The old text is replaced here, unlike with a refused path, and a popup is shown as well.
        EXPECT_EQ(Text(0), "<NoFile>");
        ASSERT_EQ(popups.size(), 1u);
        // rfind with position 0 can match only at the start, so this checks the beginning of the
        // message and leaves the rest open.
        EXPECT_EQ(popups[0].rfind("【ERROR】 ファイル[ Save/large.txt ]が正常に読み込めませんでした。\n", 0), 0u)
            << popups[0];
    }
}

TEST_F(StringOperationCommand, KeyboardEntryOpensOnceAndEmptiesTheTarget) {
    // The stored text holds the compiled backslash; the entry box has to show a plain one, as the
    // check of its text below expects.
    Text(2) = "a" + std::string(kLiteralBackslash) + "b";
    EventInterpreter& first = world.RunCommands(
        {Command(kStringOperation, {kStringVariable0 + 2, kKeyboard | kEntryStartText | kEntryCancel, 10}, {"", ""})});
    ASSERT_TRUE(first.keyInputHandle.IsOpen());
    EXPECT_EQ(ShellState.keyEntryOpen, 1);
    EXPECT_EQ(CurrentScreenState.keyboardInputState, 1);
    EXPECT_EQ(first.textEntryNoCancel, 0);
    EXPECT_EQ(first.keyInputTarget, kStringVariable0 + 2);
    EXPECT_EQ(platform::GetTextEntryText(first.keyInputHandle.Get()), "a\\b");
    // The target is emptied as soon as the entry opens, after its text has been handed over as the
    // start text.
    EXPECT_EQ(Text(2), "");

    // A second entry waits while one is open: the command runs again in the next frame.
    EventInterpreter second;
    std::vector<EventCommand> list =
        testsupport::CommandList({Command(kStringOperation, {kStringVariable0 + 3, kKeyboard, 10}, {"", ""})});
    second.Start(list, -1, -1);
    world.RunFrame(second);
    // The program counter stays on the command, which is what makes it run again in the next
    // frame.
    EXPECT_EQ(second.pc, 0);
    EXPECT_FALSE(second.keyInputHandle.IsOpen());
    // Clearing the flag is enough to let the waiting command go on; nothing here closes the first
    // interpreter's handle.
    ShellState.keyEntryOpen = 0;
    world.RunFrame(second);
    EXPECT_TRUE(second.keyInputHandle.IsOpen());
    // Without kEntryCancel in the option word the entry cannot be cancelled, the opposite of the
    // first command.
    EXPECT_EQ(second.textEntryNoCancel, 1);
}

}  // namespace
