/*
 * Checks the screen state record from construction to loading: the defaults it works out from
 * globals, who owns its platform images, and how part B of a save is read and written in several
 * formats. The tests reach the record through shared globals, which the fixture sets before a test
 * and resets after it. Save tests build bytes with ScreenPartBytes, load them into SaveDataCursor
 * through Read and compare fields; Written goes the other way. Reading fills the record alone, and
 * ApplyLoadedState then carries its values into the running program.
 */
#include "state/screen_state.h"

#include <gtest/gtest.h>

#include "catalogue/message_catalogue.h"
#include "core/run_values.h"
#include "data/basic_settings.h"
#include "data/data_cursor.h"
#include "platform/graphics.h"
#include "platform/input.h"
#include "platform/window.h"
#include "services/game_ini.h"
#include "shell/startup.h"
#include "support/fresh_graphics.h"
#include "support/screen_globals_scope.h"
#include "support/screen_part_writer.h"
#include "support/sound_test_game.h"

namespace {

using testsupport::ScreenPartBytes;
using testsupport::ScreenPartValues;

// Keeps the screen globals, the frame-skip setting, the language and the data version of a test
// from leaking into the next one.
class ScreenStateTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The setting goes to 0 before the record is made, because a new ScreenState takes its
        // frame-skip level from it. In the other order a 2 left by an earlier test would end up in
        // the live record.
        FrameSkipSetting = 0;
        CurrentScreenState = ScreenState();
    }
    void TearDown() override {
        // Undoes what SetDataVersion, Read and Written change: the data version word, the format
        // number and the cursor with its buffer.
        TheBasicSettings.SetDefaults();
        SaveFormatVersion = kScreenStateSaveFormat;
        SaveDataCursor = SaveCursor();
    }
    static void SetDataVersion(int version) {
        TheBasicSettings.wordSettings[BasicSettings::kWordDataVersion] = static_cast<int16_t>(version);
    }
    // Reads `bytes` as part B of `format` into `into`.
    static bool Read(ScreenState& into, const std::vector<uint8_t>& bytes, int format) {
        // ReadSave gets its format from this global and its bytes from the cursor, so both are set
        // first. The cursor is left as the read ended, which lets a test check position and
        // overrun afterwards.
        SaveFormatVersion = format;
        SaveDataCursor.LoadForReading(bytes);
        return into.ReadSave();
    }
    // The bytes of a real write of `from`, after checking that the measuring pass comes to the
    // same length.
    static std::vector<uint8_t> Written(const ScreenState& from) {
        // The first pass only counts, and its final position becomes the buffer size of the
        // second, real pass. The checks are EXPECT and not ASSERT because a fatal assertion cannot
        // be used in a function that returns a value.
        SaveDataCursor.StartWriting(true);
        EXPECT_TRUE(from.WriteSave());
        const int32_t measured = SaveDataCursor.position;
        SaveDataCursor.StartWriting(false, static_cast<size_t>(measured));
        EXPECT_TRUE(from.WriteSave());
        EXPECT_EQ(SaveDataCursor.position, measured);
        EXPECT_EQ(SaveDataCursor.buffer.size(), static_cast<size_t>(measured));
        return SaveDataCursor.buffer;
    }

    // As a member it is constructed before SetUp and destroyed after TearDown, so its scope
    // encloses everything a test does to the globals.
    testsupport::ScreenGlobalsScope globals;
};

// --- Defaults ------------------------------------------------------------------------------

