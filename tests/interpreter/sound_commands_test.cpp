#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/database_access.h"
#include "interpreter/commands/sound.h"
#include "interpreter/variable_store.h"
#include "services/sound_manager.h"
#include "state/screen_state.h"
#include "state/shell_state.h"
#include "support/interpreter_world.h"
#include "support/records_writer.h"
#include "support/sound_test_game.h"
#include "support/variable_numbers.h"

namespace {

using testsupport::kNormalVariable0;

using testsupport::Command;

constexpr int32_t kSound = 140;
constexpr int32_t kSyntheticVoice = 141;

// The option word: operation, kind, entry id, and where the id comes from.
enum Operation { kPlay, kLoad, kRelease, kReleaseUnused };
constexpr int kIdFromVariable = 1 << 24;
constexpr int kIdFromFile = 2 << 24;

int SoundOptions(int operation, int kind, int id = 0) {
    return operation | kind << 4 | id << 8;
}

// The sound command with its int arguments after the option word.
EventCommand Sound(int options, std::vector<int32_t> more = {}, const std::string& file = "") {
    std::vector<int32_t> arguments = {options};
    arguments.insert(arguments.end(), more.begin(), more.end());
    return Command(kSound, arguments, {file});
}

// An interpreter world whose system database holds five sound entries per kind (and the ten
// temporary ones), with the recording sound kit: BGM 2 and SE 1 name files.
class SoundCommand : public ::testing::Test {
protected:
    SoundCommand() {
        ShellState.SceneState = kSceneRunning;
        game.AddSound(kSoundBgm, 2, "BGM/theme.ogg");
        game.AddSound(kSoundSe, 1, "SE/hit.wav");
        game.WriteData("SE/hit2.wav", "hit2");
        game.kit.calls.clear();
    }
    void Run(std::vector<EventCommand> commands) { world.RunCommands(std::move(commands)); }
    std::vector<std::string> Calls(const std::string& prefix) const { return game.kit.CallsStartingWith(prefix); }

