/*
 * Sorts the characters of the map into buckets by foot position and then walks those buckets with
 * a cursor. Build has to run before a walk: it fills the three lists, sets rowOffset and resets
 * the cursors that Next moves forward. Next derives from the view offset which sub-rows end a tile
 * row, and TileRowOf turns such a sub-row into a map row. The offset has to stay the same during
 * one walk, because Next works out the marker positions from it again on every call.
 */
#include "map/draw_order_lists.h"

#include <algorithm>

#include "core/run_values.h"
#include "map/game_map_state.h"
#include "map/game_player.h"
#include "map/tile_layer_renderer.h"
#include "state/screen_state.h"
#include "state/shell_state.h"

namespace {

// Sub-rows per tile row: 8, or 12 for 48-pixel tiles.
constexpr int32_t kSubRowsPerTile = 8;
constexpr int32_t kSubRowsPerLargeTile = 12;
constexpr int32_t kLargeTile = 48;
// Rows of tiles Next walks past the screen, and the extra rows of a zoomed-out view.
constexpr int64_t kWalkMarginRows = 30;
constexpr int64_t kZoomedWalkMargin = 3000;
constexpr int64_t kPercent = 100;
// A map no taller than the screen gets two more tile rows of sub-rows.
constexpr int32_t kSmallMapExtraRows = 2;

int64_t GameScreenHeight() {
    return ScreenHeight / std::max(ScreenScale, 1);
}

int64_t ZoomForRanges() {
    return std::max(CurrentMap.zoomPercent, 1);
}

// Truncating division and remainder with the sign of the dividend, as the sub-row keys use them.
int64_t KeyOf(int64_t screenZ, int64_t rowUnit, int64_t rowsTotal) {
    // With 4-pixel sub-rows a foot position of 100 gives key 25, -3 gives 0 and -6 gives -1.
    // Negative keys land in the sub-rows that rowOffset reserves.
    return (screenZ / rowUnit) % rowsTotal;
}

}  // namespace

DrawOrderLists::DrawOrderLists() {
    // TileSize is the tile-size setting once start-up has checked it.
    const int32_t divisor = TileSize == kLargeTile ? kSubRowsPerLargeTile : kSubRowsPerTile;
    // 32 / 8 and 48 / 12 both give 4 pixels. The lower bound keeps the divisions by rowUnit valid
    // for very small tiles.
    rowUnit = std::max(TileSize / divisor, 1);
}

int32_t DrawOrderLists::RowsPerTile() const {
    return std::max<int32_t>(TileSize / rowUnit, 1);
}

void DrawOrderLists::PrepareLists(size_t count) {
    for (std::vector<std::vector<int32_t>>& list : rowLists) {
        list.resize(count);
        for (std::vector<int32_t>& subRow : list) subRow.clear();
    }
}

