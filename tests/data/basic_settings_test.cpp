/*
 * Checks how `BasicSettings::Load` turns a `Game.dat` into the global `TheBasicSettings`, and how
 * it sets `CodePageSlot` and `SystemLanguage` along the way. A test typically starts from
 * `DefaultGameDat`, changes a few settings by index, has the file written and loaded through the
 * fixture, and reads the result back through accessors such as `FramesPerSecond`. These globals
 * outlive a test, and a load lays its values over what is already there, so the fixture resets
 * them on both sides of a test. Damaged files are observed through `ErrorPopupHistory`, plain
 * warnings through the captured stderr.
 */
#include "data/basic_settings.h"

#include <gtest/gtest.h>

#include <functional>

#include "catalogue/message_catalogue.h"
#include "core/error_front.h"
#include "data/text_encoding.h"
#include "support/data_file_writer.h"
#include "support/memory_budget_scope.h"
#include "support/temp_folder.h"

namespace {

using testsupport::DataFileOptions;
using testsupport::DefaultGameDat;
using testsupport::GameDatContents;
using testsupport::GameDatFile;
using testsupport::HeaderForm;

// Shared state for the tests: the three globals a load changes and the popup history are put into
// a known state, and files go to a folder of the fixture's own. Slot 1 with language 0 is the
// starting point that the expectations about unchanged or recomputed values rely on.
class BasicSettingsTest : public testing::Test {
protected:
    void SetUp() override {
        TheBasicSettings = BasicSettings();
        CodePageSlot = 1;
        SystemLanguage = 0;
        // The history is global and grows with each popup, so without this the checks for exactly
        // one popup would also count those of earlier tests.
        ErrorPopupHistory().clear();
    }
    // Resets the globals again, so that tests outside this fixture don't inherit a code page or
    // settings from the last file loaded here.
    void TearDown() override {
        TheBasicSettings = BasicSettings();
        CodePageSlot = 1;
        SystemLanguage = 0;
    }

    // Writes to one fixed path, so a second call within a test replaces the earlier file. The
    // returned path is what `BasicSettings::Load` expects.
    std::string Write(const GameDatContents& contents, DataFileOptions options = {}) {
        return folder.Write("Data/BasicData/Game.dat", testsupport::AsText(GameDatFile(contents, options)));
    }
    // Loads without asking for warnings. The result is that of `BasicSettings::Load`, so tests can
    // assert on it directly; damage still raises a popup in this mode.
    bool Load(const GameDatContents& contents, DataFileOptions options = {}) {
        return TheBasicSettings.Load(Write(contents, options), false);
    }

