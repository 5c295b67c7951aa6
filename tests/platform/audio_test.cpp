#include "platform/audio.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "platform/audio_decoder.h"
#include "platform/ogg_links.h"
#include "platform/vorbis_setup.h"
#include "support/flac_writer.h"
#include "support/real_time_wait.h"
#include "support/sound_writers.h"

// libvorbisenc keeps one allocation of every encoder it sets up for 5.1 (vorbis_encode_setup_init
// in Debian's 1.3.7); the leak checker is told to pass over that function alone.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:vorbis_encode_setup_init\n";
}

namespace {

using platform::SoundLoadMode;
using platform::SoundPlayMode;
using platform::SoundVolumeCurve;
using testsupport::SineTone;

constexpr int kRate = 44100;

class Audio : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(platform::InitAudioLoopback(kRate)); }
    void TearDown() override {
        platform::ShutdownAudio();
        platform::SetSoundVolumeCurve(SoundVolumeCurve::Current);
    }

    static std::vector<float> Render(int frames) {
        std::vector<float> out(static_cast<size_t>(frames) * 2);
        EXPECT_TRUE(platform::RenderAudio(out.data(), frames));
        return out;
    }

    static int Load(const std::string& bytes, SoundLoadMode mode, int voices = 1) {
        int handle = platform::LoadSoundFromMemory(bytes.data(), bytes.size(), mode, voices);
        EXPECT_GT(handle, 0);
        return handle;
    }

    // A mono file holding one constant level (in 16-bit units): easy to read back exactly.
    static std::string LevelWav(int16_t level, int frames, int rate = kRate) {
        return testsupport::WavFile(std::vector<int16_t>(static_cast<size_t>(frames), level), 1, rate);
    }
};

// The sample-accurate loop: what is heard after the loop end continues from the loop start,
// with not one frame lost or repeated. A 2 kHz tone moves 0.28 of its amplitude per frame, so a
// wrap one frame early or late shows far above the codec's own error.
struct LoopCase {
    const char* name;
    bool ogg;
    SoundLoadMode mode;
};

class AudioLoop : public Audio, public ::testing::WithParamInterface<LoopCase> {};

TEST_P(AudioLoop, WrapsFromLoopEndToLoopStartAtTheExactFrame) {
    constexpr int kFrames = 60000;
    constexpr int64_t kLoopStart = 10000;
    constexpr int64_t kLoopLength = 20000;
    constexpr double kFrequency = 2000;
    constexpr double kAmplitude = 0.5;
    std::vector<int16_t> tone = SineTone(kFrames, kFrequency, kRate, kAmplitude);
    std::string file = GetParam().ogg ? testsupport::OggVorbisFile(tone, 1, kRate,
                                                                   {"LOOPSTART=10000", "LOOPLENGTH=20000"})
                                      : testsupport::WavFile(tone, 1, kRate);
    int sound = Load(file, GetParam().mode);
    ASSERT_EQ(platform::GetSoundLengthSamples(sound), kFrames);
    ASSERT_TRUE(platform::SetSoundLoopStartSamples(sound, kLoopStart));
    ASSERT_TRUE(platform::SetSoundLoopEndSamples(sound, kLoopStart + kLoopLength));
    ASSERT_TRUE(platform::PlaySound(sound, SoundPlayMode::Loop));

    constexpr int kRendered = 75000;  // wraps at 30000 and at 50000, then runs to 15000 + 10000
    std::vector<float> out = Render(kRendered);
    auto source = [&](int64_t heard) {
        int64_t frame = heard < kLoopStart + kLoopLength ? heard : kLoopStart + (heard - kLoopStart) % kLoopLength;
        return tone[static_cast<size_t>(frame)] / 32768.0;
    };
    // Root-mean-square difference around each wrap, with the heard frames shifted by `shift`.
    auto errorAround = [&](int64_t wrap, int shift) {
        double sum = 0;
        int count = 0;
        for (int64_t k = wrap - 200; k < wrap + 200; ++k) {
            double d = out[static_cast<size_t>(2 * k)] - source(k + shift);
            sum += d * d;
            ++count;
        }
        return std::sqrt(sum / count);
    };
    const double tolerance = GetParam().ogg ? 0.01 : 1e-6;
    for (int64_t wrap : {int64_t{30000}, int64_t{50000}}) {
        SCOPED_TRACE(wrap);
        EXPECT_LT(errorAround(wrap, 0), tolerance);
        EXPECT_GT(errorAround(wrap, 1), 0.05);
        EXPECT_GT(errorAround(wrap, -1), 0.05);
    }
    // Both channels carry the mono file at its full level.
    EXPECT_NEAR(out[2 * 1000], source(1000), tolerance * 5);
    EXPECT_EQ(out[2 * 1000], out[2 * 1000 + 1]);
    EXPECT_EQ(platform::GetSoundPositionSamples(sound), kLoopStart + (kRendered - kLoopStart) % kLoopLength);
    EXPECT_TRUE(platform::IsSoundPlaying(sound));
}