void DrawOrderLists::Build() {
    const Game_MapState& map = CurrentMap;
    const ScreenState& screen = CurrentScreenState;
    const int64_t t = std::max(TileSize, 1);
    const int64_t k = RowsPerTile();
    const int64_t h = GameScreenHeight();
    // rowOffset has to restart at 0, since the reserve below is made in some modes only and would
    // otherwise carry over from the previous build.
    rowCursor = entryCursor = currentList = rowOffset = 0;
    const int64_t rows = h / t;
    int64_t rowsShown = rows + 2;
    // Feet are measured at the bottom edge of a tile, hence one row more than the map: 20 rows of
    // 8 sub-rows give 168. This is also the modulus of the keys.
    int64_t rowsTotal = (int64_t{std::max(map.Height(), 0)} + 1) * k;

    std::array<int, 6>& range = ShellState.MapVisibleRange;
    // The tile passes compute the range before the lists are built; a range still unknown (no
    // tile pass ran, or none could) is computed here, so that the sentinel never becomes a
    // hundred thousand rows reserved above the screen.
    if (range[kRangeFirstColumn] == kDrawCacheUnset || range[kRangeFirstRow] == kDrawCacheUnset)
        range = screen.mapDrawMode == 1 ? ComputeChipImageRange() : ComputeVisibleRange();
    auto reserveAbove = [&]() {
        range[kRangeFirstRow] = std::min(range[kRangeFirstRow], -1);
        const int64_t firstRow = std::max<int64_t>(range[kRangeFirstRow], -kTileTableSide);
        // A first row of -3 with 32-pixel tiles and 4-pixel sub-rows reserves 3 * 32 / 4 = 24
        // sub-rows, so key -24 becomes sub-row 0.
        rowOffset = static_cast<int32_t>(std::max<int64_t>(0, -firstRow * t / rowUnit));
    };
    if (screen.zoomOutExtendedMap == 1) {
        reserveAbove();
        const int64_t z = ZoomForRanges();
        // At 50 percent a 480-pixel screen with 32-pixel tiles shows 30 rows, plus a margin of 4.
        // The maximum keeps at least the unzoomed count.
        rowsShown = std::max(rowsShown, h * kPercent / z / t + 2 * kPercent / z);
    }
    if (screen.mapDrawMode == 1) {
        reserveAbove();
        const int64_t z = ZoomForRanges();
        // Here the zoomed count replaces the earlier one, so zooming in lowers it: 200 percent
        // gives 7 + 1 = 8 rows in the same example.
        rowsShown = h * kPercent / z / t + 2 * kPercent / z;
    }
    if (map.Height() <= rows) rowsTotal += kSmallMapExtraRows * k;
    PrepareLists(static_cast<size_t>(rowOffset + 1 + rowsTotal));

    auto visible = [&](int64_t key, const Game_Character& character) {
        // Tall characters stay listed while their feet are below the screen: a 64-pixel cell on
        // 32-pixel tiles adds two tile rows to the limit.
        return key <= (character.cellHeight / t + rowsShown) * k;
    };
    auto place = [&](int list, int64_t key, int32_t entry) {
        const int64_t subRow = key + rowOffset;
        if (subRow < 0 || subRow >= static_cast<int64_t>(rowLists[static_cast<size_t>(list)].size())) return;
        rowLists[static_cast<size_t>(list)][static_cast<size_t>(subRow)].push_back(entry);
    };
    // Through events are only culled where the visible rows are known: unzoomed, looping or
    // without the widened range.
    const bool cullBelowList = screen.zoomOutExtendedMap == 0 || map.zoomPercent == kPercent || map.loopY != 0;

    for (int list : {kDrawListBelow, kDrawListNormal}) {
        const bool through = list == kDrawListBelow;
        for (size_t i = 0; i < map.events.size(); ++i) {
            const Game_Event& event = map.events[i];
            if ((event.through != 0) != through || event.alwaysOnTop != 0) continue;
            const int64_t key = KeyOf(event.ScreenZ(), rowUnit, rowsTotal);
            if (key + rowOffset <= -1) continue;
            // The flag governs both passes of this loop, so events of the normal list also skip
            // the test when it is off.
            if (cullBelowList && !visible(key, event)) continue;
            place(list, key, static_cast<int32_t>(i));
        }
    }

    int partyList = kDrawListNormal;
    if (Player.through) partyList = kDrawListBelow;
    // Tested last, so always-on-top wins over through when both are set.
    if (Player.alwaysOnTop) partyList = kDrawListAbove;
    // Within a sub-row, later entries are drawn later. Going from the last follower to the first
    // and then to the player puts the player on top of the party, and the party over the events
    // added above.
    for (int i = static_cast<int>(Player.followers.size()) - 1; i >= 0; --i) {
        if (i >= kFollowerCount) continue;
        const Game_Character& follower = Player.followers[static_cast<size_t>(i)];
        // Unlike events, party members above the top edge are clamped to key 0 instead of being
        // dropped or placed in the reserved sub-rows.
        const int64_t key = std::max<int64_t>(follower.ScreenZ() / rowUnit, 0) % rowsTotal;
        if (!visible(key, follower)) continue;
        place(partyList, key, kDrawEntryFirstFollower - i);
    }
    place(partyList, std::max<int64_t>(Player.ScreenZ() / rowUnit, 0) % rowsTotal, kDrawEntryPlayer);

    // Runs after the party so that, in the same sub-row of the top list, these events cover the
    // party.
    for (size_t i = 0; i < map.events.size(); ++i) {
        const Game_Event& event = map.events[i];
        if (event.alwaysOnTop == 0) continue;
        const int64_t key = KeyOf(event.ScreenZ(), rowUnit, rowsTotal);
        if (key + rowOffset <= -1) continue;
        if (!visible(key, event)) continue;
        place(kDrawListAbove, key, static_cast<int32_t>(i));
    }
}

