// The pictures' share of a drawn frame: 100 pictures over a 640 x 480 screen (what the map
// drawing leaves in the back buffer), of mixed sizes, zooms, turns, blend modes and colours, drawn
// band by band as the frame draws them. PicturesFrame is the budget figure: with MapFrame
// (map_draw_bench.cpp) the whole frame aims at 2 ms or less. The others take the pictures apart by
// kind.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "core/run_values.h"
#include "data/basic_settings.h"
#include "data/paths.h"
#include "pictures/picture_list.h"
#include "platform/graphics.h"
#include "platform/window.h"
#include "shell/startup.h"
#include "state/screen_state.h"
#include "support/cell_image_writer.h"
#include "support/temp_folder.h"

namespace picture_draw_bench {

constexpr int kScreenWidth = 640;
constexpr int kScreenHeight = 480;
constexpr int kPictures = 100;

// What each picture of the frame is.
enum class Kind { Plain, Zoomed, Turned, Added, Multiplied, Tinted };

Kind KindOf(int i) {
    switch (i % 10) {
        case 0:
        case 1:
        case 2:
        case 3:
            return Kind::Plain;
        case 4:
        case 5:
            return Kind::Zoomed;
        case 6:
        case 7:
            return Kind::Turned;
        case 8:
            return Kind::Added;
        default:
            return i % 20 == 9 ? Kind::Multiplied : Kind::Tinted;
    }
}

struct PictureScene {
    testsupport::TempFolder folder;

    PictureScene() {
        platform::OpenWindow(kScreenWidth, kScreenHeight, 32);
        ScreenWidth = kScreenWidth;
        ScreenHeight = kScreenHeight;
        ScreenScale = 1;
        TileSize = 32;
        FrameTimeFactor = 1;
        TheBasicSettings = BasicSettings();
        TheBasicSettings.wordSettings[BasicSettings::kWordDataVersion] = 231;
        CurrentScreenState = ScreenState();
        DataPath = folder.Path() + "/";
        const int sizes[] = {32, 48, 64, 96, 128};
        for (int s = 0; s < 5; ++s)
            testsupport::WriteCellGridPng(folder / ("Pic" + std::to_string(s) + ".png"), sizes[s], sizes[s], 16, 16, s);
        ActivePictures.Clear(true);
        for (int i = 0; i < kPictures; ++i) Add(i);
        ActivePictures.RebuildIndex();
    }

    static void Add(int i) {
        std::vector<Picture>& pictures = ActivePictures.pictures;
        pictures.emplace_back();
        Picture& p = pictures.back();
        // A few below the map's upper layers and above the windows, most in between.
        p.number = i < 10 ? -100 + i : (i < 90 ? i : 100000 + i);
        p.LoadImage(1, 1, "Pic" + std::to_string(i % 5) + ".png");
        p.hidden = false;
        p.xTarget = p.xStart = (i * 97) % (kScreenWidth - 64);
        p.yTarget = p.yStart = (i * 53) % (kScreenHeight - 64);
        p.opacityTarget = p.opacityStart = 160 + i % 96;
        p.framesLeft = -1;
        p.framesTotal = 1;
        p.cellWidthStart = p.cellWidth;
        p.cellHeightStart = p.cellHeight;
        switch (KindOf(i)) {
            case Kind::Plain:
                break;
            case Kind::Zoomed:
                p.zoomXTarget = p.zoomXStart = 50 + (i % 4) * 50;
                p.zoomYTarget = p.zoomYStart = 75 + (i % 3) * 25;
                break;
            case Kind::Turned:
                p.anchor = p.anchorStart = 1;
                p.angleTarget = p.angleStart = 150 + i * 37;
                p.zoomXTarget = p.zoomXStart = 80 + i % 40;
                break;
            case Kind::Added:
                p.blendMode = 1;
                break;
            case Kind::Multiplied:
                p.blendMode = 3;
                break;
            case Kind::Tinted:
                p.colorTarget = p.colorStart = {80, -40, 0};
                break;
        }
    }

    static void DrawFrame() {
        DrawPictures(-2);
        DrawPictures(-1);
        DrawPictures(0);
        DrawPictures(1);
    }
};

PictureScene& Scene() {
    static PictureScene scene;
    return scene;
}

void PicturesFrame(benchmark::State& state) {
    Scene();
    for (auto _ : state) PictureScene::DrawFrame();
}
BENCHMARK(PicturesFrame)->Unit(benchmark::kMicrosecond);

// One kind alone: every picture drawn as the given kind.
void PicturesOfOneKind(benchmark::State& state) {
    Scene();
    const Kind kind = static_cast<Kind>(state.range(0));
    std::vector<Picture*> chosen;
    for (int i = 0; i < kPictures; ++i)
        if (KindOf(i) == kind) chosen.push_back(&ActivePictures.pictures[static_cast<size_t>(i)]);
    for (auto _ : state)
        for (Picture* p : chosen) p->Draw(true);
    state.counters["pictures"] = static_cast<double>(chosen.size());
}
BENCHMARK(PicturesOfOneKind)
    ->ArgName("kind")
    ->DenseRange(static_cast<int>(Kind::Plain), static_cast<int>(Kind::Tinted))
    ->Unit(benchmark::kMicrosecond);

// The geometry alone, as the property reads run it.
void PicturesPlacedOnly(benchmark::State& state) {
    Scene();
    for (auto _ : state)
        for (Picture& p : ActivePictures.pictures) p.Draw(false);
}
BENCHMARK(PicturesPlacedOnly)->Unit(benchmark::kMicrosecond);

}  // namespace picture_draw_bench
