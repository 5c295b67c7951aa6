#include "platform/midi_player.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/audio.h"
#include "platform/midi_sequencer.h"
#include "support/midi_writers.h"
#include "support/sound_writers.h"
#include "support/temp_folder.h"

namespace {

using platform::kMidiOk;
using platform::kMidiPlayLoop;
using testsupport::MidiTrackWriter;

constexpr int kMidiRate = 44100;
constexpr int kPiano = 0;
constexpr int kOrgan = 16;  // Drawbar Organ: a level that holds while the key is down
constexpr int kFlute = 73;

// A two-second piece (480 ticks per quarter at the default half second): one note held from
// the start to 1.875 s.
std::string TwoSecondPiece(int program = kPiano, int key = 60) {
    MidiTrackWriter t;
    t.Program(0, 0, program).NoteOn(0, 0, key, 110).NoteOff(1800, 0, key).EndOfTrack(120);
    return testsupport::MidiFile(0, 480, {t});
}

class MidiPlayer : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(platform::InitAudioLoopback(kMidiRate));
        player_ = std::make_unique<platform::MidiPlayer>();
        std::string soundFont = platform::FindSoundFont();
        ASSERT_FALSE(soundFont.empty()) << "the General MIDI soundfont (timgm6mb-soundfont) is missing";
        ASSERT_TRUE(player_->LoadSoundFont(soundFont));
        ASSERT_EQ(player_->OpenDevice(-1), kMidiOk);
    }
    void TearDown() override {
        player_.reset();
        platform::ShutdownAudio();
    }

    void Add(int listId, const std::string& file) {
        ASSERT_EQ(player_->AddListFromMemory(file.data(), static_cast<int>(file.size()), 1, listId), kMidiOk);
    }
    static std::vector<float> Render(int frames) {
        std::vector<float> out(static_cast<size_t>(frames) * 2);
        EXPECT_TRUE(platform::RenderAudio(out.data(), frames));
        return out;
    }
    platform::MidiPlayerStatus Status() {
        platform::MidiPlayerStatus status;
        EXPECT_EQ(player_->GetPlayerStatus(&status, sizeof status), kMidiOk);
        return status;
    }
    // The int32 at a byte offset of a record, the way the game reads it.
    static int32_t At(const void* record, size_t offset) {
        int32_t value = 0;
        std::memcpy(&value, static_cast<const uint8_t*>(record) + offset, sizeof value);
        return value;
    }

    std::unique_ptr<platform::MidiPlayer> player_;
};

TEST_F(MidiPlayer, RendersAudibleSamplesAndReportsPositionAndLength) {
    Add(7, TwoSecondPiece());
    uint8_t info[36] = {};
    ASSERT_EQ(player_->GetSmfInformation(info, sizeof info, 7), kMidiOk);
    EXPECT_EQ(At(info, 4), 2000);  // length in milliseconds
    EXPECT_EQ(At(info, 12), 480);

    ASSERT_EQ(player_->Play(kMidiPlayLoop, 7, 0, 0), kMidiOk);
    std::vector<float> out = Render(kMidiRate / 2);
    EXPECT_GT(testsupport::Rms(out, 0), 0.02);
    EXPECT_GT(testsupport::Rms(out, 1), 0.02);
    EXPECT_LT(testsupport::Peak(out, 0), 1.0);
    uint8_t status[20] = {};
    ASSERT_EQ(player_->GetPlayerStatus(status, sizeof status), kMidiOk);
    EXPECT_EQ(At(status, 0), 1);
    EXPECT_EQ(At(status, 4), 7);
    EXPECT_NEAR(At(status, 8), 500, 2);  // position in milliseconds
    EXPECT_NEAR(At(status, 12), 480, 2);
}