    // GoogleTest makes a new fixture object for each test, so files written by one test are not
    // found by the next. The missing-file test depends on that.
    testsupport::TempFolder folder;
};

// Reads the settings before any load. The text form is then -1, neither 1 (UTF-8) nor 0 (code
// page), and the plain and wide string lists have equal lengths, which loading must preserve.
TEST_F(BasicSettingsTest, DefaultsFollowTheTables) {
    const BasicSettings& s = TheBasicSettings;
    EXPECT_EQ(s.byteSettings.size(), 35u);
    EXPECT_EQ(s.wordSettings.size(), 22u);
    EXPECT_EQ(s.stringSettings.size(), 13u);
    EXPECT_EQ(s.wideStringSettings.size(), 13u);
    EXPECT_EQ(s.IsUtf8Data(), -1);
    EXPECT_EQ(s.TileSizeSetting(), 32);
    EXPECT_EQ(s.FramesPerSecond(), 60);
    EXPECT_EQ(s.CharacterFrames(), 3);
    EXPECT_EQ(s.CodePageSetting(), 1);
    EXPECT_EQ(s.HotkeyEnable(5), 1);
    EXPECT_EQ(s.ScreenScaleSetting(), 1);
    EXPECT_EQ(s.MoveSpeed(0, 0), 1);
    EXPECT_EQ(s.MoveSpeed(6, 1), 64);
    EXPECT_EQ(s.DataVersion(), 10000);
    EXPECT_EQ(s.ScreenWidthSetting(), 640);
    EXPECT_EQ(s.ScreenHeightSetting(), 480);
    EXPECT_EQ(s.EditVersion(), EngineVersion);
    EXPECT_EQ(s.GameTitle(), GetLocalizedText(u"新規ゲーム名"));
}

TEST_F(BasicSettingsTest, EveryFormOfTheFileReadsTheSameSettings) {
    GameDatContents contents = DefaultGameDat();
    contents.byteSettings[4] = 30;
    contents.stringSettings[0] = "My Game";
    contents.stringSettings[3] = "VL Gothic";
    contents.wordSettings[16] = 800;
    contents.extraCount = 3;
    // With byte 21 at 0 the width would be computed from the tile size and the 800 above would be
    // lost, as the cases of `RepairsInOrder` show.
    contents.byteSettings[21] = 1;
    contents.versionByte = 0xC3;
    for (HeaderForm form : {HeaderForm::Plain, HeaderForm::Protected, HeaderForm::Scrambled}) {
        SCOPED_TRACE(static_cast<int>(form));
        // Without a fresh object the values of the previous form would remain, and a form that
        // read nothing could still pass.
        TheBasicSettings = BasicSettings();
        DataFileOptions options;
        options.form = form;
        options.seeds = {0x21, 0x9C, 0x04};
        ASSERT_TRUE(Load(contents, options));
        EXPECT_EQ(TheBasicSettings.IsUtf8Data(), 1);
        EXPECT_EQ(TheBasicSettings.FramesPerSecond(), 30);
        EXPECT_EQ(TheBasicSettings.GameTitle(), "My Game");
        EXPECT_EQ(TheBasicSettings.FontName(0), "VL Gothic");
        EXPECT_EQ(TheBasicSettings.ScreenWidthSetting(), 800);
    }
}

// A load overwrites the entries the file holds and leaves the rest alone. The lists grow to fit a
// longer file but don't shrink: after files of 40 and then 20 bytes there are still 40, with 0 to
// 19 from the second file and 20 to 39 from before.
TEST_F(BasicSettingsTest, LongerFilesGrowTheSettingsShorterOnesKeepThePreviousValues) {
    GameDatContents forty = DefaultGameDat(40);
    forty.byteSettings[39] = 77;
    forty.stringSettings.resize(15, "extra");
    forty.wordSettings.resize(25, 5);
    ASSERT_TRUE(Load(forty));
    EXPECT_EQ(TheBasicSettings.byteSettings.size(), 40u);
    EXPECT_EQ(TheBasicSettings.Byte(39), 77);
    EXPECT_EQ(TheBasicSettings.stringSettings.size(), 15u);
    EXPECT_EQ(TheBasicSettings.wideStringSettings.size(), 15u);
    EXPECT_EQ(TheBasicSettings.String(14), "extra");
    EXPECT_EQ(TheBasicSettings.Word(24), 5);

    TheBasicSettings.byteSettings[25] = -9;  // a value the next, shorter file does not hold
    GameDatContents twenty = DefaultGameDat(20);
    twenty.byteSettings[4] = 20;
    ASSERT_TRUE(Load(twenty));
    EXPECT_EQ(TheBasicSettings.byteSettings.size(), 40u);
    EXPECT_EQ(TheBasicSettings.FramesPerSecond(), 20);
    EXPECT_EQ(TheBasicSettings.Byte(25), -9);
    EXPECT_EQ(TheBasicSettings.Byte(39), 77);
}

TEST_F(BasicSettingsTest, CodePageSlotAndMessageLanguageComeFromBytes17And20) {
    const struct {
        int byte17, byte20;
        int slot, language;
    } cases[] = {
        {1, 0, 1, 0}, {1, 1, 1, 1}, {0, 0, 1, 0}, {-3, 1, 1, 1},
        {3, 0, 3, 1},   // a code page other than Japanese: English whatever byte 20 says
        {2, 0, 2, 1},
        {6, 1, 6, 1},
        {12, 0, 1, 1},  // beyond the locale table: the first Japanese slot, English messages
        {7, 0, 7, 1},   // a slot without a locale name
        {1, 7, 1, 1},   // a language the catalogue lacks: English
    };
    // The globals are not reset between cases, so each load has to work out both anew: the case
    // with byte 17 at 12 follows one that left slot 6 and must still end at slot 1.
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "byte17 " << c.byte17 << " byte20 " << c.byte20);
        GameDatContents contents = DefaultGameDat();
        contents.byteSettings[17] = static_cast<int8_t>(c.byte17);
        contents.byteSettings[20] = static_cast<int8_t>(c.byte20);
        ASSERT_TRUE(Load(contents));
        EXPECT_EQ(CodePageSlot, c.slot);
        EXPECT_EQ(SystemLanguage, c.language);
    }
}

