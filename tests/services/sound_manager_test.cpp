#include "services/sound_manager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "core/run_values.h"
#include "data/database.h"
#include "data/database_access.h"
#include "platform/audio.h"
#include "services/game_ini.h"
#include "services/midi_library.h"
#include "services/sound_kit.h"
#include "state/screen_state.h"
#include "support/sound_test_game.h"
#include "support/sound_writers.h"

namespace {

using testsupport::SoundTestGame;

// The second word of a recorded call: the handle of the sound calls.
std::string HandleOf(const std::string& call) {
    const size_t start = call.find(' ');
    if (start == std::string::npos) return "";
    const size_t end = call.find(' ', start + 1);
    return call.substr(start + 1, end == std::string::npos ? std::string::npos : end - start - 1);
}

bool Called(const testsupport::RecordingSoundKit& kit, const std::string& call) {
    return std::find(kit.calls.begin(), kit.calls.end(), call) != kit.calls.end();
}

TEST(SoundManager, TheSEandBGMSettingGatesEachKindButMusicIdsAreStillRecorded) {
    struct Case {
        int gate;
        int kind;
        bool sounds;
    };
    const Case cases[] = {
        {0, kSoundBgm, false}, {1, kSoundBgm, false}, {2, kSoundBgm, true}, {3, kSoundBgm, true},
        {0, kSoundBgs, false}, {1, kSoundBgs, false}, {2, kSoundBgs, true}, {3, kSoundBgs, true},
        {0, kSoundSe, false},  {1, kSoundSe, true},   {2, kSoundSe, false}, {3, kSoundSe, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "gate " << c.gate << " kind " << c.kind);
        SoundTestGame game;
        game.AddSound(c.kind, 2, "a.ogg");
        SEandBGM = c.gate;
        SoundManager.Play(c.kind, 2, 0, 0, 0);
        SoundTestGame::Update();
        EXPECT_EQ(!game.kit.CallsStartingWith("play").empty(), c.sounds);
        EXPECT_EQ(!game.kit.CallsStartingWith("load").empty(), c.sounds);
        // A save made while the music is muted still knows what would play.
        if (c.kind == kSoundBgm) {
            EXPECT_EQ(CurrentScreenState.currentBgm, 2);
        }
        if (c.kind == kSoundBgs) {
            EXPECT_EQ(CurrentScreenState.currentBgs, 2);
        }
    }
}

TEST(SoundManager, TheStopIdOf16BitsCountsAsMinusOneAlsoWhenMuted) {
    SoundTestGame game;
    SEandBGM = kSoundGateSeOnly;
    SoundManager.Play(kSoundBgm, kSoundIdStop16, 0, 0, 0);
    EXPECT_EQ(CurrentScreenState.currentBgm, -1);
}

// A BGM change: the old music fades out while the new one fades in, frame by frame, in kit
// units (percent × 2.5). A fade of n frames takes n + 1 updates, fewer when a frame counts more.
TEST(SoundManager, BgmChangeFadesTheOldMusicOutAndTheNewOneIn) {
    struct Step {
        int outgoing;
        int incoming;
    };
    struct Case {
        int frameTimeFactor;
        std::vector<Step> steps;
    };
    const Case cases[] = {
        {1, {{250, 0}, {187, 50}, {125, 100}, {62, 150}, {0, 200}}},
        {2, {{250, 0}, {125, 100}, {0, 200}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "frame time factor " << c.frameTimeFactor);
        SoundTestGame game;
        game.AddSound(kSoundBgm, 1, "BGM/a.ogg");
        game.AddSound(kSoundBgm, 2, "BGM/b.ogg", "b", 80);
        FrameTimeFactor = c.frameTimeFactor;
        SoundManager.Play(kSoundBgm, 1, 0, 0, 0);
        const int a = SoundManager.currentBgm;
        // A fade of 0 frames still passes one update at the start volume.
        SoundTestGame::Update();
        EXPECT_EQ(game.kit.Volume(a), 0);
        SoundTestGame::Update();
        EXPECT_EQ(game.kit.Volume(a), 250);

        SoundManager.Play(kSoundBgm, 2, 3, 0, 0);
        const int b = SoundManager.currentBgm;
        ASSERT_NE(a, b);
        EXPECT_TRUE(game.kit.Playing(b));
        for (const Step& step : c.steps) {
            SoundTestGame::Update();
            EXPECT_EQ(game.kit.Volume(b), step.incoming);
            if (&step != &c.steps.back()) {
                EXPECT_EQ(game.kit.Volume(a), step.outgoing);
            }
        }
        // The faded-out music is released with its entry.
        EXPECT_EQ(game.kit.sounds.count(a), 0u);
        EXPECT_EQ(SoundManager.EntryHandle(kSoundBgm, 1), 0);
        EXPECT_EQ(SoundManager.bgmFadeLeft, kNoFade);
        game.kit.calls.clear();
        SoundTestGame::Update(3);
        EXPECT_TRUE(game.kit.calls.empty());
        EXPECT_EQ(CurrentScreenState.currentBgm, 2);
        EXPECT_EQ(CurrentScreenState.bgmFileName, "BGM/b.ogg");
        EXPECT_EQ(SoundManager::pass.bgmEntryVolume, 80);
    }
}

TEST(SoundManager, AFadeBelowZeroIsNoFadeAndAFadeTotalOfZeroNeverDivides) {
    SoundTestGame game;
    game.AddSound(kSoundBgm, 1, "a.ogg");
    SoundManager.Play(kSoundBgm, 1, -1, 0, 0);
    EXPECT_EQ(SoundManager.bgmFadeTotal, 1);
    SoundTestGame::Update(2);
    EXPECT_EQ(game.kit.Volume(SoundManager.currentBgm), 250);
    // Other writers set the fade fields directly.
    SoundManager.bgmFadeLeft = 0;
    SoundManager.bgmFadeTotal = 0;
    SoundManager.bgsFadeLeft = 2;
    SoundManager.bgsFadeTotal = -5;
    SoundTestGame::Update(3);
    EXPECT_EQ(SoundManager.bgmFadeLeft, kNoFade);
    EXPECT_EQ(SoundManager.bgsFadeLeft, kNoFade);
}

TEST(SoundManager, PlayingTheCurrentBgmAgainGoesOnAndAStartPositionSeeks) {
    SoundTestGame game;
    game.AddSound(kSoundBgm, 1, "a.ogg", "a", 60);
    SoundManager.Play(kSoundBgm, 1, 0, 0, 0);
    SoundTestGame::Update(2);
    const int a = SoundManager.currentBgm;
    game.kit.calls.clear();
    SoundManager::pass.bgmEntryVolume = 0;
    SoundManager.Play(kSoundBgm, 1, 10, 0, 0);
    EXPECT_TRUE(game.kit.calls.empty());
    EXPECT_EQ(SoundManager.bgmFadeLeft, kNoFade);
    EXPECT_EQ(SoundManager::pass.bgmEntryVolume, 60);

    SoundManager.Play(kSoundBgm, 1, 10, 1500, 0);
    const std::string h = std::to_string(a);
    EXPECT_EQ(game.kit.calls,
              (std::vector<std::string>{"stop " + h, "seek " + h + " 1500", "play " + h + " loop resume"}));
}

TEST(SoundManager, BgmLoopAndPitchComeFromTheEntryOrTheFileTags) {
    struct Case {
        const char* bytes;
        int loopStartField;
        int pitch;
        std::vector<std::string> calls;  // after "load 1 stream 3"; handle 1
    };
    const Case cases[] = {
        {"LOOPSTART=44100 LOOPLENGTH=88200",
         0,
         0,
         {"loopStart 1 44100", "loopEnd 1 132300", "freq 1 -1", "volume 1 0", "play 1 loop top"}},
        {"LOOPSTART=44100 LOOPLENGTH=88200",
         1500,
         120,
         {"loopStartMs 1 1500", "freq 1 52920", "volume 1 0", "play 1 loop top"}},
        {"no tags", 0, 50, {"loopStartMs 1 0", "freq 1 22050", "volume 1 0", "play 1 loop top"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        SoundTestGame game;
        game.AddSound(kSoundBgm, 1, "a.ogg", c.bytes, 0, c.pitch, c.loopStartField);
        SoundManager.Play(kSoundBgm, 1, 0, 0, 0);
        std::vector<std::string> expected{"load 1 stream 3"};
        expected.insert(expected.end(), c.calls.begin(), c.calls.end());
        EXPECT_EQ(game.kit.calls, expected);
        EXPECT_EQ(SoundManager.bgmPitch, c.pitch == 0 ? 100 : c.pitch);
        EXPECT_EQ(CurrentScreenState.bgmSettings[kSoundSettingLoopStart], c.loopStartField);
    }
}

TEST(SoundManager, BgsAppliesOnlyTheLoopStartAndNeverFallsSilentByItsMasterVolume) {
    SoundTestGame game;
    game.AddSound(kSoundBgs, 1, "rain.ogg", "LOOPSTART=10 LOOPLENGTH=20", 0, 0, 0);
    CurrentScreenState.bgsVolumeCorrection = 0;
    SoundManager.Play(kSoundBgs, 1, 0, 0, 0);
    EXPECT_EQ(game.kit.calls, (std::vector<std::string>{"load 1 stream 3", "loopStart 1 10", "freq 1 -1", "volume 1 0",
                                                        "play 1 loop top", "volume 1 0"}));
    EXPECT_EQ(SoundManager.bgsVolume, 1);
    SoundTestGame::Update(2);
    EXPECT_EQ(game.kit.Volume(1), 2);
    // The same id again changes nothing, not even with a start position.
    game.kit.calls.clear();
    SoundManager.Play(kSoundBgs, 1, 0, 500, 0);
    EXPECT_TRUE(game.kit.calls.empty());
}

TEST(SoundManager, StoppingWithoutFadeDropsAnEntrysHandleAtOnceAndAFilePlayedOneAfterItsLastStep) {
    SoundTestGame game;
    game.AddSound(kSoundBgm, 1, "a.ogg");
    SoundManager.Play(kSoundBgm, 1, 0, 0, 0);
    SoundTestGame::Update(2);
    SoundManager.Play(kSoundBgm, -1, 0, 0, 0);
    EXPECT_EQ(game.kit.sounds.count(1), 0u);
    EXPECT_EQ(SoundManager.EntryHandle(kSoundBgm, 1), 0);
    EXPECT_EQ(CurrentScreenState.currentBgm, -1);
    EXPECT_EQ(CurrentScreenState.bgmFileName, "");

    // Played by file name: the handle rings out through the last fade step and then goes; it
    // would otherwise stay in the kit with nothing left that knows it.
    game.WriteData("b.ogg", "b");
    const int slot = SoundManager.PlayFile(kSoundBgm, 0, 0, 100, 100, 0, "b.ogg");
    SoundManager.Play(kSoundBgm, slot, 0, 0, 0);
    SoundTestGame::Update(2);
    const int b = SoundManager.currentBgm;
    SoundManager.Play(kSoundBgm, -1, 0, 0, 0);
    EXPECT_EQ(game.kit.sounds.count(b), 1u);
    SoundTestGame::Update();
    EXPECT_EQ(game.kit.Volume(b), 250);
    SoundTestGame::Update();
    EXPECT_EQ(game.kit.sounds.count(b), 0u);
    EXPECT_TRUE(SoundManager.musicFileHandles.empty());
}

// An id past every entry reads no MIDI flag from outside the table: it counts as a sampled
// temporary entry without a sound, which is reported and leaves no BGM.
TEST(SoundManager, AnIdOutsideTheMidiTableCountsAsSampled) {
    SoundTestGame game;
    const int beyond = static_cast<int>(SoundManager.bgmIsMidi.size()) + 1000;
    SoundManager.Play(kSoundBgm, beyond, 0, 0, 0);
    EXPECT_EQ(CurrentScreenState.currentBgm, -1);
    ASSERT_FALSE(SoundTestGame::Popups().empty());
    EXPECT_NE(SoundTestGame::Popups().back().find("サウンドデータを正常に読み込めませんでした"), std::string::npos);
    EXPECT_TRUE(game.kit.CallsStartingWith("midi").empty());
    EXPECT_EQ(SoundManager.BgmMidiFlag(-5), 0);
}

// SE delays count down by the frame time factor; a delay below 0 counts as none.
TEST(SoundManager, AnSeStartsWhenItsDelayRunsOut) {
    struct Case {
        int delay;
        int factor;
        int startsOnUpdate;
    };
    const Case cases[] = {{0, 1, 1}, {1, 1, 2}, {3, 1, 4}, {3, 2, 3}, {4, 2, 3}, {-5, 1, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "delay " << c.delay << " factor " << c.factor);
        SoundTestGame game;
        game.AddSound(kSoundSe, 1, "SE/beep.wav");
        FrameTimeFactor = c.factor;
        SoundManager.Play(kSoundSe, 1, c.delay, 0, 0);
        int started = 0;
        for (int update = 1; update <= 6 && started == 0; ++update) {
            SoundTestGame::Update();
            if (game.kit.Playing(1)) started = update;
        }
        EXPECT_EQ(started, c.startsOnUpdate);
        EXPECT_EQ(game.kit.CallsStartingWith("play 1 once top").size(), 1u);
    }
}

TEST(SoundManager, SeVolumeAndPitchFollowTheEntryTheMasterVolumeAndTheVolumeFactor) {
    struct Case {
        int dataVersion;
        int fieldVolume;
        int master;
        int pitch;
        int kitVolume;
        int frequency;
    };
    const Case cases[] = {
        {300, 0, 100, 0, 250, -1},
        {300, 50, 100, 150, 125, 66150},
        {300, 50, 1, 0, 2, -1},
        {300, 0, 60, 0, 150, -1},
        {210, 80, 100, 0, 80, -1},
        {211, 80, 100, 0, 200, -1},
        {300, 100, 2000000000, 0, 2147483647, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "version " << c.dataVersion << " volume " << c.fieldVolume << " master "
                                        << c.master);
        SoundTestGame game(5, c.dataVersion);
        game.AddSound(kSoundSe, 1, "beep.wav", "b", c.fieldVolume, c.pitch);
        CurrentScreenState.seVolumeCorrection = c.master;
        SoundTestGame::Update();
        SoundManager.Play(kSoundSe, 1, 0, 0, 0);
        EXPECT_EQ(game.kit.Volume(1), c.kitVolume);
        EXPECT_EQ(game.kit.sounds[1].frequency, c.frequency);
    }
    // No SE at all while its master volume is 0.
    SoundTestGame game;
    game.AddSound(kSoundSe, 1, "beep.wav");
    CurrentScreenState.seVolumeCorrection = 0;
    SoundManager.Play(kSoundSe, 1, 0, 0, 0);
    EXPECT_TRUE(game.kit.calls.empty());
}

TEST(SoundManager, FinishedSesLeaveTheQueueAndTheirHandlesAreReleased) {
    SoundTestGame game;
    game.AddSound(kSoundSe, 1, "a.wav");
    game.AddSound(kSoundSe, 2, "b.wav");
    SoundManager.Play(kSoundSe, 1, 0, 0, 0);  // handle 1
    SoundManager.Play(kSoundSe, 2, 0, 0, 7);  // handle 2, duplicated as 3
    SoundTestGame::Update();
    EXPECT_TRUE(game.kit.Playing(1));
    EXPECT_TRUE(game.kit.Playing(3));
    EXPECT_FALSE(game.kit.Playing(2));
    game.kit.Finish(1);
    game.kit.Finish(3);
    SoundTestGame::Update();
    EXPECT_TRUE(SoundManager.seHandle.empty());
    // The plain SE goes with its entry; the tagged copy goes, its entry stays loaded.
    EXPECT_EQ(game.kit.sounds.count(1), 0u);
    EXPECT_EQ(SoundManager.EntryHandle(kSoundSe, 1), 0);
    EXPECT_EQ(game.kit.sounds.count(3), 0u);
    EXPECT_EQ(SoundManager.EntryHandle(kSoundSe, 2), 2);
}

// A stop order waits for its delay like an SE, stops only the SEs with its tag (all for -1),
// and ends that update's starts: an SE that falls due behind it is dropped unheard.
TEST(SoundManager, DelayedStopOrdersStopTheirTagAndNeverReachTheKitThemselves) {
    struct Case {
        int stopTag;
        bool fiveStopped;
        bool sixStopped;
    };
    for (Case c : {Case{5, true, false}, Case{-1, true, true}}) {
        SCOPED_TRACE(c.stopTag);
        SoundTestGame game;
        game.AddSound(kSoundSe, 1, "a.wav");
        game.AddSound(kSoundSe, 2, "b.wav");
        SoundManager.Play(kSoundSe, 1, 0, 0, 5);  // 1, copy 2
        SoundManager.Play(kSoundSe, 2, 0, 0, 6);  // 3, copy 4
        SoundTestGame::Update();
        ASSERT_TRUE(game.kit.Playing(2) && game.kit.Playing(4));
        SoundManager.Play(kSoundSe, -1, 2, 0, c.stopTag);
        SoundManager.Play(kSoundSe, 1, 2, 0, 0);  // due with the stop order, behind it
        SoundTestGame::Update(2);
        EXPECT_TRUE(game.kit.Playing(2));
        SoundTestGame::Update();
        EXPECT_EQ(game.kit.sounds.count(2) == 0, c.fiveStopped);
        EXPECT_EQ(game.kit.sounds.count(4) == 0, c.sixStopped);
        SoundTestGame::Update(2);
        EXPECT_EQ(game.kit.CallsStartingWith("play 1").size(), 0u);
        // A second stop order falling due in the same update is dropped the same way.
        SoundManager.Play(kSoundSe, -1, 1, 0, 9);
        SoundManager.Play(kSoundSe, -1, 1, 0, 8);
        SoundTestGame::Update(4);
        EXPECT_EQ(std::count(SoundManager.seHandle.begin(), SoundManager.seHandle.end(), kSeStopOrder), 0);
        // No call names the stop orders' handle -1.
        for (const std::string& call : game.kit.calls) {
            EXPECT_NE(HandleOf(call), "-1") << call;
        }
    }
}

TEST(SoundManager, StopSeWithoutTagStopsEverySeAndTheOrphans) {
    SoundTestGame game;
    game.AddSound(kSoundSe, 1, "a.wav");
    SoundManager.Play(kSoundSe, 1, 0, 0, 0);
    SoundManager.Play(kSoundSe, 1, 0, 0, 3);
    SoundTestGame::Update();
    SoundManager.orphanSe.push_back(1);
    SoundManager.StopSe();
    EXPECT_FALSE(game.kit.Playing(1));
    EXPECT_EQ(game.kit.sounds.count(2), 0u);
    EXPECT_TRUE(SoundManager.seHandle.empty());
    EXPECT_TRUE(SoundManager.orphanSe.empty());
}

TEST(SoundManager, MidiVolumeCurveSoftensTheLowRangeByDataVersion) {
    struct Case {
        int dataVersion;
        int in;
        int out;
    };
    const Case cases[] = {{300, 0, 0},       {300, -100, -100}, {300, -110, -110}, {300, -120, -115}, {300, -139, -125},
                          {211, -127, -119}, {210, -127, -63},  {210, -1, 0},      {210, 0, 0},       {210, 10, 10}};
    for (const Case& c : cases) {
        SoundTestGame game(5, c.dataVersion);
        EXPECT_EQ(MidiVolumeCurve(c.in), c.out) << c.dataVersion << " " << c.in;
    }
}

class SoundManagerMidi : public ::testing::Test {
protected:
    void SetUp() override {
        game.AddSound(kSoundBgm, 2, "BGM/theme.mid", "MThd", 0, 150, 30);
        game.AddSound(kSoundBgm, 3, "BGM/town.ogg");
    }
    SoundTestGame game;
};

TEST_F(SoundManagerMidi, AMidiEntryPlaysThroughTheMidiPlayer) {
    SoundManager.Play(kSoundBgm, 2, 0, 250, 0);
    EXPECT_EQ(game.kit.calls,
              (std::vector<std::string>{"midiAdd 3", "midiVolume -127", "midiTempo 1.50", "midiPlay 3 250 24"}));
    EXPECT_EQ(SoundManager.BgmMidiFlag(2), 1);
    EXPECT_EQ(SoundManager.midiListId, 3);
    EXPECT_EQ(CurrentScreenState.bgmFileName, "BGM/theme.mid");
    SoundTestGame::Update(2);
    EXPECT_EQ(game.kit.midi.volume, MidiVolumeCurve(static_cast<int>((100 - 110.0) * 1.27)));

    MidiEnabled = 0;
    SoundManager.Play(kSoundBgm, -1, 0, 0, 0);
    game.kit.calls.clear();
    SoundManager.Play(kSoundBgm, 2, 0, 0, 0);
    EXPECT_TRUE(game.kit.CallsStartingWith("midiPlay").empty());
    EXPECT_EQ(CurrentScreenState.currentBgm, 2);
}

TEST_F(SoundManagerMidi, VolumeZeroPausesThePlayerOnceAfterTheFadeAndAVolumeResumesIt) {
    SoundManager.Play(kSoundBgm, 2, 0, 0, 0);
    SoundTestGame::Update(2);
    // What the BGM volume variable does: a three-step change to the new target.
    auto retarget = [](int volume) {
        SoundManager.bgmFadeLeft = SoundManager.bgmFadeTotal = 3;
        SoundManager.bgmStartVolume = SoundManager.bgmVolume;
        SoundManager.bgmVolume = volume;
    };
    retarget(0);
    SoundTestGame::Update(3);
    EXPECT_FALSE(game.kit.midi.paused);
    SoundTestGame::Update(3);
    EXPECT_TRUE(game.kit.midi.paused);
    EXPECT_EQ(game.kit.CallsStartingWith("midiPause").size(), 1u);
    retarget(50);
    SoundTestGame::Update();
    EXPECT_FALSE(game.kit.midi.paused);
    EXPECT_EQ(game.kit.CallsStartingWith("midiRestart").size(), 1u);
}

TEST_F(SoundManagerMidi, AMidiBgmFadesOutUnderASampledOneAndThePlayerStopsAtTheEnd) {
    SoundManager.Play(kSoundBgm, 2, 0, 0, 0);
    SoundTestGame::Update(2);
    game.kit.calls.clear();
    SoundManager.Play(kSoundBgm, 3, 2, 0, 0);
    SoundTestGame::Update(4);
    EXPECT_EQ(game.kit.CallsStartingWith("midi"),
              (std::vector<std::string>{"midiVolume -12", "midiVolume -55", "midiVolume -97", "midiVolume -125",
                                        "midiStop"}));
    // The next change stops the player once more and gives it a moment before the new music.
    game.kit.calls.clear();
    SoundManager.Play(kSoundBgm, -1, 0, 0, 0);
    EXPECT_TRUE(Called(game.kit, "midiStop"));
    EXPECT_TRUE(Called(game.kit, "sleep 1"));
}

// The reset pass after a load plays the saved music again; music played by file name comes back
// as the first temporary entry of its own kind.
TEST(SoundManager, RestoringMusicAfterALoadRegistersFilePlayedMusicUnderItsOwnKind) {
    SoundTestGame game;
    // Fewer BGS entries than BGM entries: the BGS's first temporary entry (3) is a BGM entry
    // that holds a MIDI file.
    SystemDatabase.SetDataCount(kSoundBgs + 1, 3 + 10);
    SoundManager::ResetTempSoundEntries();
    ASSERT_EQ(SoundManager.FirstTemporaryEntry(kSoundBgs), 3);
    game.AddSound(kSoundBgm, 3, "BGM/theme.mid", "MThd");
    game.WriteData("BGM/town.ogg", "town");
    game.WriteData("BGS/rain.ogg", "rain");
    SoundManager.Preload();
    ASSERT_EQ(SoundManager.BgmMidiFlag(3), 1);
    game.kit.calls.clear();

    ScreenState& saved = CurrentScreenState;
    saved.currentBgm = kPlayedByFileId;
    saved.bgmFileName = "BGM/town.ogg";
    saved.bgmSettings[kSoundSettingVolume] = 80;
    saved.currentBgs = 5;
    saved.bgsFileName = "BGS/rain.ogg";
    saved.bgsSettings[kSoundSettingVolume] = 70;
    saved.bgsSettings[kSoundSettingPitch] = 110;
    SoundManager.RestoreMusicAfterLoad();

    const int bgmSlot = SoundManager.FirstTemporaryEntry(kSoundBgm);
    EXPECT_EQ(saved.currentBgm, bgmSlot);
    EXPECT_EQ(saved.currentBgs, 3);
    EXPECT_EQ(SystemDatabase.tables[1].entries[static_cast<size_t>(bgmSlot)].strings[0], "BGM/town.ogg");
    EXPECT_EQ(SystemDatabase.tables[2].entries[3].strings[0], "BGS/rain.ogg");
    EXPECT_EQ(SoundManager::pass.tempSoundRingPos[kSoundBgm], 1);
    EXPECT_EQ(SoundManager::pass.tempSoundRingPos[kSoundBgs], 1);
    // The BGM entry 3 keeps its MIDI file.
    EXPECT_EQ(SoundManager.BgmMidiFlag(3), 1);
    EXPECT_TRUE(game.kit.CallsStartingWith("midiDelete 4").empty());
    EXPECT_EQ(game.kit.midi.list.count(4), 1u);
    // Both play with the fade of the reset pass.
    EXPECT_NE(SoundManager.currentBgs, 0);
    EXPECT_EQ(SoundManager.EntryHandle(kSoundBgs, 3), SoundManager.currentBgs);
    EXPECT_TRUE(game.kit.Playing(SoundManager.currentBgs));
    EXPECT_TRUE(game.kit.Playing(SoundManager.currentBgm));
    EXPECT_EQ(SoundManager.bgmFadeTotal, kRestoredMusicFade + 1);
    EXPECT_EQ(SoundManager.bgsVolume, 70);
    EXPECT_EQ(game.kit.sounds[SoundManager.currentBgs].frequency, 44100 * 110 / 100);

    // A saved id played by file name without its file name restores silence.
    saved.currentBgm = kPlayedByFileId;
    saved.bgmFileName = "";
    SoundManager.RestoreMusicAfterLoad();
    EXPECT_EQ(saved.currentBgm, -1);
}

TEST(SoundManager, ChoiceCursorSeAndLoadedCount) {
    SoundTestGame game;
    game.AddSound(kSoundSe, 1, "a.wav");
    SoundManager.PlaySeIfSet(2);  // no file name
    SoundManager.PlaySeIfSet(-1);
    EXPECT_TRUE(game.kit.calls.empty());
    SoundManager.PlaySeIfSet(1);
    EXPECT_EQ(SoundManager.seTag, (std::vector<int32_t>{-1}));
    EXPECT_EQ(SoundManager.CountLoaded(), 1);
}

// --- On the real kit, rendered through the loopback output --------------------------------------

constexpr int kLoopbackRate = 44100;
// The level of the committed WAV tone (a sine at half scale) at full volume.
const double kToneRms = testsupport::kToneWavAmplitude * 32767.0 / 32768.0 / std::sqrt(2.0);

// The amplitude factor of a kit volume: the current curve squares the fraction of 255, the older
// one (data version 210 and before) is linear up to full level at 100.
double CurveGain(int kitVolume, bool older) {
    if (older) return std::min(kitVolume, 100) / 100.0;
    return (kitVolume / 255.0) * (kitVolume / 255.0);
}

class SoundManagerLoopback : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(platform::InitAudioLoopback(kLoopbackRate)); }
    void TearDown() override {
        MidiLibrary::Instance() = MidiLibrary();
        platform::SetSoundVolumeCurve(platform::SoundVolumeCurve::Current);
        platform::ShutdownAudio();
    }

    // A sound test game whose manager plays through the platform, with the volume curve that
    // start-up chooses for the data version.
    struct Game : SoundTestGame {
        explicit Game(int dataVersion = 300) : SoundTestGame(5, dataVersion) {
            ActiveSoundKit = PlatformSoundKit();
            platform::SetSoundVolumeCurve(dataVersion <= kOlderVolumeDataVersion ? platform::SoundVolumeCurve::Older
                                                                                 : platform::SoundVolumeCurve::Current);
        }
    };

    static std::vector<float> Render(int frames) {
        std::vector<float> out(static_cast<size_t>(frames) * 2);
        EXPECT_TRUE(platform::RenderAudio(out.data(), frames));
        return out;
    }
};

// The committed Ogg file's tags become the loop of the BGM: after each pass through the loop end
// the music goes on exactly as it did from the loop start, not one frame early or late.
TEST_F(SoundManagerLoopback, ALoopedOggWrapsAtTheSampleItsTagsName) {
    using namespace testsupport;
    Game game;
    game.AddSound(kSoundBgm, 1, "BGM/loop.ogg", ReadSoundFixture(kLoopOggFixture));
    SoundManager.Play(kSoundBgm, 1, 0, 0, 0);
    SoundTestGame::Update(2);
    const int handle = SoundManager.currentBgm;
    ASSERT_GT(handle, 0);
    constexpr int kLoopEnd = kLoopOggLoopStart + kLoopOggLoopLength;
    constexpr int kRendered = kLoopEnd + kLoopOggLoopLength + 2000;
    const std::vector<float> out = Render(kRendered);

    // Root-mean-square difference of 400 heard frames from `heard` on against those from `earlier`.
    auto difference = [&](int heard, int earlier) {
        double sum = 0;
        for (int k = 0; k < 400; ++k) {
            const double d = out[static_cast<size_t>(2 * (heard + k))] - out[static_cast<size_t>(2 * (earlier + k))];
            sum += d * d;
        }
        return std::sqrt(sum / 400);
    };
    for (int wrap : {kLoopEnd, kLoopEnd + kLoopOggLoopLength}) {
        SCOPED_TRACE(wrap);
        EXPECT_LT(difference(wrap, kLoopOggLoopStart), 1e-3);
        EXPECT_GT(difference(wrap, kLoopOggLoopStart + 1), 0.02);
        EXPECT_GT(difference(wrap, kLoopOggLoopStart - 1), 0.02);
    }
    // Before the first wrap the file plays straight on, at the kit volume of a full entry.
    const std::vector<int16_t> tone = LoopOggTone();
    const double gain = CurveGain(250, false);
    for (int frame : {1000, kLoopEnd - 1})
        EXPECT_NEAR(out[static_cast<size_t>(2 * frame)], tone[static_cast<size_t>(frame)] / 32768.0 * gain, 0.02);
    EXPECT_EQ(platform::GetSoundPositionSamples(handle),
              kLoopOggLoopStart + (kRendered - kLoopOggLoopStart) % kLoopOggLoopLength);
}

// A fade-in of 4 frames over the committed WAV tone: each update moves the rendered level one step
// along the volume curve of the game's data version, and the sixth update reaches the target.
TEST_F(SoundManagerLoopback, AFadeReachesItsTargetInTheRightNumberOfFrames) {
    struct Case {
        int dataVersion;
        std::vector<int> kitVolumes;  // after each update
    };
    const Case cases[] = {
        {300, {0, 50, 100, 150, 200, 250, 250}},
        {210, {0, 20, 40, 60, 80, 100, 100}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dataVersion);
        const bool older = c.dataVersion <= kOlderVolumeDataVersion;
        Game game(c.dataVersion);
        game.AddSound(kSoundBgm, 1, "BGM/tone.wav", testsupport::ReadSoundFixture(testsupport::kToneWavFixture));
        SoundManager.Play(kSoundBgm, 1, 4, 0, 0);
        const int handle = SoundManager.currentBgm;
        ASSERT_GT(handle, 0);
        for (size_t update = 0; update < c.kitVolumes.size(); ++update) {
            SCOPED_TRACE(update + 1);
            SoundTestGame::Update();
            EXPECT_EQ(platform::GetSoundVolume(handle), c.kitVolumes[update]);
            EXPECT_EQ(SoundManager.bgmFadeLeft == kNoFade, update + 1 >= 6);
            // Ten whole periods of the tone, once the new gain has settled.
            const std::vector<float> out = Render(2048);
            const double expected = kToneRms * CurveGain(c.kitVolumes[update], older);
            EXPECT_NEAR(testsupport::Rms(out, 0, 1024, 1000), expected, expected * 0.02 + 1e-4);
            EXPECT_NEAR(testsupport::Rms(out, 1, 1024, 1000), expected, expected * 0.02 + 1e-4);
        }
    }
}

// An entry's volume and pitch reach the samples: half volume is 125 kit units, 150 % pitch plays
// the tone at 1.5 times its frequency (and speed).
TEST_F(SoundManagerLoopback, EntryVolumeAndPitchReachTheRenderedSamples) {
    using namespace testsupport;
    Game game;
    game.AddSound(kSoundBgm, 1, "BGM/tone.wav", ReadSoundFixture(kToneWavFixture), 50, 150);
    SoundManager.Play(kSoundBgm, 1, 0, 0, 0);
    SoundTestGame::Update(2);
    const int handle = SoundManager.currentBgm;
    EXPECT_EQ(platform::GetSoundFrequency(handle), kToneWavRate * 150 / 100);
    const std::vector<float> out = Render(kLoopbackRate);
    EXPECT_NEAR(RisingZeroCrossings(out, 0), kToneWavHz * 1.5, 2);
    const double expected = kToneRms * CurveGain(125, false);
    EXPECT_NEAR(Rms(out, 0, 1000), expected, expected * 0.02);
}

// A MIDI BGM from the committed file: heard through the MIDI player at the level its fade sets,
// with the position and length the game reads; a stop without fade silences it after one step.
TEST_F(SoundManagerLoopback, AMidiBgmIsHeardAndReportsItsPositionAndLength) {
    using namespace testsupport;
    LoadMidiLibraryAtStartUp(1, 0);
    ASSERT_TRUE(MidiLibrary::Instance().IsLoaded()) << "the General MIDI soundfont (timgm6mb-soundfont) is missing";
    Game game;
    game.AddSound(kSoundBgm, 1, "BGM/theme.mid", ReadSoundFixture(kThemeMidiFixture));
    SoundManager.Play(kSoundBgm, 1, 0, 0, 0);
    ASSERT_EQ(SoundManager.currentIsMidi, 1);
    SoundTestGame::Update(2);
    std::vector<float> out = Render(kLoopbackRate / 2);
    EXPECT_GT(Rms(out, 0), 0.02);
    EXPECT_GT(Rms(out, 1), 0.02);

    auto int32At = [](const uint8_t* record, size_t offset) {
        int32_t value = 0;
        std::memcpy(&value, record + offset, sizeof value);
        return value;
    };
    uint8_t status[20] = {};
    ASSERT_EQ(MidiLibrary::Instance().GetPlayerStatus(status), 0);
    EXPECT_NEAR(int32At(status, 8), 500, 2);
    uint8_t info[36] = {};
    ASSERT_EQ(MidiLibrary::Instance().GetSmfInformation(info, SoundManager.midiListId), 0);
    EXPECT_EQ(int32At(info, 4), kThemeMidiLengthMs);

    SoundManager.Play(kSoundBgm, -1, 0, 0, 0);
    SoundTestGame::Update(2);
    Render(kLoopbackRate / 10);
    EXPECT_EQ(Peak(Render(kLoopbackRate / 10), 0), 0.0);
    ASSERT_EQ(MidiLibrary::Instance().GetPlayerStatus(status), 0);
    EXPECT_EQ(int32At(status, 0), 0);  // stopped
}

}  // namespace