TEST_F(MidiPlayer, LoopsToTheStartOrStopsAtTheEnd) {
    Add(1, TwoSecondPiece(kOrgan));
    ASSERT_EQ(player_->Play(kMidiPlayLoop, 1, 0, 0), kMidiOk);
    Render(kMidiRate * 5 / 2);
    EXPECT_NEAR(Status().positionMs, 500, 2);
    EXPECT_EQ(Status().loopCount, 1);
    EXPECT_GT(testsupport::Rms(Render(kMidiRate / 4), 0), 0.02);  // the note sounds again

    ASSERT_EQ(player_->Play(0, 1, 1500, 0), kMidiOk);  // not looped, from 1.5 s
    EXPECT_NEAR(Status().positionMs, 1500, 2);
    std::vector<float> out = Render(kMidiRate * 3 / 5);
    EXPECT_GT(testsupport::Rms(out, 0, 0, kMidiRate / 4), 0.02);  // the note held there sounds
    EXPECT_EQ(Status().state, 0);
    // Nothing after the end (events go out every kMidiDispatchFrames, so the last slice may
    // reach a few frames past it).
    EXPECT_EQ(testsupport::Peak(out, 0, kMidiRate / 2 + platform::kMidiDispatchFrames), 0.0);
}

// A song of ordinary size reads whole, and starts in its middle at once, where it was asked to.
TEST_F(MidiPlayer, ARealSizedSongStartsInItsMiddleWhereAsked) {
    Add(1, testsupport::RealSizedSongMidi());
    platform::SmfInformation info;
    ASSERT_EQ(player_->GetSmfInformation(&info, sizeof info, 1), kMidiOk);
    EXPECT_EQ(info.lengthMs, testsupport::kRealSizedSongLengthMs);
    EXPECT_EQ(info.trackCount, testsupport::kRealSizedSongTracks);
    EXPECT_EQ(info.noteCount, testsupport::kRealSizedSongNotes);
    constexpr int kStartMs = 150000;
    ASSERT_EQ(player_->Play(kMidiPlayLoop, 1, kStartMs, 0), kMidiOk);
    EXPECT_NEAR(Status().positionMs, kStartMs, 2);
    EXPECT_GT(testsupport::Rms(Render(kMidiRate / 4), 0), 0.02);
    EXPECT_NEAR(Status().positionMs, kStartMs + 250, 2);
}

// A song as dense as orchestral music gets (16 channels that move three controllers on every
// tick, 155,000 messages a second, and chords of ten notes on each) keeps its time: it comes
// back to its start each time its length has been rendered.
TEST_F(MidiPlayer, TheDensestRealSongKeepsItsTimeAndLoops) {
    constexpr int kQuarters = 4;
    constexpr int kLengthMs = kQuarters * static_cast<int>(testsupport::kDenseSongTempo) / 1000;
    Add(1, testsupport::DenseOrchestralSongMidi(1, kQuarters));
    ASSERT_EQ(player_->Play(kMidiPlayLoop, 1, 0, 0), kMidiOk);
    Render(kMidiRate * kLengthMs / 1000 * 5 / 2);  // two passes and a half
    EXPECT_EQ(Status().loopCount, 2);
    EXPECT_NEAR(Status().positionMs, kLengthMs / 2, 2);
    EXPECT_GT(testsupport::Rms(Render(kMidiRate / 10), 0), 0.02);
}

// A looping song far shorter than a slice goes round once for every few slices its notes take to
// go out, never in every slice with all of its notes again.
TEST_F(MidiPlayer, ALoopShorterThanASliceGoesRoundAsItsNotesGoOut) {
    // A little over three slices' worth of work.
    constexpr int kNotes = 3 * platform::kMidiWorkPerDispatch / platform::kMidiNoteOnWork + 16;
    Add(1, testsupport::PicosecondSongMidi(kNotes));
    ASSERT_EQ(player_->Play(kMidiPlayLoop, 1, 0, 0), kMidiOk);
    const int before = Status().loopCount;
    constexpr int kFrames = kMidiRate / 10;
    EXPECT_GT(testsupport::Rms(Render(kFrames), 0), 0.02);
    const int passes = Status().loopCount - before;
    EXPECT_GT(passes, 0);
    EXPECT_LE(passes, kFrames / platform::kMidiDispatchFrames / 2);
    EXPECT_EQ(Status().state, 1);
}

