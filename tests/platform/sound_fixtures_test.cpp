// The committed sound fixtures (tests/fixtures/sound) against the writers that made them. With
// GAME_UPDATE_FIXTURES=1 in the environment the files are written anew first.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/audio.h"
#include "support/sound_writers.h"

namespace {

using namespace testsupport;

bool Updating() {
    const char* update = std::getenv("GAME_UPDATE_FIXTURES");
    return update != nullptr && std::string(update) == "1";
}

void WriteFixture(const std::string& name, const std::string& bytes) {
    const std::string path = SoundFixturePath(name);
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

class SoundFixtures : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (!Updating()) return;
        WriteFixture(kLoopOggFixture, LoopOggFixture());
        WriteFixture(kToneWavFixture, ToneWavFixture());
        WriteFixture(kThemeMidiFixture, ThemeMidiFixture());
    }
};

// WAV and MIDI come out of their writers byte for byte.
TEST_F(SoundFixtures, WavAndMidiAreWhatTheirWritersMake) {
    EXPECT_EQ(ReadSoundFixture(kToneWavFixture), ToneWavFixture());
    EXPECT_EQ(ReadSoundFixture(kThemeMidiFixture), ThemeMidiFixture());
}

// An encoder of another version may code the tone differently: the Ogg file is checked by what
// it holds. Its loop tags must stand where the loop-tag scan looks (the first 1,000 bytes).
TEST_F(SoundFixtures, TheOggFileHoldsTheToneAndItsLoopTagsNearItsStart) {
    const std::string ogg = ReadSoundFixture(kLoopOggFixture);
    ASSERT_FALSE(ogg.empty());
    EXPECT_LT(ogg.size(), 16000u);
    EXPECT_LT(ogg.find("LOOPSTART=" + std::to_string(kLoopOggLoopStart)), 1000u);
    EXPECT_LT(ogg.find("LOOPLENGTH=" + std::to_string(kLoopOggLoopLength)), 1000u);

    ASSERT_TRUE(platform::InitAudioLoopback(kLoopOggRate));
    const int sound = platform::LoadSoundFromMemory(ogg.data(), ogg.size(), platform::SoundLoadMode::Decode);
    ASSERT_GT(sound, 0);
    EXPECT_EQ(platform::GetSoundLengthSamples(sound), kLoopOggFrames);
    EXPECT_EQ(platform::GetSoundFrequency(sound), kLoopOggRate);
    ASSERT_TRUE(platform::PlaySound(sound, platform::SoundPlayMode::Once));
    std::vector<float> out(static_cast<size_t>(kLoopOggFrames) * 2);
    ASSERT_TRUE(platform::RenderAudio(out.data(), kLoopOggFrames));
    const std::vector<int16_t> tone = LoopOggTone();
    double sum = 0;
    for (size_t i = 0; i < tone.size(); ++i) {
        const double d = out[2 * i] - tone[i] / 32768.0;
        sum += d * d;
    }
    EXPECT_LT(std::sqrt(sum / static_cast<double>(tone.size())), 0.01);
    platform::ShutdownAudio();
}

}  // namespace
