/*
 * Takes the one shared MIDI library object through its states: not loaded, failed to load, and
 * loaded with a player. In the last, a short piece built in memory is added under a number, played
 * from a given position and rendered into a buffer, and the position is read back from a status
 * record. The library object, MidiEnabled, the GAME_SOUNDFONT variable and the audio device are
 * shared by the whole process, so the fixture resets them around each test.
 */
#include "services/midi_library.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/audio.h"
#include "support/sound_writers.h"

namespace {

constexpr int kRate = 44100;

std::string Piece() {
    testsupport::MidiTrackWriter t;
    // The delays are in ticks, 480 to a quarter note: 1800 + 120 = 1920 ticks are four quarters.
    // With no tempo event the MIDI default of 500 ms a quarter applies, which makes the piece 2000
    // ms long.
    t.Program(0, 0, 16).NoteOn(0, 0, 60, 110).NoteOff(1800, 0, 60).EndOfTrack(120);
    return testsupport::MidiFile(0, 480, {t});
}

int32_t At(const void* record, size_t offset) {
    int32_t value = 0;
    // Copying the bytes avoids reading an int32_t through a pointer into a plain byte array.
    std::memcpy(&value, static_cast<const uint8_t*>(record) + offset, sizeof value);
    return value;
}

class MidiLibraryTest : public ::testing::Test {
protected:
    void SetUp() override {
        MidiLibrary::Instance() = MidiLibrary();
        MidiEnabled = 1;
    }
    void TearDown() override {
        MidiLibrary::Instance() = MidiLibrary();
        unsetenv("GAME_SOUNDFONT");
        platform::ShutdownAudio();
    }
};

TEST_F(MidiLibraryTest, EveryOperationIsHarmlessBeforeLoad) {
    MidiLibrary& midi = MidiLibrary::Instance();
    EXPECT_FALSE(midi.IsLoaded());
    std::string piece = Piece();
    uint8_t status[20] = {0xAB};
    EXPECT_EQ(midi.OpenDevice(-1), MidiLibrary::kMidiLibraryMissing);
    EXPECT_EQ(midi.Play(1, 0, 0), MidiLibrary::kMidiLibraryMissing);
    EXPECT_EQ(midi.GetPlayerStatus(status), MidiLibrary::kMidiLibraryMissing);
    EXPECT_EQ(status[0], 0xAB);  // untouched
    EXPECT_EQ(midi.AddListFromMemory(piece.data(), static_cast<int>(piece.size()), 1),
              MidiLibrary::kMidiLibraryMissing);
    EXPECT_EQ(midi.DeleteListItem(1), MidiLibrary::kMidiLibraryMissing);
    EXPECT_EQ(midi.ClearList(), MidiLibrary::kMidiLibraryMissing);
    EXPECT_EQ(midi.GetSmfInformation(status, 1), MidiLibrary::kMidiLibraryMissing);
    midi.Stop();
    midi.Pause();
    midi.Restart();
    midi.SetMasterTempo(1.0f);
    midi.SetMasterVolume(-127);
}

TEST_F(MidiLibraryTest, WithoutASoundFontStartUpShowsTheMessageAndGoesOnWithoutMidi) {
    setenv("GAME_SOUNDFONT", "/nonexistent/none.sf2", 1);
    EXPECT_EQ(MidiLibrary::Instance().Load(), 1);
    ::testing::internal::CaptureStderr();
    // The capture starts after the direct Load call, so the text found below comes from start-up
    // alone.
    LoadMidiLibraryAtStartUp(1, 0);
    std::string shown = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(shown.find("初期化失敗"), std::string::npos);
    EXPECT_NE(shown.find("MIDI再生なしで起動します。"), std::string::npos);
    EXPECT_EQ(MidiEnabled, 0);
    EXPECT_FALSE(MidiLibrary::Instance().IsLoaded());
}

TEST_F(MidiLibraryTest, StartUpLeavesMidiAloneWhenTheGameUsesNone) {
    setenv("GAME_SOUNDFONT", "/nonexistent/none.sf2", 1);
    LoadMidiLibraryAtStartUp(0, 0);
    // The sound font path leads nowhere, so an attempted load would have set this to 0, as in the
    // test above.
    EXPECT_EQ(MidiEnabled, 1);
    EXPECT_FALSE(MidiLibrary::Instance().IsLoaded());
}

// The records the game reads: the position at byte 8 of the status, the length at byte 4 of
// the piece information.
TEST_F(MidiLibraryTest, PlaysThroughTheLoadedPlayer) {
    ASSERT_TRUE(platform::InitAudioLoopback(kRate));
    LoadMidiLibraryAtStartUp(1, 1);
    MidiLibrary& midi = MidiLibrary::Instance();
    ASSERT_TRUE(midi.IsLoaded());
    EXPECT_EQ(MidiEnabled, 1);
    EXPECT_EQ(midi.Load(), 0);  // a second load keeps the player
    std::string piece = Piece();
    ASSERT_EQ(midi.AddListFromMemory(piece.data(), static_cast<int>(piece.size()), 5), 0);
    uint8_t info[36] = {};
    ASSERT_EQ(midi.GetSmfInformation(info, 5), 0);
    EXPECT_EQ(At(info, 4), 2000);

    ASSERT_EQ(midi.Play(5, 1000, 0), 0);
    std::vector<float> out(static_cast<size_t>(kRate / 4) * 2);
    // Rendering moves the piece on by the frames asked for, not by real time: a quarter of a
    // second from 1000 ms gives 1250.
    ASSERT_TRUE(platform::RenderAudio(out.data(), kRate / 4));
    EXPECT_GT(testsupport::Rms(out, 0), 0.02);
    uint8_t status[20] = {};
    ASSERT_EQ(midi.GetPlayerStatus(status), 0);
    EXPECT_NEAR(At(status, 8), 1250, 2);

    // Playing is looped: past the end the piece starts over.
    out.resize(static_cast<size_t>(kRate) * 2);
    ASSERT_TRUE(platform::RenderAudio(out.data(), kRate));
    ASSERT_EQ(midi.GetPlayerStatus(status), 0);
    // One more second leads to 2250 ms, which is 250 ms into the second pass of the 2000 ms piece.
    EXPECT_NEAR(At(status, 8), 250, 2);

    midi.SetMasterVolume(-127);
    ASSERT_TRUE(platform::RenderAudio(out.data(), kRate / 10));
    // The second render overwrites the first, so silence is required only a tenth of a second
    // after the volume change. Peak is limited to the frames just written, since older sound
    // remains further on in the buffer.
    ASSERT_TRUE(platform::RenderAudio(out.data(), kRate / 10));
    EXPECT_EQ(testsupport::Peak(out, 0, 0, kRate / 10), 0.0);
    midi.Stop();
    EXPECT_EQ(midi.ClearList(), 0);
}

}  // namespace