    testsupport::InterpreterWorld world;
    testsupport::SoundTestGame game;
};

TEST_F(SoundCommand, PlaysAndStopsEntriesByNumberOrVariable) {
    // Four int arguments: no start position, the music starts from the top.
    Run({Sound(SoundOptions(kPlay, kSoundBgm, 2), {0, 0})});
    EXPECT_EQ(CurrentScreenState.currentBgm, 2);
    ASSERT_EQ(Calls("play").size(), 1u);
    EXPECT_TRUE(Calls("seek").empty());
    // 0xFFFF in the id bits stops the kind with the fade given.
    Run({Sound(SoundOptions(kPlay, kSoundBgm, 0xFFFF), {20, 0, 0})});
    EXPECT_EQ(CurrentScreenState.currentBgm, -1);
    EXPECT_EQ(SoundManager.bgmFadeTotal, 21);

    // A start position in milliseconds, from a variable.
    Variables.series[0][1] = 1500;
    Variables.series[0][2] = 2;
    game.kit.calls.clear();
    Run({Sound(SoundOptions(kPlay, kSoundBgm) | kIdFromVariable, {0, kNormalVariable0 + 2, kNormalVariable0 + 1})});
    EXPECT_EQ(CurrentScreenState.currentBgm, 2);
    EXPECT_EQ(Calls("seek").size(), 1u);
    EXPECT_NE(Calls("seek")[0].find(" 1500"), std::string::npos);

    // An id of -2 plays nothing; releasing id -1 releases nothing.
    Variables.series[0][2] = -2;
    game.kit.calls.clear();
    Run({Sound(SoundOptions(kPlay, kSoundBgm) | kIdFromVariable, {0, kNormalVariable0 + 2, 0})});
    Variables.series[0][2] = -1;
    Run({Sound(SoundOptions(kRelease, kSoundBgm) | kIdFromVariable, {0, kNormalVariable0 + 2, 0})});
    EXPECT_TRUE(game.kit.calls.empty());
    EXPECT_EQ(CurrentScreenState.currentBgm, 2);
}

TEST_F(SoundCommand, SoundEffectsWaitForTheirDelayAndCarryTheirTag) {
    // Eight int arguments: argument 7 is the tag of an SE.
    Run({Sound(SoundOptions(kPlay, kSoundSe, 1), {3, 0, 0, 0, 0, 7})});
    EXPECT_EQ(SoundManager.seTag, (std::vector<int32_t>{7}));
    EXPECT_TRUE(Calls("play").empty());
    testsupport::SoundTestGame::Update(4);
    EXPECT_EQ(Calls("play").size(), 1u);
    // A tag is read for SEs only.
    Run({Sound(SoundOptions(kPlay, kSoundBgs, 1), {0, 0, 0, 0, 0, 7})});
    EXPECT_EQ(SoundManager.seTag.size(), 1u);
}

TEST_F(SoundCommand, LoadsAndReleasesInAdvance) {
    Run({Sound(SoundOptions(kLoad, kSoundSe, 1), {0})});
    ASSERT_EQ(Calls("load").size(), 1u);
    EXPECT_TRUE(Calls("play").empty());
    const int handle = SoundManager.EntryHandle(kSoundSe, 1);
    EXPECT_NE(handle, 0);
    Run({Sound(SoundOptions(kRelease, kSoundSe, 1), {0})});
    EXPECT_EQ(SoundManager.EntryHandle(kSoundSe, 1), 0);
    EXPECT_EQ(game.kit.sounds.count(handle), 0u);
    // Releasing every unused sound needs no kind.
    Run({Sound(SoundOptions(kLoad, kSoundSe, 1), {0}), Sound(SoundOptions(kReleaseUnused, 9), {0})});
    EXPECT_EQ(SoundManager.EntryHandle(kSoundSe, 1), 0);
    // A kind beyond the three does nothing.
    game.kit.calls.clear();
    Run({Sound(SoundOptions(kPlay, 5, 1), {0})});
    EXPECT_TRUE(game.kit.calls.empty());
}

TEST_F(SoundCommand, PlaysFilesByNameWithFullVolumeAndPitchForZero) {
    Variables.series[0][1] = 2;
    // The name takes substitutions only; volume and pitch 0 mean 100 percent.
    Run({Sound(SoundOptions(kPlay, kSoundSe) | kIdFromFile, {0, 0, 0, 0, 0, 0}, "SE/hit\\v[1].wav")});
    const int first = SoundManager.FirstTemporaryEntry(kSoundSe);
    EXPECT_EQ(GetDatabaseString(SystemDatabase, kSoundSe + 1, first, 0), "SE/hit2.wav");
    EXPECT_EQ(GetDatabaseInt(SystemDatabase, kSoundSe + 1, first, 1), 100);
    EXPECT_EQ(GetDatabaseInt(SystemDatabase, kSoundSe + 1, first, 2), 100);
    EXPECT_EQ(SoundManager::pass.lastFilePlayVolume, 100);
    testsupport::SoundTestGame::Update();
    EXPECT_EQ(Calls("play").size(), 1u);

    // BGM by name with its own volume, pitch and loop start; the same file again only adjusts it.
    game.WriteData("BGM/field.ogg", "field");
    Run({Sound(SoundOptions(kPlay, kSoundBgm) | kIdFromFile, {0, 0, 0, 80, 120, 3000}, "BGM/field.ogg")});
    const int bgm = SoundManager.FirstTemporaryEntry(kSoundBgm);
    EXPECT_EQ(CurrentScreenState.currentBgm, bgm);
    EXPECT_EQ(GetDatabaseInt(SystemDatabase, kSoundBgm + 1, bgm, 3), 3000);
    game.kit.calls.clear();
    Run({Sound(SoundOptions(kPlay, kSoundBgm) | kIdFromFile, {0, 0, 0, 60, 0, 0}, "BGM/field.ogg")});
    EXPECT_TRUE(Calls("play").empty());
    EXPECT_TRUE(Calls("load").empty());
    EXPECT_EQ(SoundManager.bgmVolume, 60);
    EXPECT_EQ(CurrentScreenState.currentBgm, bgm);

    // An unusable name stops the kind's sound.
    Run({Sound(SoundOptions(kPlay, kSoundBgm) | kIdFromFile, {0, 0, 0, 0, 0, 0}, "")});
    EXPECT_EQ(CurrentScreenState.currentBgm, -1);
}

TEST_F(SoundCommand, TheSyntheticVoiceOnlySaysItIsGone) {
    world.TakePopups();
    Run({Command(kSyntheticVoice, {0}, {"こんにちは"}), Command(kSyntheticVoice, {0}, {"さようなら"})});
    std::vector<std::string> popups = world.TakePopups();
    ASSERT_EQ(popups.size(), 2u);
    EXPECT_NE(popups[0].find("合成音声機能は使用できなくなりました"), std::string::npos);
    EXPECT_NE(popups[0].find("この処理は実行されません。"), std::string::npos);
    EXPECT_TRUE(game.kit.calls.empty());
}

}  // namespace
