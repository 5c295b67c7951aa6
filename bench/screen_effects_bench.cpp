// The screen state's share of a drawn 640 x 480 frame: the tone passes, the flash and the screen
// filters at their three stages, as the frame drawing calls them (the map and the pictures left
// out). Run with SDL_VIDEODRIVER=dummy to keep the window off the screen.
#include <benchmark/benchmark.h>

#include "core/run_values.h"
#include "platform/graphics.h"
#include "platform/window.h"
#include "state/screen_state.h"

namespace screen_effects_bench {

constexpr int kWidth = 640, kHeight = 480;

void DrawEffects(ScreenState& s) {
    s.ApplyFilters(kFilterStageTarget);
    platform::ClearDrawTarget();
    s.ApplyTone(false, false);
    s.ApplyTone(true, false);
    s.ApplyTone(false, true);
    s.ApplyFilters(kFilterStageMap);
    s.DrawFlash();
    s.ApplyFilters(kFilterStagePicture);
}

// kind of frame: 0 tone and flash only, 1 with a colour filter on each stage, 2 with blurs too.
void BM_ScreenEffectsFrame(benchmark::State& state) {
    if (!platform::OpenWindow(kWidth, kHeight, 32)) {
        state.SkipWithError("no window");
        return;
    }
    ScreenWidth = kWidth;
    ScreenHeight = kHeight;
    ScreenState s;
    s.toneCurrent = {40, -60, 0};
    s.StartFlash(0, 0, 0, 30000);
    if (state.range(0) >= 1) {
        s.SetFilter(kFilterMapHsbRelative, 90, -40, 10, 30000);
        s.SetFilter(kFilterPictureHsbAbsolute, 200, 0, 0, 0);
        s.Update();
    }
    if (state.range(0) >= 2) {
        s.SetFilter(kFilterMapBlur, 4, 0, 0, 0);
        s.SetFilter(kFilterPictureBlur, 10, 0, 0, 30000);
        s.Update();
    }
    for (auto _ : state) DrawEffects(s);
    s = ScreenState();
    platform::DeleteAllImages();
    platform::ResetDrawState();
}
BENCHMARK(BM_ScreenEffectsFrame)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

}  // namespace screen_effects_bench