TEST_F(MidiPlayer, MasterTempoScalesTheSpeed) {
    Add(1, TwoSecondPiece());
    ASSERT_EQ(player_->SetMasterTempo(2.0f), kMidiOk);
    ASSERT_EQ(player_->Play(kMidiPlayLoop, 1, 0, 0), kMidiOk);
    Render(kMidiRate / 2);
    EXPECT_NEAR(Status().positionMs, 1000, 3);
    ASSERT_EQ(player_->SetMasterTempo(0.5f), kMidiOk);
    // The change is heard after the frames already queued (under 0.1 s, at double speed).
    Render(kMidiRate);
    EXPECT_GE(Status().positionMs, 1000 + 500);
    EXPECT_LE(Status().positionMs, 1000 + 500 + 200);
    EXPECT_NE(player_->SetMasterTempo(0.0f), kMidiOk);
}

// Master volume: amplitude ((v + 127) / 127)^2, at once, on a held organ note.
TEST_F(MidiPlayer, MasterVolumeAttenuatesAtOnce) {
    Add(1, TwoSecondPiece(kOrgan));
    ASSERT_EQ(player_->Play(kMidiPlayLoop, 1, 0, 0), kMidiOk);
    std::vector<float> full = Render(kMidiRate / 2);
    double fullLevel = testsupport::Rms(full, 0, kMidiRate / 4);
    ASSERT_GT(fullLevel, 0.02);
    ASSERT_EQ(player_->SetMasterVolume(-64), kMidiOk);
    std::vector<float> lower = Render(kMidiRate / 4);
    EXPECT_NEAR(testsupport::Rms(lower, 0, 1000) / fullLevel, (63.0 / 127) * (63.0 / 127), 0.03);
    ASSERT_EQ(player_->SetMasterVolume(-127), kMidiOk);
    Render(1000);
    EXPECT_EQ(testsupport::Peak(Render(kMidiRate / 10), 0), 0.0);
    ASSERT_EQ(player_->SetMasterVolume(5), kMidiOk);  // above 0 is full
    Render(1000);
    EXPECT_NEAR(testsupport::Rms(Render(kMidiRate / 10), 0) / fullLevel, 1.0, 0.1);
}

TEST_F(MidiPlayer, PauseHoldsThePositionAndRestartGoesOn) {
    Add(1, TwoSecondPiece(kOrgan));
    ASSERT_EQ(player_->Play(kMidiPlayLoop, 1, 0, 0), kMidiOk);
    Render(kMidiRate / 2);
    ASSERT_EQ(player_->Pause(), kMidiOk);
    int32_t held = Status().positionMs;
    EXPECT_EQ(Status().state, 2);
    EXPECT_EQ(testsupport::Peak(Render(kMidiRate / 5), 0), 0.0);
    EXPECT_EQ(Status().positionMs, held);
    ASSERT_EQ(player_->Restart(), kMidiOk);
    EXPECT_GT(testsupport::Rms(Render(kMidiRate / 5), 0), 0.02);
    EXPECT_NEAR(Status().positionMs, held + 200, 2);

    ASSERT_EQ(player_->Stop(), kMidiOk);
    EXPECT_EQ(Status().state, 0);
    EXPECT_EQ(Status().positionMs, 0);
    EXPECT_EQ(testsupport::Peak(Render(kMidiRate / 10), 0), 0.0);
}

// The fundamental frequency of one channel: the first lag whose autocorrelation comes close
// to the best one (later peaks at whole periods are as high, earlier ones at partials lower).
double EstimatePitch(const std::vector<float>& stereo, size_t first, size_t frames) {
    constexpr int kMinLag = kMidiRate / 2000;
    constexpr int kMaxLag = kMidiRate / 50;
    std::vector<double> score(kMaxLag + 1, 0.0);
    double best = 0;
    for (int lag = kMinLag; lag <= kMaxLag; ++lag) {
        double sum = 0;
        for (size_t i = first; i < first + frames; ++i) sum += stereo[2 * i] * stereo[2 * (i + static_cast<size_t>(lag))];
        score[static_cast<size_t>(lag)] = sum;
        best = std::max(best, sum);
    }
    for (int lag = kMinLag + 1; lag < kMaxLag; ++lag) {
        const double s = score[static_cast<size_t>(lag)];
        if (s >= 0.9 * best && s >= score[static_cast<size_t>(lag) - 1] && s >= score[static_cast<size_t>(lag) + 1])
            return static_cast<double>(kMidiRate) / lag;
    }
    return 0;
}

