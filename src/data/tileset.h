// Tile sets: the images of each tile set (base tiles and autotiles) and, per chip, its terrain tag
// and TileFlags. Older file formats hold fewer autotiles; their chip tables are widened to the
// current layout when they are read.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

// Image 0 is the base tile image, images 1 to 31 the autotiles.
constexpr size_t kTilesetImageCount = 32;
// Chips before the base tiles: the empty slot and autotiles 1 to 31.
constexpr size_t kTilesetAutotileChips = 32;
// The longest tile-set text in bytes (without the NUL).
constexpr size_t kMaxTilesetTextBytes = 1023;

struct TilesetRecord {
    std::string name;
    std::u16string wideName;
    std::array<std::string, kTilesetImageCount> imageFiles;
    std::array<std::u16string, kTilesetImageCount> wideImageFiles;
    // One entry per ChipNumber.
    std::vector<uint8_t> terrainTags;
    std::vector<int32_t> chipFlags = std::vector<int32_t>(kTilesetAutotileChips, 0);

    // Terrain tags 0, 1, ..., 31 for the autotile chips.
    TilesetRecord();
};

// The tile sets by number; a new list holds one default tile set.
struct TilesetList {
    std::vector<TilesetRecord> tilesets{TilesetRecord()};

    // The number of tile sets.
    int Count() const { return static_cast<int>(tilesets.size()); }
};

// The format (1 to 4) of the tile-set file read last.
extern int TilesetFormat;

// The file the tile sets lie in, inside the data folder.
inline constexpr const char* kTilesetFileName = "BasicData/TileSetData.dat";

// Loads DataPath + "BasicData/TileSetData.dat" into `list`. A missing file or an unknown version
// gives false silently; a bad trailer or a damaged file shows a message and gives false; a failed
// check sum renames the file and ends the program. Tile sets with a damaged marker are read on,
// and the file shows one message for them all. The list changes only when the whole file was
// read.
bool LoadTilesets(TilesetList& list);
// Reads one tile set from DataFileCursor in the layout of TilesetFormat and widens the tables of
// older formats; false when the file is damaged. `badMarker` says whether the byte before the
// tables was not the tile-set marker (the tables are read all the same; the loader reports it).
bool ReadTileset(TilesetRecord& record, bool& badMarker);
