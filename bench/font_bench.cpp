// Text drawing speed: a 40-character Japanese message line at 24 pixels (the size of message
// text in a 640 x 480 game) drawn from the glyph cache, as every frame of a message window does,
// and for comparison the same line with glyphs rasterised anew.
#include <benchmark/benchmark.h>

#include <string>

#include "platform/font.h"
#include "platform/graphics.h"

namespace {

constexpr int kSize = 24;
// 40 characters: kanji, kana, punctuation and a few half-width letters.
const std::string kLine = "今日は良い天気ですね。明日もきっと晴れるでしょう！ＲＰＧの冒険へ出発しよう、Go";

struct Fixture {
    int target = -1;
    int font = -1;
    Fixture(int type, int edge) {
        target = platform::MakeScreenImage(1280, 64, false);
        platform::SetDrawTarget(target);
        platform::SetDrawBlendMode(platform::BlendMode::Alpha, 255);
        font = platform::CreateFontHandle("ＭＳ ゴシック", kSize, -1, type, platform::kFontCharSetUtf8, edge);
        platform::DrawFontString(font, 0, 0, kLine, 0xFFFFFF, 0);  // fills the glyph cache
    }
    ~Fixture() {
        platform::DeleteAllFontHandles();
        platform::DeleteAllImages();
        platform::ResetDrawState();
    }
};

void BM_JapaneseLineFromCache(benchmark::State& state) {
    Fixture f(platform::kFontTypeAntialiasing8x8, 0);
    for (auto _ : state) platform::DrawFontString(f.font, 8, 8, kLine, 0xFFFFFF, 0);
    state.counters["glyphs_rasterised"] = static_cast<double>(platform::FontGlyphsRasterized(f.font));
}
BENCHMARK(BM_JapaneseLineFromCache);

void BM_JapaneseLineFromCacheEdged(benchmark::State& state) {
    Fixture f(platform::kFontTypeAntialiasingEdge8x8, 1);
    for (auto _ : state) platform::DrawFontString(f.font, 8, 8, kLine, 0xFFFFFF, 0x202020);
    state.counters["glyphs_rasterised"] = static_cast<double>(platform::FontGlyphsRasterized(f.font));
}
BENCHMARK(BM_JapaneseLineFromCacheEdged);

// The message renderer's way: one draw and one width per character.
void BM_JapaneseLineCharacterByCharacter(benchmark::State& state) {
    Fixture f(platform::kFontTypeAntialiasingEdge8x8, 1);
    for (auto _ : state) {
        int x = 8;
        for (size_t pos = 0; pos < kLine.size();) {
            const int n = platform::CharByteLength(kLine, pos);
            const std::string_view ch(kLine.data() + pos, static_cast<size_t>(n));
            platform::DrawFontString(f.font, x, 8, ch, 0xFFFFFF, 0x202020);
            x += platform::GetStringWidth(f.font, ch);
            pos += static_cast<size_t>(n);
        }
    }
}
BENCHMARK(BM_JapaneseLineCharacterByCharacter);

void BM_JapaneseLineWidth(benchmark::State& state) {
    Fixture f(platform::kFontTypeAntialiasing8x8, 0);
    for (auto _ : state) benchmark::DoNotOptimize(platform::GetStringWidth(f.font, kLine));
}
BENCHMARK(BM_JapaneseLineWidth);

void BM_JapaneseLineScaledFromCache(benchmark::State& state) {
    Fixture f(platform::kFontTypeAntialiasing8x8, 0);
    platform::SetDrawSampling(platform::SamplingMode::Bilinear);
    for (auto _ : state) platform::DrawFontStringScaled(f.font, 8.5f, 4.0f, 1.5, 1.5, kLine, 0xFFFFFF, 0);
}
BENCHMARK(BM_JapaneseLineScaledFromCache);

// For comparison: a new font each time, so that every glyph is rasterised.
void BM_JapaneseLineRasterised(benchmark::State& state) {
    Fixture f(platform::kFontTypeAntialiasing8x8, 0);
    for (auto _ : state) {
        const int font = platform::CreateFontHandle("ＭＳ ゴシック", kSize, -1, platform::kFontTypeAntialiasing8x8);
        platform::DrawFontString(font, 8, 8, kLine, 0xFFFFFF, 0);
        platform::DeleteFontHandle(font);
    }
}
BENCHMARK(BM_JapaneseLineRasterised);

}  // namespace