// Key shift moves every note (channel 10 aside) by semitones: 12 doubles the frequency.
TEST_F(MidiPlayer, KeyShiftMovesThePitch) {
    Add(1, TwoSecondPiece(kFlute, 69));  // A at 440 Hz
    const std::vector<std::pair<int, double>> cases = {{0, 440}, {12, 880}, {-12, 220}, {7, 659.3}};
    for (const auto& [shift, hertz] : cases) {
        ASSERT_EQ(player_->Play(kMidiPlayLoop, 1, 0, shift), kMidiOk);
        std::vector<float> out = Render(kMidiRate);
        // Measured after the attack; a lag is a whole frame, so allow a few percent.
        EXPECT_NEAR(EstimatePitch(out, kMidiRate / 2, kMidiRate / 10), hertz, hertz * 0.03) << shift;
    }
}

TEST_F(MidiPlayer, ListItemsComeAndGo) {
    std::string piece = TwoSecondPiece();
    EXPECT_EQ(player_->Play(kMidiPlayLoop, 3, 0, 0), platform::kMidiErrorNoItem);
    EXPECT_EQ(player_->AddListFromMemory("nonsense", 8, 1, 3), platform::kMidiErrorBadData);
    EXPECT_EQ(player_->AddListFromMemory(nullptr, 8, 1, 3), platform::kMidiErrorBadArgument);
    Add(3, piece);
    Add(4, piece);
    ASSERT_EQ(player_->Play(kMidiPlayLoop, 3, 0, 0), kMidiOk);
    // Deleting or replacing the item that plays leaves the music alone.
    Add(3, TwoSecondPiece(kOrgan));
    ASSERT_EQ(player_->DeleteListItem(3), kMidiOk);
    EXPECT_EQ(player_->DeleteListItem(3), platform::kMidiErrorNoItem);
    EXPECT_GT(testsupport::Rms(Render(kMidiRate / 4), 0), 0.02);
    EXPECT_EQ(Status().listId, 3);
    EXPECT_EQ(player_->Play(kMidiPlayLoop, 3, 0, 0), platform::kMidiErrorNoItem);
    ASSERT_EQ(player_->ClearList(), kMidiOk);
    uint8_t info[36];
    EXPECT_EQ(player_->GetSmfInformation(info, sizeof info, 4), platform::kMidiErrorNoItem);
}

TEST(MidiPlayerSetUp, NeedsASoundFontAndAnOpenDevice) {
    ASSERT_TRUE(platform::InitAudioLoopback(kMidiRate));
    {
        platform::MidiPlayer player;
        std::string piece = TwoSecondPiece();
        ASSERT_EQ(player.AddListFromMemory(piece.data(), static_cast<int>(piece.size()), 1, 1), kMidiOk);
        EXPECT_EQ(player.Play(kMidiPlayLoop, 1, 0, 0), platform::kMidiErrorNoSoundFont);
        EXPECT_EQ(player.OpenDevice(-1), platform::kMidiErrorNoSoundFont);
        EXPECT_FALSE(player.LoadSoundFont("/nonexistent/soundfont.sf2"));
        EXPECT_FALSE(player.LoadSoundFont(""));
        ASSERT_TRUE(player.LoadSoundFont(platform::FindSoundFont()));
        EXPECT_EQ(player.Play(kMidiPlayLoop, 1, 0, 0), platform::kMidiErrorDeviceClosed);
        EXPECT_EQ(player.OpenDevice(-1100), kMidiOk);
        EXPECT_EQ(player.Play(kMidiPlayLoop, 1, 0, 0), kMidiOk);
    }
    platform::ShutdownAudio();
}