TEST_F(ScreenStateTest, DefaultsFollowTheScreenTheTileSizeAndTheDataVersion) {
    // The first four members are the inputs, the rest the defaults expected from them. The font
    // sizes follow the width divided by the scale, while the cursor and text positions follow the
    // tile size.
    struct Case {
        int screenWidth, scale, tile, dataVersion;
        int fontSize, rubySize, pauseX, pauseY, entryX, entryY, margin;
    };
    // The pause cursor is expected at 10 and 4.3 tiles, rounded down: with 32-pixel tiles 320 and
    // 137 (from 137.6), with 48-pixel tiles 480 and 206. Widths 799 and 800 lie on either side of
    // the step from font size 22 to 28, and data versions 229 and 230 on either side of the step
    // from margin -999 to 7.
    const Case cases[] = {
        {640, 1, 32, 250, 22, 10, 320, 137, 150, 400, 14},
        // A 320 x 240 game shown at scale 2: the game's own width decides.
        {640, 2, 16, 229, 12, 5, 160, 68, 75, 200, -999},
        {640, 2, 16, 230, 12, 5, 160, 68, 75, 200, 7},
        {800, 1, 40, 300, 28, 10, 400, 172, 188, 500, 14},
        {799, 1, 48, 300, 22, 10, 480, 206, 225, 600, 14},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.screenWidth << "/" << c.scale << " tile " << c.tile);
        // The inputs have to be in place before the record is constructed below, since its
        // constructor works the defaults out at once.
        ScreenWidth = c.screenWidth;
        ScreenScale = c.scale;
        TileSize = c.tile;
        SetDataVersion(c.dataVersion);
        const ScreenState s;
        EXPECT_EQ(s.baseFontSize, c.fontSize);
        EXPECT_EQ(s.rubyFontSize, c.rubySize);
        EXPECT_EQ(s.pauseCursorX, c.pauseX);
        EXPECT_EQ(s.pauseCursorY, c.pauseY);
        EXPECT_EQ(s.keyboardTextX, c.entryX);
        EXPECT_EQ(s.keyboardTextY, c.entryY);
        EXPECT_EQ(s.choiceMarginX, c.margin);
        EXPECT_EQ(s.choiceMarginY, c.margin);
    }
}

TEST_F(ScreenStateTest, SetDefaultsOnARunningRecordResetsOnlyItsOwnFields) {
    ScreenState s;
    // These two fields are outside what SetDefaults resets, so their odd values must survive the
    // call; the fields set after them must go back.
    s.messageSpeed = 7;
    s.fogOpacity = 9;
    s.fontThickness = 2;
    s.languageOverride = 1;
    s.titleBarText = "t";
    // One name instead of five: the reset has to bring the list back to its full length as well as
    // empty it.
    s.fontSlotNames = {"a"};
    s.keyEnableTable[3] = 0;
    s.deviceEnables[1] = 0;
    // A blur spread over 10 frames leaves a target and a frame counter behind, so the reset must
    // clear the running change along with the filter switch.
    s.SetFilter(kFilterMapBlur, 5, 0, 0, 10);
    s.mapStageHueType = 1;
    s.SetDefaults();
    EXPECT_EQ(s.messageSpeed, 7);
    EXPECT_EQ(s.fogOpacity, 9);
    EXPECT_EQ(s.fontThickness, 5);
    EXPECT_EQ(s.languageOverride, -1);
    EXPECT_EQ(s.titleBarText, "");
    EXPECT_EQ(s.fontSlotNames, std::vector<std::string>(5));
    EXPECT_EQ(s.keyEnableTable[3], 1);
    EXPECT_EQ(s.deviceEnables[1], 1);
    EXPECT_EQ(s.filtersOn, 0);
    EXPECT_EQ(s.mapStageBlurTarget, 0);
    EXPECT_EQ(s.mapStageBlurFramesLeft, 0);
    EXPECT_EQ(s.mapStageHueType, 0);
}

// Constructing a record has a side effect on CurrentScreenState. With mode 2 both records get
// level 2, but the speed factor of 0.25 goes to the live record while the new one stays at 1.
TEST_F(ScreenStateTest, ANewRecordAppliesTheFrameSkipModeToTheLiveOne) {
    FrameSkipSetting = 2;
    const ScreenState fresh;
    EXPECT_EQ(fresh.frameSkipLevel, 2);
    EXPECT_FLOAT_EQ(fresh.SpeedFactor(), 1.0f);
    EXPECT_EQ(CurrentScreenState.frameSkipLevel, 2);
    EXPECT_FLOAT_EQ(CurrentScreenState.SpeedFactor(), 0.25f);
}

// --- Kit handles ---------------------------------------------------------------------------