// The slot comes from the same file as the strings. `SetUp` leaves slot 1, so the Korean title is
// only right if byte 17 takes effect before the strings are converted.
TEST_F(BasicSettingsTest, CodePageStringsAreConvertedWithTheNewSlotAndBounded) {
    GameDatContents contents = DefaultGameDat();
    contents.byteSettings[17] = 2;  // Korean
    contents.stringSettings[0] = testsupport::CodePageText(949, "게임");
    // 1000 stored bytes that become 1500 in UTF-8: cut to whole characters within 1023 bytes.
    std::string longText;
    for (int i = 0; i < 500; ++i) longText += "가";
    contents.stringSettings[3] = testsupport::CodePageText(949, longText);
    ASSERT_EQ(contents.stringSettings[3].size(), 1000u);
    DataFileOptions options;
    options.utf8 = false;
    ASSERT_TRUE(Load(contents, options));
    EXPECT_EQ(TheBasicSettings.IsUtf8Data(), 0);
    EXPECT_EQ(TheBasicSettings.GameTitle(), "게임");
    // Each of these characters takes 3 bytes in UTF-8, so the bound of 1023 holds 1023 / 3 = 341
    // of them exactly.
    EXPECT_EQ(TheBasicSettings.FontName(0), longText.substr(0, 1023 / 3 * 3));

    // A UTF-8 file is taken as stored, up to the first NUL, and bounded the same way.
    contents = DefaultGameDat();
    // The length is given because the constructor would otherwise stop at the NUL: 5 bytes, the
    // NUL and 6 more make 12.
    contents.stringSettings[0] = std::string("Title\0hidden", 12);
    contents.stringSettings[4] = std::string(2000, 'a');
    ASSERT_TRUE(Load(contents));
    EXPECT_EQ(TheBasicSettings.GameTitle(), "Title");
    EXPECT_EQ(TheBasicSettings.FontName(1), std::string(1023, 'a'));
}

