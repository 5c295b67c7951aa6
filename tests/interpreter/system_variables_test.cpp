#include "interpreter/system_variables.h"

#include <gtest/gtest.h>

#include <climits>
#include <ctime>
#include <memory>
#include <set>

#include "catalogue/message_catalogue.h"
#include "core/run_values.h"
#include "data/basic_settings.h"
#include "data/paths.h"
#include "interpreter/variable_store.h"
#include "map/game_map_state.h"
#include "map/game_player.h"
#include "platform/clock.h"
#include "platform/input.h"
#include "services/download.h"
#include "services/game_ini.h"
#include "services/input_state.h"
#include "services/sound_manager.h"
#include "shell/startup.h"
#include "shell/system_keys.h"
#include "state/screen_state.h"
#include "state/shell_state.h"
#include "support/screen_globals_scope.h"
#include "support/sound_test_game.h"
#include "text/font_manager.h"

namespace {

// A read before the write that the table does not check (it comes from the machine).
constexpr int kAny = INT_MIN;
// A read after the write that must equal the read before it (read-only and ignored numbers).
constexpr int kSame = INT_MIN + 1;

// A game of 640 x 480 with 32-pixel tiles and data version 250, a fresh live screen state and a
// store over it.
class SystemVariablesTest : public ::testing::Test {
protected:
    void SetUp() override {
        ScreenWidth = 640;
        ScreenHeight = 480;
        ScreenScale = 1;
        TileSize = 32;
        FrameSkipSetting = 0;
        TheBasicSettings = BasicSettings();
        TheBasicSettings.wordSettings[BasicSettings::kWordDataVersion] = 250;
        TheBasicSettings.wordSettings[BasicSettings::kWordScreenWidth] = 640;
        TheBasicSettings.wordSettings[BasicSettings::kWordScreenHeight] = 480;
        TheBasicSettings.byteSettings[BasicSettings::kByteTileSize] = 32;
        TheBasicSettings.byteSettings[BasicSettings::kByteMessageLanguage] = 0;
        ShellState = decltype(ShellState)();
        SoundManager::ResetPassState();
        // No request in progress and no progress left by an earlier test of this process.
        ActiveDownload.WaitForWorker();
        ActiveDownload.snapshot = DownloadProgress();
        ActiveDownload.lastHttpStatus = 0;
        CurrentScreenState = ScreenState();
        CurrentMap = Game_MapState();
        Player = Game_Player();
        ResetInputGlobals();
        SoundManager = decltype(SoundManager)();
        SystemLanguage = kLanguageJapanese;
        F12ResetFlag = 0;
        store.state = &CurrentScreenState;
    }
    void TearDown() override {
        TheBasicSettings = BasicSettings();
        ShellState = decltype(ShellState)();
        SoundManager::ResetPassState();
        CurrentScreenState = ScreenState();
        CurrentMap = Game_MapState();
        Player = Game_Player();
        ResetInputGlobals();
        F12ResetFlag = 0;
        platform::SetClock(nullptr);
    }

    int Read(int n) const { return ReadSystemNumber(store, n); }
    void Write(int n, int value) const { WriteSystemNumber(store, n, value); }

