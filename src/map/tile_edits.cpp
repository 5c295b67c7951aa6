#include "map/tile_edits.h"

#include <algorithm>
#include <array>

#include "map/game_map_state.h"
#include "map/tile_numbering.h"
#include "state/screen_state.h"
#include "state/shell_state.h"

namespace {

// The row-run table of the chip-image mode must see changed tiles and tile sets.
void MarkRowRunsDirty() {
    if (CurrentScreenState.mapDrawMode == 1) ShellState.TileRunTableDirty = 1;
}

}  // namespace

void RestoreChipFlags() {
    CurrentMap.tileFlags = CurrentMap.tileFlagsBackup;
    ShellState.TileImageReloadPending = 1;
}

void SetChipFlags(int32_t chip, int32_t flags) {
    // In the chip-image drawing mode too the chip's own entry changes: passability and the
    // drawing priority both read it there.
    if (chip >= 0 && chip < ChipFlagCount()) CurrentMap.tileFlags[static_cast<size_t>(chip)] = flags;
    ShellState.TileImageReloadPending = 1;
}

int32_t ChipFlagCount() {
    return static_cast<int32_t>(CurrentMap.tileFlags.size());
}

void ChangeMapTileset(int32_t n) {
    Game_MapState& map = CurrentMap;
    if (n < 0 || n >= map.tilesets.Count()) return;
    // A copy: the list is not touched while the map takes it.
    const TilesetRecord tileset = map.tilesets.tilesets[static_cast<size_t>(n)];
    map.TakeTileset(tileset);
    ShellState.EventSpriteRefreshPending = 1;
    ShellState.TileImageReloadPending = 1;
    MarkRowRunsDirty();
}

void OverwriteTiles(int layer, int32_t x, int32_t y, int32_t width, int32_t height, int32_t chip) {
    Game_MapState& map = CurrentMap;
    const int64_t w = map.Width(), h = map.Height();
    if (layer < 0 || layer >= kMapLayerCount || chip < 0 || chip >= ChipFlagCount()) return;
    if (x < 0 || x >= w || y < 0 || y >= h) return;
    auto& cells = map.mapData.tiles[static_cast<size_t>(layer)];
    // The layers are sized with the map; a map whose layers disagree is left alone.
    if (static_cast<int64_t>(cells.size()) < w) return;
    for (const auto& column : cells)
        if (static_cast<int64_t>(column.size()) < h) return;

    const int64_t xEnd = x + std::min<int64_t>(width, w - x);
    const int64_t yEnd = y + std::min<int64_t>(height, h - y);
    const int32_t written =
        chip < kFirstTileChip ? (chip + 1) * kAutotileIdUnit + kFullAutotileShape : chip - kFirstTileChip;
    for (int64_t i = x; i < xEnd; ++i)
        for (int64_t j = y; j < yEnd; ++j) cells[static_cast<size_t>(i)][static_cast<size_t>(j)] = written;

    auto at = [&](int64_t i, int64_t j) -> int32_t& { return cells[static_cast<size_t>(i)][static_cast<size_t>(j)]; };
    const int64_t lastColumn = std::min<int64_t>(w, xEnd + 1), lastRow = std::min<int64_t>(h, yEnd + 1);
    for (int64_t i = std::max<int64_t>(x - 1, 0); i < lastColumn; ++i) {
        for (int64_t j = std::max<int64_t>(y - 1, 0); j < lastRow; ++j) {
            if (x < i && i < xEnd - 1 && y < j && j < yEnd - 1) continue;  // inside: already whole
            const int32_t group = at(i, j) / kAutotileIdUnit;
            if (group < 2) continue;  // tiles, the empty slot and invalid ids keep their value
            const int64_t low = int64_t{group} * kAutotileIdUnit, high = low + kAutotileIdUnit - 1;
            std::array<bool, 9> flags{};
            for (int dy = -1; dy <= 1; ++dy) {
                for (int dx = -1; dx <= 1; ++dx) {
                    const int64_t ni = i + dx, nj = j + dy;
                    const bool outside = ni < 0 || ni >= w || nj < 0 || nj >= h;
                    flags[static_cast<size_t>((dy + 1) * 3 + dx + 1)] =
                        outside || (at(ni, nj) >= low && at(ni, nj) <= high);
                }
            }
            at(i, j) = static_cast<int32_t>(low) + AutotileNeighbourCode(flags);
        }
    }
    MarkRowRunsDirty();
}
