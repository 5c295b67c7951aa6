// Movie files, opened the way pictures open them (by path, through the game's file stream) from a
// plain folder and from an archive, then played with their sound decoded, sought, looped and
// sped up.
#include <algorithm>
#include <memory>
#include <string>

#include "data/archive_layer.h"
#include "data/game_movie_source.h"
#include "fuzz/fuzz_target.h"
#include "platform/audio.h"
#include "platform/clock.h"
#include "platform/graphics.h"
#include "platform/movie.h"
#include "support/archive_writer.h"
#include "support/fresh_graphics.h"
#include "support/movie_writer.h"
#include "support/png_writer.h"
#include "support/sound_writers.h"

namespace {

constexpr const char* kKey = "fuzz movie key";
// The sound output's rate (a loopback output: nothing is heard, the sound is still decoded).
constexpr int kOutputRate = 44100;
// Updates of one playing pass at most, and the shortest step between them.
constexpr int kMaxUpdates = 24;
constexpr int64_t kMinStepUs = 40000;

std::vector<fuzz::Seed> Seeds() {
    using namespace testsupport;
    MovieFixture plain;
    plain.frames = SolidFrames(16, 8, {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF});
    plain.sound = SteppedLevels(4 * 4410, 4410, 1000);
    MovieFixture yuv;
    yuv.frames = SolidFrames(7, 5, {0x203040, 0xC0A080, 0x00FF80});
    yuv.format = MovieFrameFormat::I420;
    yuv.framesPerSecond = 25;
    yuv.sound = SteppedLevels(2 * 3 * 640, 640, 500);  // stereo
    yuv.soundChannels = 2;
    yuv.soundRate = 16000;
    MovieFixture silent;
    silent.frames = SolidFrames(2, 8, {0x808080, 0x101010});
    silent.format = MovieFrameFormat::I420;
    const std::vector<uint8_t> withSound = AviMovieFile(plain);
    // Once made the resampler ask for gigabytes: a sound format declaring 289,013,761 Hz (the
    // rate lies 4 bytes after the format tag, which follows the sound stream's "strf" header).
    std::vector<uint8_t> wildRate = withSound;
    const std::string text(wildRate.begin(), wildRate.end());
    const size_t rate = text.find("strf", text.find("auds")) + 12;
    for (int i = 0; i < 4; ++i) wildRate[rate + i] = static_cast<uint8_t>(289013761u >> (8 * i));
    // Sound alone is no movie, but it brings the fuzzer to the Ogg container.
    const std::string ogg = OggVorbisFile(SineTone(4000, 440, 22050, 0.5), 1, 22050, {}, 0.1f);
    // PNG frames, interlaced, their image data going on past the rows.
    MovieFixture png;
    PngImage frame;
    frame.width = 5;
    frame.height = 3;
    frame.colourType = 2;
    frame.interlaced = true;
    frame.samples = std::vector<uint16_t>(5 * 3 * 3, 0x60);
    frame.bytesPastRows = 100;
    png.pngFrames = {PngImageFile(frame), PngImageFile(frame)};
    // Key and delta frames, so that seeks decode on from a key frame.
    MovieFixture delta;
    delta.frames = SolidFrames(8, 4, {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF, 0x808080});
    delta.format = MovieFrameFormat::Video1;
    delta.keyFrameInterval = 3;
    // MP4 sample tables, which are measured before FFmpeg indexes them.
    Mp4Fixture mp4;
    JpegFixture picture;
    picture.progressive = false;
    mp4.jpegFrame = JpegFile(picture);
    mp4.width = picture.width;
    mp4.height = picture.height;
    mp4.samples = 3;
    return {fuzz::Seed(withSound),
            fuzz::Seed(AviMovieFile(delta)),
            fuzz::Seed(Mp4MovieFile(mp4)),
            fuzz::Seed(AviMovieFile(yuv)),
            fuzz::Seed(AviMovieFile(silent)),
            fuzz::Seed(wildRate),
            fuzz::Seed(AviMovieFile(png)),
            fuzz::Seed(std::vector<uint8_t>(withSound.begin(), withSound.begin() + 300), false),
            fuzz::Seed(fuzz::AsBytes(ogg), false)};
}

// Lets `us` pass on the clock and runs the per-frame service.
void Pass(platform::VirtualClock& clock, int64_t us) {
    clock.Advance(us);
    platform::UpdateMovies();
}

// Loads the movie at `path` and plays it about; whether it opened.
bool PlayAbout(const std::string& path, platform::VirtualClock& clock) {
    const int image = platform::LoadImage(path);
    if (image == -1) return false;
    const int64_t frames = std::max<int64_t>(platform::GetMovieFrameCount(image), 1);
    const int64_t frameUs = std::max<int64_t>(platform::GetMovieFrameDurationUs(image), 1);
    // Steps that cover a short movie frame by frame and a long one in kMaxUpdates strides.
    const int64_t lengthUs = frames > INT64_MAX / frameUs ? INT64_MAX : frames * frameUs;
    const int64_t step = std::max(kMinStepUs, lengthUs / kMaxUpdates);
    platform::PlayMovie(image);
    for (int i = 0; i < kMaxUpdates && platform::GetMoviePlayState(image) == 1; ++i) Pass(clock, step);
    platform::SeekMovie(image, platform::GetMoviePositionMs(image) / 2);
    platform::SetMovieSpeed(image, 3.0);
    platform::SetMovieVolume(image, 5000);
    platform::PlayMovie(image, platform::MovieEnd::Loop);
    for (int i = 0; i < kMaxUpdates / 2; ++i) Pass(clock, step);
    platform::PauseMovie(image);
    platform::DeleteImage(image);
    return true;
}

}  // namespace

FUZZ_TARGET(movie, Seeds) {
    const testsupport::FreshGraphics graphics;
    const bool audioWasOpen = platform::IsAudioOpen();
    if (!audioWasOpen) platform::InitAudioLoopback(kOutputRate);
    auto clock = std::make_shared<platform::VirtualClock>();
    platform::SetClock(clock);
    platform::SetMovieFileOpener(OpenGameMovieSource);

    // From the folder.
    const std::string plain = fuzz::WriteFile("MovieGame/Plain/clip.avi", data, size);
    bool valid = PlayAbout(plain, *clock);

    // From an archive of the folder beside it (nothing compressed: compressing every input would
    // cost more than playing it).
    testsupport::ArchiveWriter writer;
    writer.AddFile("clip.avi", std::vector<uint8_t>(data, data + size), testsupport::ArchiveEntryKind::Stored);
    testsupport::ArchiveWriterOptions options;
    options.keyString = kKey;
    options.compressHead = false;
    fuzz::WriteFile("MovieGame/Packed.zelk", writer.Write(options));
    SetUseArchive(1);
    SetArchiveExtension("zelk");
    SetArchiveKeyString(std::string(kKey));
    valid = PlayAbout(fuzz::Folder() + "MovieGame/Packed/clip.avi", *clock) && valid;
    CloseUnusedArchives(true);
    SetUseArchive(0);

    platform::SetMovieFileOpener({});
    platform::SetClock(nullptr);
    // Opening and closing the output costs far more than a small movie.
    if (!audioWasOpen && !fuzz::IsFuzzingProcess()) platform::ShutdownAudio();
    return valid;
}
