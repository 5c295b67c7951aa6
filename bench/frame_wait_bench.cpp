// The frame loop's wait at a still screen: passes that take almost no time, each waiting on the
// microsecond counter until 16,650 us after the previous one began. The figures of interest are
// the counters: how late each wait ended (the frame starts' jitter) and the CPU the waits took
// per wall-clock second (CPU / Time, which the frame wait should keep low by sleeping).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/clock.h"
#include "platform/pixel_buffer.h"
#include "platform/window.h"

namespace frame_wait_bench {

constexpr int64_t kFrameWaitBenchFrameMicros = 16650;

void BM_FrameWaitAtAStillScreen(benchmark::State& state) {
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    platform::SetClock(nullptr);
    if (!platform::OpenWindow(640, 480, 32)) {
        state.SkipWithError("no window");
        return;
    }
    std::vector<double> lateness;
    int64_t frameStart = platform::GetMicros();
    for (auto _ : state) {
        const int64_t deadline = frameStart + kFrameWaitBenchFrameMicros;
        platform::PumpUntilMicros(deadline);
        frameStart = platform::GetMicros();
        lateness.push_back(static_cast<double>(frameStart - deadline));
    }
    platform::CloseWindow();
    if (lateness.empty()) return;
    std::sort(lateness.begin(), lateness.end());
    double sum = 0;
    for (double late : lateness) sum += late;
    state.counters["late_mean_us"] = sum / static_cast<double>(lateness.size());
    state.counters["late_median_us"] = lateness[lateness.size() / 2];
    state.counters["late_p99_us"] = lateness[lateness.size() * 99 / 100];
    state.counters["late_max_us"] = lateness.back();
    const double over =
        static_cast<double>(std::count_if(lateness.begin(), lateness.end(), [](double late) { return late > 500; }));
    state.counters["over_500us"] = over;
    state.counters["over_500us_pct"] = 100.0 * over / static_cast<double>(lateness.size());
}
BENCHMARK(BM_FrameWaitAtAStillScreen)->Iterations(600)->UseRealTime()->Unit(benchmark::kMillisecond);

// Presenting a 640 x 480 frame in the window (SDL's renderer on the dummy video driver): the part
// of a still frame's CPU that is not drawing. Argument 0 is an opaque frame, as a map screen is;
// 1 is one with a translucent pixel, which is blended over black.
void BM_PresentFrame(benchmark::State& state) {
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    if (!platform::OpenWindow(640, 480, 32)) {
        state.SkipWithError("no window");
        return;
    }
    platform::PixelBuffer& back = platform::BackBuffer();
    for (int y = 0; y < back.height; ++y)
        for (int x = 0; x < back.width; ++x) back.At(x, y) = platform::RgbColour(x & 0xFF, y & 0xFF, (x ^ y) & 0xFF);
    if (state.range(0) == 1) back.At(320, 240) = 0x80FFFFFFu;
    for (auto _ : state) platform::PresentBackBuffer();
    platform::CloseWindow();
}
BENCHMARK(BM_PresentFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace frame_wait_bench
