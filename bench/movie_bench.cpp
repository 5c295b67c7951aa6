// Movie playback cost per game frame: one UpdateMovies that lands a new 640 x 480 frame in its
// image (decoding, then converting into ARGB). The movie is uncompressed, so what is measured is
// our part and the pixel conversion; a compressed movie adds its codec's decoding time.
#include <benchmark/benchmark.h>

#include <memory>

#include "platform/clock.h"
#include "platform/graphics.h"
#include "platform/movie.h"
#include "support/movie_writer.h"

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