INSTANTIATE_TEST_SUITE_P(Formats, AudioLoop,
                         ::testing::Values(LoopCase{"OggStreamed", true, SoundLoadMode::Stream},
                                           LoopCase{"OggDecoded", true, SoundLoadMode::Decode},
                                           LoopCase{"WavStreamed", false, SoundLoadMode::Stream},
                                           LoopCase{"WavDecoded", false, SoundLoadMode::Decode}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Audio, LoopPointsInMillisecondsUseTheFileRate) {
    int sound = Load(LevelWav(1000, 22050, 22050), SoundLoadMode::Stream);
    ASSERT_TRUE(platform::SetSoundLoopStartMs(sound, 250));
    ASSERT_TRUE(platform::SetSoundLoopEndMs(sound, 750));
    EXPECT_EQ(platform::GetSoundLoopStartSamples(sound), 5512);
    EXPECT_EQ(platform::GetSoundLoopEndSamples(sound), 16537);
    EXPECT_EQ(platform::GetSoundLengthMs(sound), 1000);
    EXPECT_EQ(platform::GetSoundFrequency(sound), 22050);
}

// Volume: the rendered level is the file's level times the curve's gain, on both channels of a
// mono file (OpenAL alone would give 0.596 of it).
struct VolumeCase {
    SoundVolumeCurve curve;
    int volume;
    double gain;
};

class AudioVolume : public Audio, public ::testing::WithParamInterface<VolumeCase> {};

TEST_P(AudioVolume, ScalesTheRenderedLevelAsTheCurveSays) {
    constexpr int16_t kLevel = 16000;
    platform::SetSoundVolumeCurve(GetParam().curve);
    int sound = Load(LevelWav(kLevel, 20000), SoundLoadMode::Decode);
    ASSERT_TRUE(platform::SetSoundVolume(sound, GetParam().volume));
    ASSERT_TRUE(platform::PlaySound(sound, SoundPlayMode::Loop));
    std::vector<float> out = Render(4096);
    double expected = kLevel / 32768.0 * GetParam().gain;
    EXPECT_NEAR(out[2 * 2000], expected, 1e-5);
    EXPECT_NEAR(out[2 * 2000 + 1], expected, 1e-5);
    EXPECT_NEAR(platform::SoundVolumeGain(GetParam().volume, GetParam().curve), GetParam().gain, 1e-12);
}

INSTANTIATE_TEST_SUITE_P(
    Curves, AudioVolume,
    ::testing::Values(VolumeCase{SoundVolumeCurve::Current, 255, 1.0},
                      VolumeCase{SoundVolumeCurve::Current, 250, (250 / 255.0) * (250 / 255.0)},
                      VolumeCase{SoundVolumeCurve::Current, 125, (125 / 255.0) * (125 / 255.0)},
                      VolumeCase{SoundVolumeCurve::Current, 0, 0.0},
                      VolumeCase{SoundVolumeCurve::Current, 400, 1.0},  // clamped to full
                      VolumeCase{SoundVolumeCurve::Older, 100, 1.0}, VolumeCase{SoundVolumeCurve::Older, 50, 0.5},
                      VolumeCase{SoundVolumeCurve::Older, 25, 0.25}, VolumeCase{SoundVolumeCurve::Older, 250, 1.0}));

TEST_F(Audio, VolumeAndCurveChangesReachAPlayingSound) {
    constexpr int16_t kLevel = 16000;
    int sound = Load(LevelWav(kLevel, 20000), SoundLoadMode::Stream);
    ASSERT_TRUE(platform::PlaySound(sound, SoundPlayMode::Loop));
    Render(1000);
    platform::SetSoundVolume(sound, 100);
    std::vector<float> out = Render(2000);
    EXPECT_NEAR(out[2 * 1500], kLevel / 32768.0 * (100 / 255.0) * (100 / 255.0), 1e-5);
    platform::SetSoundVolumeCurve(SoundVolumeCurve::Older);
    out = Render(2000);
    EXPECT_NEAR(out[2 * 1500], kLevel / 32768.0, 1e-5);
    EXPECT_EQ(platform::GetSoundVolume(sound), 100);
}

// Pitch: the frequency in Hz sets the playback rate. A 441 Hz tone in a file at `fileRate`
// crosses zero upward 441 × frequency / fileRate times a second, and the position runs as fast.
struct PitchCase {
    int fileRate;
    int frequency;  // 0: the file's own
    int crossingsPerSecond;
};

class AudioPitch : public Audio, public ::testing::WithParamInterface<PitchCase> {};

TEST_P(AudioPitch, FrequencyChangesPitchAndSpeed) {
    const PitchCase& c = GetParam();
    int sound = Load(testsupport::WavFile(SineTone(c.fileRate * 4, 441, c.fileRate, 0.5), 1, c.fileRate),
                     SoundLoadMode::Stream);
    ASSERT_TRUE(platform::SetSoundFrequency(sound, c.frequency));
    EXPECT_EQ(platform::GetSoundFrequency(sound), c.frequency > 0 ? c.frequency : c.fileRate);
    ASSERT_TRUE(platform::PlaySound(sound, SoundPlayMode::Once));
    std::vector<float> out = Render(kRate);
    EXPECT_NEAR(testsupport::RisingZeroCrossings(out, 0), c.crossingsPerSecond, 2);
    double speed = static_cast<double>(c.frequency > 0 ? c.frequency : c.fileRate) / c.fileRate;
    EXPECT_NEAR(static_cast<double>(platform::GetSoundPositionSamples(sound)), speed * c.fileRate, 2);
    // The level survives the resampling.
    EXPECT_NEAR(testsupport::Rms(out, 0, 1000), 0.5 / std::sqrt(2.0), 0.01);
}

INSTANTIATE_TEST_SUITE_P(Rates, AudioPitch,
                         ::testing::Values(PitchCase{44100, 0, 441}, PitchCase{44100, 88200, 882},
                                           PitchCase{44100, 22050, 220}, PitchCase{44100, 55125, 551},
                                           PitchCase{22050, 0, 441}, PitchCase{22050, 44100, 882}));

TEST_F(Audio, FrequencyBelowOneRestoresTheFileRate) {
    int sound = Load(LevelWav(100, 1000, 32000), SoundLoadMode::Decode);
    platform::SetSoundFrequency(sound, 48000);
    EXPECT_EQ(platform::GetSoundFrequency(sound), 48000);
    platform::SetSoundFrequency(sound, -1);
    EXPECT_EQ(platform::GetSoundFrequency(sound), 32000);
}

TEST_F(Audio, SeekStopAndResumeKeepThePosition) {
    std::vector<int16_t> ramp(kRate);
    for (size_t i = 0; i < ramp.size(); ++i) ramp[i] = static_cast<int16_t>(i % 30000);
    int sound = Load(testsupport::WavFile(ramp, 1, kRate), SoundLoadMode::Stream);
    EXPECT_EQ(platform::GetSoundLengthMs(sound), 1000);
    ASSERT_TRUE(platform::SetSoundPositionMs(sound, 500));
    EXPECT_EQ(platform::GetSoundPositionSamples(sound), 22050);
    ASSERT_TRUE(platform::PlaySound(sound, SoundPlayMode::Loop, false));
    std::vector<float> out = Render(1000);
    EXPECT_EQ(out[0], ramp[22050] / 32768.0f);
    EXPECT_EQ(out[2 * 999], ramp[23049] / 32768.0f);
    EXPECT_EQ(platform::GetSoundPositionSamples(sound), 23050);

    ASSERT_TRUE(platform::StopSound(sound));
    EXPECT_FALSE(platform::IsSoundPlaying(sound));
    EXPECT_EQ(Render(100)[0], 0.0f);
    EXPECT_EQ(platform::GetSoundPositionSamples(sound), 23050);
    ASSERT_TRUE(platform::PlaySound(sound, SoundPlayMode::Loop, false));
    EXPECT_EQ(Render(1)[0], ramp[23050] / 32768.0f);

    // A seek while playing moves what is heard at once.
    ASSERT_TRUE(platform::SetSoundPositionSamples(sound, 100));
    EXPECT_EQ(Render(1)[0], ramp[100] / 32768.0f);
    // Play from the top rewinds.
    ASSERT_TRUE(platform::PlaySound(sound, SoundPlayMode::Loop));
    EXPECT_EQ(Render(2)[2], ramp[1] / 32768.0f);
}

TEST_F(Audio, PlayOnceEndsAndComesBackToTheTop) {
    int sound = Load(LevelWav(3000, 5000), SoundLoadMode::Decode);
    ASSERT_TRUE(platform::PlaySound(sound, SoundPlayMode::Once));
    std::vector<float> out = Render(6000);
    EXPECT_NEAR(out[2 * 4999], 3000 / 32768.0, 1e-6);
    EXPECT_EQ(out[2 * 5000], 0.0f);
    EXPECT_FALSE(platform::IsSoundPlaying(sound));
    EXPECT_EQ(platform::GetSoundPositionSamples(sound), 0);
    // Switching a playing sound to looped lets it run past its end.
    ASSERT_TRUE(platform::PlaySound(sound, SoundPlayMode::Once));
    Render(100);
    ASSERT_TRUE(platform::PlaySound(sound, SoundPlayMode::Loop, false));
    out = Render(12000);
    EXPECT_NEAR(out[2 * 11000], 3000 / 32768.0, 1e-6);
}

// Decoded sounds overlap up to their voice count; a play beyond it restarts the oldest voice.
struct VoiceCase {
    int voices;
    int plays;
    int heardCopies;
};

class AudioVoices : public Audio, public ::testing::WithParamInterface<VoiceCase> {};

TEST_P(AudioVoices, PlaysFromTheTopOverlapUpToTheVoiceCount) {
    constexpr int16_t kLevel = 2000;
    int sound = Load(LevelWav(kLevel, 40000), SoundLoadMode::Decode, GetParam().voices);
    for (int i = 0; i < GetParam().plays; ++i) {
        ASSERT_TRUE(platform::PlaySound(sound, SoundPlayMode::Once));
        Render(100);
    }
    std::vector<float> out = Render(100);
    EXPECT_NEAR(out[0], GetParam().heardCopies * kLevel / 32768.0, 1e-5);
    ASSERT_TRUE(platform::StopSound(sound));
    EXPECT_EQ(Render(10)[0], 0.0f);
}

INSTANTIATE_TEST_SUITE_P(Counts, AudioVoices,
                         ::testing::Values(VoiceCase{1, 2, 1}, VoiceCase{3, 2, 2}, VoiceCase{3, 3, 3},
                                           VoiceCase{3, 5, 3}));

TEST_F(Audio, StreamedSoundsRestartInsteadOfOverlapping) {
    int sound = Load(LevelWav(2000, 40000), SoundLoadMode::Stream, 3);
    platform::PlaySound(sound, SoundPlayMode::Once);
    Render(100);
    platform::PlaySound(sound, SoundPlayMode::Once);
    EXPECT_NEAR(Render(1)[0], 2000 / 32768.0, 1e-6);
    EXPECT_EQ(platform::GetSoundPositionSamples(sound), 1);
}

TEST_F(Audio, PanLowersTheOtherSideAtOnce) {
    constexpr int16_t kLevel = 12000;
    int sound = Load(LevelWav(kLevel, 40000), SoundLoadMode::Decode);
    ASSERT_TRUE(platform::PlaySound(sound, SoundPlayMode::Loop));
    Render(500);
    ASSERT_TRUE(platform::SetSoundPan(sound, 51));  // right: the left keeps 204/255
    std::vector<float> out = Render(10);
    EXPECT_NEAR(out[0], std::lround(kLevel * 204 / 255.0) / 32768.0, 1e-6);
    EXPECT_NEAR(out[1], kLevel / 32768.0, 1e-6);
    ASSERT_TRUE(platform::SetSoundPan(sound, -255));
    out = Render(10);
    EXPECT_NEAR(out[0], kLevel / 32768.0, 1e-6);
    EXPECT_EQ(out[1], 0.0f);
    EXPECT_EQ(platform::GetSoundPan(sound), -255);
}

TEST_F(Audio, HandlesAreNeverZeroAndStaleHandlesDoNothing) {
    std::string wav = LevelWav(1000, 1000);
    int first = Load(wav, SoundLoadMode::Decode);
    EXPECT_NE(first, 0);
    EXPECT_NE(first, -1);
    EXPECT_TRUE(platform::DeleteSound(first));
    EXPECT_FALSE(platform::DeleteSound(first));  // a second delete does nothing
    int second = Load(wav, SoundLoadMode::Decode);  // takes the freed slot with a new generation
    EXPECT_NE(second, first);
    EXPECT_FALSE(platform::DeleteSound(first));
    EXPECT_FALSE(platform::PlaySound(first, SoundPlayMode::Once));
    EXPECT_EQ(platform::GetSoundFrequency(first), -1);
    EXPECT_TRUE(platform::IsSoundHandle(second));

    int copy = platform::DuplicateSound(second, 1);
    ASSERT_GT(copy, 0);
    EXPECT_EQ(platform::GetSoundLengthSamples(copy), 1000);
    EXPECT_TRUE(platform::DeleteSound(second));
    EXPECT_TRUE(platform::PlaySound(copy, SoundPlayMode::Once));  // the data lives on in the copy
    EXPECT_NEAR(Render(1)[0], 1000 / 32768.0, 1e-6);
    EXPECT_EQ(platform::DuplicateSound(second, 1), -1);

    platform::DeleteAllSounds();
    EXPECT_FALSE(platform::IsSoundHandle(copy));
    EXPECT_FALSE(platform::DeleteSound(0));
    EXPECT_FALSE(platform::DeleteSound(-1));
}

TEST_F(Audio, DamagedOrUnknownDataGivesMinusOne) {
    std::string wav = LevelWav(1000, 1000);
    // Ogg files that the Vorbis decoder refuses go to no other decoder (the leak checker catches
    // one that keeps memory of such a try).
    const std::string ogg = testsupport::OggVorbisFile(SineTone(4000, 440, kRate, 0.5), 1, kRate, {});
    std::string scrambledOgg = ogg;
    for (size_t i = 100; i < scrambledOgg.size(); ++i) scrambledOgg[i] = static_cast<char>(scrambledOgg[i] ^ 0x5A);
    const std::vector<std::string> bad = {
        "", "not a sound at all", wav.substr(0, 30), "OggS" + std::string(100, '\0'), ogg.substr(0, 200),
        scrambledOgg,
        testsupport::WavFile(std::vector<int16_t>(10, 0), 1, 10),  // a rate no sound card has
        // A length of more frames than 64-bit milliseconds can hold.
        testsupport::SilentVorbisFile(1, kRate, 5000, int64_t{1} << 62),
    };
    for (const std::string& bytes : bad) {
        EXPECT_EQ(platform::LoadSoundFromMemory(bytes.data(), bytes.size(), SoundLoadMode::Stream), -1);
        EXPECT_EQ(platform::LoadSoundFromMemory(bytes.data(), bytes.size(), SoundLoadMode::Decode), -1);
    }
    EXPECT_EQ(platform::LoadSoundFromMemory(nullptr, 10, SoundLoadMode::Decode), -1);
}

TEST_F(Audio, ReadsEightBitAndStereoFiles) {
    // 8-bit WAV is unsigned around 128: 192 is +64/128 of full scale.
    int eight = Load(testsupport::Wav8File(std::vector<uint8_t>(2000, 192), 1, 8000), SoundLoadMode::Decode);
    EXPECT_EQ(platform::GetSoundFrequency(eight), 8000);
    EXPECT_EQ(platform::GetSoundLengthSamples(eight), 2000);
    ASSERT_TRUE(platform::PlaySound(eight, SoundPlayMode::Once));
    EXPECT_NEAR(Render(1000)[2 * 500], 0.5, 1e-3);
    platform::StopSound(eight);
    // Stereo keeps its sides apart.
    std::vector<int16_t> stereo;
    for (int i = 0; i < 3000; ++i) {
        stereo.push_back(5000);
        stereo.push_back(-7000);
    }
    int both = Load(testsupport::OggVorbisFile(stereo, 2, kRate, {}), SoundLoadMode::Stream);
    ASSERT_TRUE(platform::PlaySound(both, SoundPlayMode::Once));
    std::vector<float> out = Render(2000);
    EXPECT_NEAR(out[2 * 1000], 5000 / 32768.0, 0.01);
    EXPECT_NEAR(out[2 * 1000 + 1], -7000 / 32768.0, 0.01);
}

// MP3 goes through libsndfile, streamed or decoded: the tone comes back at its pitch and level.
TEST_F(Audio, ReadsMp3Files) {
    const std::vector<int16_t> tone = SineTone(kRate, 441, kRate, 0.5);
    const std::string mp3 = testsupport::Mp3File(tone, 1, kRate);
    ASSERT_EQ(mp3.find("RIFF"), std::string::npos);
    for (SoundLoadMode mode : {SoundLoadMode::Stream, SoundLoadMode::Decode}) {
        SCOPED_TRACE(mode == SoundLoadMode::Stream ? "streamed" : "decoded");
        int sound = Load(mp3, mode);
        EXPECT_EQ(platform::GetSoundFrequency(sound), kRate);
        EXPECT_GE(platform::GetSoundLengthSamples(sound), kRate);
        EXPECT_LE(platform::GetSoundLengthSamples(sound), kRate + 3 * 1152);
        ASSERT_TRUE(platform::PlaySound(sound, SoundPlayMode::Once));
        std::vector<float> out = Render(kRate);
        // The encoder's delay: measure from a tenth of a second in.
        EXPECT_NEAR(testsupport::RisingZeroCrossings(out, 0, kRate / 10, kRate * 8 / 10), 441 * 8 / 10, 2);
        EXPECT_NEAR(testsupport::Rms(out, 0, kRate / 10, kRate * 8 / 10), 0.5 / std::sqrt(2.0), 0.02);
        platform::DeleteSound(sound);
    }
}

TEST_F(Audio, LongStreamsPlayWithoutGaps) {
    constexpr int kSeconds = 5;
    std::vector<int16_t> tone = SineTone(kRate * kSeconds, 441, kRate, 0.5, 2);
    int sound = Load(testsupport::OggVorbisFile(tone, 2, kRate, {}, 0.5f), SoundLoadMode::Stream);
    ASSERT_TRUE(platform::PlaySound(sound, SoundPlayMode::Once));
    std::vector<float> out = Render(kRate * kSeconds + 1000);
    EXPECT_NEAR(testsupport::RisingZeroCrossings(out, 1, 0, kRate * kSeconds), 441 * kSeconds, 2);
    for (int second = 0; second < kSeconds; ++second)
        EXPECT_NEAR(testsupport::Rms(out, 0, second * kRate + 100, kRate - 200), 0.5 / std::sqrt(2.0), 0.01);
    EXPECT_FALSE(platform::IsSoundPlaying(sound));
}

// --- What a file may cost at load -----------------------------------------------------------

using platform::audio_detail::kMaxCountedSamples;
using platform::audio_detail::kMaxDecodedFrames;
using testsupport::kFlacMaxBlockFrames;

// Frames per block of the FLAC fixtures below, and the level of block k: a step every block
// shows where each heard frame came from.
constexpr int kFlacBlock = 4096;
int16_t BlockLevel(int64_t block) { return static_cast<int16_t>(1000 * (block % 7 + 1)); }
std::vector<int16_t> BlockLevels(int blocks) {
    std::vector<int16_t> levels;
    for (int k = 0; k < blocks; ++k) levels.push_back(BlockLevel(k));
    return levels;
}

// What loading one file cost: the samples its decoder produced and the bytes of decoded frames
// allocated.
struct LoadCost {
    int handle = -1;
    int64_t samples = 0;
    int64_t bytes = 0;
};

LoadCost LoadCounted(const std::string& file, SoundLoadMode mode, int voices = 1) {
    using namespace platform::audio_detail;
    const int64_t samples = DecodedSamples();
    const int64_t bytes = PcmBytesAllocated();
    LoadCost cost;
    cost.handle = platform::LoadSoundFromMemory(file.data(), file.size(), mode, voices);
    cost.samples = DecodedSamples() - samples;
    cost.bytes = PcmBytesAllocated() - bytes;
    return cost;
}

// A file that does not give its length (a FLAC file written through a pipe) is measured by the
// header of its last whole frame, without decoding a sample, however long it is and whether it is
// music or an effect. One whose last frames cannot be found so is measured by decoding, within
// kMaxCountedSamples, and refused beyond. The channels and the rate are checked first.
struct UnknownLengthCase {
    const char* name;
    std::string (*file)();
    SoundLoadMode mode;
    int64_t frames;  // -1: refused
    int64_t mostSamples;  // decoded while loading
};

class AudioUnknownLength : public Audio, public ::testing::WithParamInterface<UnknownLengthCase> {};

TEST_P(AudioUnknownLength, IsFoundWithoutDecodingTheWholeFile) {
    const UnknownLengthCase& c = GetParam();
    const LoadCost cost = LoadCounted(c.file(), c.mode);
    EXPECT_LE(cost.samples, c.mostSamples);
    if (c.frames < 0) {
        EXPECT_EQ(cost.handle, -1);
        return;
    }
    ASSERT_GT(cost.handle, 0);
    EXPECT_EQ(platform::GetSoundLengthSamples(cost.handle), c.frames);
    // Heard at the output's rate, one frame of the file to one frame of the output.
    ASSERT_TRUE(platform::SetSoundFrequency(cost.handle, kRate));
    ASSERT_TRUE(platform::SetSoundPositionSamples(cost.handle, c.frames - 10));
    ASSERT_TRUE(platform::PlaySound(cost.handle, SoundPlayMode::Once, false));
    const std::vector<float> out = Render(20);
    EXPECT_EQ(out[2 * 9], BlockLevel((c.frames - 1) / kFlacMaxBlockFrames) / 32768.0f);
    EXPECT_EQ(out[2 * 10], 0.0f);
}

// Blocks of 65,535 frames: `blocks` of them, `channels` at `rate`, length not given.
std::string UnknownLengthFlac(int channels, int rate, int blocks) {
    return testsupport::ConstantFlacFile(channels, rate, kFlacMaxBlockFrames, BlockLevels(blocks), false);
}
// Eight channels: twice as many samples as may be measured by decoding.
constexpr int kTooLongBlocks = static_cast<int>(2 * kMaxCountedSamples / 8 / kFlacMaxBlockFrames);
std::string TooLongFlac() { return UnknownLengthFlac(8, kRate, kTooLongBlocks); }
// Thirteen minutes of stereo at 44.1 kHz, past what decoding may measure, and six at 96 kHz.
constexpr int kThirteenMinuteBlocks = 13 * 60 * kRate / kFlacMaxBlockFrames + 1;
std::string ThirteenMinuteFlac() { return UnknownLengthFlac(2, kRate, kThirteenMinuteBlocks); }
constexpr int kSixMinutesAt96kHzBlocks = 6 * 60 * 96000 / kFlacMaxBlockFrames + 1;
// An APEv2 tag as a tagger appends it.
std::string ApeTag(bool withHeader) {
    return testsupport::ApeV2Tag({{"Title", "Overture"}, {"Artist", "The Band"}}, withHeader);
}
// Bytes after the last frame, more than the end of a file is searched through for it.
std::string UnreadableEnd() { return std::string(3 << 20, '\0'); }
// What measuring may decode beyond the bound: one block.
constexpr int64_t kMeasureMargin = int64_t{8} * kFlacMaxBlockFrames;

INSTANTIATE_TEST_SUITE_P(
    Files, AudioUnknownLength,
    ::testing::Values(
        UnknownLengthCase{"ThirteenMinutesAsMusic", ThirteenMinuteFlac, SoundLoadMode::Stream,
                          int64_t{kThirteenMinuteBlocks} * kFlacMaxBlockFrames, 0},
        UnknownLengthCase{"ThirteenMinutesAsEffect", ThirteenMinuteFlac, SoundLoadMode::Decode,
                          int64_t{kThirteenMinuteBlocks} * kFlacMaxBlockFrames, 0},
        UnknownLengthCase{"SixMinutesAt96kHz", [] { return UnknownLengthFlac(2, 96000, kSixMinutesAt96kHzBlocks); },
                          SoundLoadMode::Stream, int64_t{kSixMinutesAt96kHzBlocks} * kFlacMaxBlockFrames, 0},
        UnknownLengthCase{"EightChannelsOfTwiceThatAsMusic", TooLongFlac, SoundLoadMode::Stream,
                          int64_t{kTooLongBlocks} * kFlacMaxBlockFrames, 0},
        UnknownLengthCase{"EightChannelsOfTwiceThatAsEffect", TooLongFlac, SoundLoadMode::Decode,
                          int64_t{kTooLongBlocks} * kFlacMaxBlockFrames, 0},
        // A file cut off inside its last frame ends with the frame before; tags (ID3v1, APEv2) and
        // zero padding after the last frame are passed over.
        UnknownLengthCase{"LastFrameCutShort",
                          [] {
                              const std::string file = ThirteenMinuteFlac();
                              return file.substr(0, file.size() - 5);
                          },
                          SoundLoadMode::Stream, int64_t{kThirteenMinuteBlocks - 1} * kFlacMaxBlockFrames, 0},
        UnknownLengthCase{"TagAfterTheLastFrame",
                          [] { return ThirteenMinuteFlac() + "TAG" + std::string(125, ' '); }, SoundLoadMode::Stream,
                          int64_t{kThirteenMinuteBlocks} * kFlacMaxBlockFrames, 0},
        UnknownLengthCase{"ZeroPaddingAfterTheLastFrame", [] { return ThirteenMinuteFlac() + std::string(4096, '\0'); },
                          SoundLoadMode::Stream, int64_t{kThirteenMinuteBlocks} * kFlacMaxBlockFrames, 0},
        UnknownLengthCase{"ApeTagAfterTheLastFrame", [] { return ThirteenMinuteFlac() + ApeTag(true); },
                          SoundLoadMode::Stream, int64_t{kThirteenMinuteBlocks} * kFlacMaxBlockFrames, 0},
        UnknownLengthCase{"ApeTagWithoutHeaderThenId3v1Tag",
                          [] { return ThirteenMinuteFlac() + ApeTag(false) + "TAG" + std::string(125, '\0'); },
                          SoundLoadMode::Stream, int64_t{kThirteenMinuteBlocks} * kFlacMaxBlockFrames, 0},
        UnknownLengthCase{
            "ZeroPaddingThenApeTagThenPadding",
            [] { return ThirteenMinuteFlac() + std::string(1000, '\0') + ApeTag(true) + std::string(4096, '\0'); },
            SoundLoadMode::Stream, int64_t{kThirteenMinuteBlocks} * kFlacMaxBlockFrames, 0},
        UnknownLengthCase{"RateOutOfRange",
                          [] { return testsupport::ConstantFlacFile(1, 500, kFlacBlock, BlockLevels(100), false); },
                          SoundLoadMode::Stream, -1, 0},
        UnknownLengthCase{"UnreadableEndTooLongToMeasure", [] { return TooLongFlac() + UnreadableEnd(); },
                          SoundLoadMode::Decode, -1, kMaxCountedSamples + kMeasureMargin}),
    [](const auto& info) { return std::string(info.param.name); });

// A FLAC file holding fewer frames than it says: a seek past what it holds fails, and leaves the
// sound to play from the top again (libsndfile's FLAC decoder fails every seek after a failed one).
TEST_F(Audio, AFlacFileShorterThanItSaysPlaysAgainAfterASeekPastItsEnd) {
    constexpr int kBlocks = 40;
    const std::string file = testsupport::ConstantFlacFile(1, kRate, kFlacBlock, BlockLevels(kBlocks), true);
    const int sound = Load(file.substr(0, file.size() / 2), SoundLoadMode::Stream);
    ASSERT_EQ(platform::GetSoundLengthSamples(sound), kBlocks * kFlacBlock);
    ASSERT_TRUE(platform::SetSoundPositionSamples(sound, (kBlocks - 5) * kFlacBlock));
    EXPECT_FALSE(platform::PlaySound(sound, SoundPlayMode::Once, false));
    ASSERT_TRUE(platform::PlaySound(sound, SoundPlayMode::Once));
    EXPECT_EQ(Render(2)[2], BlockLevel(0) / 32768.0f);
}

// An effect decoded at load is decoded once into one buffer of its own size: no second copy of
// its frames is ever made, not even for a moment.
TEST_F(Audio, ADecodedEffectIsAllocatedOnce) {
    const std::vector<int16_t> tone = SineTone(2 * kRate, 441, kRate, 0.5, 2);
    const struct {
        const char* name;
        std::string file;
        int64_t frames;
        float secondFrameLeft;
    } cases[] = {
        {"wav", testsupport::WavFile(tone, 2, kRate), 2 * kRate, tone[2] / 32768.0f},
        {"flac", testsupport::ConstantFlacFile(1, kRate, kFlacBlock, BlockLevels(30), true), 30 * kFlacBlock,
         BlockLevel(0) / 32768.0f},
        {"flac of unknown length", testsupport::ConstantFlacFile(1, kRate, kFlacBlock, BlockLevels(30), false),
         30 * kFlacBlock, BlockLevel(0) / 32768.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const LoadCost cost = LoadCounted(c.file, SoundLoadMode::Decode);
        ASSERT_GT(cost.handle, 0);
        EXPECT_EQ(platform::GetSoundLengthSamples(cost.handle), c.frames);
        EXPECT_EQ(cost.bytes, c.frames * 2 * static_cast<int64_t>(sizeof(int16_t)));
        ASSERT_TRUE(platform::PlaySound(cost.handle, SoundPlayMode::Once));
        EXPECT_EQ(Render(2)[2], c.secondFrameLeft);
        platform::DeleteSound(cost.handle);
    }
}

// A mono FLAC file of stepped levels, just longer than a sound decoded at load may be.
constexpr int kLongFlacBlocks = static_cast<int>(kMaxDecodedFrames / kFlacBlock) + 1;
std::string LongFlac(bool lengthKnown) {
    return testsupport::ConstantFlacFile(1, kRate, kFlacBlock, BlockLevels(kLongFlacBlocks), lengthKnown);
}

// An effect too long to decode at load is decoded by each voice as it plays: loading it decodes
// nothing (a file that does not give its length included) and holds no frames, yet a second play
// overlaps the first as with any effect.
struct LongEffectCase {
    const char* name;
    std::string (*file)();  // made when the test runs, not when the program starts
    int64_t frames;
    bool silent;
};

class AudioLongEffect : public Audio, public ::testing::WithParamInterface<LongEffectCase> {};

TEST_P(AudioLongEffect, IsDecodedWhileItPlays) {
    const LongEffectCase& c = GetParam();
    const LoadCost cost = LoadCounted(c.file(), SoundLoadMode::Decode, 3);
    ASSERT_GT(cost.handle, 0);
    EXPECT_EQ(cost.samples, 0);
    EXPECT_EQ(cost.bytes, 0);
    EXPECT_EQ(platform::GetSoundLengthSamples(cost.handle), c.frames);
    ASSERT_TRUE(platform::PlaySound(cost.handle, SoundPlayMode::Once));
    Render(100);
    ASSERT_TRUE(platform::PlaySound(cost.handle, SoundPlayMode::Once));
    const float both = Render(1)[0];
    EXPECT_EQ(both, c.silent ? 0.0f : 2 * BlockLevel(0) / 32768.0f);
    EXPECT_TRUE(platform::IsSoundPlaying(cost.handle));
}

INSTANTIATE_TEST_SUITE_P(
    Files, AudioLongEffect,
    ::testing::Values(
        LongEffectCase{"SilentVorbis", [] { return testsupport::SilentVorbisFile(1, kRate, kMaxDecodedFrames + 1000); },
                       kMaxDecodedFrames + 1000, true},
        LongEffectCase{"Flac", [] { return LongFlac(true); }, int64_t{kLongFlacBlocks} * kFlacBlock, false},
        LongEffectCase{"FlacOfUnknownLength", [] { return LongFlac(false); }, int64_t{kLongFlacBlocks} * kFlacBlock,
                       false}),
    [](const auto& info) { return std::string(info.param.name); });

// Such an effect loops on the exact frames its loop points name, as music does, also when its
// file did not give its length.
TEST_F(Audio, ALongEffectLoopsAtTheExactFrame) {
    const int sound = Load(LongFlac(false), SoundLoadMode::Decode, 3);
    constexpr int64_t kLoopStart = kFlacBlock + 5;
    constexpr int64_t kLoopEnd = 3 * kFlacBlock - 7;
    ASSERT_TRUE(platform::SetSoundLoopStartSamples(sound, kLoopStart));
    ASSERT_TRUE(platform::SetSoundLoopEndSamples(sound, kLoopEnd));
    ASSERT_TRUE(platform::PlaySound(sound, SoundPlayMode::Loop));
    constexpr int kRendered = 5 * kFlacBlock;  // two wraps
    const std::vector<float> out = Render(kRendered);
    int wrong = 0;
    for (int64_t heard = 0; heard < kRendered; ++heard) {
        const int64_t frame = heard < kLoopEnd ? heard : kLoopStart + (heard - kLoopEnd) % (kLoopEnd - kLoopStart);
        if (out[static_cast<size_t>(2 * heard)] != BlockLevel(frame / kFlacBlock) / 32768.0f) ++wrong;
    }
    EXPECT_EQ(wrong, 0);
}

// --- What an Ogg file's headers may cost ----------------------------------------------------

using platform::audio_detail::kMaxOggCommentBytes;
using platform::audio_detail::kMaxOggComments;
using platform::audio_detail::kMaxOggSetupCells;
using platform::audio_detail::kMaxOggStreams;
using platform::audio_detail::kMaxVorbisSetupCells;
using testsupport::VorbisCodebookSpec;
using testsupport::VorbisResidueSpec;

// What opening one Ogg file cost: the bytes libvorbisfile read and the links it opened.
struct OggCost {
    int handle = -1;
    int64_t bytes = 0;
    int64_t links = 0;
};

template <typename F>
OggCost OggCounted(F open) {
    using namespace platform::audio_detail;
    const int64_t bytes = VorbisBytesRead();
    const int64_t links = VorbisLinksOpened();
    OggCost cost;
    cost.handle = open();
    cost.bytes = VorbisBytesRead() - bytes;
    cost.links = VorbisLinksOpened() - links;
    return cost;
}

// A tenth of a second of a quiet tone, mono at 22.05 kHz: a small link of a chain.
std::string ShortOggLink(const std::vector<std::string>& comments = {}) {
    return testsupport::OggVorbisFile(SineTone(2205, 441, 22050, 0.25), 1, 22050, comments, 0.0f);
}

// A short link whose setup header holds the codebooks and residues given (the first codebook
// classes the residues' partitions).
std::string CraftedSetupLink(const std::vector<VorbisCodebookSpec>& codebooks,
                             const std::vector<VorbisResidueSpec>& residues = {{1, 0}}) {
    return testsupport::WithVorbisSetupHeader(ShortOggLink(), testsupport::VorbisSetupHeader(codebooks, residues));
}

// A file whose comment headers, setup headers or links go beyond the limits is refused from its
// pages alone, before libvorbis reads a byte of it (music or effect alike: the pages are read
// first).
struct OggLimitCase {
    const char* name;
    std::string (*file)();
};

class AudioOggLimits : public Audio, public ::testing::WithParamInterface<OggLimitCase> {};

TEST_P(AudioOggLimits, AFileBeyondThemIsRefusedBeforeLibvorbisReadsIt) {
    const std::string file = GetParam().file();
    const OggCost cost = OggCounted(
        [&] { return platform::LoadSoundFromMemory(file.data(), file.size(), SoundLoadMode::Decode, 3); });
    EXPECT_EQ(cost.handle, -1);
    EXPECT_EQ(cost.bytes, 0);
    EXPECT_EQ(cost.links, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Files, AudioOggLimits,
    ::testing::Values(
        OggLimitCase{"MoreComments", [] { return ShortOggLink(std::vector<std::string>(kMaxOggComments + 1)); }},
        OggLimitCase{"MoreCommentsOverAllLinks",
                     [] {
                         const std::string link = ShortOggLink(std::vector<std::string>(kMaxOggComments / 2 + 1));
                         return testsupport::ChainedOggFile({link, link});
                     }},
        OggLimitCase{"LargerCommentHeader",
                     [] {
                         std::vector<std::string> comments(1, "METADATA_BLOCK_PICTURE=");
                         comments[0].append(kMaxOggCommentBytes, 'A');
                         return ShortOggLink(comments);
                     }},
        OggLimitCase{"MoreLinks",
                     [] {
                         return testsupport::ChainedOggFile(
                             std::vector<std::string>(static_cast<size_t>(kMaxOggStreams) + 1, ShortOggLink()));
                     }},
        // A setup header of a few hundred bytes that asks for a cell more than one may.
        OggLimitCase{"MoreCodewords",
                     [] {
                         return CraftedSetupLink({{1, 2, 0}, {0, static_cast<uint32_t>(kMaxVorbisSetupCells) - 3, 0}});
                     }},
        OggLimitCase{"MoreCodebookValues",
                     [] {
                         // A lattice of 64 dimensions keeps one value, and libvorbis unpacks 64 for
                         // each of its 4,032 entries (65 cells each).
                         return CraftedSetupLink({{1, 2, 0}, {64, 4032, 1}, {0, 61, 0}});
                     }},
        OggLimitCase{"MoreResiduePatterns",
                     [] {
                         // Each residue classes pairs of partitions into 64 classes: 4,096 patterns
                         // of two classes, three cells each.
                         const std::vector<VorbisResidueSpec> residues(21, {64, 0});
                         return CraftedSetupLink({{2, 4096, 0}, {0, 1, 0}}, residues);
                     }},
        OggLimitCase{"MoreSetupCellsOverAllLinks",
                     [] {
                         // Links at the limit, one more than all together may hold.
                         const std::string link =
                             CraftedSetupLink({{1, 2, 0}, {0, static_cast<uint32_t>(kMaxVorbisSetupCells) - 4, 0}});
                         return testsupport::ChainedOggFile(
                             std::vector<std::string>(kMaxOggSetupCells / kMaxVorbisSetupCells + 1, link));
                     }}),
    [](const auto& info) { return std::string(info.param.name); });

// Real tags keep working: the usual ones, the loop tags and a cover picture of a megabyte.
TEST_F(Audio, AnOggFileWithRealTagsAndACoverPicturePlays) {
    const std::vector<int16_t> tone = SineTone(kRate, 441, kRate, 0.5);
    const std::string file =
        testsupport::OggVorbisFile(tone, 1, kRate, testsupport::TypicalVorbisTags(1000, 20000, 1 << 20), 0.3f);
    ASSERT_GT(file.size(), size_t{1} << 20);
    for (SoundLoadMode mode : {SoundLoadMode::Stream, SoundLoadMode::Decode}) {
        SCOPED_TRACE(mode == SoundLoadMode::Stream ? "music" : "effect");
        const int sound = Load(file, mode);
        EXPECT_EQ(platform::GetSoundLengthSamples(sound), kRate);
        ASSERT_TRUE(platform::PlaySound(sound, SoundPlayMode::Once));
        EXPECT_NEAR(testsupport::Rms(Render(kRate / 2), 0, kRate / 10), 0.5 / std::sqrt(2.0), 0.02);
        platform::DeleteSound(sound);
    }
}

// The setup headers of real encoders stay within the limits: libvorbisenc's largest (q10, 5.1 at
// 48 kHz), its largest for stereo (q5) and for mono (q0 at 96 kHz), its smallest, and one at the
// highest rate. Each decodes whole.
TEST_F(Audio, OggFilesOfRealEncoderSettingsPlay) {
    struct Setting {
        int channels;
        int rate;
        float quality;
    };
    for (const Setting& setting : {Setting{6, 48000, 1.0f}, Setting{2, 44100, 0.5f}, Setting{1, 96000, 0.0f},
                                   Setting{1, 11025, -0.1f}, Setting{2, 192000, 1.0f}}) {
        SCOPED_TRACE(std::to_string(setting.channels) + " channels at " + std::to_string(setting.rate) + " Hz, q" +
                     std::to_string(setting.quality));
        const int frames = setting.rate / 20;
        const std::string file = testsupport::OggVorbisFile(SineTone(frames, 441, setting.rate, 0.5, setting.channels),
                                                            setting.channels, setting.rate, {}, setting.quality);
        const int sound = Load(file, SoundLoadMode::Decode);
        EXPECT_EQ(platform::GetSoundLengthSamples(sound), frames);
        platform::DeleteSound(sound);
    }
}

// A chained file plays its links in turn (here mono, stereo, mono at three levels), seeks into any
// of them, and is read link by link: the links are opened once when the file loads, and a cursor
// opened later opens only the link it reads.
TEST_F(Audio, AChainedOggFilePlaysItsLinksInTurnAndACursorOpensOnlyTheLinkItReads) {
    constexpr int kLinkFrames = 20000;
    const double levels[] = {0.2, 0.4, 0.6};
    const std::string file = testsupport::ChainedOggFile(
        {testsupport::OggVorbisFile(SineTone(kLinkFrames, 441, kRate, levels[0]), 1, kRate, {}),
         testsupport::OggVorbisFile(SineTone(kLinkFrames, 441, kRate, levels[1], 2), 2, kRate, {}),
         testsupport::OggVorbisFile(SineTone(kLinkFrames, 441, kRate, levels[2]), 1, kRate, {})});
    for (SoundLoadMode mode : {SoundLoadMode::Stream, SoundLoadMode::Decode}) {
        SCOPED_TRACE(mode == SoundLoadMode::Stream ? "music" : "effect");
        const OggCost load = OggCounted([&] { return Load(file, mode); });
        if (mode == SoundLoadMode::Stream) {
            EXPECT_EQ(load.links, 3);
        }
        EXPECT_EQ(platform::GetSoundLengthSamples(load.handle), 3 * kLinkFrames);
        ASSERT_TRUE(platform::PlaySound(load.handle, SoundPlayMode::Once));
        const std::vector<float> out = Render(3 * kLinkFrames + 100);
        for (int link = 0; link < 3; ++link) {
            for (int channel = 0; channel < 2; ++channel)
                EXPECT_NEAR(testsupport::Rms(out, channel, link * kLinkFrames + 500, kLinkFrames - 1000),
                            levels[link] / std::sqrt(2.0), 0.01)
                    << link;
        }
        EXPECT_EQ(testsupport::Peak(out, 0, 3 * kLinkFrames), 0.0);
        platform::DeleteSound(load.handle);
    }
    const int music = Load(file, SoundLoadMode::Stream);
    const OggCost second = OggCounted([&] {
        const int copy = platform::DuplicateSound(music);
        EXPECT_TRUE(platform::SetSoundPositionSamples(copy, 2 * kLinkFrames + 5000));
        EXPECT_TRUE(platform::PlaySound(copy, SoundPlayMode::Once, false));
        return copy;
    });
    EXPECT_EQ(second.links, 1);
    EXPECT_NEAR(testsupport::Rms(Render(5000), 0, 500), levels[2] / std::sqrt(2.0), 0.01);
}

// Without a sound card the null device plays in real time, so sounds still end on time.
TEST(AudioDevice, NullDevicePlaysSilentlyWithRealTiming) {
    ASSERT_TRUE(platform::InitAudio());
    EXPECT_TRUE(platform::IsAudioOpen());
    EXPECT_GT(platform::AudioSampleRate(), 0);
    std::vector<float> none(2);
    EXPECT_FALSE(platform::RenderAudio(none.data(), 1));  // not a loopback device
    std::string wav = testsupport::WavFile(SineTone(kRate / 10, 441, kRate, 0.5), 1, kRate);
    int sound = platform::LoadSoundFromMemory(wav.data(), wav.size(), SoundLoadMode::Stream);
    ASSERT_TRUE(platform::PlaySound(sound, SoundPlayMode::Once));
    EXPECT_TRUE(platform::IsSoundPlaying(sound));
    auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(testsupport::WaitUntil([&] { return !platform::IsSoundPlaying(sound); },
                                       std::chrono::milliseconds(5)));
    auto took = std::chrono::steady_clock::now() - start;
    EXPECT_GE(took, std::chrono::milliseconds(60));
    platform::ShutdownAudio();
    EXPECT_FALSE(platform::IsAudioOpen());
    EXPECT_FALSE(platform::IsSoundHandle(sound));
}

// With no output chosen, the default device is tried first and the null device taken when it
// does not open (as on this test machine). OpenAL fixes its choice once per process, so the
// check runs in a fresh child process with the choice left open.
TEST(AudioDevice, OpensSomeOutputWhenNoneIsChosen) {
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        unsetenv("ALSOFT_DRIVERS");
        bool opened = platform::InitAudio() && platform::IsAudioOpen() && platform::AudioSampleRate() > 0;
        platform::ShutdownAudio();
        _exit(opened ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

// A default device that does not open (here OpenAL has no output it knows at all) is replaced by
// a silent output that keeps time, as the null device does: a sound still ends when it would
// have been heard to end. OpenAL fixes its output once per process, so this runs in a child.
TEST(AudioDevice, ADefaultDeviceThatDoesNotOpenGivesWayToASilentOneThatKeepsTime) {
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        setenv("ALSOFT_DRIVERS", "no-such-output", 1);
        bool ok = platform::InitAudio() && platform::IsAudioOpen() && platform::AudioSampleRate() > 0;
        std::string wav = testsupport::WavFile(SineTone(kRate / 10, 441, kRate, 0.5), 1, kRate);
        int sound = platform::LoadSoundFromMemory(wav.data(), wav.size(), SoundLoadMode::Stream);
        ok = ok && platform::PlaySound(sound, SoundPlayMode::Once) && platform::IsSoundPlaying(sound);
        const auto start = std::chrono::steady_clock::now();
        ok = ok && testsupport::WaitUntil([&] { return !platform::IsSoundPlaying(sound); });
        // A tenth of a second of sound cannot end sooner than that (with room for rounding).
        ok = ok && std::chrono::steady_clock::now() - start >= std::chrono::milliseconds(60);
        platform::ShutdownAudio();
        _exit(ok ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