    VariableStore store;
    testsupport::ScreenGlobalsScope globals;
};

// Every numeric system variable: the read of a fresh game, a write, and the read after it.
struct Row {
    int n, before, write, after;
};
const Row kRows[] = {
    {0, 0, 7, 7},
    {1, -1, -1, 16},  // -1 stores the default placement: tile / 2
    {1, -1, 5, 5},
    {2, -1, -1, 304},     // tile x 9.5
    {3, -1, -1, 320},     // tile x 10
    {4, -1, -1, 170},     // 170 / scale
    {5, 320, 65535, -1},  // 16-bit: the low bits, sign-extended
    {6, 137, 40000, -25536},
    {7, 0, 2, 2},
    {8, 22, 30, 30},
    {9, 120, 50, 50},
    {10, 1, 0, 0},
    {11, 1000000, 5, 5},
    {12, 0, 1, kSame},
    {13, 0, 1, kSame},
    {14, 1, 200, -56},  // 8-bit, sign-extended
    {15, 16, -1, 1},    // at least 1
    {16, 5, 0, 1},
    {17, -1, 3, 3},
    {18, -1, 3, 3},
    {19, -1, 3, 3},
    {20, -1, 2, kSame},
    {21, 0, 2, 2},
    {22, 0, 5, 3},
    {23, 10, -4, 0},
    {24, 0, 1, kSame},
    {25, -1, 4, 4},
    {26, 14, 20, 20},
    {27, 14, 21, 21},
    {28, 0, 9999, 9999},
    {29, 0, 77, 77},
    {30, kAny, 5, kAny},  // the clock's milliseconds: see its own test
    {31, 0, 9, kSame},
    {32, 0, 9, kSame},
    {33, 0, 300, 2},  // clamped by the frame-skip setting
    {33, 0, -5, 0},
    {34, -1, 5, kSame},
    {35, 0, 1, kSame},
    {36, 0, 32768, -32768},
    {37, 2, 3, 3},
    {38, -1, 5, kSame},
    {39, 0, 1, kSame},
    {40, 150, 65536, 0},
    {41, 400, -1, -1},
    {42, 1, 9, 3},
    {43, 0, 5, kSame},
    {44, 0, 5, kSame},
    {45, 0, 5, kSame},
    {46, 0, 5, kSame},
    {47, 0, 5, kSame},
    {48, 0, 5, kSame},
    {49, 0, -8, -8},
    {50, 0, 1, 1},
    {51, 0, 404, kSame},
    {52, 301, 305, 305},  // pad codes
    {53, 302, 305, 305},
    {54, 303, 305, 305},
    {55, 144, 150, 150},  // keyboard codes
    {56, 145, 150, 150},
    {57, 146, 150, 150},
    {58, -1, 5, kSame},
    {59, 0, 1, 1},
    {60, 0, 1, 1},
    {61, -1, 3, 3},
    {62, 0, 4, 4},
    {63, 0, -4, -4},
    {64, 0, 2, 2},
    {65, 255, 100, 100},
    {66, -1, 2, 2},
    {67, 0, 8, 8},
    {68, 0, -8, -8},
    {69, 0, 1, 1},
    {70, 1, 5, 1},  // clamped by the confinement
    {71, 0, 30, 30},
    {72, 0, 40, 40},
    {73, 0, 1, 1},
    {74, 1, 0, 0},
    {74, 1, 5, 1},
    {75, 0, 1, 1},
    {76, kAny, 5, kSame},
    {77, kAny, 5, kSame},
    {78, kAny, 5, kSame},
    {79, kAny, 5, kSame},
    {80, kAny, 5, kSame},
    {81, kAny, 5, kSame},
    {82, kAny, 5, kAny},
    {83, 0, 60, 60},
    {84, 1, 5, kSame},
    {85, 0, 5, kSame},
    {86, -1, 5, kSame},
    {87, -1, 4, 4},
    {88, -1, 4, 4},
    {89, -1, 4, 4},
    {90, -1, 4, 4},
    {91, -1, -2, -2},
    {92, -1, 5, kSame},
    {93, -1, 5, kSame},
    {94, -1, 5, kSame},
    {95, 0, 80, 80},
    {96, 100, 150, 150},
    {97, 0, 80, 80},
    {98, 100, 150, 150},
    {99, -1, 5, kSame},
    {100, 100, -5, 0},
    {101, 100, 50, 50},
    {102, 100, -1, 0},
    {103, -1, 5, kSame},
    {104, 0, 100, 0},  // a 20-tile map does not scroll across
    {105, 0, 100, 1},  // a 15-tile map scrolls one pixel down
    {106, -1, 5, kSame},
    {107, -1, 5, kSame},
    {108, 0, 5, kSame},
    {109, -1, 5, kSame},
    {110, kAny, 12345, 12345},
    {111, kAny, 5, kSame},
    {112, 0, 1, kSame},
    {113, 0, 5, kSame},
    {114, 0, 5, kSame},
    {115, 325, 5, kSame},
    {116, 640, 5, kSame},
    {117, 480, 5, kSame},
    {118, 32, 5, kSame},
    {119, 1, 5, kSame},
    {120, 0, 5, 2},
    {121, 0, 3, 3},
    {122, 0, 5, 1},
    {123, 0, -3, 0},
    {124, -1, 5, kSame},
    {125, 5, 12, 10},
    {125, 5, -3, 1},
    {126, -1, 5, kSame},
    {127, 0, 2, 1},
    {128, -1, 5, kSame},
    {129, 100, 20000, 10000},
    {130, 100, -1, 0},
    {131, 0, 100000, 99999},
    {132, 0, -100000, -99999},
    {133, -1, 5, kSame},
    {134, 1, -3, 0},
    {134, 1, 7, 1},
    {135, 1, 0, 0},
    {136, -1, 5, kSame},
    {137, kAny, kAny, kAny},  // the window: only that it answers
    {138, kAny, 7, kSame},    // other modes do nothing
    {139, 1, 5, 1},
    {140, -1, 5, kSame},
    {141, 0, 5, 1},
    {142, -1, 5, kSame},
    {143, -1, 5, kSame},
    {144, -1, 5, kSame},
    {145, -1, 5, kSame},
    {146, 1, 3, 1},
    {147, -1, 5, kSame},
    {99999, -1, 5, kSame},
    {-1, -1, 5, kSame},
};

TEST_F(SystemVariablesTest, EveryNumberReadsWritesAndClamps) {
    std::set<int> covered;
    for (const Row& row : kRows) {
        SCOPED_TRACE(testing::Message() << "system variable " << row.n << " written with " << row.write);
        TearDown();
        SetUp();
        covered.insert(row.n);
        const int before = Read(row.n);
        if (row.before != kAny) {
            EXPECT_EQ(before, row.before);
        }
        if (row.write != kAny) Write(row.n, row.write);
        const int after = Read(row.n);
        if (row.after == kSame) {
            EXPECT_EQ(after, before);
        } else if (row.after != kAny) {
            EXPECT_EQ(after, row.after);
        }
    }
    for (int n = 0; n <= kLastSystemNumber; ++n) EXPECT_EQ(covered.count(n), 1u) << "no row for " << n;
}

TEST_F(SystemVariablesTest, WindowPositionDefaultsFollowTileSizeAndScale) {
    TileSize = 40;
    ScreenScale = 2;
    const int expected[] = {20, 380, 400, 85};
    for (int n = 1; n <= 4; ++n) {
        Write(n, -1);
        EXPECT_EQ(Read(n), expected[n - 1]) << n;
    }
}

TEST_F(SystemVariablesTest, AStoreOverASnapshotWritesTheSnapshotButLiveFieldsStayLive) {
    ScreenState snapshot;
    VariableStore saveStore;
    saveStore.state = &snapshot;
    WriteSystemNumber(saveStore, 9, 33);
    WriteSystemNumber(saveStore, 21, 4);    // text shadow: the live state's
    WriteSystemNumber(saveStore, 104, 64);  // the map scroll: only through the live store
    WriteSystemNumber(saveStore, 100, 40);
    EXPECT_EQ(snapshot.messageSpeed, 33);
    EXPECT_EQ(CurrentScreenState.messageSpeed, 120);
    EXPECT_EQ(CurrentScreenState.textShadow, 4);
    EXPECT_EQ(snapshot.textShadow, 0);
    EXPECT_EQ(snapshot.bgmVolumeCorrection, 40);
    EXPECT_EQ(SoundManager.bgmFadeLeft, kNoFade);
    EXPECT_EQ(CurrentMap.displayX, 0);
    EXPECT_EQ(ReadSystemNumber(saveStore, 9), 33);

    VariableStore none;
    none.state = nullptr;
    EXPECT_EQ(ReadSystemNumber(none, 9), 0);
    EXPECT_EQ(ReadSystemNumber(none, 34), -1);
    WriteSystemNumber(none, 9, 1);  // nothing to write into
}

TEST_F(SystemVariablesTest, ChoiceMarginsAreKeptOnlyByNewerGames) {
    TheBasicSettings.wordSettings[BasicSettings::kWordDataVersion] = 229;
    Write(26, 30);
    EXPECT_EQ(Read(26), 14);
    TheBasicSettings.wordSettings[BasicSettings::kWordDataVersion] = 230;
    Write(27, 30);
    EXPECT_EQ(Read(27), 30);
}

TEST_F(SystemVariablesTest, PlayTimeMillisecondsComeFromTheClock) {
    auto clock = std::make_shared<platform::VirtualClock>(10'000'000);
    platform::SetClock(clock);
    ShellState.PlayTimeSecondStart = platform::GetTickMs() - 420;
    EXPECT_EQ(Read(30), 420);
    clock->Advance(5'000'000);
    EXPECT_EQ(Read(30), 1999);
    Write(30, 77);
    EXPECT_EQ(CurrentScreenState.playTimeMilliseconds, 77);
}

TEST_F(SystemVariablesTest, TheClockAddsItsOffsetAndTellsUtc) {
    Write(75, 1);
    // 2001-02-03 04:05:30 UTC, whatever the time is now.
    constexpr std::time_t kTarget = 981173130;
    Write(83, static_cast<int>(kTarget - std::time(nullptr)));
    EXPECT_EQ(Read(77), 2001);
    EXPECT_EQ(Read(78), 2);
    EXPECT_EQ(Read(79), 3);
    EXPECT_EQ(Read(80), 4);
    EXPECT_EQ(Read(81), 5);
    EXPECT_GE(Read(82), 30);
    // The clock settings last for the run: the tests after this one expect local time.
    Write(75, 0);
    Write(83, 0);
}

TEST_F(SystemVariablesTest, KeyConfigurationSwapsWithTheSlotThatHeldTheCode) {
    Write(52, 303);  // the sub key's pad button goes to decide, decide's to sub
    EXPECT_EQ(Read(52), 303);
    EXPECT_EQ(Read(54), 301);
    Write(55, 145);  // the cancel key's keyboard key
    EXPECT_EQ(Read(55), 145);
    EXPECT_EQ(Read(56), 144);
    Write(57, 99);  // out of range: nothing changes
    EXPECT_EQ(Read(57), 146);
}

TEST_F(SystemVariablesTest, TheLanguageCanBeSetAndGivenBackToTheSettings) {
    TheBasicSettings.byteSettings[BasicSettings::kByteMessageLanguage] = 1;
    Write(141, 0);
    EXPECT_EQ(SystemLanguage, kLanguageJapanese);
    EXPECT_EQ(CurrentScreenState.languageOverride, 0);
    Write(141, -1);
    EXPECT_EQ(SystemLanguage, kLanguageEnglish);
    EXPECT_EQ(CurrentScreenState.languageOverride, -1);
}

TEST_F(SystemVariablesTest, MapScrollWrapsAndClampsByTheMapSize) {
    struct Case {
        int width, height;
        bool loopX, loopY;
        int n, write, display;  // the display coordinate in quarter pixels after the write
        int read;
    };
    const Case cases[] = {
        {30, 20, false, false, 104, 500, 1280, 320},  // at most (30 - 20) tiles
        {30, 20, false, false, 104, -9, 0, 0},
        {30, 20, true, false, 104, -500, -1276, -319},  // looping: at least 1 - 10 tiles
        {30, 20, true, false, 104, 900, 2560, 640},     // looping: at most (30 - 10) tiles
        {10, 10, false, false, 104, 50, 0, 0},          // narrower than the screen: no scroll
        {30, 20, false, false, 105, 500, 644, 161},     // at most (20 - 15) tiles + 1
        {30, 20, false, true, 105, -400, -964, -241},   // looping: at least -(7.5 tiles) - 1
        {30, 20, false, true, 105, 900, 1604, -239},    // at most (20 - 7.5) tiles + 1, read from the top
        {0, 0, false, false, 104, 64, 0, 0},            // a map without size
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " n " << c.n << " = " << c.write);
        CurrentMap = Game_MapState();
        CurrentMap.mapData.header.width = c.width;
        CurrentMap.mapData.header.height = c.height;
        CurrentMap.loopX = c.loopX;
        CurrentMap.loopY = c.loopY;
        Write(c.n, c.write);
        EXPECT_EQ(c.n == 104 ? CurrentMap.displayX : CurrentMap.displayY, c.display);
        EXPECT_EQ(Read(c.n), c.read);
    }
    // Beyond (width - 10) tiles the read wraps to the left.
    CurrentMap = Game_MapState();
    CurrentMap.mapData.header.width = 30;
    CurrentMap.displayX = 2800;
    EXPECT_EQ(Read(104), 700 - 960);
    // Display positions that a map without size cannot wrap come back as they are.
    CurrentMap = Game_MapState();
    CurrentMap.mapData.header.width = 0;
    CurrentMap.displayX = 4000;
    EXPECT_EQ(Read(104), 1000);
}