TEST_F(BasicSettingsTest, RepairsInOrder) {
    // With `freeSize` 1 the width is held to 100..1920 and the height to 100..1440. With 0 and a
    // positive tile size, both are replaced by 20 and 15 tiles, so tile 48 gives 960 x 720
    // whatever the file says, and tile 100 gives 2000 x 1500, past the limits. Zero or negative
    // tiles leave the stored size. Code-page text turns data versions 10000 and 12000 into 229 but
    // keeps 250.
    const struct {
        const char* name;
        int freeSize, tile, width, height, dataVersion;
        bool utf8;
        int expectWidth, expectHeight, expectVersion;
    } cases[] = {
        {"clamped", 1, 32, 50, 2000, 10000, true, 100, 1440, 10000},
        {"clamped high", 1, 32, 4000, 20, 300, true, 1920, 100, 300},
        {"20 x 15 tiles", 0, 48, 50, 2000, 10000, true, 960, 720, 10000},
        {"20 x 15 small tiles", 0, 16, 640, 480, 10000, true, 320, 240, 10000},
        {"20 x 15 tiles of any size", 0, 24, 640, 480, 10000, true, 480, 360, 10000},
        {"20 x 15 large tiles, unclamped", 0, 100, 640, 480, 10000, true, 2000, 1500, 10000},
        {"no usable tile size", 0, 0, 640, 480, 10000, true, 640, 480, 10000},
        {"negative tile size", 0, -16, 640, 480, 10000, true, 640, 480, 10000},
        {"code-page text", 1, 32, 640, 480, 10000, false, 640, 480, 229},
        {"code-page text, newer", 1, 32, 640, 480, 12000, false, 640, 480, 229},
        {"code-page text, versioned", 1, 32, 640, 480, 250, false, 640, 480, 250},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GameDatContents contents = DefaultGameDat();
        contents.byteSettings[21] = static_cast<int8_t>(c.freeSize);
        contents.byteSettings[0] = static_cast<int8_t>(c.tile);
        contents.wordSettings[16] = static_cast<int16_t>(c.width);
        contents.wordSettings[17] = static_cast<int16_t>(c.height);
        contents.wordSettings[15] = static_cast<int16_t>(c.dataVersion);
        contents.wordSettings[3] = 0;   // speeds below 1 become 1
        contents.wordSettings[14] = -5;
        contents.wordSettings[0] = -5;  // not a speed: kept
        DataFileOptions options;
        options.utf8 = c.utf8;
        ASSERT_TRUE(Load(contents, options));
        EXPECT_EQ(TheBasicSettings.ScreenWidthSetting(), c.expectWidth);
        EXPECT_EQ(TheBasicSettings.ScreenHeightSetting(), c.expectHeight);
        EXPECT_EQ(TheBasicSettings.DataVersion(), c.expectVersion);
        EXPECT_EQ(TheBasicSettings.MoveSpeed(1, 0), 1);
        // The default here is 64, so a result of 1 shows that the stored -5 was raised to the
        // minimum and not replaced by the default.
        EXPECT_EQ(TheBasicSettings.MoveSpeed(6, 1), 1);
        EXPECT_EQ(TheBasicSettings.Word(0), -5);
    }
}