// The soundfont is only looked at when the player takes it; the synthesizer starts with it when
// the first piece plays. A soundfont that turns out damaged then fails that piece (and every
// later one) the way a missing soundfont does, and the player stays usable.
TEST(MidiPlayerSetUp, TheSynthesizerStartsWithTheFirstPiece) {
    ASSERT_TRUE(platform::InitAudioLoopback(kMidiRate));
    {
        testsupport::TempFolder folder;
        std::string piece = TwoSecondPiece();
        platform::MidiPlayer player;
        EXPECT_FALSE(player.LoadSoundFont(folder.Write("piece.sf2", piece)));  // a MIDI file, no soundfont
        std::string damaged = std::string("RIFF\x10\0\0\0sfbk", 12) + std::string(4, '\0');
        ASSERT_TRUE(player.LoadSoundFont(folder.Write("damaged.sf2", damaged)));
        ASSERT_EQ(player.OpenDevice(-1), kMidiOk);
        ASSERT_EQ(player.AddListFromMemory(piece.data(), static_cast<int>(piece.size()), 1, 1), kMidiOk);
        EXPECT_EQ(player.Play(kMidiPlayLoop, 2, 0, 0), platform::kMidiErrorNoItem);
        EXPECT_EQ(player.Play(kMidiPlayLoop, 1, 0, 0), platform::kMidiErrorNoSoundFont);
        EXPECT_EQ(player.Play(kMidiPlayLoop, 1, 0, 0), platform::kMidiErrorNoSoundFont);
        platform::MidiPlayerStatus status;
        ASSERT_EQ(player.GetPlayerStatus(&status, sizeof status), kMidiOk);
        EXPECT_EQ(status.state, 0);
        std::vector<float> out(2 * 1024);
        EXPECT_TRUE(platform::RenderAudio(out.data(), 1024));
    }
    platform::ShutdownAudio();
}

// The synthesizer loads its soundfont on the thread that plays the first piece: the OpenMP
// runtime that FluidSynth loads with would otherwise leave a team of threads per core behind
// that thread, spinning after each load. The piece plays on a fresh thread, whose team (if the
// runtime made one) lives as long as that thread does.
TEST(MidiPlayerSetUp, TheFirstPieceLeavesNoThreadsBehind) {
    ASSERT_TRUE(platform::InitAudioLoopback(kMidiRate));
    {
        platform::MidiPlayer player;
        ASSERT_TRUE(player.LoadSoundFont(platform::FindSoundFont()));
        ASSERT_EQ(player.OpenDevice(-1), kMidiOk);
        std::string piece = TwoSecondPiece();
        ASSERT_EQ(player.AddListFromMemory(piece.data(), static_cast<int>(piece.size()), 1, 1), kMidiOk);
        auto threads = [] {
            int count = 0;
            for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) count += entry.exists();
            return count;
        };
        int before = 0;
        int after = 0;
        int played = -1;
        std::thread player_thread([&] {
            before = threads();
            played = player.Play(kMidiPlayLoop, 1, 0, 0);
            after = threads();
        });
        player_thread.join();
        EXPECT_EQ(played, kMidiOk);
        EXPECT_EQ(after, before);
    }
    platform::ShutdownAudio();
}

// Closing the sound output under a playing piece stops it cleanly.
TEST(MidiPlayerSetUp, OutputClosingUnderAPlayingPieceStopsIt) {
    ASSERT_TRUE(platform::InitAudioLoopback(kMidiRate));
    platform::MidiPlayer player;
    ASSERT_TRUE(player.LoadSoundFont(platform::FindSoundFont()));
    ASSERT_EQ(player.OpenDevice(-1), kMidiOk);
    std::string piece = TwoSecondPiece();
    ASSERT_EQ(player.AddListFromMemory(piece.data(), static_cast<int>(piece.size()), 1, 1), kMidiOk);
    ASSERT_EQ(player.Play(kMidiPlayLoop, 1, 0, 0), kMidiOk);
    platform::ShutdownAudio();
    platform::MidiPlayerStatus status;
    ASSERT_EQ(player.GetPlayerStatus(&status, sizeof status), kMidiOk);
    EXPECT_EQ(status.state, 0);
    EXPECT_EQ(player.Play(kMidiPlayLoop, 1, 0, 0), platform::kMidiErrorNoOutput);
}

}  // namespace