TEST_F(ScreenStateTest, CopiesShareNoCaptureAndAssignmentsReleaseTheTargets) {
    // Declared before the records, so that these are destroyed first, while the graphics they hold
    // images of still exist.
    testsupport::FreshGraphics graphics;
    ASSERT_TRUE(platform::OpenWindow(16, 12, 32));
    ScreenWidth = 16;
    ScreenHeight = 12;
    ScreenState live;
    ASSERT_EQ(live.CaptureScreen(kCaptureMap), 1);
    live.fullCaptureRequest = 1;
    ASSERT_EQ(live.CaptureScreen(kCaptureFull), 1);
    live.SetFilter(kFilterMapBlur, 1, 0, 0, 0);
    // The handle numbers are noted here because the record gives them up later, and the tests
    // below ask the platform whether the images themselves still exist.
    const int graph = live.mapCaptureGraph, soft = live.mapCaptureImage, filter = live.filterScreen;
    ASSERT_TRUE(platform::IsImage(graph));
    ASSERT_TRUE(platform::IsImage(filter));

    {
        // A copy takes over plain values such as filtersOn, but its handles read -1. Two records
        // holding the same handle would both release it.
        ScreenState snapshot(live);  // as a save copies the live record
        EXPECT_EQ(snapshot.mapCaptureGraph, -1);
        EXPECT_EQ(snapshot.mapCaptureImage, -1);
        EXPECT_EQ(snapshot.filterScreen, -1);
        EXPECT_EQ(snapshot.filtersOn, 1);
        ScreenState assigned;
        assigned = live;
        EXPECT_EQ(assigned.fullCaptureGraph, -1);
    }
    // Both copies were destroyed at the end of the block, and the images of the live record must
    // have outlasted them. The soft image is checked by its width, which is 16 while it exists and
    // 0 once it is released.
    EXPECT_TRUE(platform::IsImage(graph));
    EXPECT_EQ(platform::GetSoftImageSize(soft).width, 16);
    EXPECT_TRUE(platform::IsImage(filter));

    // A move hands over the handles themselves, so the number stays the same and no image is made
    // or released.
    ScreenState moved(std::move(live));
    EXPECT_EQ(moved.mapCaptureGraph, graph);
    // Assigning over a record that holds images must release them first, or nothing could reach
    // them any more.
    moved = ScreenState();  // what the outer loop does to the live record
    EXPECT_FALSE(platform::IsImage(graph));
    EXPECT_FALSE(platform::IsImage(filter));
    EXPECT_EQ(platform::GetSoftImageSize(soft).width, 0);
}

// --- Save part B ---------------------------------------------------------------------------

// The values of a fixture that a round trip gives back byte for byte: the two items the reader
// drops carry what a fresh record holds, no music plays from a temporary entry, and the lists
// are no shorter than a fresh record's (reading never shrinks them).
ScreenPartValues RoundTripValues() {
    ScreenPartValues v;
    // The fifth shadow is -2 where a fresh record holds -1, so a reader that stopped after four
    // entries would show up.
    v.followerShadows = {7, 8, 9, -1, -2};
    v.speedFactor = 1.0f;
    v.frameSkipLevel = 0;
    v.currentBgm = -1;
    v.currentBgs = -1;
    return v;
}