TEST_F(SystemVariablesTest, MusicVolumeTempoAndCorrectionReachThePlayingSound) {
    using testsupport::SoundTestGame;
    SoundTestGame game;
    game.AddSound(kSoundBgm, 1, "a.ogg");
    SoundManager.Play(kSoundBgm, 1, 0, 0, 0);
    const int bgm = SoundManager.currentBgm;
    SoundTestGame::Update(2);
    ASSERT_EQ(game.kit.Volume(bgm), 250);

    Write(95, 40);  // a short fade to 40 %
    EXPECT_EQ(SoundManager.bgmFadeTotal, 3);
    SoundTestGame::Update(4);
    EXPECT_EQ(game.kit.Volume(bgm), 100);
    EXPECT_EQ(Read(95), 40);

    Write(100, 50);  // half of the 40 % at the next update
    SoundTestGame::Update();
    EXPECT_EQ(game.kit.Volume(bgm), 50);
    EXPECT_EQ(Read(100), 50);

    const struct { int tempo, frequency; } tempos[] = {{150, 66150}, {0, 441}, {-20, 441}, {2000000000, INT_MAX}};
    for (const auto& t : tempos) {
        Write(96, t.tempo);
        EXPECT_EQ(game.kit.sounds[bgm].frequency, t.frequency) << t.tempo;
        EXPECT_EQ(Read(96), t.tempo);
    }
    // A volume far beyond 100 % with a large correction saturates instead of wrapping.
    Write(101, 200);
    Write(97, 2000000000);
    EXPECT_EQ(SoundManager.bgsVolume, INT_MAX);
}

