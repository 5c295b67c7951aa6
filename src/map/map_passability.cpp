// Passability and terrain of the current map's half-tile positions. Every answer comes from the
// three tile layers and the tile set's per-chip tables (TileFlags and terrain tags) that the map
// holds. A character at (x, y) covers the half columns x and x + 1 and the half rows y and y + 1;
// its feet stand on row y + 1.
#include <algorithm>

#include "data/basic_settings.h"
#include "map/game_map_state.h"
#include "map/tile_numbering.h"

namespace {

constexpr int kTopLayer = kMapLayerCount - 1;
// Basic byte setting: 1 for whole-tile steps.
constexpr size_t kByteWholeTileSteps = 8;

// Remainders with the sign of the value: -1 is neither even nor odd.
bool IsEven(int32_t v) {
    return v % 2 == 0;
}
bool IsOdd(int32_t v) {
    return v % 2 == 1;
}

// Diagonals and other numbers give 0, so for them IsPassable skips the test of the direction bit
// and is left with the wall and quarter tests.
int DirectionBit(int direction) {
    switch (direction) {
        case 2:
            return kTileBlocksDown;
        case 4:
            return kTileBlocksLeft;
        case 6:
            return kTileBlocksRight;
        case 8:
            return kTileBlocksUp;
        default:
            return 0;
    }
}

// In quarter mode the low bits name the solid quarters: is the quarter of (hx, hy) solid?
bool QuarterSolid(int32_t flags, int32_t hx, int32_t hy) {
    const int32_t qx = hx % 2;
    const int32_t qy = hy % 2;
    // Up, right, left and down stand for the upper left, upper right, lower left and lower right
    // quarter, in that order.
    if (qx == 0 && qy == 0) return (flags & kTileBlocksUp) != 0;
    if (qx == 1 && qy == 0) return (flags & kTileBlocksRight) != 0;
    if (qx == 0 && qy == 1) return (flags & kTileBlocksLeft) != 0;
    if (qx == 1 && qy == 1) return (flags & kTileBlocksDown) != 0;
    // Reached with a negative coordinate, whose remainder can be -1; such a position counts as not
    // solid.
    return false;
}

}  // namespace

int32_t Game_MapState::ChipAt(int32_t x, int32_t y, int layer) const {
    const int64_t w2 = 2LL * Width();
    const int64_t h2 = 2LL * Height();
    if (w2 <= 0 || h2 <= 0 || layer < 0 || layer >= kMapLayerCount) return -1;
    // The position always wraps, also on a map that does not loop.
    const int64_t hx = (x % w2 + w2) % w2;
    // The added length turns a negative remainder positive: with h2 = 30, row -1 reads row 29.
    // Callers that must respect the map's edges test them separately.
    const int64_t hy = (y % h2 + h2) % h2;
    const auto& columns = mapData.tiles[static_cast<size_t>(layer)];
    const size_t tx = static_cast<size_t>(hx / 2);
    const size_t ty = static_cast<size_t>(hy / 2);
    if (tx >= columns.size() || ty >= columns[tx].size()) return -1;
    const int32_t id = columns[tx][ty];
    // Negative TileIds are invalid: no chip.
    if (id < 0) return -1;
    // Ids from kAutotileIdUnit up share one chip per block of that size: three units plus 5 gives
    // chip 2. Smaller ids are single tiles, numbered from kFirstTileChip.
    return id >= kAutotileIdUnit ? id / kAutotileIdUnit - 1 : id + kFirstTileChip;
}

bool Game_MapState::IsValid(int32_t x, int32_t y, bool fullHeight) const {
    const int64_t w2 = 2LL * Width();
    const int64_t h2 = 2LL * Height();
    const int64_t lowY = fullHeight ? -1 : 0;
    // The last column is excluded because a character also covers x + 1: on 20 tiles w2 is 40 and
    // the largest valid x is 38. A full-height character may stand one row above the top.
    const bool validX = loopX || (x >= 0 && x < w2 - 1);
    const bool validY = loopY || (y >= lowY && y < h2 - 1);
    return validX && validY;
}

// Chip 0 counts as empty. The search stops at layer 0 even if that is empty too, and a missing
// chip (-1) stops it at once, so the caller sees the gap.
int Game_MapState::DescendPastEmpty(int32_t x, int32_t y, int layer) const {
    while (layer > 0 && ChipAt(x, y, layer) == 0) --layer;
    return layer;
}

bool Game_MapState::IsPassable(int32_t x, int32_t y, int direction, int32_t stepUnit, bool fullHeight) const {
    if (!IsValid(x, y, fullHeight)) return false;
    const int dirBit = DirectionBit(direction);
    const int64_t flagCount = static_cast<int64_t>(tileFlags.size());
    for (int column = 0; column < 2; ++column) {
        // Only the two half cells under the feet decide; the upper row of the body is not tested.
        const int32_t cx = x + column;
        const int32_t cy = y + 1;
        int layer = kTopLayer;
        while (true) {
            layer = DescendPastEmpty(cx, cy, layer);
            const int32_t chip = ChipAt(cx, cy, layer);
            // A missing chip or one without flags blocks, which also keeps the index inside the
            // table.
            if (chip < 0 || chip >= flagCount) return false;
            const int32_t flags = tileFlags[static_cast<size_t>(chip)];
            if (flags & kTileQuarterMode) {
                // A whole-tile step covers the full tile, so any one of the wall bits stops it.
                // Half-tile steps look just at the quarter under this column.
                if (stepUnit == 2) {
                    if (flags & kTileWall) return false;
                } else if (QuarterSolid(flags, cx, cy)) {
                    return false;
                }
            } else {
                // At an odd x the character straddles two tiles: x = 3 covers columns 3 and 4, the
                // right half of tile 1 and the left half of tile 2. The border between them blocks
                // here for every step unit.
                if (direction == 6 && column == 0 && (flags & kTileBlocksRight) && IsOdd(x)) return false;
                if (direction == 4 && column == 1 && (flags & kTileBlocksLeft) && IsOdd(x)) return false;
                if (flags & dirBit) {
                    // Whole-tile steps stop at the bit as it is. Half-tile steps stop where the
                    // feet are next to that edge: for down at an even y (feet in the tile's lower
                    // half), for up at an odd y (upper half).
                    if (stepUnit != 1) return false;
                    if ((direction == 6 || direction == 4) && column == 0 && IsEven(x)) return false;
                    if (direction == 2 && IsEven(y)) return false;
                    if (direction == 8 && IsOdd(y)) return false;
                }
                // All the wall bits together close the tile for every direction, diagonals
                // included.
                if ((flags & kTileWall) == kTileWall) return false;
            }
            // A transparent chip passes the question to the layer beneath, but only after its own
            // tests; on the bottom layer the column is done.
            if ((flags & kTileTransparent) && layer > 0) {
                --layer;
                continue;
            }
            break;
        }
    }
    return true;
}

