// One whole frame of a busy map: 640 x 480 pixels of 32-pixel tiles in three layers (ground with
// animated water, objects of every priority, a canopy), 200 events with char-chips and shadows
// walking about on the screen, a panorama behind the map and a fog over it. MapFrame measures the
// update and the drawing together (the goal: 2 ms or less); the others take the frame apart.
//
// The events walk by the movement operations (a random step whenever one stands still), as a
// route of random steps would make them.
#include <benchmark/benchmark.h>

#include <memory>

#include "core/run_values.h"
#include "data/basic_settings.h"
#include "data/database.h"
#include "data/database_access.h"
#include "data/paths.h"
#include "map/game_map_state.h"
#include "map/game_player.h"
#include "map/map_view.h"
#include "platform/graphics.h"
#include "platform/window.h"
#include "services/game_random.h"
#include "services/image_cache.h"
#include "shell/startup.h"
#include "state/screen_state.h"
#include "state/shell_state.h"
#include "support/map_image_writer.h"
#include "support/temp_folder.h"

namespace map_draw_bench {

using platform::RgbColour;

constexpr int kTile = 32;
constexpr int kMapWidth = 40;
constexpr int kMapHeight = 30;
constexpr int kEvents = 200;
// The screen shows columns and rows 0..19 and 0..14; the events walk within them.
constexpr int kShownColumns = 20;
constexpr int kShownRows = 15;

// Tile-set tiles: row 0 ground, rows 1 and 2 objects.
constexpr int kGroundTiles = 8;
constexpr int kFirstObject = 8;
constexpr int kObjects = 16;

struct BusyMap {
    testsupport::TempFolder folder;
    std::unique_ptr<MapView> view;

    BusyMap() {
        platform::OpenWindow(640, 480, 32);
        TileSize = kTile;
        ScreenWidth = 640;
        ScreenHeight = 480;
        ScreenScale = 1;
        FrameTimeFactor = 1;
        TheBasicSettings = BasicSettings();
        CurrentScreenState = ScreenState();
        ShellState = decltype(ShellState)();
        DataPath = folder.Path() + "/";
        ReleaseCachedImages();
        WriteImages();
        BuildMap();
        BuildEvents();
        CurrentScreenState.panoramaNumber = CurrentScreenState.fogNumber = -2;
        CurrentScreenState.panoramaImageName = "Sky.png";
        CurrentScreenState.fogImageName = "Fog.png";
        CurrentScreenState.panoramaSpeedX = 4;
        CurrentScreenState.fogSpeedX = -8;
        CurrentScreenState.fogSpeedY = 4;
        CurrentScreenState.fogOpacity = 128;
        ShellState.PanoramaFilePending = ShellState.FogFilePending = 1;
        view = std::make_unique<MapView>();
        // The graphics were just set: the first frame's sprites load them, later ones do not.
        Draw(*view);
        GameRandom(kRandomSet, 1);
    }

    void WriteImages() const {
        testsupport::WriteImagePng(folder / "Tiles.png", testsupport::TilesetPixels(kTile, 3));
        testsupport::WriteImagePng(folder / "Water.png", testsupport::AutotilePixels(kTile, 3, RgbColour(40, 90, 200)));
        testsupport::WriteImagePng(folder / "Hero.png",
                                   testsupport::CharChipPixels(6, 32, 48, RgbColour(40, 120, 220), true));
        testsupport::WriteImagePng(folder / "MageT.png",
                                   testsupport::CharChipPixels(8, 32, 48, RgbColour(150, 60, 170), true));
        testsupport::WriteImagePng(folder / "KnightTX.png",
                                   testsupport::CharChipPixels(12, 32, 48, RgbColour(120, 120, 130), true));
        testsupport::WriteImagePng(folder / "Shadow.png", testsupport::ShadowPixels(6, 32, 48));
        testsupport::WriteImagePng(folder / "Sky.png", testsupport::PanoramaPixels(640, 480));
        testsupport::WriteImagePng(folder / "Fog.png", testsupport::FogPixels(640, 480));
        SystemDatabase = Database();
        ResizeDatabaseTypes(SystemDatabase, 10);
        SetDatabaseString(SystemDatabase, 9, 0, 0, "Shadow.png");
    }

    static void BuildMap() {
        CurrentMap = Game_MapState();
        CurrentMap.mapId = 1;
        CurrentMap.mapData.header.width = kMapWidth;
        CurrentMap.mapData.header.height = kMapHeight;
        CurrentMap.mapData.ResetLayers();
        CurrentMap.tilesetImage = "Tiles.png";
        CurrentMap.autotileImages[0] = "Water.png";
        CurrentMap.tileFlags.assign(32 + 24, 0);
        // Objects: a third on the characters' row, a third above them.
        for (int k = 0; k < kObjects; ++k)
            CurrentMap.tileFlags[static_cast<size_t>(32 + kFirstObject + k)] =
                k % 3 == 0 ? kTileRowLevel : (k % 3 == 1 ? kTileAbove : 0);
        auto& tiles = CurrentMap.mapData.tiles;
        for (int x = 0; x < kMapWidth; ++x)
            for (int y = 0; y < kMapHeight; ++y) {
                // Ground, with patches of water (full-shaped autotile) every few tiles.
                const bool water = (x / 3 + y / 2) % 5 == 0;
                tiles[0][x][y] = water ? 2 * 100000 + 4444 : (x * 7 + y * 3) % kGroundTiles;
                if ((x * 5 + y * 11) % 5 < 2) tiles[1][x][y] = kFirstObject + (x + y) % kObjects;
                if ((x * 3 + y * 7) % 5 == 0) tiles[2][x][y] = kFirstObject + (x * 2 + y) % kObjects;
            }
        CurrentMap.tileFlagsBackup = CurrentMap.tileFlags;
    }

