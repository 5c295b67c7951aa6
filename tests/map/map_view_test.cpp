// The whole map as MapView draws it, compared with reviewed goldens:
//   map_autotiles.png          every corner shape of an autotile, built by the tile overwrite
//   map_layer_priorities.png   three layers with below, row and above chips around characters
//   map_characters.png         every char-chip layout in eight directions, walking, with shadows,
//                              in a bush and jumping
//   map_loop_scrolled.png      a looping map smaller than the screen, scrolled across its seam
//   map_zoomed_in.png, map_zoomed_out.png   the same map zoomed to 150 and 60 percent
//   map_panorama_fog.png       a panorama and a fog scrolled at different speeds
// GAME_UPDATE_GOLDENS=1 writes them anew (tests/support/golden.h); look at each before committing.
#include "map/map_view.h"

#include <gtest/gtest.h>

#include "data/database.h"
#include "data/database_access.h"
#include "map/game_map_state.h"
#include "map/game_player.h"
#include "map/tile_edits.h"
#include "state/screen_state.h"
#include "state/shell_state.h"
#include "support/golden.h"
#include "support/map_draw_scene.h"
#include "support/map_image_writer.h"

namespace {

using platform::RgbColour;
using testsupport::MapDrawScene;
using testsupport::TestMap;

constexpr int kTile = 16;
constexpr int kCellWidth = 16;
constexpr int kCellHeight = 24;
// Tiles of the test tile set (TilesetPixels): row 0 ground, rows 1 and 2 objects.
constexpr int kGrass = 0;
constexpr int kPath = 2;
constexpr int kObject = 8;
constexpr int kBushTile = 4;
// Autotiles 1 (water) and 2 (lava) are chips 1 and 2.
constexpr int32_t kWaterChip = 1;
constexpr int32_t kLavaChip = 2;

class MapDrawing : public ::testing::Test {
protected:
    explicit MapDrawing(int width = 192, int height = 144) : scene(width, height, kTile), savedSystem(SystemDatabase) {
        scene.WriteImage("Tiles.png", testsupport::TilesetPixels(kTile, 3));
        scene.WriteImage("Water.png", testsupport::AutotilePixels(kTile, 3, RgbColour(40, 90, 200)));
        scene.WriteImage("Lava.png", testsupport::AutotilePixels(kTile, 2, RgbColour(200, 70, 30)));
        scene.WriteImage("Hero.png",
                         testsupport::CharChipPixels(6, kCellWidth, kCellHeight, RgbColour(40, 120, 220), true));
        scene.WriteImage("MageT.png",
                         testsupport::CharChipPixels(8, kCellWidth, kCellHeight, RgbColour(150, 60, 170), true));
        scene.WriteImage("KnightTX.png",
                         testsupport::CharChipPixels(12, kCellWidth, kCellHeight, RgbColour(120, 120, 130), true));
        scene.WriteImage("Statue$.png", testsupport::CharChipPixels(1, 24, 32, RgbColour(230, 200, 60), false, 1));
        scene.WriteImage("Shadow.png", testsupport::ShadowPixels(6, kCellWidth, kCellHeight));
        scene.WriteImage("Sky.png", testsupport::PanoramaPixels(256, 192));
        scene.WriteImage("Fog.png", testsupport::FogPixels(256, 192));
        SystemDatabase = Database();
        ResizeDatabaseTypes(SystemDatabase, 10);
        SetDatabaseString(SystemDatabase, 9, 0, 0, "Shadow.png");
    }
    ~MapDrawing() override { SystemDatabase = savedSystem; }

    // A map of grass with the test tile set and autotiles; every chip flag 0.
    static TestMap Grass(int width, int height) {
        TestMap map(width, height, 24);
        for (int x = 0; x < width; ++x)
            for (int y = 0; y < height; ++y) map.SetTile(0, x, y, kGrass);
        map.state.tilesetImage = "Tiles.png";
        map.state.autotileImages[0] = "Water.png";
        map.state.autotileImages[1] = "Lava.png";
        return map;
    }
    // An event with a graphic standing on tile (column, row).
    static Game_Event& AddEvent(const std::string& graphic, int column, int row, int direction = 2) {
        Game_Event event = testsupport::EventAt(static_cast<int32_t>(CurrentMap.events.size()), 2 * column, 2 * row);
        event.SetGraphic(graphic);
        event.direction = static_cast<int16_t>(direction);
        event.pageOptions = {kNoShadow};
        CurrentMap.events.push_back(event);
        return CurrentMap.events.back();
    }
    // Draws one frame as the frame update does: the view position from the display, then Draw.
    const platform::PixelBuffer& DrawFrame(MapView& view) const {
        view.tileRenderer.viewX = CurrentMap.displayX / 4;
        view.tileRenderer.viewY = CurrentMap.displayY / 4;
        scene.Clear();
        view.Draw();
        return scene.Frame();
    }

