// The tile layers: priorities and the three passes, autotile quarters and their animation, the
// visible range, the image checks, the chip-image drawing mode and the autotile queries.
#include "map/tile_layer_renderer.h"

#include <gtest/gtest.h>

#include "core/error_front.h"
#include "map/game_map_state.h"
#include "services/image_cache.h"
#include "state/screen_state.h"
#include "state/shell_state.h"
#include "support/map_draw_scene.h"
#include "support/map_image_writer.h"

namespace {

using platform::PixelBuffer;
using testsupport::MapDrawScene;
using testsupport::TestMap;

constexpr int kTile = 16;
constexpr int kAutotileFrames = 2;

class TileLayers : public ::testing::Test {
protected:
    TileLayers() : scene(96, 64, kTile), tiles(testsupport::TilesetPixels(kTile, 2)) {
        scene.WriteImage("Tiles.png", tiles);
        scene.WriteImage("Water.png", water);
    }
    // A map of the test's tile set: every cell of layer 0 tile 0, the rest empty.
    TestMap Map(int width, int height) const {
        TestMap map(width, height, 16);
        for (int x = 0; x < width; ++x)
            for (int y = 0; y < height; ++y) map.SetTile(0, x, y, 0);
        map.state.tilesetImage = "Tiles.png";
        map.state.autotileImages[0] = "Water.png";
        map.state.autotileImages[30] = "Water.png";
        return map;
    }
    // Draws the three passes of a frame, pass 1 for every map row.
    static void DrawFrame(TileLayerRenderer& renderer) {
        ShellState.MapVisibleRange[kRangeFirstColumn] = kDrawCacheUnset;
        renderer.Draw(kPassBelow, -1);
        for (int row = 0; row < CurrentMap.Height(); ++row) renderer.Draw(kPassRow, row);
        renderer.Draw(kPassAbove, -1);
    }
    // The colour of the middle of tile k of the tile set.
    uint32_t TileColour(int k) const { return tiles.At((k % 8) * kTile + kTile / 2, (k / 8) * kTile + kTile / 2); }
    uint32_t Drawn(int x, int y) const { return scene.Frame().At(x, y); }
    // The drawn-layer entry of the cell at screen tile (column, row).
    static int32_t DrawnLayer(const TileLayerRenderer& renderer, int column, int row) {
        const auto& range = ShellState.MapVisibleRange;
        return renderer.drawnLayerTable[static_cast<size_t>((row + range[kRangeRowOffset]) * kTileTableSide + column +
                                                            range[kRangeColumnOffset])];
    }

