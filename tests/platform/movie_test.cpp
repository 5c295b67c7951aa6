#include "platform/movie.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "platform/audio.h"
#include "platform/clock.h"
#include "platform/graphics.h"
#include "platform/jpeg_scans.h"
#include "platform/movie_decoder.h"
#include "platform/png_image_data.h"
#include "support/fresh_graphics.h"
#include "support/golden.h"
#include "support/inflate_counter.h"
#include "support/movie_writer.h"
#include "support/png_writer.h"
#include "support/temp_folder.h"

namespace {

using platform::MovieEnd;
using testsupport::MovieFixture;
using testsupport::MovieFrameFormat;

constexpr uint32_t kRed = 0xFF0000, kGreen = 0x00FF00, kBlue = 0x0000FF, kWhite = 0xFFFFFF, kGrey = 0x808080;
// Five frames at 10 per second: frame i shows from 100 i ms; the movie is 500 ms long.
const std::vector<uint32_t> kColours = {kRed, kGreen, kBlue, kWhite, kGrey};
constexpr int kWidth = 16, kHeight = 8;
constexpr int kMovieSoundRate = 44100;
// Video 1 keeps 5 bits of each channel.
constexpr int kVideo1Tolerance = 8;
// A sound period is one frame's time: 4410 samples at 44.1 kHz.
constexpr int kPeriod = kMovieSoundRate / 10;

MovieFixture FiveFrames(MovieFrameFormat format = MovieFrameFormat::Bgr24) {
    MovieFixture movie;
    movie.frames = testsupport::SolidFrames(kWidth, kHeight, kColours);
    movie.format = format;
    return movie;
}

// The five frames with a mono sound whose level is 1000 in the first frame's time, 2000 in the
// second's and so on.
MovieFixture FiveFramesWithSound() {
    MovieFixture movie = FiveFrames();
    movie.sound = testsupport::SteppedLevels(5 * kPeriod, kPeriod, 1000);
    return movie;
}

class Movie : public ::testing::Test {
protected:
    void SetUp() override { platform::SetClock(clock_); }
    void TearDown() override {
        platform::DeleteAllImages();
        platform::SetClock(nullptr);
    }

    // Writes the movie as clip.avi and opens it the way pictures do, by path.
    int Load(const MovieFixture& movie, const std::string& name = "clip.avi") {
        const std::vector<uint8_t> bytes = testsupport::AviMovieFile(movie);
        return platform::LoadImage(folder_.Write(name, bytes.data(), bytes.size()));
    }

    // Lets `ms` pass on the clock and runs the per-frame service.
    void Pass(int ms) {
        clock_->Advance(int64_t{ms} * 1000);
        platform::UpdateMovies();
    }

    static std::string Hex(uint32_t value) {
        char text[16];
        std::snprintf(text, sizeof text, "0x%08X", value);
        return text;
    }

    // Every pixel of the image is `colour` (opaque), each channel within `tolerance`.
    static ::testing::AssertionResult Shows(int image, uint32_t colour, int tolerance = 0) {
        const platform::PixelBuffer pixels = platform::ReadImagePixels(image);
        if (pixels.pixels.empty()) return ::testing::AssertionFailure() << "no pixels";
        for (uint32_t p : pixels.pixels) {
            for (int shift : {24, 16, 8, 0}) {
                const int want = shift == 24 ? 255 : static_cast<int>((colour >> shift) & 0xFF);
                if (std::abs(static_cast<int>((p >> shift) & 0xFF) - want) > (shift == 24 ? 0 : tolerance))
                    return ::testing::AssertionFailure() << "pixel " << Hex(p) << ", expected " << Hex(colour);
            }
        }
        return ::testing::AssertionSuccess();
    }