    static void BuildEvents() {
        const char* graphics[3] = {"Hero.png", "MageT.png", "KnightTX.png"};
        CurrentMap.events.clear();
        for (int i = 0; i < kEvents; ++i) {
            Game_Event event;
            event.characterId = i;
            event.SetGraphic(graphics[i % 3]);
            event.pageOptions = {0};
            // Every other event walks through the rest, so that the crowd keeps moving; the others
            // test each step against every event.
            event.through = i % 2 == 0 ? 1 : 0;
            event.x = 2 * ((i * 7) % kShownColumns);
            event.y = 2 * ((i * 3 + i / kShownColumns) % kShownRows);
            event.realX = HalfTilesToQuarterPixels(event.x);
            event.realY = HalfTilesToQuarterPixels(event.y);
            CurrentMap.events.push_back(event);
        }
        Player = Game_Player();
        Player.SetGraphic("Hero.png");
    }

    // The update part of a frame: the events step, the map and the layers advance.
    static void Update(MapView& view) {
        for (Game_Event& event : CurrentMap.events) {
            if (event.IsMoving()) continue;
            event.MoveRandom();
            // Back onto the screen when a step left it.
            if (event.x < 0 || event.x >= 2 * kShownColumns || event.y < 0 || event.y >= 2 * kShownRows)
                event.MoveTo(kShownColumns, kShownRows, true);
        }
        CurrentMap.Update();
        view.UpdateLayers();
    }

    static void Draw(MapView& view) {
        view.tileRenderer.viewX = CurrentMap.displayX / 4;
        view.tileRenderer.viewY = CurrentMap.displayY / 4;
        platform::ClearDrawTarget();
        view.Draw();
        ShellState.EventSpriteRefreshPending = 0;
    }
};

BusyMap& Scene() {
    static BusyMap scene;
    return scene;
}

void MapFrame(benchmark::State& state) {
    BusyMap& scene = Scene();
    for (auto _ : state) {
        BusyMap::Update(*scene.view);
        BusyMap::Draw(*scene.view);
    }
}
BENCHMARK(MapFrame)->Unit(benchmark::kMicrosecond);

void MapFrameUpdateOnly(benchmark::State& state) {
    BusyMap& scene = Scene();
    for (auto _ : state) BusyMap::Update(*scene.view);
}
BENCHMARK(MapFrameUpdateOnly)->Unit(benchmark::kMicrosecond);

void MapFrameDrawOnly(benchmark::State& state) {
    BusyMap& scene = Scene();
    for (auto _ : state) BusyMap::Draw(*scene.view);
}
BENCHMARK(MapFrameDrawOnly)->Unit(benchmark::kMicrosecond);

// The parts of the drawing: the tile passes alone (every row), the sprites alone, the two layers.
void MapDrawTilePasses(benchmark::State& state) {
    MapView& view = *Scene().view;
    for (auto _ : state) {
        ShellState.MapVisibleRange[kRangeFirstColumn] = kDrawCacheUnset;
        view.tileRenderer.viewX = view.tileRenderer.viewY = 0;
        view.tileRenderer.Draw(kPassBelow, -1);
        for (int row = -1; row <= kShownRows; ++row) view.tileRenderer.Draw(kPassRow, row);
        view.tileRenderer.Draw(kPassAbove, -1);
    }
}
BENCHMARK(MapDrawTilePasses)->Unit(benchmark::kMicrosecond);

void MapDrawSprites(benchmark::State& state) {
    MapView& view = *Scene().view;
    for (auto _ : state)
        for (CharacterSprite& sprite : view.eventSprites) sprite.UpdateAndDraw();
}
BENCHMARK(MapDrawSprites)->Unit(benchmark::kMicrosecond);

void MapDrawPanoramaAndFog(benchmark::State& state) {
    MapView& view = *Scene().view;
    for (auto _ : state) {
        view.panorama.Draw();
        view.fog.Draw();
    }
}
BENCHMARK(MapDrawPanoramaAndFog)->Unit(benchmark::kMicrosecond);

void MapDrawOrder(benchmark::State& state) {
    MapView& view = *Scene().view;
    for (auto _ : state) {
        view.drawOrder.Build();
        int n = 0;
        while (view.drawOrder.Next(0) != kDrawEntryEnd) ++n;
        benchmark::DoNotOptimize(n);
    }
}
BENCHMARK(MapDrawOrder)->Unit(benchmark::kMicrosecond);

}  // namespace map_draw_bench