int32_t DrawOrderLists::TileRowOf(int32_t subRow, int32_t a) const {
    const int64_t t = std::max(TileSize, 1);
    const int64_t k = RowsPerTile();
    const int64_t i = subRow;
    int64_t r;
    // With 8 sub-rows per tile and 32-pixel tiles, offset 8 puts markers at sub-rows 6, 14, 22 and
    // 30. If rowOffset is 24 they yield rows -3, -2, -1 and 0; the extra -1 of the middle branch
    // makes up for division truncating toward zero.
    if (a >= 0 && a < rowUnit)
        r = (i - rowOffset) / k - 1;
    else if (i < rowOffset)
        r = a / t - 1 + (i - rowOffset) / k;
    else
        r = (int64_t{a} - rowUnit) / t + (i - rowOffset) / k;
    const int64_t h = CurrentMap.Height();
    // Adds the smallest number of whole map heights that makes r non-negative: with 20 rows, -1
    // becomes 19 and -20 becomes 0.
    if (CurrentMap.loopY && h > 0 && r < 0) r += ((-r + h - 1) / h) * h;
    // Rows above a map that does not loop all collapse into the single value -2.
    if (r <= -1) r = -2;
    // The cap keeps the later kDrawEntryTileRowBase - r within 32 bits.
    return static_cast<int32_t>(std::min<int64_t>(r, INT32_MAX + int64_t{kDrawEntryTileRowBase}));
}

int32_t DrawOrderLists::Next(int32_t a) {
    const int64_t t = std::max(TileSize, 1);
    const int64_t h = GameScreenHeight();
    const int64_t k = RowsPerTile();
    int64_t n = h / t + kWalkMarginRows;
    if (CurrentScreenState.zoomOutExtendedMap == 1) {
        const int64_t z = ZoomForRanges();
        n = std::max(n, h * kPercent / z / t + kZoomedWalkMargin / z);
    }
    const int64_t limit = n * t / rowUnit;
    // A view scrolled by 8 pixels is 2 sub-rows into a tile, so markers follow sub-rows 6, 14 and
    // so on.
    const int64_t phase = (k - (a / rowUnit) % k) % k;

    while (true) {
        const std::vector<std::vector<int32_t>>& list = rowLists[static_cast<size_t>(currentList)];
        const int64_t c = std::min<int64_t>(static_cast<int64_t>(list.size()), limit);
        const int64_t i = rowCursor;
        if (i >= c) {
            // The cursors stay where they are, so further calls with the same offset return the
            // end again.
            if (currentList >= kDrawListAbove) return kDrawEntryEnd;
            ++currentList;
            rowCursor = entryCursor = 0;
            continue;
        }
        const std::vector<int32_t>& subRow = list[static_cast<size_t>(i)];
        if (static_cast<size_t>(entryCursor) < subRow.size()) return subRow[static_cast<size_t>(entryCursor++)];
        // The cursor moves on before a marker is returned, so the next call resumes at the
        // following sub-row and does not repeat the marker.
        rowCursor = static_cast<int32_t>(i + 1);
        entryCursor = 0;
        if (currentList == kDrawListNormal && i + 1 <= c && i % k == phase)
            return kDrawEntryTileRowBase - TileRowOf(static_cast<int32_t>(i), a);
    }
}