    MapDrawScene scene;
    PixelBuffer tiles;
    PixelBuffer water = testsupport::AutotilePixels(kTile, kAutotileFrames, platform::RgbColour(40, 90, 200));
};

TEST_F(TileLayers, PrioritiesComeFromTheFlags) {
    TestMap map = Map(2, 2);
    map.SetFlags(32, 0).SetFlags(33, kTileAbove).SetFlags(34, kTileRowLevel).SetFlags(35, kTileAbove | kTileRowLevel);
    map.Apply();
    CurrentMap.tileFlags.resize(36);
    TileLayerRenderer renderer;
    EXPECT_EQ(renderer.chipPriorities[32], kPriorityBelow);
    EXPECT_EQ(renderer.chipPriorities[33], kPriorityAbove);
    EXPECT_EQ(renderer.chipPriorities[34], kPriorityRow);
    EXPECT_EQ(renderer.chipPriorities[35], kPriorityAbove);
    // The flag table covers every tile of the image: 32 + 8 x 2.
    EXPECT_EQ(CurrentMap.tileFlags.size(), 48u);
}

TEST_F(TileLayers, AnAboveChipHoldsBackTheLayersOverIt) {
    // Layer 1 above the characters, layer 2 below them: both wait for pass 2.
    Map(3, 3).SetTile(1, 1, 1, 1).SetTile(2, 1, 1, 2).SetFlags(33, kTileAbove).Apply();
    TileLayerRenderer renderer;
    ShellState.MapVisibleRange[kRangeFirstColumn] = kDrawCacheUnset;
    renderer.Draw(kPassBelow, -1);
    EXPECT_EQ(Drawn(kTile + 8, kTile + 8), TileColour(0));
    EXPECT_EQ(DrawnLayer(renderer, 1, 1), 0);
    renderer.Draw(kPassRow, 1);
    EXPECT_EQ(DrawnLayer(renderer, 1, 1), 0);
    renderer.Draw(kPassAbove, -1);
    EXPECT_EQ(Drawn(kTile + 8, kTile + 8), TileColour(2));
    EXPECT_EQ(DrawnLayer(renderer, 1, 1), 2);
}

TEST_F(TileLayers, ARowChipIsDrawnWithItsRow) {
    Map(3, 3).SetTile(1, 1, 2, 3).SetFlags(35, kTileRowLevel).Apply();
    TileLayerRenderer renderer;
    ShellState.MapVisibleRange[kRangeFirstColumn] = kDrawCacheUnset;
    renderer.Draw(kPassBelow, -1);
    renderer.Draw(kPassRow, 1);
    EXPECT_EQ(Drawn(kTile + 8, 2 * kTile + 8), TileColour(0));
    renderer.Draw(kPassRow, 2);
    EXPECT_EQ(Drawn(kTile + 8, 2 * kTile + 8), TileColour(3));
}

TEST_F(TileLayers, TheEmptySlotDrawsNothingButKeepsItsPriority) {
    // Chip 0 above the characters: a cell whose layer 0 is the empty slot holds its other
    // layers back until pass 2.
    Map(2, 2).SetTile(0, 0, 0, kEmptyTileId + 4444).SetTile(1, 0, 0, 4).SetFlags(0, kTileAbove).Apply();
    TileLayerRenderer renderer;
    ShellState.MapVisibleRange[kRangeFirstColumn] = kDrawCacheUnset;
    renderer.Draw(kPassBelow, -1);
    EXPECT_EQ(Drawn(8, 8), platform::RgbColour(0, 0, 0));
    renderer.Draw(kPassAbove, -1);
    EXPECT_EQ(Drawn(8, 8), TileColour(4));
}

TEST_F(TileLayers, UnscaledTilesStartAtMinusTheViewsRemainder) {
    Map(8, 4).SetTile(0, 0, 0, 5).SetTile(0, 1, 0, 6).Apply();
    TileLayerRenderer renderer;
    renderer.viewX = 5;
    DrawFrame(renderer);
    // The inner pixels next to the frames: off by one pixel either way, they would be frames.
    EXPECT_EQ(Drawn(kTile - 5 - 2, 8), TileColour(5));
    EXPECT_EQ(Drawn(kTile - 5 + 1, 8), TileColour(6));
}

TEST_F(TileLayers, AutotileQuartersComeFromTheirCornerKindAndFrame) {
    // Shape 0123: top-left kind 0, top-right 1, bottom-left 2, bottom-right 3. Map frame 20 is
    // animation frame 1.
    Map(2, 2).SetTile(1, 0, 0, 2 * kAutotileIdUnit + 123).Apply();
    CurrentMap.frameCounter = kAutotileFrameLength;
    TileLayerRenderer renderer;
    DrawFrame(renderer);
    const int half = kTile / 2;
    for (int q = 0; q < 4; ++q) {
        const int qx = q % 2, qy = q / 2, kind = q;
        const uint32_t expected = water.At(kTile + qx * half + 4, kind * kTile + qy * half + 4);
        EXPECT_EQ(Drawn(qx * half + 4, qy * half + 4), expected) << "quarter " << q;
    }
}

TEST_F(TileLayers, IdsPastTheLastAutotileAndDigitsAboveFourDrawNothing) {
    // 3,300,000 would be a 32nd autotile; digit 5 names no band of the image.
    Map(2, 1).SetTile(1, 0, 0, kAutotileIdEnd).SetTile(1, 1, 0, 32 * kAutotileIdUnit + 5444).Apply();
    TileLayerRenderer renderer;
    DrawFrame(renderer);
    EXPECT_EQ(Drawn(6, 6), TileColour(0));
    EXPECT_EQ(Drawn(kTile + 6, 6), TileColour(0));                            // the digit-5 quarter: empty
    EXPECT_EQ(Drawn(kTile + 12, 6), water.At(kTile / 2 + 4, 4 * kTile + 6));  // kind 4 beside it
}

TEST_F(TileLayers, TheVisibleRangeIsComputedEvenWhenNothingCanBeDrawn) {
    // A zoom of 0 draws nothing, and a map without rows has nothing to fold the view into; the
    // range the draw order reads is computed all the same.
    for (auto [height, zoom] : {std::pair{3, 0}, std::pair{3, -50}, std::pair{0, 100}}) {
        Map(3, height).Apply();
        CurrentMap.zoomPercent = zoom;
        TileLayerRenderer renderer;
        renderer.viewY = 40;
        ShellState.MapVisibleRange.fill(kDrawCacheUnset);
        DrawFrame(renderer);
        EXPECT_NE(ShellState.MapVisibleRange[kRangeFirstRow], kDrawCacheUnset) << height << " " << zoom;
        EXPECT_GT(ShellState.MapVisibleRange[kRangeEndRow], ShellState.MapVisibleRange[kRangeFirstRow]);
    }
}

TEST_F(TileLayers, TheRangeStaysWithinTheTables) {
    // Zoomed far out about a far centre, the range is cut to 150 tiles.
    Map(3, 3).Apply();
    CurrentMap.zoomPercent = 1;
    CurrentMap.zoomX = CurrentMap.zoomY = 5000;
    const std::array<int, 6> range = ComputeVisibleRange();
    EXPECT_LT(range[kRangeEndColumn] - range[kRangeFirstColumn], kMaxVisibleTiles);
    EXPECT_LT(range[kRangeEndRow] - range[kRangeFirstRow], kMaxVisibleTiles);
    CurrentScreenState.zoomOutExtendedMap = 0;
    CurrentMap.zoomPercent = 100;
    // Mode 0: 96 x 64 pixels are 6 x 4 tiles, plus one, plus one more for the 32-pixel slack.
    EXPECT_EQ(ComputeVisibleRange(), (std::array<int, 6>{-1, -1, 8, 6, 1, 2}));
}

TEST_F(TileLayers, TheTileSetImageMustBeEightTilesWide) {
    for (auto [width, warned] : {std::pair{8 * kTile, false}, std::pair{8 * kTile - 1, true}}) {
        scene.WriteImage("Odd.png", PixelBuffer(width, kTile, platform::RgbColour(1, 2, 3)));
        ReleaseCachedImages();
        ErrorPopupHistory().clear();
        TestMap map = Map(2, 2);
        map.state.tilesetImage = "Odd.png";
        map.Apply();
        TileLayerRenderer renderer;
        EXPECT_EQ(ErrorPopupHistory().size(), warned ? 1u : 0u) << width;
    }
}

TEST_F(TileLayers, ASmallAutotileImageIsReportedAndDrawsNothing) {
    scene.WriteImage("Narrow.png", PixelBuffer(kTile - 1, 5 * kTile, platform::RgbColour(1, 2, 3)));
    TestMap map = Map(1, 1);
    map.SetTile(1, 0, 0, 2 * kAutotileIdUnit + 4444);
    map.state.autotileImages[0] = "Narrow.png";
    map.Apply();
    TileLayerRenderer renderer;
    ASSERT_EQ(ErrorPopupHistory().size(), 1u);
    EXPECT_NE(ErrorPopupHistory()[0].find("Narrow.png"), std::string::npos);
    DrawFrame(renderer);
    EXPECT_EQ(Drawn(6, 6), TileColour(0));
}

TEST_F(TileLayers, AutotileQueries) {
    Map(2, 2).SetTile(1, 1, 0, 2 * kAutotileIdUnit + 1234).Apply();
    CurrentMap.frameCounter = 3 * kAutotileFrameLength;
    TileLayerRenderer renderer;
    DrawFrame(renderer);  // takes the animation counter: 3
    struct Case {
        int kind;
        bool quarter;
        int x, y;
        int32_t expected;
    };
    // Half-tile (3, 1) is the bottom-right quarter of tile (1, 0).
    for (const Case& c : std::vector<Case>{{0, false, 2, 0, 2345},
                                           {0, true, 3, 1, 5},
                                           {1, false, 2, 0, 2},
                                           {2, false, 2, 0, kAutotileFrames},
                                           {3, false, 2, 0, -1},
                                           {3, true, 3, 1, (2 * 4 + 1) * 4 + 2 * 1 + 1 + 1},
                                           {4, false, 2, 0, kAutotileFrames * kAutotileFrameLength},
                                           {5, false, 2, 0, 7}}) {
        EXPECT_EQ(renderer.AutotileInfo(c.kind, 7, c.x, c.y, 1, c.quarter), c.expected) << c.kind << " " << c.quarter;
    }
}

// The per-cell tables are made by the first pass that needs them: a renderer may be asked for
// a later pass first (a map view made between the passes of a frame), in either mode. The
// chip-image mode draws only the images of its table: tile 3 (chip 35, entry 36) has one there
// of a colour that no tile of the tile set has, so that the pixel tells which images a mode drew.
// The frame is cleared for each mode, so that each is seen drawing.
TEST_F(TileLayers, AFreshRendererCanStartWithALaterPass) {
    const uint32_t chipImageColour = platform::RgbColour(230, 40, 200);
    scene.WriteImage("Three.png", PixelBuffer(kTile, kTile, chipImageColour));
    ScreenState& s = CurrentScreenState;
    s.mapSettingFiles.assign(40, "");
    s.mapSettingFirst.assign(40, 0);
    s.mapSettingSecond.assign(40, 0);
    s.mapSettingThird.assign(40, 1);
    s.mapSettingFourth.assign(40, 1);
    s.mapSettingFiles[36] = "Three.png";
    for (int mode : {0, 1}) {
        SCOPED_TRACE(mode);
        const uint32_t expected = mode == 0 ? TileColour(3) : chipImageColour;
        scene.Clear();
        s.mapDrawMode = mode;
        Map(3, 3).SetTile(1, 1, 2, 3).SetFlags(35, kTileRowLevel).Apply();
        TileLayerRenderer renderer;
        ShellState.MapVisibleRange[kRangeFirstColumn] = kDrawCacheUnset;
        renderer.Draw(kPassRow, 2);
        EXPECT_EQ(Drawn(kTile + 8, 2 * kTile + 8), expected);  // a row chip, drawn with its row
        renderer.Draw(kPassAbove, -1);
        EXPECT_EQ(Drawn(kTile + 8, 2 * kTile + 8), expected);
    }
}

class ChipImageMode : public TileLayers {
protected:
    ChipImageMode() {
        // Entry ChipNumber + 1 of tile 0 (chip 32) is 33: a red 16 x 16 image of one frame.
        ScreenState& s = CurrentScreenState;
        s.mapDrawMode = 1;
        s.mapSettingFiles.assign(40, "");
        s.mapSettingFirst.assign(40, 0);
        s.mapSettingSecond.assign(40, 0);
        s.mapSettingThird.assign(40, 1);
        s.mapSettingFourth.assign(40, 1);
        s.mapSettingFiles[33] = "Red.png";
        scene.WriteImage("Red.png", PixelBuffer(kTile, kTile, platform::RgbColour(200, 0, 0)));
    }
};

TEST_F(ChipImageMode, ColumnsRepeatPastTheRightEdgeOfAMapThatDoesNotLoop) {
    TestMap map = Map(2, 4);
    map.SetTile(0, 1, 0, kEmptyTileId);  // column 1 empty: only column 0 has a chip image
    map.Apply();
    TileLayerRenderer renderer;
    EXPECT_EQ(CurrentScreenState.mapSettingImageSizes[33], kTile * 10000 + kTile);
    DrawFrame(renderer);
    const uint32_t red = platform::RgbColour(200, 0, 0), black = platform::RgbColour(0, 0, 0);
    EXPECT_EQ(Drawn(8, 8), red);
    EXPECT_EQ(Drawn(kTile + 8, 8), black);
    EXPECT_EQ(Drawn(2 * kTile + 8, 8), red);  // map column 0 again
    EXPECT_EQ(Drawn(4 * kTile + 8, 8), red);
}

TEST_F(ChipImageMode, TheRowRunTableIsRebuiltOnlyWhenTheTopLeftCellMovesOrATileCommandRan) {
    Map(6, 6).Apply();
    TileLayerRenderer renderer;
    DrawFrame(renderer);
    EXPECT_EQ(ShellState.TileRunTableDirty, 0);
    const std::vector<int32_t> built = renderer.rowRunTable;
    renderer.rowRunTable.assign(renderer.rowRunTable.size(), 0);
    DrawFrame(renderer);  // same view: kept
    EXPECT_NE(renderer.rowRunTable, built);
    renderer.viewX = kTile;
    DrawFrame(renderer);  // moved one tile: rebuilt
    EXPECT_NE(renderer.rowRunTable, std::vector<int32_t>(renderer.rowRunTable.size(), 0));
    renderer.rowRunTable.assign(renderer.rowRunTable.size(), 0);
    ShellState.TileRunTableDirty = 1;
    DrawFrame(renderer);
    EXPECT_NE(renderer.rowRunTable, std::vector<int32_t>(renderer.rowRunTable.size(), 0));
}

}  // namespace
