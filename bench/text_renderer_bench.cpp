// Text renderer speed: a full message window of mixed Japanese text (four lines of kanji, kana,
// punctuation and Latin letters with colour changes, an outlined stretch, a shadowed one, ruby and
// an icon) laid out and drawn from the glyph cache as every frame of a message window does; the
// measuring pass a window makes once per message; one frame of feed; and the same text as a
// string picture, zoomed and turned.
#include <benchmark/benchmark.h>

#include <string>

#include "core/run_values.h"
#include "data/basic_settings.h"
#include "data/database.h"
#include "platform/font.h"
#include "platform/graphics.h"
#include "shell/startup.h"
#include "state/screen_state.h"
#include "text/font_manager.h"
#include "text/text_renderer.h"

namespace text_renderer_bench {

// Compiled sequences written by hand: mark, length byte, code, digit bytes (value + 14).
std::string Color(int n) {
    return std::string{'\x01', '\x06', '\x02', '\x0E', static_cast<char>(14 + n / 64), static_cast<char>(14 + n % 64),
                       '\x01'};
}
const std::string kEdgeOn{"\x01\x02\x05", 3};
const std::string kEdgeOff{"\x01\x02\x06", 3};
const std::string kShadowOn{"\x01\x02\x28", 3};
const std::string kShadowOff{"\x01\x02\x29", 3};
const std::string kRuby{"\x01\x02\x09", 3};
const std::string kIcon1{"\x01\x05\x16\x0E\x0E\x0F", 6};

const std::string kMessage = Color(2) + "勇者" + Color(0) + "アレクは、" + kRuby + "魔王,まおう]の城へ向かった。" +
                             kIcon1 + "Lv.12\n" + "「この先に" + Color(3) + "伝説の剣" + Color(0) +
                             "が眠っているらしい。」\n" + kEdgeOn + "ＨＰ　１２０／１２０　ＭＰ　４５／６０" +
                             kEdgeOff + "\n" + kShadowOn + "今日は良い天気ですね。明日もきっと晴れるでしょう！" +
                             kShadowOff;

struct Fixture {
    int target = -1;
    TextRenderer renderer;

    Fixture() {
        ScreenWidth = 640;
        ScreenHeight = 480;
        ScreenScale = 1;
        TileSize = 32;
        TheBasicSettings = BasicSettings();
        CurrentScreenState.textShadow = 0;
        GameFonts = FontManager();
        GameFonts.ChooseDefaultFont();
        // Text colours: system database type 12.
        SystemDatabase.tables.resize(13);
        SystemDatabase.typeDefs.resize(13);
        DbDataTable& colours = SystemDatabase.tables[12];
        colours.fieldCodes = {kIntFieldCode, kIntFieldCode + 1, kIntFieldCode + 2};
        colours.entries.assign(14, DbDataEntry{});
        for (int i = 0; i < 14; ++i) colours.entries[static_cast<size_t>(i)].ints = {255 - i * 10, 200, 60 + i * 10};
        // Icon 1.
        GameFonts.icons.iconHandles = {0, platform::MakeImageFromPixels(platform::PixelBuffer(24, 24, 0xFF40C040u))};
        GameFonts.icons.iconWidths.assign(kIconNumberCount, 0);
        GameFonts.icons.iconHeights.assign(kIconNumberCount, 0);
        GameFonts.icons.iconWidths[1] = GameFonts.icons.iconHeights[1] = 24;

        target = platform::MakeScreenImage(640, 480, false);
        platform::SetDrawTarget(target);
        platform::SetDrawBlendMode(platform::BlendMode::None, 255);
        renderer.instantFeed = 1;
        renderer.source = kMessage;
        renderer.originX = 32;
        renderer.originY = 304;  // where the message window puts it on a 640 x 480 screen
        int width = 0, height = 0;
        renderer.Measure(width, height);
        CurrentScreenState.textShadow = 2;
        renderer.LayoutAndDraw(true, 0.0, 1.0, 1.0);  // fills the glyph caches
    }
    ~Fixture() {
        GameFonts = FontManager();
        platform::DeleteAllFontHandles();
        platform::DeleteAllImages();
        platform::ResetDrawState();
        SystemDatabase = Database();
        CurrentScreenState.textShadow = 0;
    }
    // Glyphs rasterised by every font of the cache so far.
    static double Rasterised() {
        int64_t total = 0;
        for (const auto& list : GameFonts.handleLists)
            for (int32_t handle : list)
                if (handle > 0) total += platform::FontGlyphsRasterized(handle);
        return static_cast<double>(total);
    }
};

void BM_MessageWindowDraw(benchmark::State& state) {
    Fixture f;
    const double before = Fixture::Rasterised();
    for (auto _ : state) f.renderer.LayoutAndDraw(true, 0.0, 1.0, 1.0);
    state.counters["glyphs_rasterised"] = Fixture::Rasterised() - before;
}
BENCHMARK(BM_MessageWindowDraw)->Unit(benchmark::kMicrosecond);

void BM_MessageWindowMeasure(benchmark::State& state) {
    Fixture f;
    for (auto _ : state) f.renderer.LayoutAndDraw(false, 0.0, 1.0, 1.0);
}
BENCHMARK(BM_MessageWindowMeasure)->Unit(benchmark::kMicrosecond);

// A frame in the middle of the feed: half the text drawn, the rest walked up to the frontier.
void BM_MessageWindowFeedFrame(benchmark::State& state) {
    Fixture f;
    f.renderer.instantFeed = 0;
    f.renderer.lastSource.clear();
    f.renderer.LayoutAndDraw(false, 0.0, 1.0, 1.0);
    f.renderer.shownCount = 60;
    for (auto _ : state) f.renderer.LayoutAndDraw(true, 0.0, 1.0, 1.0);
}
BENCHMARK(BM_MessageWindowFeedFrame)->Unit(benchmark::kMicrosecond);

void BM_StringPictureZoomed(benchmark::State& state) {
    Fixture f;
    platform::SetDrawSampling(platform::SamplingMode::Bilinear);
    for (auto _ : state) f.renderer.LayoutAndDraw(true, 0.0, 1.5, 1.5);
}
BENCHMARK(BM_StringPictureZoomed)->Unit(benchmark::kMicrosecond);

void BM_StringPictureTurned(benchmark::State& state) {
    Fixture f;
    f.renderer.originY = 100;
    platform::SetDrawSampling(platform::SamplingMode::Bilinear);
    for (auto _ : state) f.renderer.LayoutAndDraw(true, 0.3, 1.0, 1.0);
}
BENCHMARK(BM_StringPictureTurned)->Unit(benchmark::kMicrosecond);

}  // namespace text_renderer_bench