bool Game_MapState::IsPassableAt(int32_t x, int32_t y) const {
    const int64_t w2 = 2LL * Width();
    const int64_t h2 = 2LL * Height();
    // A single half cell is tested here, not a two-column character, so the last column and row
    // are allowed.
    if (!loopX && (x < 0 || x >= w2)) return false;
    if (!loopY && (y < 0 || y >= h2)) return false;
    const int64_t flagCount = static_cast<int64_t>(tileFlags.size());
    int layer = kTopLayer;
    while (true) {
        layer = DescendPastEmpty(x, y, layer);
        const int32_t chip = ChipAt(x, y, layer);
        if (chip < 0 || chip >= flagCount) return false;
        const int32_t flags = tileFlags[static_cast<size_t>(chip)];
        // Tested before transparency, so a see-through wall still blocks.
        if ((flags & kTileWall) == kTileWall) return false;
        bool deferToLower = false;
        if (flags & kTileTransparent)
            deferToLower = true;
        else if (flags & kTileQuarterMode)
            return !QuarterSolid(flags, x, y);
        else if (flags & kTileAbove)
            deferToLower = true;
        // The first chip that does not pass the question down settles it. If even the bottom layer
        // passes it down, nothing solid was met and the cell is open.
        if (!deferToLower) return true;
        if (layer == 0) return true;
        --layer;
    }
}

int32_t Game_MapState::FlagsForSurface(int32_t chip) const {
    if (tileFlags.empty()) return 0;
    // A chip outside the table, -1 included, takes the flags of the last entry, so a caller for
    // whom a gap matters has to test for -1 itself.
    if (chip < 0 || static_cast<size_t>(chip) >= tileFlags.size()) return tileFlags.back();
    return tileFlags[static_cast<size_t>(chip)];
}

bool Game_MapState::IsBush(int32_t x, int32_t y) const {
    if (mapId == -1) return false;
    for (int layer = kTopLayer; layer >= 0; --layer) {
        // Both halves under the feet must be bush on the same layer; half a bush, or two halves on
        // different layers, does not count.
        if ((FlagsForSurface(ChipAt(x, y + 1, layer)) & kTileBush) &&
            (FlagsForSurface(ChipAt(x + 1, y + 1, layer)) & kTileBush))
            return true;
    }
    return false;
}

bool Game_MapState::IsCounter(int32_t x, int32_t y) const {
    if (mapId == -1) return false;
    if (TheBasicSettings.Byte(kByteWholeTileSteps) != 0) {
        for (int layer = kTopLayer; layer >= 0; --layer) {
            const int32_t chip = ChipAt(x, y, layer);
            if (chip != -1 && (FlagsForSurface(chip) & kTileCounter)) return true;
        }
        return false;
    }
    // With half-tile steps the cell itself, its left and right neighbours and the three cells
    // below them are searched.
    static constexpr int kAround[6][2] = {{0, 0}, {-1, 0}, {1, 0}, {0, 1}, {-1, 1}, {1, 1}};
    for (int layer = kTopLayer; layer >= 0; --layer) {
        bool anyMissing = false;
        bool anyCounter = false;
        for (const auto& offset : kAround) {
            const int32_t chip = ChipAt(x + offset[0], y + offset[1], layer);
            if (chip == -1) anyMissing = true;
            if (FlagsForSurface(chip) & kTileCounter) anyCounter = true;
        }
        // One missing chip rules out the whole layer, since FlagsForSurface could have given that
        // gap a counter flag from the last table entry.
        if (!anyMissing && anyCounter) return true;
    }
    return false;
}

uint8_t Game_MapState::TerrainTag(int32_t x, int32_t y) const {
    if (mapId == -1) return 0;
    // A chip outside the tag table has no tag.
    auto tagOf = [this](int32_t chip) -> uint8_t {
        if (chip < 0 || static_cast<size_t>(chip) >= terrainTags.size()) return 0;
        return terrainTags[static_cast<size_t>(chip)];
    };
    for (int layer = kTopLayer; layer >= 0; --layer) {
        const uint8_t a = tagOf(ChipAt(x, y + 1, layer));
        const uint8_t b = tagOf(ChipAt(x + 1, y + 1, layer));
        // The topmost layer with a tag under either foot decides, and the larger of the two wins:
        // 0 and 3 on top give 3 even if a lower layer holds 5.
        if (a != 0 || b != 0) return std::max(a, b);
    }
    return 0;
}