TEST_F(ScreenStateTest, ReadsAndWritesTheLayoutOfTheCurrentFormat) {
    // The fixture bytes are built apart from the record's own writer. Reading them and writing the
    // record out again must give the same bytes, which checks both directions against one layout.
    const std::vector<uint8_t> fixture = ScreenPartBytes(kScreenStateSaveFormat, RoundTripValues());
    ScreenState s;
    ASSERT_TRUE(Read(s, fixture, kScreenStateSaveFormat));
    // Checked before Written is called, which restarts the cursor. A position equal to the size
    // means that no byte was left over.
    EXPECT_EQ(SaveDataCursor.position, static_cast<int32_t>(fixture.size()));
    EXPECT_FALSE(SaveDataCursor.overrun);
    EXPECT_EQ(Written(s), fixture);

    // A few fields by name, so that a writer and reader that agree on a wrong order still fail.
    EXPECT_EQ(s.playTimeSeconds, 3600);
    EXPECT_EQ(s.initialChoice, 1);
    EXPECT_EQ(s.toneStart[2], 90);
    EXPECT_EQ(s.screenFlashColor[0], 300);
    EXPECT_EQ(s.fogOpacity, 128);
    EXPECT_EQ(s.keyboardTextY, 103);
    EXPECT_EQ(s.padDecideButton, 0x80);
    EXPECT_EQ(s.keyboardSubKey, 132);
    EXPECT_EQ(s.bgsSettings[0], 50);
    EXPECT_EQ(s.reservedText3, "r3");
    EXPECT_EQ(s.diagonalSpeedY, 50);
    EXPECT_EQ(s.pictureStageBlurFramesLeft, 8);
    EXPECT_EQ(s.pictureStageBlurFramesTotal, 13);
    EXPECT_EQ(s.languageOverride, 1);
    EXPECT_EQ(s.fontSlotNames[4], "E");
    EXPECT_EQ(s.keyEnableTable[44], 0);
    EXPECT_EQ(s.directInputLayout, 0);
}

TEST_F(ScreenStateTest, ReadingFillsOnlyTheRecordAndApplyingActsOnTheProgram) {
    // The pointer and the language start out as the opposite of what the save holds, so that a
    // read that touched the program would be noticed.
    platform::SetMouseCursorVisible(true);
    SystemLanguage = kLanguageJapanese;
    ScreenState s;
    // From here to the slot states the record gets values that differ from a fresh one's. The read
    // must leave them alone.
    s.programFps = 58;
    s.playTimeMilliseconds = 400;
    s.currentSaveNumber = 3;
    s.mapDrawnLive = 0;
    s.mapSettingFiles = {"x.png"};
    s.fontSlotStates = {1, -1, 0, 0, 0};
    ScreenPartValues v;  // speed 0.25, frame-skip 2, filters on, English, pointer hidden
    ASSERT_TRUE(Read(s, ScreenPartBytes(kScreenStateSaveFormat, v), kScreenStateSaveFormat));

    // The save holds speed 0.25 and frame-skip level 2, but the reader drops both and the record
    // keeps its own values.
    EXPECT_FLOAT_EQ(s.SpeedFactor(), 1.0f);
    EXPECT_EQ(s.frameSkipLevel, 0);
    EXPECT_EQ(s.programFps, 58);
    EXPECT_EQ(s.playTimeMilliseconds, 400);
    EXPECT_EQ(s.currentSaveNumber, 3);
    EXPECT_EQ(s.mapDrawnLive, 0);
    EXPECT_EQ(s.mapSettingFiles, std::vector<std::string>{"x.png"});
    EXPECT_EQ(s.fontSlotStates, (std::vector<int32_t>{1, -1, 0, 0, 0}));
    // Nothing of the running program changed.
    EXPECT_EQ(SystemLanguage, kLanguageJapanese);
    EXPECT_TRUE(platform::IsMouseCursorVisible());
    // The filters are switched on in the record by now, yet the image they need is made by
    // ApplyLoadedState and not by the read.
    EXPECT_EQ(s.filterScreen, -1);

    // A window is opened only at this point, because the apply step creates the filter image.
    testsupport::FreshGraphics graphics;
    ASSERT_TRUE(platform::OpenWindow(8, 8, 32));
    s.ApplyLoadedState();
    EXPECT_EQ(SystemLanguage, kLanguageEnglish);
    EXPECT_FALSE(platform::IsMouseCursorVisible());
    EXPECT_TRUE(platform::IsImage(s.filterScreen));
    // Shows the pointer again, as TearDown does not touch it.
    platform::SetMouseCursorVisible(true);
}

TEST_F(ScreenStateTest, TheLanguageOverrideSelectsALanguageOnlyWhenSet) {
    const struct {
        int32_t override_;
        int language;
    } cases[] = {
        {5, kLanguageEnglish}, {1, kLanguageEnglish}, {0, kLanguageJapanese}, {-7, kLanguageJapanese}, {-1, 7}};
    for (const auto& c : cases) {
        SystemLanguage = 7;  // no language, so that an unchanged value shows
        ScreenState s;
        s.languageOverride = c.override_;
        s.ApplyLoadedState();
        EXPECT_EQ(SystemLanguage, c.language) << c.override_;
    }
}