// --- System strings ------------------------------------------------------------------------

TEST_F(SystemVariablesTest, SystemStrings) {
    Player.graphicFile = "CharaChip/hero.png";
    Player.followers[4].graphicFile = "CharaChip/five.png";
    ShellState.lastMessage = "hello";
    ShellState.choiceTexts[9] = "tenth";
    ShellState.lastErrorText = "oops";
    CurrentScreenState.bgmFileName = "BGM/a.ogg";
    struct Row {
        int n;
        std::string before, write, after;
    };
    const Row rows[] = {
        {1, "Z", "x", "Z"},  // the names of the decide key and the decide button
        {4, "ボタン1", "x", "ボタン1"},
        {10, "CharaChip/hero.png",
         std::string("a\x01\x02\x01"
                     "b//c",
                     8),
         "a/b/c"},
        {15, "CharaChip/five.png", "f.png", "f.png"},
        {16, "", "x", ""},
        {20, "", "proxy", "proxy"},
        {25, "hello", "x", "hello"},
        {26, "", "<<", "<<"},
        {27, "", ">>", ">>"},
        {30, "", "far.png", "far.png"},
        {31, "", "fog.png", "fog.png"},
        {33, "BGM/a.ogg", "x", "BGM/a.ogg"},
        {34, "", "x", ""},
        {49, "tenth", "x", "tenth"},
        {51, "", "free", "free"},
        {52, "Data/", "x", "Data/"},
        {53, "", "x", ""},
        {54, "oops", "x", "oops"},
        {62, "<<NotFound>>", "Meiryo", "Meiryo"},
        {67, "<<NotFound>>", "Gothic", "Gothic"},
        {66, "", "x", ""},
        {72, "", "x", ""},
        {0, "", "x", ""},
    };
    const std::string savedFolder = DataFolder, savedProxy = Proxy;
    DataFolder = "Data/";
    for (const Row& row : rows) {
        SCOPED_TRACE(row.n);
        EXPECT_EQ(ReadSystemString(row.n), row.before);
        WriteSystemString(row.n, row.write);
        EXPECT_EQ(ReadSystemString(row.n), row.after);
    }
    DataFolder = savedFolder;
    Proxy = savedProxy;
    EXPECT_EQ(Player.graphicFile, "a/b/c");
    EXPECT_EQ(CurrentScreenState.fontSlotNames[0], "Meiryo");
    // A font that is not installed keeps its name in the slot; the keyboard entry draws with the
    // default font.
    EXPECT_EQ(CurrentScreenState.fontSlotNames[4], "Gothic");
    EXPECT_EQ(CurrentScreenState.slot4FontName, GameFonts.defaultFontName);
    EXPECT_EQ(ShellState.PanoramaFilePending, 1);
    EXPECT_EQ(ShellState.FogFilePending, 1);
}

TEST_F(SystemVariablesTest, TheTitleTemplateIsFilledWhenWritten) {
    TheBasicSettings.stringSettings[0] = "Game";
    TheBasicSettings.stringSettings[8] = " II";
    WriteSystemString(60, "<TITLE><TITLE_PLUS> <SOFT>!");
    EXPECT_EQ(ReadSystemString(60), "Game II !");
    EXPECT_EQ(ShellState.InfoDisplayMode, -10);
}

TEST_F(SystemVariablesTest, TheClipboardGivesWhatWasWrittenWhileTheGameMayNotUseIt) {
    const int savedUse = ClipBoard_Use;
    ClipBoard_Use = 0;
    WriteSystemString(57, "note");
    EXPECT_EQ(ReadSystemString(57), "note");
    ClipBoard_Use = savedUse;
}

}  // namespace