// Damaged files fail with the popup and leave every setting, the code page and the language as
// they were: nothing half read, nothing unrepaired.
TEST_F(BasicSettingsTest, DamagedFilesFailCleanly) {
    auto cutShort = [](std::vector<uint8_t> file) {
        file.resize(file.size() - 12);
        return file;
    };
    // Files are built by functions called inside the loop, so each case gets a new one. The
    // `...Field` members make the header claim offsets or counts that don't match the contents,
    // both too large and negative.
    const struct {
        const char* name;
        std::function<std::vector<uint8_t>()> file;
    } cases[] = {
        {"version byte 0xC4", [] { auto c = DefaultGameDat(); c.versionByte = 0xC4; return GameDatFile(c); }},
        {"version offset past the end",
         [] { auto c = DefaultGameDat(); c.versionOffsetField = 100000; return GameDatFile(c); }},
        {"negative version offset", [] { auto c = DefaultGameDat(); c.versionOffsetField = -1; return GameDatFile(c); }},
        {"byte count past the end", [] { auto c = DefaultGameDat(); c.byteCountField = 0x7FFFFFFF; return GameDatFile(c); }},
        {"negative byte count", [] { auto c = DefaultGameDat(); c.byteCountField = -4; return GameDatFile(c); }},
        {"string count past the end", [] { auto c = DefaultGameDat(); c.stringCountField = 1 << 28; return GameDatFile(c); }},
        {"16-bit count past the end", [] { auto c = DefaultGameDat(); c.wordCountField = 1 << 20; return GameDatFile(c); }},
        {"cut short", [&] { return cutShort(GameDatFile(DefaultGameDat())); }},
        {"shorter than its header", [] { return std::vector<uint8_t>{0, 'Z', 0, 0, 'E'}; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TheBasicSettings = BasicSettings();
        GameDatContents good = DefaultGameDat();
        // Slot 4 and 15 frames differ from the defaults, so a failed load that fell back to
        // defaults would be noticed as well as one that applied part of the damaged file.
        good.byteSettings[17] = 4;
        good.byteSettings[4] = 15;
        ASSERT_TRUE(Load(good));
        BasicSettings before = TheBasicSettings;
        // Cleared after the good load, so the single popup expected below can only come from the
        // damaged file.
        ErrorPopupHistory().clear();

        std::string path = folder.Write("Data/BasicData/Game.dat", testsupport::AsText(c.file()));
        EXPECT_FALSE(TheBasicSettings.Load(path, false));
        ASSERT_EQ(ErrorPopupHistory().size(), 1u);
        EXPECT_NE(ErrorPopupHistory()[0].find("Game.dat"), std::string::npos);
        EXPECT_EQ(TheBasicSettings.byteSettings, before.byteSettings);
        EXPECT_EQ(TheBasicSettings.wordSettings, before.wordSettings);
        EXPECT_EQ(TheBasicSettings.stringSettings, before.stringSettings);
        EXPECT_EQ(CodePageSlot, 4);
        EXPECT_EQ(SystemLanguage, 1);
    }
}

// A string setting of 5 stored bytes takes 64 with its UTF-16 copy: the settings are charged to
// the file's budget before they are made, and a file whose settings pass it is refused as damaged.
TEST_F(BasicSettingsTest, FilesWhoseSettingsPassTheMemoryBudgetAreRefused) {
    GameDatContents contents = DefaultGameDat();
    contents.stringSettings.resize(3000);
    const std::vector<uint8_t> file = GameDatFile(contents);
    bool loaded = false;
    // The first load runs under the normal budget just to measure its charge, which is then used
    // to set the exact limit below.
    const int64_t charged = testsupport::BytesChargedBy([&] { loaded = Load(contents); });
    ASSERT_TRUE(loaded);
    EXPECT_GE(charged, 3000 * static_cast<int64_t>(sizeof(std::string) + sizeof(std::u16string)));

    // The limit is the file's own size plus the measured charge. The settings already hold 3000
    // strings by now, yet the load is expected to cost the same again.
    testsupport::MemoryBudgetScope exact(static_cast<int64_t>(file.size()) + charged);
    EXPECT_TRUE(Load(contents));
    // One byte less must be enough for a refusal, which pins the limit exactly instead of merely
    // showing that some small budget fails.
    DataFileMemoryBudget -= 1;
    ErrorPopupHistory().clear();
    EXPECT_FALSE(Load(contents));
    ASSERT_EQ(ErrorPopupHistory().size(), 1u);
    EXPECT_NE(ErrorPopupHistory()[0].find("Game.dat"), std::string::npos);
}

// The second argument of `Load` decides whether warnings are shown. A missing file fails either
// way and never raises the popup used for damage, while a file from a newer editor loads either
// way.
TEST_F(BasicSettingsTest, MissingFilesAndNewerEditorsWarnOnlyWhenAsked) {
    testing::internal::CaptureStderr();
    EXPECT_FALSE(TheBasicSettings.Load(folder / "Data/BasicData/Game.dat", false));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

    // GoogleTest allows one stderr capture at a time, so each must be ended by `GetCapturedStderr`
    // before the next begins.
    testing::internal::CaptureStderr();
    EXPECT_FALSE(TheBasicSettings.Load(folder / "Data/BasicData/Game.dat", true));
    std::string shown = testing::internal::GetCapturedStderr();
    EXPECT_NE(shown.find("読み込みエラー"), std::string::npos);
    EXPECT_NE(shown.find(folder / "Data/BasicData/Game.dat"), std::string::npos);
    EXPECT_TRUE(ErrorPopupHistory().empty());

    GameDatContents contents = DefaultGameDat();
    // Word 18 is the version `EditVersion` returns. It counts hundredths: 7 above the engine's
    // 3.25 is shown as 3.32.
    contents.wordSettings[18] = static_cast<int16_t>(EngineVersion + 7);
    std::string path = Write(contents);
    testing::internal::CaptureStderr();
    EXPECT_TRUE(TheBasicSettings.Load(path, false));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    testing::internal::CaptureStderr();
    EXPECT_TRUE(TheBasicSettings.Load(path, true));  // a warning only: loading goes on
    shown = testing::internal::GetCapturedStderr();
    EXPECT_NE(shown.find("ゲームデータのバージョン:3.32"), std::string::npos);
    EXPECT_NE(shown.find("Game.exeのバージョン:3.25"), std::string::npos);
    EXPECT_EQ(TheBasicSettings.EditVersion(), EngineVersion + 7);
}

}  // namespace
