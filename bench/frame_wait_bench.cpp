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
#include "platform/window.h"

namespace {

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
    state.counters["late_p99_us"] = lateness[lateness.size() * 99 / 100];
    state.counters["late_max_us"] = lateness.back();
    state.counters["over_500us"] =
        static_cast<double>(std::count_if(lateness.begin(), lateness.end(), [](double late) { return late > 500; }));
}
BENCHMARK(BM_FrameWaitAtAStillScreen)->Iterations(600)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