    testsupport::FreshGraphics graphics_;
    testsupport::TempFolder folder_;
    std::shared_ptr<platform::VirtualClock> clock_ = std::make_shared<platform::VirtualClock>();
};

TEST(MovieFileName, NamesMoviesByExtensionInAnyCase) {
    const struct {
        const char* path;
        bool movie;
    } cases[] = {
        {"Data/Picture/intro.mp4", true}, {"MOVIE.MP4", true},  {"a\\b\\clip.Ogv", true}, {"x.mpg", true},
        {"y.AVI", true},                  {"z.webm", true},     {"photo.Mp4x", false},    {"photo.png", false},
        {"movie.mp4/inside.png", false},  {"mp4", false},       {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(platform::IsMovieFileName(c.path), c.movie) << c.path;
}

// The frames land in the image (and in the cells divided from it, which pictures draw) at their
// times on the clock, and the movie stops on its last frame at its end.
struct FormatCase {
    const char* name;
    MovieFrameFormat format;
    int tolerance;  // YUV frames come back within a few levels of their RGB colours
};

class MovieFrames : public Movie, public ::testing::WithParamInterface<FormatCase> {};

TEST_P(MovieFrames, LandInTheImageAtTheirTimesAndStopAtTheEnd) {
    const int image = Load(FiveFrames(GetParam().format));
    ASSERT_NE(image, -1);
    EXPECT_TRUE(platform::IsMovie(image));
    EXPECT_EQ(platform::GetImageSize(image).width, kWidth);
    EXPECT_EQ(platform::GetImageSize(image).height, kHeight);
    EXPECT_EQ(platform::GetMovieFrameCount(image), 5);
    EXPECT_EQ(platform::GetMovieFrameDurationUs(image), 100000);
    const std::vector<int> cells = platform::DivideImage(image, 2, 1);
    ASSERT_EQ(cells.size(), 2u);

    // Opened, it shows its first frame and stands still until played.
    EXPECT_TRUE(Shows(image, kRed, GetParam().tolerance));
    Pass(1000);
    EXPECT_EQ(platform::GetMoviePlayState(image), 0);
    EXPECT_EQ(platform::GetMoviePositionMs(image), 0);

    ASSERT_TRUE(platform::PlayMovie(image));
    const struct {
        int passMs;
        int64_t positionMs;
        uint32_t colour;
        int playing;
    } steps[] = {
        {0, 0, kRed, 1},     {99, 99, kRed, 1},    {1, 100, kGreen, 1},  {150, 250, kBlue, 1},
        {149, 399, kWhite, 1}, {1, 400, kGrey, 1}, {99, 499, kGrey, 1},  {1, 500, kGrey, 0},
        {500, 500, kGrey, 0},
    };
    for (const auto& step : steps) {
        Pass(step.passMs);
        SCOPED_TRACE("at " + std::to_string(step.positionMs) + " ms");
        EXPECT_EQ(platform::GetMoviePositionMs(image), step.positionMs);
        EXPECT_EQ(platform::GetMoviePlayState(image), step.playing);
        EXPECT_TRUE(Shows(image, step.colour, GetParam().tolerance));
        EXPECT_TRUE(Shows(cells[1], step.colour, GetParam().tolerance));
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, MovieFrames,
                         ::testing::Values(FormatCase{"Bgr24", MovieFrameFormat::Bgr24, 0},
                                           FormatCase{"I420", MovieFrameFormat::I420, 4}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Movie, LoopModeStartsAgainAndAStoppedMovieCanBeRestarted) {
    const int looping = Load(FiveFrames(), "loop.avi");
    ASSERT_TRUE(platform::PlayMovie(looping, MovieEnd::Loop));
    Pass(499);
    EXPECT_TRUE(Shows(looping, kGrey));
    Pass(1);
    EXPECT_EQ(platform::GetMoviePlayState(looping), 1);
    EXPECT_EQ(platform::GetMoviePositionMs(looping), 0);
    EXPECT_TRUE(Shows(looping, kRed));
    Pass(150);
    EXPECT_TRUE(Shows(looping, kGreen));

    // A movie stopped at its end restarts the way a looping picture restarts it: seek and play.
    const int once = Load(FiveFrames(), "once.avi");
    ASSERT_TRUE(platform::PlayMovie(once));
    Pass(600);
    ASSERT_EQ(platform::GetMoviePlayState(once), 0);
    ASSERT_TRUE(platform::SeekMovie(once, 0));
    ASSERT_TRUE(platform::PlayMovie(once));
    EXPECT_TRUE(Shows(once, kRed));
    Pass(100);
    EXPECT_EQ(platform::GetMoviePositionMs(once), 100);
    EXPECT_TRUE(Shows(once, kGreen));

    // Played again without a seek, a movie that has ended starts from the top.
    Pass(500);
    ASSERT_EQ(platform::GetMoviePlayState(once), 0);
    ASSERT_TRUE(platform::PlayMovie(once));
    EXPECT_EQ(platform::GetMoviePositionMs(once), 0);
    EXPECT_TRUE(Shows(once, kRed));
}

TEST_F(Movie, SeekShowsTheFrameThereAtOnceAndPlayOnGoesFromThere) {
    const int image = Load(FiveFrames());
    const struct {
        int64_t seekMs;
        int64_t positionMs;
        uint32_t colour;
    } seeks[] = {
        {250, 250, kBlue}, {120, 120, kGreen}, {0, 0, kRed}, {-5, 0, kRed}, {499, 499, kGrey},
        // Past the end: the end, showing the last frame.
        {1000000000000, 500, kGrey},
    };
    for (const auto& s : seeks) {
        SCOPED_TRACE("seek to " + std::to_string(s.seekMs));
        ASSERT_TRUE(platform::SeekMovie(image, s.seekMs));
        EXPECT_EQ(platform::GetMoviePositionMs(image), s.positionMs);
        EXPECT_TRUE(Shows(image, s.colour));
        EXPECT_EQ(platform::GetMoviePlayState(image), 0);
    }
    ASSERT_TRUE(platform::SeekMovie(image, 250));
    ASSERT_TRUE(platform::PlayMovie(image));
    Pass(100);
    EXPECT_EQ(platform::GetMoviePositionMs(image), 350);
    EXPECT_TRUE(Shows(image, kWhite));
    // While playing.
    ASSERT_TRUE(platform::SeekMovie(image, 120));
    EXPECT_EQ(platform::GetMoviePlayState(image), 1);
    Pass(80);
    EXPECT_EQ(platform::GetMoviePositionMs(image), 200);
    EXPECT_TRUE(Shows(image, kBlue));
}

// A seek far from the key frame before it decodes on toward its target within each update's
// budget: until the frame there is decoded the image keeps the frame it showed and the position
// is the target; then the frame there shows and play goes on from the target.
TEST_F(Movie, ASeekFarFromAKeyFrameReachesItsFrameOverSeveralUpdates) {
    struct BudgetScope {
        ~BudgetScope() { platform::SetMoviePixelsPerUpdateForTests(0); }
    } restore;
    constexpr int kFrames = 40;
    std::vector<uint32_t> colours;
    for (int i = 0; i < kFrames; ++i) colours.push_back(kColours[static_cast<size_t>(i) % kColours.size()]);
    MovieFixture movie;
    movie.frames = testsupport::SolidFrames(kWidth, kHeight, colours);
    movie.format = MovieFrameFormat::Video1;
    movie.keyFrameInterval = 0;
    platform::SetMoviePixelsPerUpdateForTests(5 * kWidth * kHeight);  // five frames an update
    const int image = Load(movie);
    ASSERT_TRUE(platform::PlayMovie(image));
    ASSERT_TRUE(platform::SeekMovie(image, 3750));  // frame 37, blue
    int updates = 0;
    for (; updates < 20 && Shows(image, kRed, kVideo1Tolerance); ++updates) {
        EXPECT_EQ(platform::GetMoviePositionMs(image), 3750);
        EXPECT_EQ(platform::GetMoviePlayState(image), 1);
        Pass(0);
    }
    EXPECT_GE(updates, 36 / 5);
    EXPECT_TRUE(Shows(image, kBlue, kVideo1Tolerance));
    EXPECT_EQ(platform::GetMoviePositionMs(image), 3750);
    Pass(100);
    EXPECT_EQ(platform::GetMoviePositionMs(image), 3850);
    EXPECT_TRUE(Shows(image, kWhite, kVideo1Tolerance));
}

// Frames that fall due together are decoded only up to the update's budget of pixels (and at
// least one frame, whatever the budget), the rest at the next updates: frames of the largest
// size at a high frame rate would otherwise hold one update for dozens of them.
TEST_F(Movie, AnUpdateDecodesFramesUpToItsBudgetOfPixels) {
    struct BudgetScope {
        ~BudgetScope() { platform::SetMoviePixelsPerUpdateForTests(0); }
    } restore;
    constexpr int64_t kFramePixels = kWidth * kHeight;
    const struct {
        int64_t budget;
        int keyFrameInterval;         // every frame a key frame, or only the first (0)
        std::vector<uint32_t> shown;  // after each update, the first 450 ms after play
    } cases[] = {
        {2 * kFramePixels, 0, {kBlue, kGrey}},
        {1, 0, {kGreen, kBlue, kWhite, kGrey}},
        // Frames before the last key frame due are passed over.
        {1, 1, {kGrey}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("budget " + std::to_string(c.budget) + ", key frames every " + std::to_string(c.keyFrameInterval));
        platform::SetMoviePixelsPerUpdateForTests(c.budget);
        MovieFixture movie = FiveFrames(MovieFrameFormat::Video1);
        movie.keyFrameInterval = c.keyFrameInterval;
        const int image = Load(movie);
        ASSERT_TRUE(platform::PlayMovie(image));
        for (size_t i = 0; i < c.shown.size(); ++i) {
            Pass(i == 0 ? 450 : 0);
            EXPECT_TRUE(Shows(image, c.shown[i], kVideo1Tolerance)) << "update " << i;
        }
        EXPECT_EQ(platform::GetMoviePositionMs(image), 450);
        platform::DeleteImage(image);
    }
}

TEST_F(Movie, SpeedScalesTheClockAndPauseHoldsThePosition) {
    const struct {
        double speed;
        bool accepted;
        double speedAfter;
        int64_t positionAfter100Ms;
    } cases[] = {
        {2.0, true, 2.0, 200}, {0.5, true, 0.5, 50}, {1000.0, true, platform::kMaxMovieSpeed, 500},
        {0.0, false, 1.0, 100}, {-1.0, false, 1.0, 100},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("speed " + std::to_string(c.speed));
        const int image = Load(FiveFrames());
        EXPECT_EQ(platform::SetMovieSpeed(image, c.speed), c.accepted);
        EXPECT_DOUBLE_EQ(platform::GetMovieSpeed(image), c.speedAfter);
        ASSERT_TRUE(platform::PlayMovie(image));
        Pass(100);
        EXPECT_EQ(platform::GetMoviePositionMs(image), c.positionAfter100Ms);
        platform::DeleteImage(image);
    }

    const int image = Load(FiveFrames());
    ASSERT_TRUE(platform::PlayMovie(image));
    Pass(150);
    ASSERT_TRUE(platform::PauseMovie(image));
    EXPECT_EQ(platform::GetMoviePlayState(image), 0);
    Pass(1000);
    EXPECT_EQ(platform::GetMoviePositionMs(image), 150);
    EXPECT_TRUE(Shows(image, kGreen));
    // A change of speed while playing counts the time before it at the old speed.
    ASSERT_TRUE(platform::PlayMovie(image));
    Pass(50);
    ASSERT_TRUE(platform::SetMovieSpeed(image, 2.0));
    Pass(50);
    EXPECT_EQ(platform::GetMoviePositionMs(image), 300);
    EXPECT_TRUE(Shows(image, kWhite));
}

TEST_F(Movie, AHandleThatIsNoMovieIsRefused) {
    const int plain = platform::MakeScreenImage(4, 4, true);
    for (int handle : {plain, -1, 0, 12345}) {
        EXPECT_FALSE(platform::IsMovie(handle));
        EXPECT_FALSE(platform::PlayMovie(handle));
        EXPECT_FALSE(platform::PauseMovie(handle));
        EXPECT_FALSE(platform::SeekMovie(handle, 0));
        EXPECT_FALSE(platform::SetMovieSpeed(handle, 1.0));
        EXPECT_FALSE(platform::SetMovieVolume(handle, 100));
        EXPECT_EQ(platform::GetMoviePlayState(handle), -1);
        EXPECT_EQ(platform::GetMoviePositionMs(handle), -1);
        EXPECT_EQ(platform::GetMovieFrameCount(handle), -1);
    }
    EXPECT_EQ(platform::LoadImage(folder_ / "missing.mp4"), -1);
}

// Deleting the image stops the movie and frees it; the cells cut from it keep the last frame,
// and the stale handle reaches nothing.
TEST_F(Movie, DeletingTheImageStopsAndFreesTheMovie) {
    const int image = Load(FiveFrames());
    const int other = Load(FiveFrames(), "other.avi");
    const std::vector<int> cells = platform::DivideImage(image, 1, 1);
    ASSERT_TRUE(platform::PlayMovie(image));
    Pass(150);
    ASSERT_EQ(platform::CountMovies(), 2);

    platform::DeleteImage(image);
    EXPECT_EQ(platform::CountMovies(), 1);
    EXPECT_FALSE(platform::IsMovie(image));
    EXPECT_FALSE(platform::PlayMovie(image));
    Pass(200);
    EXPECT_TRUE(Shows(cells[0], kGreen));
    platform::DeleteImage(image);
    EXPECT_TRUE(platform::IsMovie(other));

    platform::DeleteAllImages();
    EXPECT_EQ(platform::CountMovies(), 0);
    Pass(100);
}

// Damaged files: refused when nothing can be shown, otherwise played to an end, never read out
// of bounds (the sanitizers watch).
TEST_F(Movie, DamagedFilesFailCleanly) {
    MovieFixture fixture = FiveFrames();
    fixture.sound = testsupport::SteppedLevels(2000, 400, 1000);
    const std::vector<uint8_t> valid = testsupport::AviMovieFile(fixture);
    auto patched = [&](size_t offset, uint32_t value) {
        std::vector<uint8_t> bytes = valid;
        for (int i = 0; i < 4; ++i) bytes[offset + i] = static_cast<uint8_t>(value >> (8 * i));
        return bytes;
    };
    // Offsets of the main header's width and of the picture format's width.
    constexpr size_t kMainWidth = 64, kFormatWidth = 176;
    ASSERT_EQ(valid[kMainWidth], kWidth);
    ASSERT_EQ(valid[kFormatWidth], kWidth);
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
    } refused[] = {
        {"empty", {}},
        {"not a movie", {'n', 'o', ' ', 'm', 'o', 'v', 'i', 'e'}},
        {"cut inside the headers", std::vector<uint8_t>(valid.begin(), valid.begin() + 150)},
        {"frames wider than any image", patched(kFormatWidth, 100000)},
    };
    for (const auto& c : refused) EXPECT_EQ(platform::LoadMovieFromBytes(c.bytes), -1) << c.name;
    EXPECT_EQ(platform::CountImages(), 0);

    // Every cut and many single damaged bytes: whatever opens plays to its end.
    std::vector<std::vector<uint8_t>> damaged;
    for (size_t length = 0; length < valid.size(); length += 61)
        damaged.emplace_back(valid.begin(), valid.begin() + static_cast<ptrdiff_t>(length));
    for (size_t offset = 0; offset < valid.size(); offset += 13) {
        damaged.push_back(valid);
        damaged.back()[offset] ^= 0xA5;
    }
    for (size_t i = 0; i < damaged.size(); ++i) {
        const int image = platform::LoadMovieFromBytes(damaged[i]);
        if (image == -1) continue;
        SCOPED_TRACE("damaged file " + std::to_string(i));
        ASSERT_TRUE(platform::PlayMovie(image));
        for (int frame = 0; frame < 20 && platform::GetMoviePlayState(image) == 1; ++frame) Pass(100);
        platform::SeekMovie(image, 250);
        Pass(100);
        platform::DeleteImage(image);
    }
    EXPECT_EQ(platform::CountMovies(), 0);
    EXPECT_EQ(platform::CountImages(), 0);
}

// Motion JPEG: real frames play, baseline or progressive; a frame whose scans or coefficients go
// beyond the limits of still pictures is passed over as damaged, so a movie of such frames is
// refused like one that holds no picture.
TEST_F(Movie, MotionJpegFramesThatAskTooMuchWorkAreRefused) {
    using testsupport::JpegFixture;
    auto frame = [](int width, int height, uint32_t colour, bool progressive) {
        JpegFixture jpeg;
        jpeg.width = width;
        jpeg.height = height;
        jpeg.halfChroma = true;
        jpeg.progressive = progressive;
        jpeg.colourAt = [colour](int, int) { return colour; };
        return jpeg;
    };
    MovieFixture baseline;
    baseline.jpegFrames = {frame(640, 480, kRed, false), frame(640, 480, kBlue, false)};
    const int image = Load(baseline);
    ASSERT_GT(image, 0);
    EXPECT_TRUE(Shows(image, kRed, 4));
    ASSERT_TRUE(platform::PlayMovie(image));
    Pass(100);
    EXPECT_TRUE(Shows(image, kBlue, 4));

    MovieFixture progressive;
    progressive.jpegFrames = {frame(64, 32, kGreen, true)};
    const int shown = Load(progressive, "progressive.avi");
    ASSERT_GT(shown, 0);
    EXPECT_TRUE(Shows(shown, kGreen, 4));

    JpegFixture crafted = frame(8192, 8192, kGreen, true);
    crafted.halfChroma = false;
    crafted.withPicture = false;
    crafted.emptyScans = 1000;
    JpegFixture overCount = frame(64, 32, kGreen, true);
    overCount.emptyScans = 91;
    for (const JpegFixture& refused : {crafted, overCount}) {
        MovieFixture movie;
        movie.jpegFrames = {refused};
        EXPECT_EQ(Load(movie, "refused.avi"), -1) << refused.width;
    }
}

// --- The decoder on its own -------------------------------------------------------------------

using platform::movie_detail::MovieDecoder;

std::unique_ptr<MovieDecoder> MovieTestOpen(const std::vector<uint8_t>& bytes, int soundRate = 0) {
    return MovieDecoder::Open(platform::MakeMemoryMovieSource(bytes), soundRate);
}

// The frame is written to exactly its pixels, whatever its width: nothing after the last one
// (the destination is sized to the frame) or between rows (a wider stride), for widths whose
// rows the scaler's whole blocks of pixels overrun. The greys differ by row and column, so a
// row out of place shows.
TEST(MovieDecoder, WritesExactlyTheFramesPixelsAtEveryWidth) {
    constexpr int kRows = 8, kGuardWords = 64;
    constexpr uint32_t kGuard = 0x5A5A5A5Au;
    std::vector<int> widths;
    for (int w = 1; w <= 17; ++w) widths.push_back(w);
    widths.push_back(1000);
    for (MovieFrameFormat format : {MovieFrameFormat::I420, MovieFrameFormat::Bgr24}) {
        for (int width : widths) {
            SCOPED_TRACE((format == MovieFrameFormat::I420 ? "I420, width " : "Bgr24, width ") + std::to_string(width));
            platform::PixelBuffer frame(width, kRows);
            auto grey = [](int x, int y) { return static_cast<uint32_t>(40 + (x * 7 + y * 23) % 170); };
            for (int y = 0; y < kRows; ++y)
                for (int x = 0; x < width; ++x) frame.At(x, y) = 0xFF000000u | grey(x, y) * 0x010101u;
            MovieFixture movie;
            movie.frames = {frame, frame};
            movie.format = format;
            const std::unique_ptr<MovieDecoder> decoder = MovieTestOpen(testsupport::AviMovieFile(movie));
            ASSERT_NE(decoder, nullptr);
            ASSERT_EQ(decoder->Width(), width);
            ASSERT_EQ(decoder->Height(), kRows);
            for (int gap : {0, 3}) {
                const int stride = width + gap;
                std::vector<uint32_t> pixels(static_cast<size_t>(stride) * kRows + kGuardWords, kGuard);
                ASSERT_TRUE(decoder->ConvertFrame(pixels.data(), stride));
                int overwritten = 0, wrong = 0;
                for (size_t i = 0; i < pixels.size(); ++i) {
                    const int x = static_cast<int>(i % stride), y = static_cast<int>(i / stride);
                    if (y >= kRows || x >= width) {
                        overwritten += pixels[i] != kGuard;
                        continue;
                    }
                    const uint32_t p = pixels[i];
                    const int want = static_cast<int>(grey(x, y));
                    bool near = (p >> 24) == 0xFF;
                    for (int shift : {16, 8, 0})
                        near = near && std::abs(static_cast<int>((p >> shift) & 0xFF) - want) <= 3;
                    wrong += !near;
                }
                EXPECT_EQ(overwritten, 0) << "words written outside the frame, stride " << stride;
                EXPECT_EQ(wrong, 0) << "pixels not their grey, stride " << stride;
            }
        }
    }
}

// Sound the output cannot play (a rate outside 1,000 to 384,000 Hz, more channels than the mixer
// takes) is left out: the movie plays its picture without it. The damaged header declares it in
// the sound format (its channel count at 2 and its rate at 4 after the format tag).
// PNG frames reach the decoder without their text chunks and without colour profiles after the
// first, which it would inflate in full with every frame.
TEST(MovieDecoder, GivesPngFramesWithoutTextOrExtraProfiles) {
    const platform::PixelBuffer pixels(16, 16, 0xFF102030u);
    const testsupport::PngChunk profile = testsupport::PngProfileChunk(4096);
    const testsupport::PngChunk bigProfile = testsupport::PngProfileChunk(7000000);
    const std::vector<uint8_t> plainFile = testsupport::PngFile(pixels);
    const size_t plain = platform::StoredPngRowsSize(plainFile.data(), plainFile.size());  // as the decoder is given it
    const struct {
        const char* what;
        std::vector<testsupport::PngChunk> chunks;
        size_t maxSent;  // bytes of the frame the decoder may be given
    } cases[] = {
        {"no extra chunks", {}, plain},
        {"a text chunk and a profile", {testsupport::PngTextChunk("tEXt", 20), profile}, plain + 12 + profile.data.size()},
        {"100 zTXt of 7 MB", std::vector(100, testsupport::PngTextChunk("zTXt", 7000000)), plain},
        {"100 profiles of 7 MB", std::vector(100, bigProfile), plain + 12 + bigProfile.data.size()},
    };
    for (const auto& c : cases) {
        MovieFixture movie;
        movie.pngFrames = {testsupport::PngFile(pixels, c.chunks)};
        const std::unique_ptr<MovieDecoder> decoder = MovieTestOpen(testsupport::AviMovieFile(movie));
        ASSERT_TRUE(decoder) << c.what;
        EXPECT_LE(decoder->VideoBytesSent(), static_cast<int64_t>(c.maxSent)) << c.what;
        std::vector<uint32_t> frame(16 * 16);
        ASSERT_TRUE(decoder->ConvertFrame(frame.data(), 16)) << c.what;
        EXPECT_EQ(frame[0], 0xFF102030u) << c.what;
    }
}

// PNG frames reach the decoder with their rows inflated once, into stored blocks, whether image
// data goes on past them in the chunk of the rows or in chunks of its own, and no frame is
// decoded as it is while the streams are looked into: opening a movie inflates the rows of its
// first frame once (the decoder's inflating of stored blocks is a copy) and not the data past
// them.
TEST(MovieDecoder, GivesPngFramesWithoutImageDataPastTheRows) {
    using testsupport::PngImage;
    auto image = [](int width, int height, int colourType, int bitDepth, bool interlaced, size_t pastRows,
                    size_t chunkBytes) {
        PngImage png;
        png.width = width;
        png.height = height;
        png.colourType = colourType;
        png.bitDepth = bitDepth;
        png.interlaced = interlaced;
        png.bytesPastRows = pastRows;
        png.dataChunkBytes = chunkBytes;
        const size_t samples = colourType == 0 ? 1 : colourType == 2 ? 3 : 4;
        for (int i = 0; i < width * height; ++i) {
            // An opaque grey of 0x66 (6 of 15 at 4 bits).
            for (size_t c = 0; c < samples; ++c)
                png.samples.push_back(c == 3 ? (bitDepth == 16 ? 0xFFFF : 0xFF) : bitDepth == 4 ? 6 : bitDepth == 16 ? 0x6666 : 0x66);
        }
        return png;
    };
    constexpr size_t kPast = size_t{1} << 20;
    const struct {
        const char* what;
        PngImage png;
    } cases[] = {
        {"RGBA, 1 x 1, in the chunk of the rows", image(1, 1, 6, 8, false, kPast, 0)},
        {"RGB, 9 x 7, interlaced, chunks of 4 KB", image(9, 7, 2, 8, true, kPast, 4096)},
        {"grey of 4 bits, 5 x 3, interlaced", image(5, 3, 0, 4, true, kPast, 0)},
        {"RGBA of 16 bits, 3 x 2", image(3, 2, 6, 16, false, kPast, 0)},
        {"an ordinary frame, 640 x 480", image(640, 480, 2, 8, false, 0, 0)},
    };
    for (const auto& c : cases) {
        PngImage plain = c.png;
        plain.bytesPastRows = 0;
        MovieFixture movie;
        movie.pngFrames = {testsupport::PngImageFile(c.png)};
        const uint64_t before = testsupport::BytesInflated();
        const std::unique_ptr<MovieDecoder> decoder = MovieTestOpen(testsupport::AviMovieFile(movie));
        ASSERT_TRUE(decoder) << c.what;
        const uint64_t rows = platform::PngImageDataBytes(c.png.width, c.png.height, c.png.bitDepth,
                                                          c.png.colourType, c.png.interlaced);
        ASSERT_GT(rows, 0u);
        EXPECT_EQ(decoder->Work().pngBytesInflated, rows) << c.what;
        // Ours, and the decoder's copying of the stored blocks.
        EXPECT_LE(testsupport::BytesInflated() - before, 2 * rows) << c.what;
        const std::vector<uint8_t> plainFile = testsupport::PngImageFile(plain);
        EXPECT_EQ(decoder->VideoBytesSent(),
                  static_cast<int64_t>(platform::StoredPngRowsSize(plainFile.data(), plainFile.size())))
            << c.what;
        std::vector<uint32_t> frame(static_cast<size_t>(c.png.width) * c.png.height);
        ASSERT_TRUE(decoder->ConvertFrame(frame.data(), c.png.width)) << c.what;
        EXPECT_EQ(frame, std::vector<uint32_t>(frame.size(), 0xFF666666u)) << c.what;
    }
}

// Motion-JPEG frames each at the limit of work one frame may ask, all due at once: one step
// decodes one of them, the last due (every motion-JPEG frame is a key frame), not all, so that no
// step holds the game for many frames' scans.
TEST(MovieDecoder, DecodesOneFramesWorthOfJpegScansAStep) {
    // 96 scans over 4128 x 4104 grey (516 x 513 blocks): all the blocks a frame's scans may walk.
    static_assert(int64_t{96} * 516 * 513 == platform::jpeg::kMaxScanBlocks);
    testsupport::JpegFixture heavy;
    heavy.width = 4128;
    heavy.height = 4104;
    heavy.colour = testsupport::JpegColour::Grey;
    heavy.withPicture = false;
    heavy.emptyScans = 96;
    MovieFixture movie;
    movie.jpegFrames = {heavy, heavy, heavy};
    const std::unique_ptr<MovieDecoder> decoder = MovieTestOpen(testsupport::AviMovieFile(movie));
    ASSERT_TRUE(decoder);
    const int64_t frameBytes = decoder->VideoBytesSent();  // the first frame, given to open
    ASSERT_GT(frameBytes, 0);
    EXPECT_TRUE(decoder->AdvanceVideo(1000000, 64, INT64_MAX));
    EXPECT_EQ(decoder->VideoBytesSent(), 2 * frameBytes);
    EXPECT_FALSE(decoder->AdvanceVideo(1000000, 64, INT64_MAX));
    EXPECT_EQ(decoder->VideoBytesSent(), 2 * frameBytes);
}

// The image data of a PNG frame as the decoder gets it: one IDAT chunk of stored blocks that
// hold exactly the rows, so that its own inflating is a copy; the chunks around it as they were.
TEST(MovieDecoder, PngRowsAreStoredWithTheChunksAroundThem) {
    testsupport::PngImage png;
    png.width = 300;
    png.height = 250;  // rows of 1 + 1200 bytes: 300,250 bytes, five stored blocks
    png.colourType = 6;
    png.samples.resize(size_t{300} * 250 * 4);
    for (size_t i = 0; i < png.samples.size(); ++i) png.samples[i] = static_cast<uint16_t>(i * 7 % 251);
    png.bytesPastRows = 100000;
    png.dataChunkBytes = 4096;
    const std::vector<uint8_t> file = testsupport::PngImageFile(png);
    const size_t size = platform::StoredPngRowsSize(file.data(), file.size());
    ASSERT_GT(size, 0u);
    std::vector<uint8_t> out(size);
    uint64_t inflated = 0;
    ASSERT_TRUE(platform::StorePngRows(file.data(), file.size(), out.data(), inflated));
    const uint64_t rows = platform::PngImageDataBytes(300, 250, 8, 6, false);
    EXPECT_EQ(inflated, rows);
    auto u32 = [&](size_t at) { return uint32_t{out[at]} << 24 | out[at + 1] << 16 | out[at + 2] << 8 | out[at + 3]; };
    std::vector<std::string> types;
    uint64_t stored = 0;
    for (size_t at = 8; at + 12 <= out.size(); at += 12 + u32(at)) {
        const std::string type(out.begin() + static_cast<long>(at) + 4, out.begin() + static_cast<long>(at) + 8);
        types.push_back(type);
        if (type != "IDAT") continue;
        size_t block = at + 8 + 2;
        for (bool last = false; !last;) {
            ASSERT_EQ(out[block] & 6, 0) << "a compressed block";
            last = out[block] & 1;
            const size_t length = out[block + 1] | out[block + 2] << 8;
            stored += length;
            block += 5 + length;
        }
        EXPECT_EQ(block + 4, at + 8 + u32(at)) << "the checksum ends the chunk";
    }
    EXPECT_EQ(stored, rows);
    EXPECT_EQ(types, (std::vector<std::string>{"IHDR", "IDAT", "IEND"}));
}

// A decoder behind its time decodes from the last key frame due, not every frame on the way:
// the frames before it are passed over unread by the decoder (and PNG frames uninflated, but for
// those already being inflated ahead of the decoder).
TEST(MovieDecoder, ABehindDecoderDecodesFromTheLastKeyFrameDue) {
    const std::vector<uint32_t> colours = {kRed, kGreen, kBlue, kWhite, kGrey, kRed, kGreen, kBlue, kWhite, kGrey};
    const struct {
        const char* what;
        MovieFrameFormat format;
        bool png;
        int keyFrameInterval;
        int64_t decoded;  // frames decoded to show the frame due at 950 ms
    } cases[] = {
        {"uncompressed frames", MovieFrameFormat::Bgr24, false, 1, 1},
        {"PNG frames", MovieFrameFormat::Bgr24, true, 1, 1},
        {"a key frame every 4", MovieFrameFormat::Video1, false, 4, 2},
        {"only the first a key frame", MovieFrameFormat::Video1, false, 0, 9},
    };
    for (const auto& c : cases) {
        MovieFixture movie;
        movie.frames = testsupport::SolidFrames(kWidth, kHeight, colours);
        movie.format = c.format;
        if (c.png)
            for (const platform::PixelBuffer& frame : movie.frames) movie.pngFrames.push_back(testsupport::PngFile(frame));
        movie.keyFrameInterval = c.keyFrameInterval;
        const std::unique_ptr<MovieDecoder> decoder = MovieTestOpen(testsupport::AviMovieFile(movie));
        ASSERT_TRUE(decoder) << c.what;
        const platform::movie_detail::MovieWork before = decoder->Work();
        EXPECT_TRUE(decoder->AdvanceVideo(950000, 64, INT64_MAX)) << c.what;
        EXPECT_TRUE(decoder->VideoCaughtUp()) << c.what;
        const platform::movie_detail::MovieWork& after = decoder->Work();
        EXPECT_EQ(after.framesDecoded - before.framesDecoded, c.decoded) << c.what;
        EXPECT_LE(after.packetsDecoded - before.packetsDecoded, c.decoded) << c.what;
        if (c.png) {
            const uint64_t rows = platform::PngImageDataBytes(kWidth, kHeight, 8, 6, false);
            EXPECT_LE(after.pngBytesInflated - before.pngBytesInflated,
                      (c.decoded + static_cast<int64_t>(platform::movie_detail::kPngFramesAhead)) * rows)
                << c.what;
        }
        std::vector<uint32_t> frame(kWidth * kHeight);
        ASSERT_TRUE(decoder->ConvertFrame(frame.data(), kWidth)) << c.what;
        EXPECT_NEAR(static_cast<int>(frame[0] & 0xFF), 0x80, kVideo1Tolerance) << c.what;
    }
}

// Sound in packets of one sample each, 70,000 of them between two frames: each step reads and
// decodes a few thousand packets, not all of them, and the packets queued ahead cost at most
// their bound in memory, counted as what each packet costs, not only its two bytes (so that the
// bound is reached here).
TEST(MovieDecoder, TinyPacketsAreReadAFewThousandAStepAndQueuedByWhatTheyCost) {
    MovieFixture movie;
    movie.framesPerSecond = 1;
    movie.frames = testsupport::SolidFrames(kWidth, kHeight, {kRed, kGreen});
    movie.soundRate = 70000;
    movie.sound = std::vector<int16_t>(100000, 1000);
    movie.soundFramesPerChunk = 1;
    const std::unique_ptr<MovieDecoder> decoder = MovieTestOpen(testsupport::AviMovieFile(movie), kMovieSoundRate);
    ASSERT_TRUE(decoder);
    ASSERT_TRUE(decoder->HasSound());
    int steps = 0;
    for (bool changed = false; !changed && steps < 100; ++steps) {
        const platform::movie_detail::MovieWork before = decoder->Work();
        changed = decoder->AdvanceVideo(1000000, 64, INT64_MAX);
        const platform::movie_detail::MovieWork& after = decoder->Work();
        EXPECT_LE(after.packetsRead - before.packetsRead + after.packetsDecoded - before.packetsDecoded,
                  platform::movie_detail::kPacketsPerStep + 1);
    }
    EXPECT_GT(steps, 1);
    EXPECT_LT(steps, 100);
    EXPECT_LE(decoder->Work().queuedBytesPeak, platform::movie_detail::kMaxQueuedPacketBytes);
    EXPECT_GT(decoder->Work().queuedBytesPeak, platform::movie_detail::kMaxQueuedPacketBytes - 1000);
    // The sound decodes a step's packets at a time too.
    const int64_t decoded = decoder->Work().packetsDecoded;
    std::vector<int16_t> sound;
    decoder->DecodeSound(2000000, sound);
    EXPECT_LE(decoder->Work().packetsDecoded - decoded, platform::movie_detail::kPacketsPerStep + 1);
    EXPECT_FALSE(sound.empty());
}

// An MP4 file's sample tables may declare no more samples than the file has bytes, nor more than
// an index of the largest size holds: a table of a few bytes declaring millions is refused
// before FFmpeg indexes it, while a real index of a long movie (two hours at 60 frames a second,
// 4 bytes a sample) opens. Plain sound is indexed in packets of 1024 samples, and is counted so
// in a QuickTime file too, whose second handler (inside minf) names only where the data lies.
TEST(MovieDecoder, Mp4SampleTablesAreHeldToWhatTheFileHolds) {
    testsupport::JpegFixture picture;
    picture.progressive = false;
    constexpr uint32_t kTenMinutesAt48kHz = 10 * 60 * 48000;
    const struct {
        const char* what;
        uint32_t samples;
        bool chunkPerSample;
        uint32_t soundSamples;
        const char* minfHandler;
        bool opens;
    } cases[] = {
        {"one sample", 1, true, 0, nullptr, true},
        {"two hours at 60 frames a second", 432000, true, 0, nullptr, true},
        {"100,000 samples in a file of a kilobyte", 100000, false, 0, nullptr, false},
        {"89 million samples in a file of a kilobyte", 89000000, false, 0, nullptr, false},
        {"ten minutes of PCM sound", 1, true, kTenMinutesAt48kHz, nullptr, true},
        {"ten minutes of PCM sound in a QuickTime file", 1, true, kTenMinutesAt48kHz, "url ", true},
        {"ten minutes of PCM sound, QuickTime's own handlers", 1, true, kTenMinutesAt48kHz, "alis", true},
        // FFmpeg takes the last handler that names a kind: this is video, indexed by the sample.
        {"PCM sound whose later handler says video", 1, true, kTenMinutesAt48kHz, "vide", false},
    };
    for (const auto& c : cases) {
        testsupport::Mp4Fixture mp4;
        mp4.jpegFrame = testsupport::JpegFile(picture);
        mp4.width = picture.width;
        mp4.height = picture.height;
        mp4.samples = c.samples;
        mp4.chunkPerSample = c.chunkPerSample;
        mp4.soundSamples = c.soundSamples;
        mp4.minfHandler = c.minfHandler;
        const std::unique_ptr<MovieDecoder> decoder = MovieTestOpen(testsupport::Mp4MovieFile(mp4));
        EXPECT_EQ(decoder != nullptr, c.opens) << c.what;
        if (decoder) {
            EXPECT_EQ(decoder->FrameCount(), c.samples) << c.what;
        }
    }
}

// A header may nest boxes as deep as its size allows (eight bytes a level): they are read no
// deeper than real files nest them, never followed down the stack.
TEST(MovieDecoder, DeeplyNestedHeaderBoxesAreNotFollowedDown) {
    constexpr size_t kLevels = 200000;
    std::vector<uint8_t> file = {0, 0, 0, 16, 'f', 't', 'y', 'p', 'i', 's', 'o', 'm', 0, 0, 2, 0};
    for (const char* type : {"moov", "trak"}) {
        const size_t size = 8 * (kLevels + 2) - (type[0] == 't' ? 8 : 0);
        file.insert(file.end(), {static_cast<uint8_t>(size >> 24), static_cast<uint8_t>(size >> 16),
                                 static_cast<uint8_t>(size >> 8), static_cast<uint8_t>(size)});
        file.insert(file.end(), type, type + 4);
    }
    for (size_t level = 0; level < kLevels; ++level) {
        const size_t size = 8 * (kLevels - level);
        file.insert(file.end(), {static_cast<uint8_t>(size >> 24), static_cast<uint8_t>(size >> 16),
                                 static_cast<uint8_t>(size >> 8), static_cast<uint8_t>(size)});
        file.insert(file.end(), {'m', 'd', 'i', 'a'});
    }
    EXPECT_EQ(MovieTestOpen(file), nullptr);
}

TEST(MovieDecoder, LeavesOutSoundTheOutputCannotPlay) {
    MovieFixture movie = FiveFrames();
    movie.sound = testsupport::SteppedLevels(5 * kPeriod, kPeriod, 1000);
    const std::vector<uint8_t> valid = testsupport::AviMovieFile(movie);
    const std::string file(valid.begin(), valid.end());
    const size_t soundFormat = file.find("strf", file.find("auds")) + 8;
    ASSERT_LT(soundFormat, file.size());
    ASSERT_EQ(valid[soundFormat], 1);  // PCM
    const struct {
        uint32_t rate;
        uint16_t channels;
        bool sound;
    } cases[] = {
        {44100, 1, true}, {1000, 1, true},    {384000, 1, true},  {289013761, 1, false},
        {999, 1, false},  {384001, 1, false}, {44100, 65, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.rate) + " Hz, " + std::to_string(c.channels) + " channels");
        std::vector<uint8_t> bytes = valid;
        for (int i = 0; i < 2; ++i) bytes[soundFormat + 2 + i] = static_cast<uint8_t>(c.channels >> (8 * i));
        for (int i = 0; i < 4; ++i) bytes[soundFormat + 4 + i] = static_cast<uint8_t>(c.rate >> (8 * i));
        const std::unique_ptr<MovieDecoder> decoder = MovieTestOpen(bytes, kMovieSoundRate);
        ASSERT_NE(decoder, nullptr);
        EXPECT_EQ(decoder->HasSound(), c.sound);
        // What is given reaches the time asked and not far beyond, though a frame of sound may
        // hold seconds of it (4.41 s at 1,000 Hz).
        std::vector<int16_t> sound;
        decoder->DecodeSound(200000, sound);
        EXPECT_EQ(sound.empty(), !c.sound);
        EXPECT_LE(sound.size() / 2, static_cast<size_t>(kMovieSoundRate) * 3 / 10);
        // The picture plays to its end either way.
        int frames = 0;
        for (int i = 1; i <= 10 && !decoder->VideoEnded(); ++i)
            frames += decoder->AdvanceVideo(int64_t{100000} * i, 1, INT64_MAX);
        EXPECT_EQ(frames, 4);
        EXPECT_TRUE(decoder->VideoEnded());
    }
}

// Four frames with a square that moves right, drawn side by side as they land at 0, 100, 200
// and 300 ms. Renew with GAME_UPDATE_GOLDENS=1 (see support/golden.h).
TEST_F(Movie, FramesMatchTheGolden) {
    constexpr int kSide = 24, kSquare = 8;
    MovieFixture movie;
    const uint32_t backgrounds[] = {0x203060, 0x206030, 0x602030, 0x505050};
    for (int i = 0; i < 4; ++i) {
        platform::PixelBuffer frame(kSide, kSide, 0xFF000000u | backgrounds[i]);
        for (int y = 8; y < 8 + kSquare; ++y)
            for (int x = 0; x < kSquare; ++x) frame.At(i * 5 + x, y) = 0xFFFFFFFFu;
        frame.At(0, 0) = 0xFFFF0000u;  // a corner mark: the rows must not come back upside down
        movie.frames.push_back(frame);
    }
    const int image = Load(movie);
    ASSERT_NE(image, -1);
    const int strip = platform::MakeScreenImage(4 * kSide, kSide, false);
    ASSERT_TRUE(platform::PlayMovie(image));
    ASSERT_TRUE(platform::SetDrawTarget(strip));
    for (int i = 0; i < 4; ++i) {
        if (i > 0) Pass(100);
        ASSERT_TRUE(platform::DrawImage(image, i * kSide, 0, false));
    }
    platform::SetDrawTarget(platform::kBackBufferTarget);
    EXPECT_TRUE(testsupport::MatchesGolden(platform::ReadImagePixels(strip), "movie_frames"));
}

// --- Sound -------------------------------------------------------------------------------------

class MovieSound : public Movie {
protected:
    void SetUp() override {
        Movie::SetUp();
        ASSERT_TRUE(platform::InitAudioLoopback(kMovieSoundRate));
    }
    void TearDown() override {
        Movie::TearDown();
        platform::ShutdownAudio();
    }
    static std::vector<float> Render(int frames) {
        std::vector<float> out(static_cast<size_t>(frames) * 2);
        EXPECT_TRUE(platform::RenderAudio(out.data(), frames));
        return out;
    }
};

// What is heard at one rendered frame, by volume, seek and speed: the level tells which part
// of the sound it is (1000 per 100 ms period), and the mono track sounds on both sides.
TEST_F(MovieSound, FollowsVolumeSeekAndSpeed) {
    const struct {
        const char* name;
        int volume;
        int64_t seekMs;
        double speed;
        int frame;
        double level;
    } cases[] = {
        {"full volume", platform::kMovieVolumeMax, 0, 1.0, 1000, 1000},
        {"2000 below full: a tenth", 8000, 0, 1.0, 1000, 100},
        {"4000 below full: a hundredth", 6000, 0, 1.0, 1000, 10},
        {"silent at 0", 0, 0, 1.0, 1000, 0},
        {"above the scale: full", 20000, 0, 1.0, 1000, 1000},
        {"after a seek to 300 ms", platform::kMovieVolumeMax, 300, 1.0, 1000, 4000},
        {"twice the speed", platform::kMovieVolumeMax, 0, 2.0, 2500, 2000},
        {"half the speed", platform::kMovieVolumeMax, 0, 0.5, 10000, 2000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const int image = Load(FiveFramesWithSound());
        ASSERT_NE(image, -1);
        ASSERT_TRUE(platform::SetMovieVolume(image, c.volume));
        ASSERT_TRUE(platform::SetMovieSpeed(image, c.speed));
        if (c.seekMs) {
            ASSERT_TRUE(platform::SeekMovie(image, c.seekMs));
        }
        ASSERT_TRUE(platform::PlayMovie(image));
        const std::vector<float> out = Render(c.frame + 1);
        EXPECT_NEAR(out[2 * c.frame], c.level / 32768, 1e-5);
        EXPECT_NEAR(out[2 * c.frame + 1], c.level / 32768, 1e-5);
        platform::DeleteImage(image);
        EXPECT_EQ(Render(256)[200], 0.0f) << "sound left over after the movie was deleted";
    }
}

// A seek while the sound plays: from the first frame on, only the sound of the new place is
// heard, and the mono track still sounds at its full level on both sides.
TEST_F(MovieSound, SeekWhilePlayingGivesOnlyTheNewPlace) {
    const int image = Load(FiveFramesWithSound());
    ASSERT_TRUE(platform::PlayMovie(image));
    EXPECT_NEAR(Render(1000)[2 * 999], 1000.0 / 32768, 1e-5);
    ASSERT_TRUE(platform::SeekMovie(image, 300));
    const std::vector<float> out = Render(1000);
    EXPECT_NEAR(out[2 * 999], 4000.0 / 32768, 1e-5);
    EXPECT_NEAR(out[2 * 999 + 1], 4000.0 / 32768, 1e-5);
    EXPECT_NEAR(out[0], 4000.0 / 32768, 1e-5);
}

TEST_F(MovieSound, PausesAndEndsWithThePicture) {
    const int image = Load(FiveFramesWithSound());
    ASSERT_TRUE(platform::PlayMovie(image));
    EXPECT_NEAR(Render(1000)[2 * 999], 1000.0 / 32768, 1e-5);
    ASSERT_TRUE(platform::PauseMovie(image));
    const std::vector<float> paused = Render(1000);
    EXPECT_EQ(paused[2 * 500], 0.0f);
    ASSERT_TRUE(platform::PlayMovie(image));
    EXPECT_NEAR(Render(1000)[2 * 999], 1000.0 / 32768, 1e-5);

    // Kept in step with the picture to its end, after which nothing more sounds.
    for (int i = 0; i < 5; ++i) {
        Pass(100);
        Render(kPeriod);
    }
    ASSERT_EQ(platform::GetMoviePlayState(image), 0);
    const std::vector<float> after = Render(kPeriod);
    EXPECT_EQ(after[2 * (kPeriod - 1)], 0.0f);
}

TEST_F(MovieSound, AMovieOpenedBeforeTheOutputGetsItsSoundLater) {
    platform::ShutdownAudio();
    const int image = Load(FiveFramesWithSound());
    ASSERT_TRUE(platform::SeekMovie(image, 200));
    ASSERT_TRUE(platform::PlayMovie(image));
    ASSERT_TRUE(platform::InitAudioLoopback(kMovieSoundRate));
    Pass(0);
    EXPECT_NEAR(Render(1000)[2 * 999], 3000.0 / 32768, 1e-5);
}

}  // namespace