    MapDrawScene scene;
    Database savedSystem;
};

TEST_F(MapDrawing, AutotilesOfEveryCornerShape) {
    Grass(12, 9).Apply();
    OverwriteTiles(1, 1, 1, 1, 1, kWaterChip);  // alone: kind 0 everywhere
    OverwriteTiles(1, 3, 1, 3, 1, kWaterChip);  // a row: kinds 2 and 0
    OverwriteTiles(1, 8, 1, 1, 3, kWaterChip);  // a column: kinds 1 and 0
    OverwriteTiles(1, 1, 4, 4, 4, kWaterChip);  // a pond with an island: kinds 3 and 4 inside
    OverwriteTiles(1, 2, 5, 2, 2, kFirstTileChip + kGrass);
    OverwriteTiles(1, 10, 0, 2, 9, kLavaChip);  // along the map's edge: no shore there
    OverwriteTiles(1, 6, 5, 3, 3, kLavaChip);
    OverwriteTiles(1, 7, 7, 1, 1, kWaterChip);  // another autotile breaks the lava's shape
    CurrentMap.frameCounter = 20;               // animation frame 1
    MapView view;
    EXPECT_TRUE(testsupport::MatchesGolden(DrawFrame(view), "map_autotiles"));
}

TEST_F(MapDrawing, ThreeLayersWithPrioritiesAroundCharacters) {
    TestMap map = Grass(12, 9);
    for (int x = 0; x < 12; ++x) map.SetTile(0, x, 4, kPath);
    // Row-level objects on layer 1 along row 4, an above-level canopy on layer 2 over (8..10, 2),
    // a below-level rock on layer 2.
    for (int x = 2; x < 6; ++x) map.SetTile(1, x, 4, kObject + 1);
    for (int x = 8; x < 11; ++x) map.SetTile(2, x, 2, kObject + 2);
    map.SetTile(2, 1, 7, kObject + 3);
    map.SetFlags(kFirstTileChip + kObject + 1, kTileRowLevel);
    map.SetFlags(kFirstTileChip + kObject + 2, kTileAbove);
    map.Apply();
    AddEvent("Hero.png", 2, 4);   // standing on the objects' row: they cover him
    AddEvent("Hero.png", 4, 5);   // a row lower: in front of them
    AddEvent("MageT.png", 9, 2);  // under the canopy
    Game_Event& onTop = AddEvent("KnightTX.png", 9, 3, 8);
    onTop.alwaysOnTop = 1;  // over the characters, under the canopy
    Game_Event& through = AddEvent("Hero.png", 5, 5, 4);
    through.through = 1;            // a row lower too, yet under every row-level tile
    AddEvent("Hero.png", 1, 8, 8);  // in front of the rock
    MapView view;
    EXPECT_TRUE(testsupport::MatchesGolden(DrawFrame(view), "map_layer_priorities"));
}

class CharacterDrawing : public MapDrawing {
protected:
    CharacterDrawing() : MapDrawing(224, 192) {}
};

TEST_F(CharacterDrawing, EveryLayoutAndDirectionWithShadowsAndBush) {
    TestMap map = Grass(14, 12);
    for (int x = 0; x < 14; ++x) map.SetTile(0, x, 10, kBushTile);
    map.SetFlags(kFirstTileChip + kBushTile, kTileBush);
    map.Apply();
    const int directions[8] = {2, 4, 6, 8, 1, 3, 7, 9};
    const char* layouts[4] = {"Hero.png", "MageT.png", "KnightTX.png", "Statue$.png"};
    for (int l = 0; l < 4; ++l) {
        for (int d = 0; d < 8; ++d) AddEvent(layouts[l], 1 + d, 2 + 2 * l, directions[d]).pageOptions = {0};
        // Walking: the walking cells of each layout, two patterns.
        for (int p = 0; p < 2; ++p) {
            Game_Event& walker = AddEvent(layouts[l], 10 + 2 * p, 2 + 2 * l, 2);
            walker.pageOptions = {0};
            walker.keepWalkAnimation = 1;
            walker.pattern = static_cast<int16_t>(2 * p);
        }
    }
    // In the bush, standing, lifted and jumping.
    for (int d = 0; d < 4; ++d) AddEvent("Hero.png", 1 + d, 10, directions[d]).pageOptions = {0};
    Game_Event& lifted = AddEvent("Hero.png", 6, 10);
    lifted.pageOptions = {0};
    lifted.altitude = 8;
    Game_Event& jumping = AddEvent("MageT.png", 8, 10);
    jumping.pageOptions = {0};
    jumping.jumpCount = 6;
    jumping.jumpPeak = 4;
    MapView view;
    EXPECT_TRUE(testsupport::MatchesGolden(DrawFrame(view), "map_characters"));
}

TEST_F(MapDrawing, ALoopingMapScrolledAcrossItsSeam) {
    TestMap map = Grass(8, 6);
    map.Loop(true, true);
    for (int x = 0; x < 8; ++x) map.SetTile(0, x, 0, kPath);
    for (int y = 0; y < 6; ++y) map.SetTile(0, 0, y, kPath + 1);
    map.SetTile(0, 7, 5, kObject + 4);
    map.Apply();
    OverwriteTiles(1, 3, 2, 2, 2, kWaterChip);
    AddEvent("Hero.png", 7, 5, 3).pageOptions = {0};
    AddEvent("MageT.png", 0, 0, 2);
    // The screen starts 40 pixels before the right edge and 24 before the bottom.
    CurrentMap.displayX = 4 * (8 * kTile - 40);
    CurrentMap.displayY = 4 * (6 * kTile - 24);
    MapView view;
    EXPECT_TRUE(testsupport::MatchesGolden(DrawFrame(view), "map_loop_scrolled"));
}

TEST_F(MapDrawing, ZoomedInAndOut) {
    TestMap map = Grass(16, 12);
    for (int x = 0; x < 16; ++x) map.SetTile(0, x, 6, kPath);
    map.Apply();
    OverwriteTiles(1, 2, 2, 3, 2, kWaterChip);
    AddEvent("Hero.png", 6, 5, 2).pageOptions = {0};
    AddEvent("KnightTX.png", 8, 6, 6);
    CurrentMap.zoomX = 96;
    CurrentMap.zoomY = 72;
    for (auto [percent, golden] : {std::pair{150, "map_zoomed_in"}, std::pair{60, "map_zoomed_out"}}) {
        CurrentMap.zoomPercent = percent;
        MapView view;
        EXPECT_TRUE(testsupport::MatchesGolden(DrawFrame(view), golden)) << percent;
    }
}

TEST_F(MapDrawing, PanoramaAndFogAtTwoSpeeds) {
    TestMap map = Grass(12, 9);
    // A lake of nothing in the middle: the panorama shows through.
    for (int x = 3; x < 9; ++x)
        for (int y = 2; y < 7; ++y) map.SetTile(0, x, y, kEmptyTileId);
    map.Apply();
    AddEvent("Hero.png", 2, 4, 6).pageOptions = {0};
    ScreenState& s = CurrentScreenState;
    s.panoramaNumber = s.fogNumber = -2;
    s.panoramaImageName = "Sky.png";
    s.fogImageName = "Fog.png";
    ShellState.PanoramaFilePending = ShellState.FogFilePending = 1;
    s.panoramaSpeedX = 8;  // a pixel a frame to the right
    s.panoramaSpeedY = 4;
    s.fogSpeedX = -24;  // three pixels a frame to the left
    s.fogSpeedY = 8;
    s.fogOpacity = 180;
    MapView view;
    DrawFrame(view);  // takes the file texts
    for (int frame = 0; frame < 12; ++frame) view.UpdateLayers();
    EXPECT_EQ(view.panorama.drawOffsetX, 12 * 8);
    EXPECT_EQ(view.fog.drawOffsetX, 8 * 256 - 12 * 24);
    EXPECT_TRUE(testsupport::MatchesGolden(DrawFrame(view), "map_panorama_fog"));
}

TEST_F(MapDrawing, TheViewPublishesItsPartsWhileItLives) {
    Grass(4, 4).Apply();
    AddEvent("Hero.png", 1, 1);
    {
        MapView view;
        EXPECT_EQ(CurrentPanoramaLayer, &view.panorama);
        EXPECT_EQ(CurrentFogLayer, &view.fog);
        EXPECT_EQ(CurrentMap.events[0].sprite, &view.eventSprites[0]);
        EXPECT_EQ(Player.sprite, &view.playerSprite);
        DrawFrame(view);
        EXPECT_EQ(ShellState.CurrentTileRenderer, &view.tileRenderer);
    }
    EXPECT_EQ(CurrentPanoramaLayer, nullptr);
    EXPECT_EQ(CurrentFogLayer, nullptr);
    EXPECT_EQ(ShellState.CurrentTileRenderer, nullptr);
    EXPECT_EQ(CurrentMap.events[0].sprite, nullptr);
    EXPECT_EQ(Player.sprite, nullptr);
}

TEST_F(MapDrawing, AMapWithoutTilesOrWithAnyZoomDrawsWithoutFault) {
    // A zoom from an event may be any number: far beyond any screen it must still draw safely.
    for (auto [height, zoom] : {std::pair{0, 100}, std::pair{4, 0}, std::pair{4, -20}, std::pair{4, 2000000000}}) {
        Grass(4, height).Apply();
        AddEvent("Hero.png", 1, 1);
        CurrentMap.zoomPercent = zoom;
        CurrentMap.displayY = 4 * 100;
        MapView view;
        DrawFrame(view);
        EXPECT_NE(ShellState.MapVisibleRange[kRangeFirstRow], kDrawCacheUnset);
        EXPECT_LE(view.drawOrder.rowOffset, kTileTableSide * 8);
    }
}

}  // namespace
