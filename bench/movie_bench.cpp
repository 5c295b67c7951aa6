// Movie playback cost per game frame: one UpdateMovies that lands a new 640 x 480 frame in its
// image (decoding, then converting into ARGB). The movie is uncompressed, so what is measured is
// our part and the pixel conversion; a compressed movie adds its codec's decoding time.
#include <benchmark/benchmark.h>

#include <memory>

#include "platform/clock.h"
#include "platform/graphics.h"
#include "platform/movie.h"
#include "support/movie_writer.h"
#include "support/png_writer.h"

namespace movie_bench {

constexpr int kWidth = 640, kHeight = 480, kFrames = 30, kFramesPerSecond = 30;

void BM_MovieFrame(benchmark::State& state) {
    testsupport::MovieFixture movie;
    movie.framesPerSecond = kFramesPerSecond;
    movie.format = state.range(0) ? testsupport::MovieFrameFormat::I420 : testsupport::MovieFrameFormat::Bgr24;
    for (int i = 0; i < kFrames; ++i) {
        platform::PixelBuffer frame(kWidth, kHeight);
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) frame.At(x, y) = platform::RgbColour(x + i, y, x ^ y);
        movie.frames.push_back(std::move(frame));
    }
    auto clock = std::make_shared<platform::VirtualClock>();
    platform::SetClock(clock);
    const int image = platform::LoadMovieFromBytes(testsupport::AviMovieFile(movie));
    platform::PlayMovie(image, platform::MovieEnd::Loop);
    for (auto _ : state) {
        clock->Advance(1000000 / kFramesPerSecond);
        platform::UpdateMovies();
    }
    state.SetLabel(state.range(0) ? "I420" : "BGR24");
    platform::DeleteAllImages();
    platform::SetClock(nullptr);
}
BENCHMARK(BM_MovieFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace movie_bench

namespace movie_bench {

// 1080p movies of PNG and motion-JPEG frames, as a game's intro might be: one update that lands
// one new frame (Arg 1), and one that falls due ten frames late (Arg 10: a hitch of the game or
// of the machine), which passes over the frames before the last one due. The frames are drawn
// like an animation's (flat areas, gradients and moving edges), which compress as real ones do.
constexpr int kHdWidth = 1920, kHdHeight = 1080, kHdFrames = 12;

platform::PixelBuffer AnimationFrame(int i) {
    platform::PixelBuffer frame(kHdWidth, kHdHeight);
    for (int y = 0; y < kHdHeight; ++y) {
        for (int x = 0; x < kHdWidth; ++x) {
            const bool disc = (x - 400 - 60 * i) * (x - 400 - 60 * i) + (y - 540) * (y - 540) < 300 * 300;
            frame.At(x, y) = disc ? platform::RgbColour(240, 200 - i * 5, 40)
                                  : platform::RgbColour(x * 255 / kHdWidth, y * 255 / kHdHeight, (x / 64 + y / 64 + i) % 2 * 60);
        }
    }
    return frame;
}

void PlayHdMovie(benchmark::State& state, const testsupport::MovieFixture& movie) {
    auto clock = std::make_shared<platform::VirtualClock>();
    platform::SetClock(clock);
    const int image = platform::LoadMovieFromBytes(testsupport::AviMovieFile(movie));
    platform::PlayMovie(image, platform::MovieEnd::Loop);
    const int64_t late = state.range(0);
    for (auto _ : state) {
        clock->Advance(late * 1000000 / movie.framesPerSecond);
        platform::UpdateMovies();
    }
    platform::DeleteAllImages();
    platform::SetClock(nullptr);
}

void BM_PngMovieFrame1080p(benchmark::State& state) {
    testsupport::MovieFixture movie;
    movie.framesPerSecond = 30;
    for (int i = 0; i < kHdFrames; ++i) movie.pngFrames.push_back(testsupport::PngFile(AnimationFrame(i)));
    PlayHdMovie(state, movie);
}
BENCHMARK(BM_PngMovieFrame1080p)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_MotionJpegMovieFrame1080p(benchmark::State& state) {
    testsupport::MovieFixture movie;
    movie.framesPerSecond = 30;
    for (int i = 0; i < kHdFrames; ++i) {
        const platform::PixelBuffer frame = AnimationFrame(i);
        testsupport::JpegFixture jpeg;
        jpeg.width = kHdWidth;
        jpeg.height = kHdHeight;
        jpeg.progressive = false;
        jpeg.colourAt = [frame](int x, int y) { return frame.At(x, y) & 0xFFFFFFu; };
        movie.jpegFrames.push_back(jpeg);
    }
    PlayHdMovie(state, movie);
}
BENCHMARK(BM_MotionJpegMovieFrame1080p)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace movie_bench
