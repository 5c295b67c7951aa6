// The order in which the map view draws the characters and the rows of same-row tiles.
//
// Every frame Build sorts the characters into thin horizontal bands ("sub-rows", rowUnit pixels
// high) by the screen position of their feet (Game_Character::ScreenZ), in three lists: list 0
// below (through events, and the party while the player passes through), list 1 normal, list 2
// above (always-on-top events, and the party while the player is always on top). Next then hands
// the entries out list by list from top to bottom, and in list 1 puts the tile-row marker of a
// map row right after the sub-row that ends that tile row, so that the row's same-row tiles are
// drawn over the characters standing above them and under those standing on or below them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

// Entries of Next besides the map events (0 and above: the index in the map's event list).
inline constexpr int32_t kDrawEntryPlayer = -10;
// Follower i (0..4) is -11 - i.
inline constexpr int32_t kDrawEntryFirstFollower = -11;
inline constexpr int32_t kDrawEntryLastFollower = -19;
// A tile row r (-2 or more) is -1000 - r; every marker is at most this.
inline constexpr int32_t kDrawEntryTileRowBase = -1000;
inline constexpr int32_t kDrawEntryTileRowLimit = -20;
// The end of the entries.
inline constexpr int32_t kDrawEntryEnd = -1;
// The draw-order lists.
inline constexpr int kDrawListBelow = 0;
inline constexpr int kDrawListNormal = 1;
inline constexpr int kDrawListAbove = 2;
inline constexpr int kDrawListCount = 3;

class DrawOrderLists {
public:
    // Empty lists; the sub-row height from the tile size.
    DrawOrderLists();

    // Sorts the player, the followers and the map events of the current map into the lists.
    void Build();
    // The next entry to draw; `viewOffsetY` is the map's vertical display position in pixels
    // folded into the map. kDrawEntryEnd once every list is done (until the next Build).
    int32_t Next(int32_t viewOffsetY);

    // Per list the sub-rows, each with its entries in the order they were appended.
    std::array<std::vector<std::vector<int32_t>>, kDrawListCount> rowLists;
    int32_t rowCursor = 0;
    int32_t entryCursor = 0;
    int32_t currentList = 0;
    // Height of a sub-row in pixels: a tile row holds 8 sub-rows (12 for 48-pixel tiles).
    int32_t rowUnit = 4;
    // Sub-rows reserved above the screen's top edge.
    int32_t rowOffset = 0;

private:
    // Sub-rows per tile row.
    int32_t RowsPerTile() const;
    // The map row whose same-row tiles follow sub-row i.
    int32_t TileRowOf(int32_t subRow, int32_t viewOffsetY) const;
    // Clears the lists and gives each `count` empty sub-rows, keeping their storage.
    void PrepareLists(size_t count);
};
