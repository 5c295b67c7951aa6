// Drawing speed on a 640 x 480 target. Each benchmark reports "pixels" as a rate inverted into
// time per drawn pixel (shown by Google Benchmark with a unit prefix, e.g. 650p = 0.65 ns).
#include <benchmark/benchmark.h>

#include <cmath>

#include "platform/graphics.h"

namespace graphics_bench {

// The size of the draw target and of both full-screen pictures: 307,200 pixels.
constexpr int kWidth = 640, kHeight = 480;

// A picture with smooth colours and an alpha that varies across it.
platform::PixelBuffer TestPicture(int width, int height, bool withAlpha) {
    // Colours are stored premultiplied by alpha, so no channel exceeds it. In a 640 wide picture
    // at x = 320, y = 0, alpha is 2240 % 256 = 192, red is 127 * 192 / 255 = 95 and blue is 64 *
    // 192 / 255 = 48.
    platform::PixelBuffer pixels(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uint32_t a = withAlpha ? static_cast<uint32_t>((x * 7 + y * 3) % 256) : 255;
            // The mask on x ^ y is needed because coordinates up to 639 would give values beyond a
            // byte and spill into green when packed.
            uint32_t r = (x * 255 / width) * a / 255, g = (y * 255 / height) * a / 255, b = ((x ^ y) & 0xFF) * a / 255;
            pixels.At(x, y) = (a << 24) | (r << 16) | (g << 8) | b;
        }
    return pixels;
}

// Sets up the images that a benchmark draws from and to, and clears them away at its end. Drawing
// benchmarks must call Begin as well, since the constructor does not select the target. The filter
// benchmarks name their image directly and do without it.
struct Fixture {
    int target = -1;
    int screenImage = -1;
    int opaqueScreen = -1;  // like the screen that screen filters work on
    int sprite = -1;
    Fixture() {
        target = platform::MakeScreenImage(kWidth, kHeight, false);
        screenImage = platform::MakeImageFromPixels(TestPicture(kWidth, kHeight, true));
        opaqueScreen = platform::MakeImageFromPixels(TestPicture(kWidth, kHeight, false));
        sprite = platform::MakeImageFromPixels(TestPicture(256, 256, true));
    }
    ~Fixture() {
        // Deletes every image, not just this fixture's, so two fixtures must not be alive at once.
        // The draw state is shared as well, and the reset keeps one benchmark's settings out of
        // the next.
        platform::DeleteAllImages();
        platform::ResetDrawState();
    }
    // Sets target, blend mode, sampling and brightness together, so that no benchmark depends on
    // what ran before it.
    void Begin(platform::BlendMode mode, int param, platform::SamplingMode sampling) const {
        platform::SetDrawTarget(target);
        platform::SetDrawBlendMode(mode, param);
        platform::SetDrawSampling(sampling);
        platform::SetDrawBrightness(255, 255, 255);
    }
};

void ReportPixels(benchmark::State& state, double pixelsPerIteration) {
    // The library multiplies the pixels by the iterations, divides by the time and inverts the
    // result. A pass of 307,200 pixels in 0.2 ms gives about 0.65 ns, shown as 650p.
    state.counters["time_per_pixel"] = benchmark::Counter(
        pixelsPerIteration, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_FullScreenAlphaDraw(benchmark::State& state) {
    Fixture f;
    f.Begin(platform::BlendMode::Alpha, 200, platform::SamplingMode::Nearest);
    // The picture has the target's size and is drawn at its corner, so all 307,200 pixels lie
    // inside and the count is exact.
    for (auto _ : state) platform::DrawImage(f.screenImage, 0, 0, true);
    ReportPixels(state, kWidth * kHeight);
}
BENCHMARK(BM_FullScreenAlphaDraw);

void BM_FullScreenAlphaDrawWithBrightness(benchmark::State& state) {
    Fixture f;
    f.Begin(platform::BlendMode::Alpha, 200, platform::SamplingMode::Nearest);
    // Has to follow Begin, which puts the brightness back to 255. Apart from this line the
    // benchmark equals the one above, so the difference is the price of the brightness.
    platform::SetDrawBrightness(200, 150, 100);
    for (auto _ : state) platform::DrawImage(f.screenImage, 0, 0, true);
    ReportPixels(state, kWidth * kHeight);
}
BENCHMARK(BM_FullScreenAlphaDrawWithBrightness);

void BM_SpritePlain(benchmark::State& state) {
    Fixture f;
    f.Begin(platform::BlendMode::None, 255, platform::SamplingMode::Nearest);
    // At 100, 100 the 256-pixel sprite ends at 356, inside the target, so none of the counted
    // pixels is clipped.
    for (auto _ : state) platform::DrawImage(f.sprite, 100, 100, true);
    ReportPixels(state, 256 * 256);
}
BENCHMARK(BM_SpritePlain);

void BM_SpriteRotatedZoomBilinear(benchmark::State& state) {
    Fixture f;
    f.Begin(platform::BlendMode::Alpha, 255, platform::SamplingMode::Bilinear);
    const double scale = 1.5;
    for (auto _ : state) platform::DrawImageRotated(f.sprite, 320, 240, scale, 0.5, true);
    // Counts pixels of the zoomed picture, not of the source: 384 x 384 = 147,456. Rotation does
    // not change the area.
    ReportPixels(state, 256 * 256 * scale * scale);
}
BENCHMARK(BM_SpriteRotatedZoomBilinear);

// The same sprite, angle and zoom as the bilinear case, so the two figures differ by the sampling
// alone.
void BM_SpriteRotatedZoomNearest(benchmark::State& state) {
    Fixture f;
    f.Begin(platform::BlendMode::Alpha, 255, platform::SamplingMode::Nearest);
    const double scale = 1.5;
    for (auto _ : state) platform::DrawImageRotated(f.sprite, 320, 240, scale, 0.5, true);
    ReportPixels(state, 256 * 256 * scale * scale);
}
BENCHMARK(BM_SpriteRotatedZoomNearest);

void BM_SpriteFourCornersBilinear(benchmark::State& state) {
    Fixture f;
    f.Begin(platform::BlendMode::Alpha, 255, platform::SamplingMode::Bilinear);
    // A trapezoid of 300 x 256 wide at the bottom, 200 at the top: two different affine maps.
    for (auto _ : state) platform::DrawImageQuad(f.sprite, 150, 100, 350, 100, 400, 356, 100, 356, true);
    // The area of the trapezoid: the mean of 200 and 300 is 250, times the height of 256, which
    // makes 64,000 pixels.
    ReportPixels(state, 250.0 * 256);
}
BENCHMARK(BM_SpriteFourCornersBilinear);

// This and the next two draw the same sprite at the same place with the same parameter, 200, so
// their figures compare the blend modes.
void BM_SpriteAdditive(benchmark::State& state) {
    Fixture f;
    f.Begin(platform::BlendMode::Add, 200, platform::SamplingMode::Nearest);
    for (auto _ : state) platform::DrawImage(f.sprite, 100, 100, true);
    ReportPixels(state, 256 * 256);
}
BENCHMARK(BM_SpriteAdditive);

void BM_SpriteSubtractive(benchmark::State& state) {
    Fixture f;
    f.Begin(platform::BlendMode::Subtract, 200, platform::SamplingMode::Nearest);
    for (auto _ : state) platform::DrawImage(f.sprite, 100, 100, true);
    ReportPixels(state, 256 * 256);
}
BENCHMARK(BM_SpriteSubtractive);

void BM_SpriteMultiplyAlpha(benchmark::State& state) {
    Fixture f;
    f.Begin(platform::BlendMode::MultiplyAlpha, 200, platform::SamplingMode::Nearest);
    for (auto _ : state) platform::DrawImage(f.sprite, 100, 100, true);
    ReportPixels(state, 256 * 256);
}
BENCHMARK(BM_SpriteMultiplyAlpha);

void BM_FullScreenToneBox(benchmark::State& state) {
    Fixture f;
    f.Begin(platform::BlendMode::Add, 255, platform::SamplingMode::Nearest);
    // No source image is read here, so this measures filling and blending a constant colour.
    for (auto _ : state) platform::DrawBox(0, 0, kWidth, kHeight, platform::RgbColour(40, 0, 0), true);
    ReportPixels(state, kWidth * kHeight);
}
BENCHMARK(BM_FullScreenToneBox);

void BM_FullScreenGaussBlur(benchmark::State& state) {
    Fixture f;
    // The two arguments come from the Args pairs at the registration, each of which is a run of
    // its own, such as width 8 with strength 400.
    const int width = static_cast<int>(state.range(0));
    const int strength = static_cast<int>(state.range(1));
    for (auto _ : state) platform::FilterGaussBlur(f.opaqueScreen, width, strength);
    ReportPixels(state, kWidth * kHeight);
}
BENCHMARK(BM_FullScreenGaussBlur)->Args({8, 400})->Args({16, 1600})->Args({32, 3360})->Unit(benchmark::kMillisecond);

void BM_FullScreenHsb(benchmark::State& state) {
    Fixture f;
    for (auto _ : state) platform::FilterHsb(f.opaqueScreen, 0, 30, 40, -20);
    ReportPixels(state, kWidth * kHeight);
}
BENCHMARK(BM_FullScreenHsb)->Unit(benchmark::kMillisecond);

// The same filter settings as BM_FullScreenHsb on the picture whose alpha varies, so the gap
// between the two is what translucent pixels cost.
void BM_FullScreenHsbWithAlpha(benchmark::State& state) {
    Fixture f;
    for (auto _ : state) platform::FilterHsb(f.screenImage, 0, 30, 40, -20);
    ReportPixels(state, kWidth * kHeight);
}
BENCHMARK(BM_FullScreenHsbWithAlpha)->Unit(benchmark::kMillisecond);

void BM_FullScreenStretchedBilinear(benchmark::State& state) {
    Fixture f;
    f.Begin(platform::BlendMode::None, 255, platform::SamplingMode::Bilinear);
    // Enlarges 256 x 256 by 2.5 across and 1.875 down. The figure is per pixel of the target, not
    // of the sprite.
    for (auto _ : state) platform::DrawImageStretched(f.sprite, 0, 0, kWidth, kHeight, true);
    ReportPixels(state, kWidth * kHeight);
}
BENCHMARK(BM_FullScreenStretchedBilinear);

}  // namespace graphics_bench
