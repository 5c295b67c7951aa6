/*
 * Checks how sounds get from database entries and file names into the sound kit, and when they
 * leave it again. The tests act on shared global state (SoundManager, SystemDatabase,
 * CurrentScreenState and the popup list), and a test that needs it builds a SoundTestGame first.
 * That game's kit records its calls as text and numbers handles from 1 in load order, so literal
 * handles in the expectations depend on the order of the loads above them. PlayFile only registers
 * a file under a temporary entry and returns its id; Play then starts that entry, and Update moves
 * fades and queued effects on. The last test swaps in the platform kit and measures rendered
 * samples instead of recorded calls.
 */
#include "services/sound_loading.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "core/running_position.h"
#include "data/database.h"
#include "data/database_access.h"
#include "platform/audio.h"
#include "services/game_ini.h"
#include "services/midi_library.h"
#include "services/sound_kit.h"
#include "services/sound_manager.h"
#include "state/screen_state.h"
#include "support/sound_test_game.h"
#include "support/sound_writers.h"

namespace {

using testsupport::SoundTestGame;

// The system database keeps the entries of a sound kind in the table numbered kind + 1, and string
// 0 of an entry is its file name.
std::string EntryFile(int kind, int id) {
    return SystemDatabase.tables[static_cast<size_t>(kind + 1)].entries[static_cast<size_t>(id)].strings[0];
}

// Fields count from 1 here while the array counts from 0, hence the - 1. The tests read field 1 as
// volume, 2 as pitch and 3 as loop start.
int EntryInt(int kind, int id, int field) {
    return SystemDatabase.tables[static_cast<size_t>(kind + 1)]
        .entries[static_cast<size_t>(id)]
        .ints[static_cast<size_t>(field - 1)];
}

// Looks through all popups so far, not just the last, and matches any part of the text, so callers
// need not know what surrounds it.
bool PopupContains(const std::string& text) {
    for (const std::string& popup : SoundTestGame::Popups())
        if (popup.find(text) != std::string::npos) return true;
    return false;
}

// Each image is scanned in a buffer of exactly its size, so that a read past its end shows.
TEST(SoundLoading, LoopTagsAreFoundAtTheStartOfTheImageAndNeverPastItsEnd) {
    struct Case {
        std::string image;
        int64_t start;
        int64_t length;
    };
    // Puts a tag on either side of the search limit. After 1000 filler characters the tag begins
    // at offset 1000 and is not found; with one character fewer it begins at offset 999 and gives
    // 7.
    const std::string filler(1000, 'x');
    // A missing or cut-off tag counts as 0, and of two equal tags the last one wins. Values are
    // held within 0 to 2147483647: 99999999999999 becomes the upper limit and -5 becomes 0.
    const Case cases[] = {
        {"OggS..LOOPSTART=44100\x01LOOPLENGTH=88200\x02", 44100, 88200},
        {"LOOPLENGTH=300", 0, 300},
        {"LOOPSTART=1 LOOPSTART=2", 2, 0},
        {filler + "LOOPSTART=5", 0, 0},
        {filler.substr(1) + "LOOPSTART=7", 7, 0},
        {"LOOPSTART=12", 12, 0},
        {"abcLOOPSTA", 0, 0},
        {"LOOPLENGTH", 0, 0},
        {"L", 0, 0},
        {"", 0, 0},
        {"LOOPSTART=99999999999999 LOOPLENGTH=-5", 2147483647, 0},
    };
    for (const Case& c : cases) {
        // A long image is named by its last 20 characters, because its beginning is nothing but
        // filler and the tag stands at the end.
        SCOPED_TRACE(c.image.size() > 40 ? c.image.substr(c.image.size() - 20) : c.image);
        // For the empty image the vector has no elements, so data() may be null and goes in with a
        // size of 0.
        std::vector<uint8_t> image(c.image.begin(), c.image.end());
        const LoopTags tags = FindLoopTags(image.data(), image.size());
        EXPECT_EQ(tags.start, c.start);
        EXPECT_EQ(tags.length, c.length);
    }

    // The loop end is start + length; a length alone is the loop end.
    SoundTestGame game;
    // 7 stands for a sound handle. The loop maps are keyed by handle, and nothing has to be loaded
    // under it for the tags to be stored.
    SoundManager.ParseLoopTags(7, {'L', 'O', 'O', 'P', 'L', 'E', 'N', 'G', 'T', 'H', '=', '3', '0', '0'});
    // A start of 0 is not stored at all, so the absence of a key means "no loop start". The end is
    // 0 + 300 = 300.
    EXPECT_EQ(SoundManager.loopStartSample.count(7), 0u);
    EXPECT_EQ(SoundManager.loopEndSample.at(7), 300);
}

TEST(SoundLoading, MidiNamesAreRecognisedByTheirLastFiveCharacters) {
    struct Case {
        const char* name;
        bool midi;
    };
    // Five characters are enough to hold ".midi". Only all-lower and all-upper spellings count, so
    // "a.Mid" fails, and "a.mid.ogg" fails because its last five characters are "d.ogg". Names
    // shorter than five characters must work too, down to the empty one.
    const Case cases[] = {{"a.mid", true},      {"BGM\\A.MID", true}, {"song.midi", true}, {".mid", true},
                          {"a.mid.ogg", false}, {"a.Mid", false},     {"mid", false},      {"a", false},
                          {"", false},          {"x.mp3", false}};
    for (const Case& c : cases) EXPECT_EQ(HasMidiSuffix(c.name), c.midi) << c.name;
    // Unlike the suffix check, this one accepts the extension anywhere in the name. The image
    // check likewise finds ".PNG" in front of ".ogg", but not the mixed spelling ".Png".
    EXPECT_TRUE(ContainsMidiName("a.mid.ogg"));
    EXPECT_TRUE(LooksLikeImagePath("Data/pic.PNG.ogg"));
    EXPECT_FALSE(LooksLikeImagePath("Data/a.Png"));
}

TEST(SoundLoading, LoadDbSoundReportsWhatItCannotLoad) {
    struct Case {
        int kind;
        const char* name;
        bool writeFile;
        std::string popup;
    };
    // The numbers in the messages are the database type and the entry, so BGM entry 1 reads "1-1"
    // and SE entry 1 reads "3-1". "a.MID.wav" is refused although it ends in .wav, because a MIDI
    // extension inside the name is enough.
    const Case cases[] = {
        {kSoundBgm, "", false,
         "ｼｽﾃﾑDBﾀｲﾌﾟ1-1 "
         "のファイル名を読み込もうとしましたが空欄です。ファイル名を設定してください。\n音声ファイル読み込みエラー"},
        {kSoundSe, "SE/none.wav", false, "ｼｽﾃﾑDBﾀｲﾌﾟ3-1:SE/none.wav が見つかりません\n音声ファイル読み込みエラー"},
        {kSoundBgs, "BGS/rain.mid", true, "BGS/rain.mid\n音声ファイル読み込みエラー  BGSにMIDIが設定されています"},
        {kSoundSe, "a.MID.wav", true, "a.MID.wav\n音声ファイル読み込みエラー\u3000SEにMIDIが設定されています"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SoundTestGame game;
        // The MIDI cases need an existing file, or the message about a missing file would come up
        // in place of the one under test.
        if (c.writeFile) game.WriteData(c.name, "x");
        SoundTestGame::SetEntry(c.kind, 1, c.name);
        EXPECT_FALSE(SoundManager.LoadDbSound(c.kind, 1));
        ASSERT_EQ(SoundTestGame::Popups().size(), 1u);
        // Only the beginning of the message is compared, so a case may leave out whatever follows
        // it.
        EXPECT_EQ(SoundTestGame::Popups()[0].substr(0, c.popup.size()), c.popup);
        // Each of these errors is found before the kit is asked for anything.
        EXPECT_TRUE(game.kit.calls.empty());
    }
}

TEST(SoundLoading, LoadDbSoundLoadsOnceAndPassesOverWhatItNeedNotLoad) {
    SoundTestGame game;
    game.AddSound(kSoundBgm, 1, "BGM/a.ogg", "LOOPSTART=10 LOOPLENGTH=20");
    game.AddSound(kSoundSe, 1, "SE/a.wav", "LOOPSTART=10");
    EXPECT_TRUE(SoundManager.LoadDbSound(kSoundBgm, 1));
    // The second call finds the entry's handle and succeeds without loading, which is why the call
    // list below holds a single BGM load.
    EXPECT_TRUE(SoundManager.LoadDbSound(kSoundBgm, 1));
    EXPECT_TRUE(SoundManager.LoadDbSound(kSoundSe, 1));
    // Music is loaded as a stream, effects are decoded up front.
    EXPECT_EQ(game.kit.calls, (std::vector<std::string>{"load 1 stream 3", "load 2 decode 3"}));
    EXPECT_EQ(game.kit.sounds[1].bytes, "LOOPSTART=10 LOOPLENGTH=20");
    EXPECT_EQ(SoundManager.loadFrequency[1], 44100);
    // The stored end is a sample position, not a length: 10 + 20 = 30.
    EXPECT_EQ(SoundManager.loopEndSample[1], 30);
    // Effects keep no loop tags.
    EXPECT_EQ(SoundManager.loopStartSample.count(2), 0u);

    // Nothing to load: a stop, a temporary entry, a muted kind.
    EXPECT_TRUE(SoundManager.LoadDbSound(kSoundBgm, -1));
    EXPECT_TRUE(SoundManager.LoadDbSound(kSoundBgm, SoundManager.FirstTemporaryEntry(kSoundBgm)));
    game.AddSound(kSoundBgs, 2, "BGS/b.ogg");
    // With only effects let through, a BGS load reports success without touching the kit. Entry 2
    // therefore still has no handle, and the failing load further down is a real attempt.
    SEandBGM = kSoundGateSeOnly;
    EXPECT_TRUE(SoundManager.LoadDbSound(kSoundBgs, 2));
    EXPECT_EQ(game.kit.calls.size(), 2u);
    EXPECT_TRUE(SoundTestGame::Popups().empty());
    // A file the kit cannot read is no error of its own: the entry stays without a handle.
    SEandBGM = kSoundGateAll;
    game.kit.failLoads = true;
    // The gate has to be open again here; while BGS is muted the call would return true without
    // trying the load.
    EXPECT_FALSE(SoundManager.LoadDbSound(kSoundBgs, 2));
    EXPECT_EQ(SoundManager.EntryHandle(kSoundBgs, 2), 0);
}

TEST(SoundLoading, LoadFileCachesByNameAndSendsMidiToTheMidiList) {
    SoundTestGame game;
    game.WriteData("BGM/a.ogg", "LOOPSTART=5");
    game.WriteData("BGM/b.mid", "MThd");
    game.WriteData("BGS/c.ogg", "LOOPSTART=5");
    game.WriteData("x.png", "png");
    const int slot = SoundManager.FirstTemporaryEntry(kSoundBgm);

    SoundManager.LoadFile(kSoundBgm, slot, "BGM/a.ogg");
    SoundManager.LoadFile(kSoundBgm, slot, "BGM/a.ogg");
    // The MIDI list numbers its items entry + 1. Loading a sampled file first removes any MIDI
    // item left under that entry; the second LoadFile is answered from the name cache and makes no
    // kit call.
    EXPECT_EQ(game.kit.calls, (std::vector<std::string>{"midiDelete " + std::to_string(slot + 1), "load 1 stream 3"}));
    // Cache keys carry the "Data/" prefix, although callers pass the name without it.
    EXPECT_EQ(SoundManager.musicFileHandles.at("Data/BGM/a.ogg"), 1);
    EXPECT_EQ(SoundManager.loopStartSample.at(1), 5);
    EXPECT_EQ(SoundManager.BgmMidiFlag(slot), 0);

    // A MIDI file is read every time and lives in the MIDI list under the entry.
    game.kit.calls.clear();
    SoundManager.LoadFile(kSoundBgm, slot + 1, "BGM/b.mid");
    SoundManager.LoadFile(kSoundBgm, slot + 1, "BGM/b.mid");
    // The entry is slot + 1 here, and its list number is one higher, so slot + 2.
    const std::string add = "midiAdd " + std::to_string(slot + 2);
    EXPECT_EQ(game.kit.calls, (std::vector<std::string>{add, add}));
    EXPECT_EQ(SoundManager.BgmMidiFlag(slot + 1), 1);
    EXPECT_EQ(SoundManager.musicFileHandles.count("Data/BGM/b.mid"), 0u);

    // BGS: no MIDI list, no loop tags; SE: decoded, in its own cache.
    game.kit.calls.clear();
    SoundManager.LoadFile(kSoundBgs, 3, "BGS/c.ogg");
    // The same file is loaded a second time because effects and music have separate name caches; a
    // shared one would hand the effect a streamed handle.
    SoundManager.LoadFile(kSoundSe, 3, "BGS/c.ogg");
    EXPECT_EQ(game.kit.calls, (std::vector<std::string>{"load 2 stream 3", "load 3 decode 3"}));
    // Handle 2 is the BGS. Its file does contain LOOPSTART=5, but LoadFile keeps loop tags for BGM
    // only.
    EXPECT_EQ(SoundManager.loopStartSample.count(2), 0u);
    EXPECT_EQ(SoundManager.seFileHandles.at("Data/BGS/c.ogg"), 3);

    // An image is loaded after a warning; a missing file only gives the message.
    SoundManager.LoadFile(kSoundSe, 3, "x.png");
    EXPECT_EQ(SoundTestGame::Popups().back(),
              "ｻｳﾝﾄﾞ:ﾌｧｲﾙ「Data/"
              "x.png」は画像ファイルの可能性があります\n音声ファイル読み込みエラー\u3000強制終了の可能性があります\n" +
                  ExecutionPositionText());
    // The warning does not stop the load: the file is cached like any other sound.
    EXPECT_EQ(SoundManager.seFileHandles.count("Data/x.png"), 1u);
    SoundManager.LoadFile(kSoundSe, 3, "none.wav");
    EXPECT_TRUE(PopupContains("ｻｳﾝﾄﾞ:ﾌｧｲﾙ「Data/none.wav」が見つかりません\n\n音声ファイル読み込みエラー"));
    // A failed lookup leaves nothing in the cache, so no later call can be answered with a file
    // that was never loaded.
    EXPECT_EQ(SoundManager.seFileHandles.count("Data/none.wav"), 0u);
}

// Sounds played by file name take the temporary entries in turn; the entry used before the
// current one forgets its file name.
TEST(SoundLoading, FilePlaysGoRoundTheRingOfTemporaryEntries) {
    SoundTestGame game;
    const int first = SoundManager.FirstTemporaryEntry(kSoundSe);
    // Eleven plays for ten entries, so that i = 10 comes back to the first one.
    for (int i = 0; i <= 10; ++i) {
        const std::string name = "SE/s" + std::to_string(i) + ".wav";
        game.WriteData(name, name);
        // The numbers after the kind are, in order: fade, loop start, volume, pitch and start
        // position.
        const int id = SoundManager.PlayFile(kSoundSe, 0, 0, 90, 110, 0, name);
        EXPECT_EQ(id, first + i % 10) << name;
        EXPECT_EQ(EntryFile(kSoundSe, id), name);
        EXPECT_EQ(EntryInt(kSoundSe, id, 1), 90);
        EXPECT_EQ(EntryInt(kSoundSe, id, 2), 110);
        // (i + 9) % 10 is the slot before the current one, without going negative at i = 0. At i =
        // 10 it is slot 9, which held s9.wav a moment ago.
        EXPECT_EQ(EntryFile(kSoundSe, first + (i + 9) % 10), "");
        EXPECT_NE(SoundManager.EntryHandle(kSoundSe, id), 0);
    }
    // The position names the next slot to use: 11 plays leave it at 11 % 10 = 1.
    EXPECT_EQ(SoundManager::pass.tempSoundRingPos[kSoundSe], 1);
    // The ring reuses the last ten entries of the type, so the table does not grow here.
    EXPECT_EQ(SystemDatabase.DataCount(kSoundSe + 1), first + 10);
}

TEST(SoundLoading, FileNameLinesOverrideVolumePitchAndLoopStart) {
    struct Case {
        std::string text;
        int id;  // 0: the first temporary entry
        int volume;
        int pitch;
        int loopStart;
    };
    // The lines after the name are volume, pitch and loop start. An empty or absent line keeps the
    // argument given to PlayFile (100, 100 and 7), a number is read up to the first character that
    // does not fit (" 40x" gives 40), and both line endings work. A text whose first line is empty
    // is unusable.
    const Case cases[] = {
        {"a.ogg\n50\n120", 0, 50, 120, 7},     {"a.ogg\r\n50\r\n120\r\n3000", 0, 50, 120, 3000},
        {"a.ogg\n\n120", 0, 100, 120, 7},      {"a.ogg\n 40x", 0, 40, 100, 7},
        {"", kPlayFileUnusable, 0, 0, 0},      {"\na.ogg", kPlayFileUnusable, 0, 0, 0},
        {"a\n50", kPlayFileUnusable, 0, 0, 0}, {"\r\r", kPlayFileUnusable, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        SoundTestGame game;
        game.WriteData("a.ogg", "a");
        const int first = SoundManager.FirstTemporaryEntry(kSoundBgm);
        const int id = SoundManager.PlayFile(kSoundBgm, 0, 7, 100, 100, 0, c.text);
        if (c.id == kPlayFileUnusable) {
            EXPECT_EQ(id, kPlayFileUnusable);
            continue;
        }
        ASSERT_EQ(id, first);
        EXPECT_EQ(EntryFile(kSoundBgm, id), "a.ogg");
        EXPECT_EQ(EntryInt(kSoundBgm, id, 1), c.volume);
        EXPECT_EQ(EntryInt(kSoundBgm, id, 2), c.pitch);
        EXPECT_EQ(EntryInt(kSoundBgm, id, 3), c.loopStart);
        EXPECT_EQ(SoundManager::pass.lastFilePlayVolume, c.volume);
        SoundManager.Play(kSoundBgm, id, 0, 0, 0);
        SoundTestGame::Update(2);
        // Kit volume is percent times 2.5, so 50 gives 125 and 40 gives 100. Two updates are
        // needed because even a fade of 0 spends the first one at the start volume.
        EXPECT_EQ(game.kit.Volume(1), c.volume * 5 / 2);
    }
}

TEST(SoundLoading, TheFileThatPlaysAlreadyIsOnlyAdjusted) {
    SoundTestGame game;
    game.WriteData("a.ogg", "a");
    const int id = SoundManager.PlayFile(kSoundBgm, 0, 0, 100, 100, 0, "a.ogg");
    SoundManager.Play(kSoundBgm, id, 0, 0, 0);
    SoundTestGame::Update(2);
    game.kit.calls.clear();
    // kPlayFileDone is not an entry id: the running music has been adjusted in place and there is
    // nothing left to pass to Play.
    EXPECT_EQ(SoundManager.PlayFile(kSoundBgm, 4, 0, 60, 150, 0, "a.ogg"), kPlayFileDone);
    // Pitch is applied at once, 44100 * 150 / 100 = 66150, while the volume waits for the fade.
    EXPECT_EQ(game.kit.calls, (std::vector<std::string>{"freq 1 66150"}));
    // A fade of 4 frames is stored as 5 steps. It runs from the old volume, 100, to the new one,
    // 60.
    EXPECT_EQ(SoundManager.bgmFadeTotal, 5);
    EXPECT_EQ(SoundManager.bgmStartVolume, 100);
    EXPECT_EQ(SoundManager.bgmVolume, 60);
    EXPECT_EQ(CurrentScreenState.bgmSettings[kSoundSettingVolume], 60);
    EXPECT_EQ(CurrentScreenState.bgmSettings[kSoundSettingPitch], 150);
    SoundTestGame::Update(6);
    // After six updates the fade has arrived: 60 * 5 / 2 = 150.
    EXPECT_EQ(game.kit.Volume(1), 150);
    // The ring did not move.
    EXPECT_EQ(SoundManager::pass.tempSoundRingPos[kSoundBgm], 1);

    // A start position reads the file afresh and plays it as a new entry.
    const int again = SoundManager.PlayFile(kSoundBgm, 0, 0, 100, 100, 2500, "a.ogg");
    EXPECT_EQ(again, id + 1);
    // PlayFile itself has already released the old handle, before Play is called, so the file is
    // loaded again as handle 2.
    EXPECT_EQ(game.kit.sounds.count(1), 0u);
    SoundManager.Play(kSoundBgm, again, 0, 2500, 0);
    EXPECT_EQ(game.kit.sounds[2].positionMs, 2500);
}

TEST(SoundLoading, InitializeStopsTheMusicTheMidiPlayerIncludedAndStartsOver) {
    SoundTestGame game;
    game.WriteData("theme.mid", "MThd");
    game.WriteData("a.wav", "a");
    const int id = SoundManager.PlayFile(kSoundBgm, 0, 0, 100, 100, 0, "theme.mid");
    SoundManager.Play(kSoundBgm, id, 0, 0, 0);
    ASSERT_TRUE(game.kit.midi.playing);
    SoundManager.PlayFile(kSoundSe, 0, 0, 100, 100, 0, "a.wav");
    // This special name is a command, not a file. Though sent with the BGM kind, it clears the
    // effects and their cache as well.
    EXPECT_EQ(SoundManager.PlayFile(kSoundBgm, 0, 0, 100, 100, 0, kPlayFileInitialize), kPlayFileDone);
    EXPECT_FALSE(game.kit.midi.playing);
    EXPECT_TRUE(game.kit.sounds.empty());
    EXPECT_EQ(SoundManager.CountLoaded(), 0);
    EXPECT_TRUE(SoundManager.seFileHandles.empty());
    EXPECT_EQ(SoundManager.currentIsMidi, 0);
    EXPECT_EQ(SoundManager.bgmFadeLeft, kNoFade);
    EXPECT_EQ(SoundManager.preloaded, 0);
    EXPECT_EQ(CurrentScreenState.currentBgm, -1);
    EXPECT_EQ(SoundManager.bgmIsMidi.size(), static_cast<size_t>(SystemDatabase.DataCount(1) + 20));
}

TEST(SoundLoading, TemporarySoundEntriesAreTheLastTenOfEachTypeAndOutliveAReset) {
    SoundTestGame game;
    SystemDatabase.SetDataCount(1, 40);
    SystemDatabase.SetDataCount(2, 15);
    SystemDatabase.SetDataCount(3, 10);
    // Nonzero positions make it visible that ResetTempSoundEntries rewinds the ring as well as
    // working out the first entries: 40 - 10, 15 - 10 and 10 - 10.
    SoundManager::pass.tempSoundRingPos = {4, 5, 6};
    SoundManager::ResetTempSoundEntries();
    EXPECT_EQ(SoundManager::pass.tempSoundFirst, (std::array<int, 3>{30, 5, 0}));
    EXPECT_EQ(SoundManager::pass.tempSoundRingPos, (std::array<int, 3>{0, 0, 0}));
    // The pass state belongs to the outer loop's pass: a reset or a fresh record keeps it.
    SoundManager::pass.tempSoundRingPos = {1, 2, 3};
    SoundManager::pass.bgmEntryVolume = 70;
    SoundManager.Reset();
    // The plain name means the global object, which hides the class of the same name, so decltype
    // is needed to make a fresh one. The pass state is reached through the class, not the object,
    // and so survives the assignment.
    SoundManager = decltype(SoundManager)();
    EXPECT_EQ(SoundManager::pass.tempSoundFirst, (std::array<int, 3>{30, 5, 0}));
    EXPECT_EQ(SoundManager::pass.tempSoundRingPos, (std::array<int, 3>{1, 2, 3}));
    EXPECT_EQ(SoundManager::pass.bgmEntryVolume, 70);
    // Only this call clears the pass state, the first temporary entries included;
    // ResetTempSoundEntries has to work those out again.
    SoundManager::ResetPassState();
    EXPECT_EQ(SoundManager::pass.tempSoundFirst, (std::array<int, 3>{0, 0, 0}));
    EXPECT_EQ(SoundManager::pass.bgmEntryVolume, 0);
}

// A sound type with fewer than ten entries is all temporary entries, from entry 0.
TEST(SoundLoading, ATypeWithFewerThanTenEntriesStartsItsTemporaryEntriesAtZero) {
    SoundTestGame game;
    SystemDatabase.SetDataCount(kSoundSe + 1, 4);
    SoundManager::ResetTempSoundEntries();
    EXPECT_EQ(SoundManager.FirstTemporaryEntry(kSoundSe), 0);
    game.WriteData("a.wav", "a");
    // Six plays into a type of 4 entries: ids 0 to 3 overwrite its existing entries, and 4 and 5
    // extend the table to 6.
    for (int i = 0; i < 6; ++i) EXPECT_EQ(SoundManager.PlayFile(kSoundSe, 0, 0, 100, 100, 0, "a.wav"), i);
    EXPECT_EQ(SystemDatabase.DataCount(kSoundSe + 1), 6);
    SoundManager.Play(kSoundSe, 5, 0, 0, 0);
    SoundTestGame::Update();
    // All six plays name the same file, so they share one cached handle, 1, and entry 5 sounds
    // through it.
    EXPECT_TRUE(game.kit.Playing(1));
}

TEST(SoundLoading, AnSeReplacedInItsEntryWhileSoundingCanStillBeStopped) {
    SoundTestGame game;
    // "s<i>.wav". Appended, not "s" + std::to_string(i): GCC 12 takes that for an overlapping
    // copy (-Wrestrict).
    auto file = [](int i) { return std::string(1, 's').append(std::to_string(i)).append(".wav"); };
    for (int i = 0; i < 10; ++i) game.WriteData(file(i), "s");
    const int first = SoundManager.PlayFile(kSoundSe, 0, 0, 100, 100, 0, "s0.wav");
    SoundManager.Play(kSoundSe, first, 0, 0, 0);
    SoundTestGame::Update();
    ASSERT_TRUE(game.kit.Playing(1));
    // Nine plays fill the other slots, and the tenth comes back to the first entry while its
    // sound, handle 1, is still playing.
    for (int i = 1; i <= 10; ++i)
        SoundManager.PlayFile(kSoundSe, 0, 0, 100, 100, 0, file(i % 10));
    // The entry no longer leads to handle 1, so the manager remembers it here; otherwise nothing
    // could stop it. Idle sounds of replaced entries are not listed.
    EXPECT_EQ(SoundManager.orphanSe, (std::vector<int>{1}));
    SoundManager.StopSe(0);
    EXPECT_FALSE(game.kit.Playing(1));
    EXPECT_TRUE(SoundManager.orphanSe.empty());
}

TEST(SoundLoading, ReleasingKeepsWhatPlaysAndDropsTheRest) {
    SoundTestGame game;
    game.AddSound(kSoundBgm, 1, "a.ogg");
    game.AddSound(kSoundBgm, 2, "b.ogg");
    game.AddSound(kSoundSe, 1, "c.wav");
    game.AddSound(kSoundSe, 2, "d.wav");
    game.WriteData("e.wav", "e");
    SoundManager.Play(kSoundBgm, 1, 0, 0, 0);                                      // 1
    SoundManager.LoadDbSound(kSoundBgm, 2);                                        // 2
    // The delay of 5 keeps this effect waiting, as no update runs in this test. A waiting effect
    // must survive ReleaseUnused just like a sounding one.
    SoundManager.Play(kSoundSe, 1, 5, 0, 0);                                       // 3, queued
    SoundManager.LoadDbSound(kSoundSe, 2);                                         // 4
    const int slot = SoundManager.PlayFile(kSoundSe, 0, 0, 100, 100, 0, "e.wav");  // 5
    EXPECT_EQ(SoundManager.CountLoaded(), 5);

    // Refused because it is the current BGM. Entry 3 has nothing loaded and -1 is no entry, so
    // these return false too.
    EXPECT_FALSE(SoundManager.ReleaseSound(kSoundBgm, 1));
    EXPECT_FALSE(SoundManager.ReleaseSound(kSoundBgm, 3));
    EXPECT_FALSE(SoundManager.ReleaseSound(kSoundBgm, -1));
    EXPECT_TRUE(SoundManager.ReleaseSound(kSoundBgm, 2));
    EXPECT_EQ(game.kit.sounds.count(2), 0u);
    // A temporary entry also leaves the name cache.
    EXPECT_TRUE(SoundManager.ReleaseSound(kSoundSe, slot));
    EXPECT_TRUE(SoundManager.seFileHandles.empty());
    EXPECT_EQ(game.kit.sounds.count(5), 0u);

    // What sounds or waits in the queue stays; the idle SE goes.
    SoundManager.ReleaseUnused();
    EXPECT_EQ(game.kit.sounds.count(1), 1u);
    EXPECT_EQ(game.kit.sounds.count(3), 1u);
    EXPECT_EQ(game.kit.sounds.count(4), 0u);
    EXPECT_EQ(SoundManager.CountLoaded(), 2);

    game.WriteData("f.ogg", "f");
    SoundManager.LoadFile(kSoundBgm, 9, "f.ogg");
    // Takes the cache key, with the "Data/" prefix that LoadFile adds, not the name passed to
    // LoadFile.
    SoundManager.ForgetFile("Data/f.ogg");
    EXPECT_TRUE(SoundManager.musicFileHandles.empty());

    // With true, even the current music and the waiting effect are dropped, and the kit is emptied
    // as a whole.
    SoundManager.ReleaseUnused(true);
    EXPECT_EQ(SoundManager.CountLoaded(), 0);
    EXPECT_TRUE(game.kit.sounds.empty());
    EXPECT_EQ(game.kit.calls.back(), "deleteAll");
}

TEST(SoundLoading, PreloadPutsTheMidiEntriesInTheListAndMarksMissingOnes) {
    for (int enabled : {1, 0}) {
        SCOPED_TRACE(enabled);
        SoundTestGame game;
        MidiEnabled = enabled;
        game.AddSound(kSoundBgm, 1, "BGM/a.mid", "MThd");
        SoundTestGame::SetEntry(kSoundBgm, 2, "BGM/gone.MID");
        game.AddSound(kSoundBgm, 3, "BGM/c.ogg");
        SoundManager.bgmIsMidi.clear();
        // Even a stop order runs the preload if it has not happened yet, which also rebuilds the
        // flag table cleared above.
        SoundManager.Play(kSoundBgm, -1, 0, 0, 0);
        EXPECT_EQ(SoundManager.preloaded, 1);
        EXPECT_EQ(SoundManager.bgmIsMidi.size(), 35u);
        // The flags are 1 for a MIDI file, -1 for a MIDI name whose file is missing and 0 for a
        // sampled file.
        EXPECT_EQ(SoundManager.BgmMidiFlag(1), 1);
        EXPECT_EQ(SoundManager.BgmMidiFlag(2), -1);
        EXPECT_EQ(SoundManager.BgmMidiFlag(3), 0);
        // Entry 1 has list number 2. With MIDI switched off the file is not put in the list, yet
        // its flag is still 1 and the missing file is still reported.
        EXPECT_EQ(game.kit.midi.list.count(2), enabled ? 1u : 0u);
        EXPECT_EQ(SoundTestGame::Popups(),
                  (std::vector<std::string>{
                      "[初期化]MIDIファイル Type1-2:BGM/gone.MID が見つかりません\n\nMIDI読み込みエラー\n" +
                      ExecutionPositionText()}));
        // A missing MIDI file makes its entry do nothing.
        game.kit.calls.clear();
        SoundManager.Play(kSoundBgm, 2, 0, 0, 0);
        EXPECT_TRUE(game.kit.calls.empty());
    }
}

// The sound manager on the real kit: a looped Ogg file's tags become its loop points and the
// music is heard once its fade-in has run, also among the tags of a real file and its cover.
TEST(SoundLoading, PlaysThroughThePlatformKit) {
    ASSERT_TRUE(platform::InitAudioLoopback(44100));
    // Both sets name the same start and length, so one pair of expectations serves them: the loop
    // ends at 11025 + 22050 = 33075, inside the 44100 samples of the tone.
    const std::vector<std::vector<std::string>> tagSets = {{"LOOPSTART=11025", "LOOPLENGTH=22050"},
                                                           testsupport::TypicalVorbisTags(11025, 22050, 256 << 10)};
    for (const std::vector<std::string>& tags : tagSets) {
        SCOPED_TRACE(tags.size());
        SoundTestGame game;
        // Has to come after the game is built, as the game starts out with its recording kit. From
        // here on game.kit sees no calls, and the checks ask the platform instead.
        ActiveSoundKit = PlatformSoundKit();
        const std::vector<int16_t> tone = testsupport::SineTone(44100, 440, 44100, 0.5);
        game.AddSound(kSoundBgm, 1, "BGM/loop.ogg", testsupport::OggVorbisFile(tone, 1, 44100, tags, 0.3f));
        SoundManager.Play(kSoundBgm, 1, 0, 0, 0);
        const int handle = SoundManager.currentBgm;
        ASSERT_GT(handle, 0);
        EXPECT_EQ(platform::GetSoundLoopStartSamples(handle), 11025);
        EXPECT_EQ(platform::GetSoundLoopEndSamples(handle), 33075);
        SoundTestGame::Update(2);
        EXPECT_EQ(platform::GetSoundVolume(handle), 250);
        // Room for 4410 stereo frames, a tenth of a second at 44100 Hz, with two values per frame.
        std::vector<float> out(2 * 4410);
        ASSERT_TRUE(platform::RenderAudio(out.data(), 4410));
        EXPECT_GT(testsupport::Rms(out, 0), 0.05);
        // Replacing the manager releases the handles it held, so the platform must no longer know
        // this one. This has to happen while the audio output is still running.
        SoundManager = decltype(SoundManager)();
        EXPECT_FALSE(platform::IsSoundHandle(handle));
    }
    platform::ShutdownAudio();
}

}  // namespace
