// Text drawing speed: a 40-character Japanese message line at 24 pixels (the size of message
// text in a 640 x 480 game) drawn from the glyph cache, as every frame of a message window does,
// and for comparison the same line with glyphs rasterised anew. Then what adding a game's bitmap
// font costs at start: real-sized ones, one that maps every character, and damaged ones that are
// passed over.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "platform/font.h"
#include "platform/graphics.h"
#include "support/bitmap_font_writer.h"

namespace font_bench {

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

// Adds a font file and forgets it again, each iteration; the counter says whether it was taken.
void AddAndForget(benchmark::State& state, const std::vector<uint8_t>& file) {
    int added = 0;
    for (auto _ : state) {
        added = platform::AddFontFromMemory(file);
        platform::RemoveAddedFonts();
    }
    state.counters["faces_added"] = added;
}

// A terminal font of 479 characters, plain and as X fonts are shipped.
void BM_AddTerminalPcf(benchmark::State& state) {
    AddAndForget(state, testsupport::MakeBoxedPcfFile(testsupport::TerminalFont()));
}
BENCHMARK(BM_AddTerminalPcf)->Unit(benchmark::kMillisecond);

void BM_AddTerminalPcfGzipped(benchmark::State& state) {
    AddAndForget(state, testsupport::GzipWrap(testsupport::MakeBoxedPcfFile(testsupport::TerminalFont())));
}
BENCHMARK(BM_AddTerminalPcfGzipped)->Unit(benchmark::kMillisecond);

// Every character of the Basic Multilingual Plane mapped (to one 8 x 16 glyph the file holds):
// the most characters a PCF file has, as many as GNU Unifont maps.
void BM_AddPcfOfEveryCharacter(benchmark::State& state) {
    AddAndForget(state, testsupport::MakeBoxedPcfFile(testsupport::OversizedGlyphFont(8, 16, 0x10000, true)));
}
BENCHMARK(BM_AddPcfOfEveryCharacter)->Unit(benchmark::kMillisecond);

// Damaged files, passed over: a glyph of 23170 x 23170 pixels for 256 characters (a minute to
// add before they were bounded), one of 65535 x 65534 pixels for every character, gzip-wrapped
// (30 hours), and a BDF of 13,500 glyphs of 2040 x 257 pixels without rows (873 MB).
void BM_AddDamagedPcf(benchmark::State& state) {
    AddAndForget(state, testsupport::MakeBoxedPcfFile(testsupport::OversizedGlyphFont(23170, 23170, 256)));
}
BENCHMARK(BM_AddDamagedPcf)->Unit(benchmark::kMillisecond);

void BM_AddDamagedPcfOfEveryCharacterGzipped(benchmark::State& state) {
    AddAndForget(state, testsupport::GzipWrap(
                            testsupport::MakeBoxedPcfFile(testsupport::OversizedGlyphFont(65535, 65534, 0x10000))));
}
BENCHMARK(BM_AddDamagedPcfOfEveryCharacterGzipped)->Unit(benchmark::kMillisecond);

void BM_AddDamagedBdf(benchmark::State& state) {
    AddAndForget(state, testsupport::MakeBoxedBdfFile(13500, 2040, 257));
}
BENCHMARK(BM_AddDamagedBdf)->Unit(benchmark::kMillisecond);

}  // namespace font_bench
