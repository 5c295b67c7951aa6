/*
 * Draws the visible part of the current map's tile layers in passes, so that a chip with a higher
 * priority waits for a later pass. The priorities come from the map's flag table, and a per-cell
 * table remembers the last layer drawn, so a later pass goes on where the earlier one stopped. The
 * below pass must come first in a frame: it applies the shake to the view and resets that table.
 * Draw handles tile-set and autotile images itself and hands the chip-image mode to DrawRuns,
 * which jumps over empty cells. Both keep the visible range in ShellState.
 */
#include "map/tile_layer_renderer.h"

#include <algorithm>

#include "catalogue/message_catalogue.h"
#include "core/error_front.h"
#include "core/run_control.h"
#include "core/run_values.h"
#include "map/game_map_state.h"
#include "map/map_arithmetic.h"
#include "platform/crt.h"
#include "platform/graphics.h"
#include "services/image_cache.h"
#include "services/mask_screen.h"
#include "state/screen_state.h"
#include "state/shell_state.h"

namespace {

// A tile-set image is 8 tiles wide; an autotile image at least 5 tiles high (one band of quarters
// per corner kind).
constexpr int kTilesetColumns = 8;
constexpr int kAutotileBands = 5;
// Ranges of the visible-range formulas: the most columns and rows, and the sentinel of a stale
// range.
constexpr int kRangeHalf = kMaxVisibleTiles / 2;
constexpr int kRangeLast = kMaxVisibleTiles - 1;
// Margins of the range formulas in tiles and pixels.
constexpr int kPlainFirst = -1;
// The offsets turn screen positions into table indices. With a first tile of -1, the first column
// lands in table column 0 and the first row in table row 1.
constexpr int kPlainColumnOffset = 1;
constexpr int kPlainRowOffset = 2;
constexpr int kRangeSlackPixels = 32;
constexpr int kNegativeModeEndColumn = 21;
constexpr int kNegativeModeEndRow = 16;
// The chip-image mode draws ten more rows above the screen (its tall images reach down).
constexpr int kChipImageExtraRows = 10;
// Cells of the chip-image mode that draw nothing: the empty autotile slot as the editor writes it.
constexpr int32_t kEmptySlotShaped = kAutotileIdUnit + 4444;
// The frame size of a chip image is stored as width x 10,000 + height.
constexpr int32_t kFrameSizeWidthUnit = 10000;
constexpr int kPercent = 100;

// At least 1, because the range formulas divide the screen size by it.
int Scale() {
    return std::max(ScreenScale, 1);
}

int32_t ClampToInt(int64_t v) {
    return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

// One axis of the widening range formula: first and end tile and the offset.
struct AxisRange {
    int first = 0;
    int end = 0;
    int offset = 0;
};

// Works out which tiles of one axis a zoom about `centre` leaves on screen. `gameSize` is the
// unscaled screen size and `screenSize` the scaled one. At zoom 50 with both sizes 640, centre 320
// and tile 32, the margins are a = 2 and b = 6, first is -10 - 2 = -12 and end is 960 / 32 + 6 =
// 36 before the corrections below.
AxisRange WideningAxis(int64_t gameSize, int64_t screenSize, int64_t centre, int64_t tile, int64_t zoom, int minOffset,
                       int lowerFirstBy) {
    // Zooms above 100 use the margins of 100. Without this limit 100 / zoom would round down to 0
    // and the leading margin would vanish.
    const int64_t smaller = std::min<int64_t>(zoom, kPercent);
    const int64_t a = kPercent / smaller;
    const int64_t b = 300 / smaller;
    int64_t first = (zoom - kPercent) * centre / tile / zoom - a - lowerFirstBy;
    int64_t end = ((gameSize - centre) * kPercent / zoom + centre) / tile + b;
    // Widens the end while the zoomed tiles do not reach past the screen and its slack. In the
    // zoom 50 example 640 + 32 = 672 exceeds 32 * 50 * 36 / 100 = 576, so end grows by 3 to 39.
    if (screenSize + kRangeSlackPixels > tile * zoom * end / kPercent) end += a + 1;
    // A range too long for the limit is recentred on its middle, so that both ends lose tiles
    // rather than the far end alone.
    if (end - first >= kMaxVisibleTiles) {
        const int64_t middle = (end + first) / 2;
        first = middle - kRangeHalf;
        end = middle + kRangeHalf;
    }
    AxisRange axis;
    axis.first = ClampToInt(first);
    // Shifts the first tile to table index 0 when it is negative, as with first -12 and offset 12.
    // When zoomed in, first can be positive, and then the minimum offset applies.
    axis.offset = static_cast<int>(std::max<int64_t>(-first, minOffset));
    // The second limit keeps the axis to at most kMaxVisibleTiles - 1 tiles, whichever way the end
    // was reached.
    axis.end = ClampToInt(std::min(end, first + kRangeLast));
    return axis;
}

// Tile size and zoom are raised to at least 1 because both are divisors here. The draw methods
// compute the range before they reject a zoom of 0 or less, so such values do arrive. The order of
// the returned values must match the kRange indices.
std::array<int, 6> WideningRange(int lowerFirstBy) {
    const int64_t t = std::max(TileSize, 1);
    const int64_t zoom = std::max(CurrentMap.zoomPercent, 1);
    const AxisRange columns =
        WideningAxis(ScreenWidth / Scale(), ScreenWidth, CurrentMap.zoomX, t, zoom, kPlainColumnOffset, 0);
    const AxisRange rows =
        WideningAxis(ScreenHeight / Scale(), ScreenHeight, CurrentMap.zoomY, t, zoom, kPlainRowOffset, lowerFirstBy);
    return {columns.first, rows.first, columns.end, rows.end, columns.offset, rows.offset};
}

// Mode 0: the screen plus a margin.
int PlainEnd(int size, int tile) {
    // Rounds the size up to whole tiles and adds one. For 640 pixels, 32-pixel tiles give 21,
    // which just covers 672. 16-pixel tiles give 41, which covers 656 of the 672 pixels wanted, so
    // the end becomes 42.
    int end = (size + tile - 1) / tile + 1;
    if (size + kRangeSlackPixels > end * tile) ++end;
    return end;
}

int TableIndex(int row, int column) {
    return row * kTileTableSide + column;
}

bool InTable(int row, int column) {
    return row >= 0 && row < kTileTableSide && column >= 0 && column < kTileTableSide;
}

constexpr size_t kTableCells = size_t{kTileTableSide} * kTileTableSide;

// Sets every cell of a per-cell table, making it on first use: each drawing mode uses only its
// own tables, and a scene that is made and left before it draws (a load that fails, a quick
// transfer) should not pay for three tables of 40,000 cells.
void ResetTable(std::vector<int32_t>& table, int32_t value) {
    table.assign(kTableCells, value);
}

// Reports the size and returns; the callers go on with the image they have, so the drawing code
// must itself cope with too few cells.
void ShowSizeError(std::string first) {
    ShowErrorPopup(true, std::move(first), GetLocalizedText(u"このままでは強制終了の可能性があります。"),
                   GetLocalizedText(u"「タイルセット設定」で適切なタイル用ファイルを選択してください"));
}

// Draws images at map-tile positions of a view: unscaled, or scaled and zoomed about the zoom
// centre. Screen columns and rows count in tiles from the tile that holds the view's corner.
struct TilePainter {
    // Division and remainder both truncate toward zero, so they agree for a negative view too. A
    // view of -10 with 32-pixel tiles gives first column 0 and origin -10: column 0 is drawn at x
    // = 10 and column -1 at x = -22.
    TilePainter(int32_t viewX, int32_t viewY)
        : firstMapColumn(viewX / std::max(TileSize, 1)),
          firstMapRow(viewY / std::max(TileSize, 1)),
          originX(viewX % std::max(TileSize, 1)),
          originY(viewY % std::max(TileSize, 1)) {}

    // The map row a screen row shows (wrapped into the map), or -1 when `skipOutside` and the
    // row lies beyond a map that does not loop vertically.
    int64_t MapRow(int screenRow, bool skipOutside) const {
        const Game_MapState& map = CurrentMap;
        const int64_t row = firstMapRow + screenRow;
        if (skipOutside && !map.loopY && (row < 0 || row >= map.Height())) return -1;
        // The wrapped row is never negative, so that callers can use it as an index and a result
        // of -1 can only mean a skipped row.
        return FloorMod(row, map.Height());
    }
    int X(int column) const { return column * tile - originX; }
    int Y(int screenRow) const { return screenRow * tile - originY; }

    int64_t firstMapColumn, firstMapRow;
    int originX, originY;
    int tile = TileSize;
    int scale = Scale();
    int zoom = CurrentMap.zoomPercent;
    // Only at scale 1 and zoom 100 do positions need no conversion, and the image is drawn at its
    // own size.
    bool plain = Scale() == 1 && CurrentMap.zoomPercent == kPercent;
    bool smooth = CurrentScreenState.smoothZoom == 1;
    double centreX = double(CurrentMap.zoomX) * Scale();
    double centreY = double(CurrentMap.zoomY) * Scale();

    // Moves a point away from or toward the fixed centre. At zoom 200 with centre 320, the point
    // 352 goes to 352 + 32 = 384, twice as far away, while 320 stays where it is.
    double ZoomX(double v) const { return v + (v - centreX) * (zoom - kPercent) / kPercent; }
    double ZoomY(double v) const { return v + (v - centreY) * (zoom - kPercent) / kPercent; }

    // The image with its top-left corner at (x, y) game pixels, `width` x `height` game pixels.
    void Draw(int32_t image, int x, int y, int width, int height) const {
        if (plain) {
            platform::DrawImage(image, x, y, true);
            return;
        }
        // Both corners are converted rather than one corner and a size. The right edge of a tile
        // and the left edge of its neighbour come from the same number and so meet without a gap.
        const double x1 = ZoomX(double(x) * scale), y1 = ZoomY(double(y) * scale);
        const double x2 = ZoomX(double(x + width) * scale), y2 = ZoomY(double(y + height) * scale);
        if (smooth) {
            // Half a zoomed game pixel is added to the bottom edge, so that the image overlaps the
            // row below a little. At scale 2 and zoom 100 this is one screen pixel.
            const double lower = scale * zoom / double(kPercent) * 0.5;
            platform::DrawImageStretchedF(image, float(x1), float(y1), float(x2), float(y2 + lower), true);
        } else {
            // Truncated toward zero; a zoom from an event may place a tile far off any screen.
            auto whole = [](double v) { return static_cast<int>(std::clamp(v, -1e9, 1e9)); };
            platform::DrawImageStretched(image, whole(x1), whole(y1), whole(x2), whole(y2), true);
        }
    }
    // The chip-image mode: at the tile position plus the entry's offsets (screen pixels).
    void DrawChipImage(int32_t image, int x, int y, int offsetX, int offsetY, int width, int height) const {
        if (plain) {
            platform::DrawImage(image, x + offsetX, y + offsetY, true);
            return;
        }
        // The offsets are added after the scale but before the zoom: they do not grow with the
        // screen scale, yet they move with the zoom.
        const double x1 = ZoomX(double(x) * scale + offsetX), y1 = ZoomY(double(y) * scale + offsetY);
        const double x2 = ZoomX(double(x + width) * scale + offsetX), y2 = ZoomY(double(y + height) * scale + offsetY);
        platform::DrawImageStretchedF(image, float(x1), float(y1), float(x2), float(y2), true);
    }
};

// A negative TileId on the map: the author must overwrite it; the program cannot go on drawing.
[[noreturn]] void EndForInvalidTile(int32_t id, int layer, int64_t column, int64_t row) {
    // Layers count from 0 in the code and from 1 in the message.
    ShowErrorPopup(true, GetLocalizedText(u"【エラー】"),
                   GetLocalizedText(
                       u"存在しないタイル番号でマップを表示しています、指定箇所を今使用中のチップで上書きしてください"),
                   platform::FormatText(GetLocalizedText(u"\u3000=>\u3000タイルID %d \u3000座標(レイヤー%d X:%d Y:%d)"),
                                        id, layer + 1, static_cast<int>(column), static_cast<int>(row)));
    ExitProgram(kExitFailure);
}

// The range lives in ShellState, shared with the draw order and the sprites. The sentinel in its
// first column marks the whole range as stale, and the next Draw then recomputes it.
std::array<int, 6>& Range() {
    return ShellState.MapVisibleRange;
}

bool RangeIsStale() {
    return Range()[kRangeFirstColumn] == kDrawCacheUnset;
}

}  // namespace

// A setting of 0 fits the range to the screen and ignores the zoom, a negative one gives fixed
// ends whatever the screen and tile size, and a positive one widens with the zoom.
std::array<int, 6> ComputeVisibleRange() {
    const int mode = CurrentScreenState.zoomOutExtendedMap;
    const int t = std::max(TileSize, 1);
    if (mode == 0) {
        return {
            kPlainFirst,        kPlainFirst,    PlainEnd(ScreenWidth / Scale(), t), PlainEnd(ScreenHeight / Scale(), t),
            kPlainColumnOffset, kPlainRowOffset};
    }
    if (mode < 0)
        return {kPlainFirst,         kPlainFirst,        kNegativeModeEndColumn,
                kNegativeModeEndRow, kPlainColumnOffset, kPlainRowOffset};
    return WideningRange(0);
}

std::array<int, 6> ComputeChipImageRange() {
    return WideningRange(kChipImageExtraRows);
}

// The autotile arrays are cleared before BuildPriorities loads images, because the loader fills in
// an index and a frame count only for an autotile that loads.
TileLayerRenderer::TileLayerRenderer() {
    autotileCacheIndices.fill(-1);
    autotileFrameCounts.fill(0);
    autotileLoaded.fill(0);
    chipPriorities.assign(CurrentMap.tileFlags.size(), kPriorityBelow);
    BuildPriorities();
}

// Images are loaded first because that can lengthen the map's flag table; the priorities must then
// cover the added chips. Draw calls this again when the tile set's image name changes.
void TileLayerRenderer::BuildPriorities() {
    LoadTileImages();
    const std::vector<int32_t>& flags = CurrentMap.tileFlags;
    if (chipPriorities.size() < flags.size()) chipPriorities.resize(flags.size());
    for (size_t chip = 0; chip < flags.size(); ++chip) {
        // The above flag is tested first, so it wins for a chip that has both flags.
        if (flags[chip] & kTileAbove)
            chipPriorities[chip] = kPriorityAbove;
        else if (flags[chip] & kTileRowLevel)
            chipPriorities[chip] = kPriorityRow;
        else
            chipPriorities[chip] = kPriorityBelow;
    }
}

void TileLayerRenderer::LoadTileImages() {
    if (CurrentScreenState.mapDrawMode == 0) LoadFirstModeImages();
    if (CurrentScreenState.mapDrawMode == 1) LoadChipImages();
}

void TileLayerRenderer::LoadFirstModeImages() {
    const int t = std::max(TileSize, 1);
    baseImageName = CurrentMap.tilesetImage;
    for (int i = 0; i < kAutotileCount; ++i) autotileImageNames[i] = CurrentMap.autotileImages[static_cast<size_t>(i)];

    if (!baseImageName.empty()) {
        // Handle 0 is the whole image, used below for its size, and the tiles follow from handle
        // 1. That is why drawing adds 1 to a tile id.
        baseImageCacheIndex =
            LoadImageCached(t, t, kCellSizePixels, baseImageName) ? CachedImageIndex(baseImageName) : -1;
        if (const std::vector<int32_t>* handles = CachedImageHandles(baseImageCacheIndex)) {
            const platform::ImageSize size = platform::GetImageSize(handles->front());
            if (size.width != kTilesetColumns * t)
                ShowSizeError(platform::FormatText(
                    GetLocalizedText(u"基本タイルセットの横サイズが%dピクセルになっていません！ => 横%dピクセル"),
                    kTilesetColumns * t, size.width));
            // Every tile of the image gets flags, so that passability never reads past the table.
            const size_t chips =
                static_cast<size_t>(kFirstTileChip) + kTilesetColumns * static_cast<size_t>(size.height / t);
            // The table only grows, and flags already set are kept. A 256 x 480 image with
            // 32-pixel tiles needs kFirstTileChip + 8 * 15 entries; added ones are 0 and get the
            // below priority.
            if (CurrentMap.tileFlags.size() < chips) CurrentMap.tileFlags.resize(chips, 0);
        }
    }
    for (int i = 0; i < kAutotileCount; ++i) {
        const std::string& name = autotileImageNames[i];
        // Cleared before the name is looked at, so that an autotile the new tile set lacks, or one
        // that fails to load, is not drawn with the earlier image.
        autotileLoaded[i] = 0;
        if (name.empty()) continue;
        // A file that failed to load (reported by the cache) leaves the autotile undrawn.
        if (!LoadImageCached(t / 2, t / 2, kCellSizePixels, name)) continue;
        autotileCacheIndices[i] = CachedImageIndex(name);
        const std::vector<int32_t>* handles = CachedImageHandles(autotileCacheIndices[i]);
        if (handles == nullptr) continue;
        autotileLoaded[i] = 1;
        const platform::ImageSize size = platform::GetImageSize(handles->front());
        // Animation frames lie side by side, one tile wide each: 96 pixels make 3 frames of 32. An
        // image narrower than a tile gives 0 frames, which Draw must reject before it takes a
        // remainder.
        autotileFrameCounts[i] = size.width / t;
        if (size.width < t || size.height < kAutotileBands * t)
            ShowSizeError(platform::FormatText(
                GetLocalizedText(
                    u"オートタイル「%s」が既定値より小さいサイズです！ => 横%d x 縦%dピクセル(既定 %d x %d)"),
                name.c_str(), size.width, size.height, t, kAutotileBands * t));
    }
}

// Fills tables that run parallel to the setting files, where the index is the ChipNumber plus 1. A
// graph handle of 0 means that the entry has no image, and DrawRuns skips it.
void TileLayerRenderer::LoadChipImages() {
    ScreenState& screen = CurrentScreenState;
    const size_t count = screen.mapSettingFiles.size();
    chipImageGraphs.assign(count, 0);
    chipFrameHandles.assign(count, {});
    screen.mapSettingImageSizes.assign(count, 0);
    for (size_t i = 0; i < count; ++i) {
        const std::string& name = screen.mapSettingFiles[i];
        if (name.empty()) continue;
        // A missing, zero or negative frame count is taken as one frame, so the image is never
        // split into no cells.
        const int frames = i < screen.mapSettingThird.size() ? std::max(screen.mapSettingThird[i], 1) : 1;
        if (!LoadImageCached(1, frames, kCellCounts, name)) continue;
        const std::vector<int32_t>* handles = CachedImageHandles(CachedImageIndex(name));
        if (handles == nullptr) continue;
        chipImageGraphs[i] = handles->front();
        chipFrameHandles[i].assign(handles->begin() + 1, handles->end());
        // The size is that of one frame, not of the whole strip, unless there are no separate
        // frames.
        const int32_t first = chipFrameHandles[i].empty() ? handles->front() : chipFrameHandles[i].front();
        const platform::ImageSize size = platform::GetImageSize(first);
        // A frame of 32 x 64 is stored as 320064, and DrawRuns takes it apart again by division
        // and remainder. A height of 10,000 or more would spill into the width.
        screen.mapSettingImageSizes[i] = size.width * kFrameSizeWidthUnit + size.height;
    }
}

// A chip outside the table counts as below, so that it is drawn in the first pass instead of
// reading past the end.
uint8_t TileLayerRenderer::PriorityOf(int32_t chip) const {
    if (chip < 0 || static_cast<size_t>(chip) >= chipPriorities.size()) return kPriorityBelow;
    return chipPriorities[static_cast<size_t>(chip)];
}

// `row` is a map row and matters only for the row pass, which draws that single row. The below
// pass changes viewX and viewY in place, and later passes of the frame rely on the changed values.
void TileLayerRenderer::Draw(uint8_t pass, int32_t row) {
    SetMaskScreenUse(CurrentScreenState.tileMaskUse);
    if (CurrentScreenState.mapDrawMode == 1) {
        DrawRuns(pass, row);
        return;
    }
    // Must come before the handles are looked up, since the reload changes the cache indices and
    // the priorities.
    if (baseImageName != CurrentMap.tilesetImage) BuildPriorities();

    const Game_MapState& map = CurrentMap;
    const int64_t t = TileSize, w = map.Width(), h = map.Height();
    // The range is computed even when nothing is drawn, so that it never stays stale for the
    // draw order and the sprites of this frame.
    if (RangeIsStale()) Range() = ComputeVisibleRange();
    if (map.zoomPercent <= 0 || t <= 0 || w <= 0 || h <= 0) return;

    const std::vector<int32_t>* baseHandles = CachedImageHandles(baseImageCacheIndex);
    const int64_t tileCount = baseHandles ? static_cast<int64_t>(baseHandles->size()) - 1 : 0;
    ShellState.CurrentTileRenderer = this;

    const int64_t mapHeight = h * t;
    if (pass == kPassBelow) {
        // The view is brought into 0..mapHeight-1 before the shake is taken off, so the result can
        // be slightly negative. The shake is applied in this pass alone; repeating it later would
        // shift the upper chips against the lower ones.
        int64_t y = viewY;
        if (y < 0) y += mapHeight;
        viewY = ClampToInt(y % mapHeight - map.shakeOffsetY);
        viewX = ClampToInt(int64_t{viewX} - map.shakeOffsetX);
        ResetTable(drawnLayerTable, -1);
    } else {
        if (drawnLayerTable.empty()) ResetTable(drawnLayerTable, -1);
        viewY = static_cast<int32_t>(viewY % mapHeight);
    }
    // Kept as a member because AutotileInfo answers from the same counter.
    animationCounter = map.frameCounter / kAutotileFrameLength;
    platform::SetDrawBlendMode(platform::BlendMode::None, 255);

    const std::array<int, 6> range = Range();
    int firstRow = range[kRangeFirstRow], endRow = range[kRangeEndRow];
    if (pass == kPassRow) {
        int64_t y = viewY;
        // Adding the shake back tells a view that was negative by itself from one that only the
        // shake made negative. With viewY -3 and a shake of 8 the sum is 5, so nothing is added
        // and map row 0 stays screen row 0.
        if (int64_t{viewY} + map.shakeOffsetY < 0 && viewY < 0) y += mapHeight;
        const int64_t screenRow = row - y / t;
        if (screenRow > endRow) return;
        if (!map.loopY && (row < 0 || row >= h)) return;
        firstRow = static_cast<int>(screenRow);
        endRow = firstRow + 1;
    }

    const TilePainter painter(viewX, viewY);
    const int64_t firstMapColumn = painter.firstMapColumn, firstMapRow = painter.firstMapRow;
    const int half = static_cast<int>(t / 2);
    const auto& layers = map.mapData.tiles;

    for (int screenRow = firstRow; screenRow < endRow; ++screenRow) {
        const int tableRow = screenRow + range[kRangeRowOffset];
        if (tableRow < 0 || tableRow >= kTileTableSide) return;
        const int64_t shownRow = painter.MapRow(screenRow, pass != kPassRow);
        if (shownRow < 0) continue;
        const size_t mapRow = static_cast<size_t>(shownRow);
        const int y = painter.Y(screenRow);

        for (int column = range[kRangeFirstColumn]; column < range[kRangeEndColumn]; ++column) {
            const int tableColumn = column + range[kRangeColumnOffset];
            if (tableColumn < 0 || tableColumn >= kTileTableSide) continue;
            const int64_t mapColumnUnwrapped = firstMapColumn + column;
            if (!map.loopX && (mapColumnUnwrapped < 0 || mapColumnUnwrapped >= w)) continue;
            const size_t mapColumn = static_cast<size_t>(FloorMod(mapColumnUnwrapped, w));
            const int x = painter.X(column);
            int32_t& drawn = drawnLayerTable[static_cast<size_t>(TableIndex(tableRow, tableColumn))];

            // Starts above the last layer drawn in this cell, so no layer is drawn twice. A chip
            // that must wait stops the loop instead of being skipped; otherwise a higher layer
            // would be drawn before it and end up underneath.
            for (int layer = drawn + 1; layer < kMapLayerCount; ++layer) {
                const int32_t id = layers[static_cast<size_t>(layer)][mapColumn][mapRow];
                if (id >= kAutotileIdUnit) {
                    // Ids past the last autotile name no chip: passed over before any lookup.
                    if (id >= kAutotileIdEnd) continue;
                    const int32_t chip = id / kAutotileIdUnit - 1;
                    // Tested before the image check, so that an autotile without an image still
                    // holds back the layers above it until its own pass.
                    if (PriorityOf(chip) > pass) break;
                    if (chip == 0 || autotileLoaded[static_cast<size_t>(chip - 1)] == 0) continue;
                    const std::vector<int32_t>* handles =
                        CachedImageHandles(autotileCacheIndices[static_cast<size_t>(chip - 1)]);
                    const int frames = autotileFrameCounts[static_cast<size_t>(chip - 1)];
                    if (handles == nullptr || frames < 1) continue;
                    drawn = layer;
                    const int f = animationCounter % frames;
                    for (int quarter = 0; quarter < 4; ++quarter) {
                        const int kind = AutotileQuarterKind(id, quarter);
                        if (kind < 0) continue;  // digits 5..9 name no quarter: left empty
                        const int qx = quarter % 2, qy = quarter / 2;
                        // A frame is two quarters wide and a corner kind two quarters high. With 3
                        // frames, frame 1, kind 2 and quarter 3 the cell is (4 + 1) * 6 + 2 + 1 +
                        // 1 = 34; the last 1 steps over the whole image at handle 0.
                        const size_t cell = static_cast<size_t>((2 * kind + qy) * (2 * frames) + 2 * f + qx + 1);
                        if (cell >= handles->size()) continue;
                        painter.Draw((*handles)[cell], x + qx * half, y + qy * half, half, half);
                    }
                } else if (id >= 0) {
                    // Without a base image tileCount is 0, so all tiles end here and the null
                    // handle list is not read.
                    if (id >= tileCount) continue;
                    if (PriorityOf(id + kFirstTileChip) > pass) break;
                    drawn = layer;
                    painter.Draw((*baseHandles)[static_cast<size_t>(id) + 1], x, y, static_cast<int>(t),
                                 static_cast<int>(t));
                } else {
                    EndForInvalidTile(id, layer, firstMapColumn + column, firstMapRow + screenRow);
                }
            }
        }
    }
}

void TileLayerRenderer::DrawRuns(uint8_t pass, int32_t row) {
    const Game_MapState& map = CurrentMap;
    const ScreenState& screen = CurrentScreenState;
    const int64_t t = TileSize, w = map.Width(), h = map.Height();
    if (RangeIsStale()) Range() = ComputeChipImageRange();
    // The range formulas of this mode divide by the zoom: a zoom of 0 or less draws nothing.
    if (map.zoomPercent <= 0 || t <= 0 || w <= 0 || h <= 0) return;
    // The shifted view is kept for the later passes, as in Draw, but the row is not wrapped into
    // the map here; MapRow and the run table do that themselves.
    if (pass == kPassBelow) {
        viewX = ClampToInt(int64_t{viewX} - map.shakeOffsetX);
        viewY = ClampToInt(int64_t{viewY} - map.shakeOffsetY);
        ResetTable(chipDrawnLayerTable, -1);
    } else if (chipDrawnLayerTable.empty()) {
        ResetTable(chipDrawnLayerTable, -1);
    }
    animationCounter = map.frameCounter / kAutotileFrameLength;
    platform::SetDrawBlendMode(platform::BlendMode::None, 255);

    const std::array<int, 6> range = Range();
    const int firstColumn = range[kRangeFirstColumn], endColumn = range[kRangeEndColumn];
    // Built once per frame, after the shake has moved the view, because the table starts at the
    // map cell the view gives. The later passes walk the same table.
    if (pass == kPassBelow)
        BuildRowRuns(firstColumn, endColumn - firstColumn + 1, range[kRangeFirstRow],
                     range[kRangeEndRow] - range[kRangeFirstRow] + 1);

    int firstRow = range[kRangeFirstRow], endRow = range[kRangeEndRow];
    if (pass == kPassRow) {
        const int64_t screenRow = row - viewY / t;
        if (screenRow > endRow) return;
        firstRow = static_cast<int>(screenRow);
        endRow = firstRow + 1;
    }

    const TilePainter painter(viewX, viewY);
    const auto& layers = map.mapData.tiles;

    for (int screenRow = firstRow; screenRow < endRow; ++screenRow) {
        const int tableRow = screenRow + range[kRangeRowOffset];
        if (tableRow < 0 || tableRow >= kTileTableSide) continue;
        const int64_t shownRow = painter.MapRow(screenRow, pass != kPassRow);
        if (shownRow < 0) continue;
        const size_t mapRow = static_cast<size_t>(shownRow);
        const int y = painter.Y(screenRow);
        // Run rows count from the first visible row, table rows from the offset. With a first row
        // of -1 and an offset of 2, screen row 0 is run row 1 but table row 2, so the two indices
        // must not be mixed.
        const int runRow = screenRow - range[kRangeFirstRow];

        for (int column = firstColumn; column < endColumn;) {
            const int tableColumn = column + range[kRangeColumnOffset];
            const size_t mapColumn = static_cast<size_t>(FloorMod(painter.firstMapColumn + column, w));
            const int x = painter.X(column);
            if (InTable(tableRow, tableColumn)) {
                int32_t& drawn = chipDrawnLayerTable[static_cast<size_t>(TableIndex(tableRow, tableColumn))];
                for (int layer = drawn + 1; layer < kMapLayerCount; ++layer) {
                    const int32_t id = layers[static_cast<size_t>(layer)][mapColumn][mapRow];
                    // Negative ids are passed over in this mode, whereas Draw ends the program on
                    // them.
                    if (id == kAutotileIdUnit || id == kEmptySlotShaped || id < 0 || id >= kAutotileIdEnd) continue;
                    // The table holds one entry per ChipNumber + 1.
                    const int32_t entry = id >= kAutotileIdUnit ? id / kAutotileIdUnit : id + kFirstTileChip + 1;
                    // Tile id 3 gives entry kFirstTileChip + 4, and its chip is one less. Unlike
                    // in Draw, the image is checked before the priority, so a chip without an
                    // image does not hold back the layers above it.
                    if (static_cast<size_t>(entry) >= chipImageGraphs.size() ||
                        chipImageGraphs[static_cast<size_t>(entry)] == 0)
                        continue;
                    // The chip's own flags decide, as they do for passability.
                    if (PriorityOf(entry - 1) > pass) break;
                    drawn = layer;
                    const size_t e = static_cast<size_t>(entry);
                    const std::vector<int32_t>& frames = chipFrameHandles[e];
                    if (frames.empty()) continue;
                    const int32_t duration =
                        e < screen.mapSettingFourth.size() ? std::max(screen.mapSettingFourth[e], 1) : 1;
                    // With a duration of 10 and 4 frames, frame counter 57 gives step 5 and so
                    // frame 1. Both divisors are at least 1 at this point.
                    const size_t frame = static_cast<size_t>(map.frameCounter / duration) % frames.size();
                    const int32_t size = e < screen.mapSettingImageSizes.size() ? screen.mapSettingImageSizes[e] : 0;
                    painter.DrawChipImage(frames[frame], x, y,
                                          e < screen.mapSettingFirst.size() ? screen.mapSettingFirst[e] : 0,
                                          e < screen.mapSettingSecond.size() ? screen.mapSettingSecond[e] : 0,
                                          size / kFrameSizeWidthUnit, size % kFrameSizeWidthUnit);
                }
            }
            const int runColumn = column - firstColumn;
            const int next =
                InTable(runRow, runColumn) && !rowRunTable.empty() ? rowRunTable[static_cast<size_t>(TableIndex(runRow, runColumn))] : 0;
            // Jumps to the next filled column of the run. An entry that does not lead forward,
            // such as the 0 of an unused cell, falls back to a single step, so the loop is sure to
            // end.
            column = next > runColumn ? firstColumn + next : column + 1;
        }
    }
}

// Links the filled columns of a row: the entry at a filled column holds the next one, and the last
// holds `columns`, which ends the walk. With columns 4 and 5 filled, entry 0 is 4, entry 4 is 5
// and entry 5 is `columns`. Column 0 is the start of the chain and is visited even when empty.
void TileLayerRenderer::BuildRowRuns(int32_t firstColumn, int32_t columns, int32_t firstRow, int32_t rows) {
    const Game_MapState& map = CurrentMap;
    const int64_t t = TileSize, w = map.Width(), h = map.Height();
    if (t <= 0 || w <= 0 || h <= 0) return;
    // The key is the map cell in the table's top-left corner. While it stays the same and no tile
    // edit has set the dirty mark, the table of an earlier frame is reused, so code that changes
    // tiles must set that mark.
    const std::array<int32_t, 2> key{static_cast<int32_t>(FloorMod(firstColumn + viewX / t, w)),
                                     static_cast<int32_t>(FloorMod(firstRow + viewY / t, h))};
    if (ShellState.TileRunTableDirty == 0 && key == rowRunKey) return;
    rowRunKey = key;
    ShellState.TileRunTableDirty = 0;
    ResetTable(rowRunTable, 0);
    // The table covers exactly the cells the walk visits: columns and rows wrapped into the map
    // as the walk wraps them, so that a map narrower than the view repeats its columns rather
    // than having the last run jump over them.
    const auto& layers = map.mapData.tiles;
    const int tableRows = std::min<int32_t>(std::max(rows, 0), kTileTableSide);
    const int tableColumns = std::min<int32_t>(std::max(columns, 0), kTileTableSide);
    for (int tr = 0; tr < tableRows; ++tr) {
        const size_t mapRow = static_cast<size_t>(FloorMod(int64_t{key[1]} + tr, h));
        int32_t* entries = &rowRunTable[static_cast<size_t>(TableIndex(tr, 0))];
        int prev = 0;
        for (int column = 0; column < tableColumns; ++column) {
            const size_t mapColumn = static_cast<size_t>(FloorMod(int64_t{key[0]} + column, w));
            bool filled = false;
            for (const auto& layer : layers) {
                const int32_t id = layer[mapColumn][mapRow];
                // A cell counts as filled when one layer holds anything but the empty autotile
                // slot, whatever shape digits that slot carries. Tile id 0 is a real tile and
                // counts.
                if (id < kAutotileIdUnit || id >= 2 * kAutotileIdUnit) filled = true;
            }
            if (!filled) continue;
            entries[prev] = column;
            prev = column;
        }
        entries[prev] = columns;
    }
}

// Positions count in quarter tiles when addressed that way by x and y: (5, 3) is map column 2, row
// 1 and quarter 1 + 2 * 1 = 3. Positions are wrapped into the map, and a bad layer or an empty map
// gives -1.
int32_t TileLayerRenderer::AutotileInfo(int32_t kind, int32_t chip, int32_t x, int32_t y, int32_t layer,
                                        bool quarterAddressed) const {
    const Game_MapState& map = CurrentMap;
    const int64_t w = map.Width(), h = map.Height();
    if (layer < 0 || layer >= kMapLayerCount || w <= 0 || h <= 0) return -1;
    const size_t column = static_cast<size_t>(FloorMod(x / 2, w)), row = static_cast<size_t>(FloorMod(y / 2, h));
    const int32_t id = map.mapData.tiles[static_cast<size_t>(layer)][column][row];
    // Clamped to a valid autotile so the frame table can be indexed; a cell with a plain tile or
    // the empty slot is answered as autotile 1.
    const int32_t autotile = std::clamp(id / kAutotileIdUnit - 1, 1, kAutotileCount);
    const int frames = autotileFrameCounts[static_cast<size_t>(autotile - 1)];
    // Keeps the remainders below from dividing by 0 when the autotile has no image or one narrower
    // than a tile.
    const int usableFrames = std::max(frames, 1);
    const int quarter = static_cast<int>(FloorMod(x, 2) + 2 * FloorMod(y, 2));
    switch (kind) {
        case 0: {
            // Adding 1111 raises each of the four shape digits by one, so a stored shape of 0 is
            // reported as 1111. The single-quarter answer is raised by one in the same way, and a
            // digit that names no quarter gives 0.
            if (!quarterAddressed) return id % kAutotileIdUnit + 1111;
            return AutotileQuarterKind(id, quarter) + 1;
        }
        case 1:
            return animationCounter % usableFrames + 1;
        case 2:
            return frames;
        case 3: {
            if (!quarterAddressed) return -1;
            // Gives the handle index by the same formula as Draw, so both must change together. A
            // digit that names no quarter is taken as kind 0 here, while Draw leaves that quarter
            // empty.
            const int cornerKind = std::max(AutotileQuarterKind(id, quarter), 0);
            const int f = animationCounter % usableFrames;
            return (2 * cornerKind + quarter / 2) * (2 * frames) + 2 * f + quarter % 2 + 1;
        }
        case 4:
            // The number of counter steps after which the animation starts again.
            return frames * kAutotileFrameLength;
        case 5:
            return chip;
        default:
            return 0;
    }
}
