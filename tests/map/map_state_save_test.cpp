#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/data_cursor.h"
#include "map/game_map_state.h"
#include "state/screen_state.h"
#include "state/shell_state.h"
#include "support/map_fixture.h"
#include "support/map_save_writer.h"

namespace {

using namespace testsupport;

// A 3 x 2 map part with distinct tiles, 40 tile flags, two events and a zoom in progress.
MapPartContent Part() {
    MapPartContent part;
    part.mapId = 4;
    part.displayX = 96;
    part.displayY = 40;
    part.width = 3;
    part.height = 2;
    for (int i = 0; i < 3 * 3 * 2; ++i) part.tiles.push_back(i % 5 == 0 ? TestMap::AutotileId(i % 31) : i);
    part.tilesetImage = "field.png";
    for (int i = 0; i < 31; ++i) part.autotileImages.push_back("auto" + std::to_string(i + 1) + ".png");
    for (int i = 0; i < 40; ++i) part.tileFlags.push_back(i == 35 ? kTileWall : i);
    CharacterRecordContent first;
    first.characterId = 0;
    first.graphicFile = "a.png";
    CharacterRecordContent second;
    second.characterId = 1;
    second.x = 4;
    part.events = {first, second};
    part.zoom = {10, 20, 30, 40, 150, 100, 8, 3, 15, 25, 120};
    part.reservedList = {};
    return part;
}

TEST(MapStateSave, ReadsAndWritesTheCurrentLayout) {
    MapGlobals globals;
    const std::vector<uint8_t> stored = MapPartBytes(Part(), kMapSaveFormat);
    StartSaveReading(stored, kMapSaveFormat);
    Game_MapState map;
    ASSERT_TRUE(map.ReadSave(false));
    EXPECT_EQ(SaveDataCursor.position, static_cast<int32_t>(stored.size()));
    EXPECT_EQ(map.mapId, 4);
    EXPECT_EQ(map.displayX, 96);
    EXPECT_EQ(map.Width(), 3);
    EXPECT_EQ(map.mapData.tiles[1][2][1], 11);
    EXPECT_EQ(map.autotileImages[30], "auto31.png");
    EXPECT_EQ(map.tileFlags.size(), 40u);
    ASSERT_EQ(map.events.size(), 2u);
    EXPECT_EQ(map.events[0].graphicFile, "a.png");
    EXPECT_EQ(map.events[1].x, 4);
    EXPECT_EQ(map.zoomDuration, 8);
    EXPECT_EQ(map.zoomPercent, 120);
    EXPECT_EQ(ShellState.tilesOmitted, 0);
    EXPECT_EQ(WriteSavePasses([&] { map.WriteSave(); }), stored);
}

TEST(MapStateSave, OmittedTilesAreOneValueAndComeBackFromTheMapFile) {
    MapGlobals globals;
    CurrentScreenState.mapTilesNotSaved = 1;
    TestMap source(3, 2);
    const std::vector<uint8_t> written = WriteSavePasses([&] { source.state.WriteSave(); });
    MapPartContent part;
    part.mapId = -1;
    part.width = 3;
    part.height = 2;
    part.tiles.clear();  // the single -1
    part.tilesetImage = "";
    part.tileFlags = source.state.tileFlags;
    EXPECT_EQ(written, MapPartBytes(part, kMapSaveFormat));

    StartSaveReading(written, kMapSaveFormat);
    Game_MapState map;
    ASSERT_TRUE(map.ReadSave(false));
    EXPECT_EQ(ShellState.tilesOmitted, 1);  // the reset pass reloads the tiles
}

// A snapshot keeps only the size of layers a save left out, however large they are declared, and
// writes them back as it read them: the single -1, or zero cells where the screen state keeps
// the tiles.
TEST(MapStateSave, OmittedTilesTakeNoRoomInASnapshotAndWriteBackUnchanged) {
    MapGlobals globals;
    MapPartContent largest;
    largest.width = kMaxMapSide;
    largest.height = static_cast<int32_t>(kMaxMapCells / kMaxMapSide);
    StartSaveReading(MapPartBytes(largest, kMapSaveFormat), kMapSaveFormat);
    Game_MapState map;
    ASSERT_TRUE(map.ReadSave(false));
    EXPECT_EQ(map.Width(), kMaxMapSide);
    EXPECT_EQ(map.Height(), 800);
    for (const auto& layer : map.mapData.tiles) EXPECT_EQ(layer.capacity(), 0u);
    EXPECT_EQ(map.ChipAt(3, 3, 0), -1);

    MapPartContent small;
    small.width = 3;
    small.height = 2;
    const std::vector<uint8_t> stored = MapPartBytes(small, kMapSaveFormat);
    StartSaveReading(stored, kMapSaveFormat);
    ASSERT_TRUE(map.ReadSave(false));
    CurrentScreenState.mapTilesNotSaved = 1;
    EXPECT_EQ(WriteSavePasses([&] { map.WriteSave(); }), stored);
    CurrentScreenState.mapTilesNotSaved = 0;
    small.tiles.assign(3 * 3 * 2, 0);
    EXPECT_EQ(WriteSavePasses([&] { map.WriteSave(); }), MapPartBytes(small, kMapSaveFormat));

    // Layers read from a save are whole again.
    StartSaveReading(MapPartBytes(Part(), kMapSaveFormat), kMapSaveFormat);
    ASSERT_TRUE(map.ReadSave(false));
    EXPECT_EQ(map.mapData.tiles[1][2][1], 11);
    EXPECT_EQ(WriteSavePasses([&] { map.WriteSave(); }), MapPartBytes(Part(), kMapSaveFormat));
}

TEST(MapStateSave, OlderFormats) {
    MapGlobals globals;
    // The game's tile sets, which formats before 115 take the tile set and its flags from.
    Game_MapState map;
    map.tilesets.tilesets.resize(2);
    map.tilesets.tilesets[1].chipFlags = {9, 9, 9};
    map.mapData.header.tilesetNumber = 1;
    const Game_MapState before = map;

    // Format 99: no size and no tiles, seven autotile names, flags as bytes, no zoom.
    MapPartContent part = Part();
    part.tileFlags = {1, 2, 255};
    StartSaveReading(MapPartBytes(part, 99), 99);
    ASSERT_TRUE(map.ReadSave(false));
    EXPECT_EQ(map.Width(), before.Width());
    EXPECT_EQ(map.autotileImages[6], "auto7.png");
    EXPECT_EQ(map.autotileImages[7], "");
    EXPECT_EQ(map.tileFlags, (std::vector<int32_t>{9, 9, 9}));  // taken from the tile set again
    EXPECT_EQ(map.zoomPercent, 100);
    EXPECT_EQ(map.zoomTargetPercent, 100);
    EXPECT_EQ(map.events.size(), 2u);

    // Format 113: tiles, but still no zoom.
    map = before;
    StartSaveReading(MapPartBytes(Part(), 113), 113);
    ASSERT_TRUE(map.ReadSave(false));
    EXPECT_EQ(map.mapData.tiles[0][1][0], 2);
    EXPECT_EQ(map.zoomDuration, 0);

    // Format 137: fifteen names, and the flags of autotiles 16 to 31 are missing: 16 zero entries
    // go in at index 16, so that wall flags of tile-set tiles stay on their chips.
    map = before;
    StartSaveReading(MapPartBytes(Part(), 137), 137);
    ASSERT_TRUE(map.ReadSave(false));
    EXPECT_EQ(map.autotileImages[14], "auto15.png");
    EXPECT_EQ(map.autotileImages[15], "");
    ASSERT_EQ(map.tileFlags.size(), 56u);
    EXPECT_EQ(map.tileFlags[15], 15);
    EXPECT_EQ(map.tileFlags[16], 0);
    EXPECT_EQ(map.tileFlags[31], 0);
    EXPECT_EQ(map.tileFlags[32], 16);
    EXPECT_EQ(map.tileFlags[35 + 16], kTileWall);
    EXPECT_EQ(map.zoomDuration, 8);
}

TEST(MapStateSave, TheSavedSizeComesWithTheLayers) {
    MapGlobals globals;
    // The live map is 20 x 15; the save was made when it was 3 x 2.
    Game_MapState map = TestMap(20, 15).state;
    StartSaveReading(MapPartBytes(Part(), kMapSaveFormat), kMapSaveFormat);
    ASSERT_TRUE(map.ReadSave(false));
    EXPECT_EQ(map.Width(), 3);
    EXPECT_EQ(map.Height(), 2);
    ASSERT_EQ(map.mapData.tiles[0].size(), 3u);
    ASSERT_EQ(map.mapData.tiles[0][2].size(), 2u);
    EXPECT_EQ(map.ChipAt(39, 29, 0), map.ChipAt(3, 1, 0));  // queries stay inside the layers

    const struct { int32_t width, height; } impossible[] = {{0, 5}, {5, -1}, {20000, 1}, {5000, 5000}};
    for (const auto& size : impossible) {
        MapPartContent part = Part();
        part.width = size.width;
        part.height = size.height;
        StartSaveReading(MapPartBytes(part, kMapSaveFormat), kMapSaveFormat);
        Game_MapState fresh;
        EXPECT_FALSE(fresh.ReadSave(false)) << size.width << " x " << size.height;
        EXPECT_TRUE(SaveDataCursor.overrun);
    }
}

TEST(MapStateSave, DamagedPartsFailCleanly) {
    MapGlobals globals;
    const std::vector<uint8_t> stored = MapPartBytes(Part(), kMapSaveFormat);
    for (size_t length = 0; length < stored.size(); length += 3) {
        StartSaveReading(std::vector<uint8_t>(stored.begin(), stored.begin() + static_cast<std::ptrdiff_t>(length)),
                         kMapSaveFormat);
        Game_MapState map;
        EXPECT_FALSE(map.ReadSave(false)) << length;
        EXPECT_TRUE(SaveDataCursor.overrun) << length;
    }

    // Counts that the bytes left cannot hold are refused before anything is sized from them.
    const int32_t counts[] = {0x7FFFFFFF, 100000000, -5};
    for (int32_t count : counts) {
        MapPartContent part = Part();
        part.events.clear();
        part.tileFlags.clear();
        std::vector<uint8_t> bytes = MapPartBytes(part, kMapSaveFormat);
        // The event count follows the empty flag list: 4 bytes before the 11 zoom values and the
        // reserved count.
        const size_t eventCountAt = bytes.size() - 4 - 11 * 4 - 4;
        for (int i = 0; i < 4; ++i)
            bytes[eventCountAt + static_cast<size_t>(i)] = static_cast<uint8_t>(count >> (8 * i));
        StartSaveReading(bytes, kMapSaveFormat);
        Game_MapState map;
        EXPECT_FALSE(map.ReadSave(false)) << count;
        EXPECT_TRUE(map.events.empty());
    }
}

}  // namespace