TEST_F(ScreenStateTest, OlderFormatsKeepTheFieldsTheyDoNotHold) {
    const ScreenPartValues v;
    // Stands for what a field holds when the format has no place for it: each case reads into a
    // record that was just as fresh.
    const ScreenState fresh;
    struct Case {
        int format;
        // A plain function pointer, so the lambdas below cannot capture anything and get the
        // records and the values as arguments.
        void (*check)(const ScreenState& s, const ScreenPartValues& v, const ScreenState& fresh);
    };
    const Case cases[] = {
        {96,
         [](const ScreenState& s, const ScreenPartValues& v, const ScreenState& fresh) {
             // The int32 after the choice-window flag is skipped; the scroll lock is the next one.
             EXPECT_EQ(s.choiceWindowShown, v.choiceWindowShown);
             EXPECT_EQ(s.scrollLocked, v.scrollLocked);
             EXPECT_EQ(s.textShadow, fresh.textShadow);
             EXPECT_EQ(s.transitionFrames, fresh.transitionFrames);
             EXPECT_EQ(s.followerShadows, fresh.followerShadows);
         }},
        {100,
         [](const ScreenState& s, const ScreenPartValues& v, const ScreenState& fresh) {
             EXPECT_EQ(s.transitionFrames, v.transitionFrames);
             EXPECT_EQ(s.partyGraphics, v.partyGraphics);
             // Three shadows read into the five: the last two stay.
             EXPECT_EQ(s.followerShadows, (std::vector<int32_t>{7, 8, 9, -1, -1}));
             EXPECT_EQ(s.cancelKeyRepeat, 1);
             // No key configuration in this format.
             EXPECT_EQ(s.keyboardDecideKey, 144);
             EXPECT_EQ(s.keyboardCancelKey, 145);
             EXPECT_EQ(s.keyboardSubKey, 146);
             EXPECT_EQ(s.padDecideButton, 16);
             EXPECT_EQ(s.padCancelButton, 32);
             EXPECT_EQ(s.padSubButton, 64);
             EXPECT_EQ(s.partySpacing, fresh.partySpacing);
         }},
        {125,
         [](const ScreenState& s, const ScreenPartValues& v, const ScreenState& fresh) {
             EXPECT_EQ(s.messageSuffix, v.messageSuffix);
             EXPECT_EQ(s.bgsFileName, v.bgsFileName);
             EXPECT_EQ(s.mouseCursorShown, v.mouseCursorShown);
             EXPECT_EQ(s.reservedText2, v.reservedText2);
             EXPECT_EQ(s.routeImmediate, v.routeImmediate);
             EXPECT_EQ(s.rubyFontSize, fresh.rubyFontSize);
             EXPECT_EQ(s.fontThickness, fresh.fontThickness);
         }},
        {137,
         [](const ScreenState& s, const ScreenPartValues& v, const ScreenState& fresh) {
             EXPECT_EQ(s.leftStickDirectionInput, v.leftStickDirectionInput);
             EXPECT_EQ(s.filtersOn, 1);
             EXPECT_EQ(s.mapStageHsbTarget[0], 30);
             EXPECT_EQ(s.pictureStageBlurFramesTotal, 13);
             EXPECT_EQ(s.tileMaskUse, fresh.tileMaskUse);
             EXPECT_EQ(s.languageOverride, -1);
         }},
        {141,
         [](const ScreenState& s, const ScreenPartValues& v, const ScreenState& fresh) {
             EXPECT_EQ(s.titleBarText, v.titleBarText);
             EXPECT_EQ(s.keyGroupEnables, v.keyGroupEnables);
             EXPECT_EQ(s.keyEnableTable[44], 0);
             EXPECT_EQ(s.keyEnableTable[45], 1);
             EXPECT_EQ(s.deviceEnables, v.deviceEnables);
             EXPECT_EQ(s.directInputLayout, fresh.directInputLayout);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        const std::vector<uint8_t> bytes = ScreenPartBytes(c.format, v);
        ScreenState s;
        ASSERT_TRUE(Read(s, bytes, c.format));
        // The position must match the size in each format. A field read too many or too few would
        // shift it even where the checked fields happen to agree.
        EXPECT_EQ(SaveDataCursor.position, static_cast<int32_t>(bytes.size()));
        EXPECT_EQ(s.playTimeSeconds, v.playTimeSeconds);
        c.check(s, v, fresh);
    }
}

TEST_F(ScreenStateTest, DamagedDataFailsCleanlyWhereverItEnds) {
    const std::vector<uint8_t> whole = ScreenPartBytes(kScreenStateSaveFormat);
    // Tries every length from 0 to one byte short of the whole, so the data ends once at each
    // field border and inside each longer field. Each must be refused with the overrun flag set.
    for (size_t cut = 0; cut < whole.size(); ++cut) {
        ScreenState s;
        ASSERT_FALSE(Read(s, ScreenPartBytes(kScreenStateSaveFormat, {}, cut), kScreenStateSaveFormat)) << cut;
        ASSERT_TRUE(SaveDataCursor.overrun) << cut;
    }
}

TEST_F(ScreenStateTest, AReadThatEndsInsideATextKeepsWhatItReadBefore) {
    const ScreenPartValues v;
    // The texts follow directly after what format 102 holds, so the size of that format gives the
    // offset of the first text in the current one.
    const size_t withoutTexts = ScreenPartBytes(102, v).size();
    ScreenState s;
    // The prefix's length and one byte of it.
    ASSERT_FALSE(Read(s, ScreenPartBytes(kScreenStateSaveFormat, v, withoutTexts + 3), kScreenStateSaveFormat));
    // The spacing lies before the cut and is kept, the half-read prefix stays empty, and the frame
    // count is not reached.
    EXPECT_EQ(s.partySpacing, v.partySpacing);
    EXPECT_EQ(s.messagePrefix, "");
    EXPECT_EQ(s.frameCount, 0);
}

TEST_F(ScreenStateTest, ListCountsMustFitTheDataBeforeAnythingGrows) {
    // A huge count, one larger than the remaining data and a negative one. The list must still
    // have its five entries, which shows that the count is checked before the list is resized.
    for (int32_t count : {0x7FFFFFFF, 1000, -1}) {
        ScreenState s;
        EXPECT_FALSE(Read(s, ScreenPartBytes(kScreenStateSaveFormat, {}, std::nullopt, count), kScreenStateSaveFormat))
            << count;
        EXPECT_TRUE(SaveDataCursor.overrun);
        EXPECT_EQ(s.followerShadows.size(), 5u);
    }
    // A count of seven that the data does back up makes the list grow beyond the five entries of a
    // fresh record.
    ScreenPartValues seven;
    seven.followerShadows = {1, 2, 3, 4, 5, 6, 7};
    ScreenState s;
    ASSERT_TRUE(Read(s, ScreenPartBytes(kScreenStateSaveFormat, seven), kScreenStateSaveFormat));
    EXPECT_EQ(s.followerShadows, seven.followerShadows);
}

TEST_F(ScreenStateTest, MusicFromATemporaryEntryIsSavedAsPlayedByFile) {
    testsupport::SoundTestGame game(5);  // entries 0..4, then the ten temporary ones
    // With five entries the temporary ids run from 5 to 14, and both ends of that range are saved
    // as -3. The last real entry 4, and -1 and -3, go through unchanged.
    const struct { int32_t id, saved; } cases[] = {{-1, -1}, {4, 4}, {5, -3}, {14, -3}, {-3, -3}};
    for (const auto& c : cases) {
        ScreenState s;
        s.currentBgm = c.id;
        s.currentBgs = c.id;
        ScreenState back;
        ASSERT_TRUE(Read(back, Written(s), kScreenStateSaveFormat));
        EXPECT_EQ(back.currentBgm, c.saved) << c.id;
        EXPECT_EQ(back.currentBgs, c.saved) << c.id;
    }
}

}  // namespace
