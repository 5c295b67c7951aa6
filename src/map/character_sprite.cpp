/*
 * Keeps the images of one map character loaded and draws its shadow, base cell and overlays once a
 * frame. Each update looks the character up again, reloads what differs from the names and numbers
 * remembered from the last load, picks a cell from direction, pattern and movement, and then
 * places and draws it. The order matters: the base image fixes the layout and cell size that
 * overlays are checked against and that the cell choice counts with. Cell numbers start at 1,
 * because handle 0 of a cached image is the whole picture. A failed char-chip load sets a flag
 * that stops further drawing.
 */
#include "map/character_sprite.h"

#include <algorithm>
#include <cmath>

#include "catalogue/message_catalogue.h"
#include "core/error_front.h"
#include "core/run_values.h"
#include "core/running_position.h"
#include "data/basic_settings.h"
#include "data/database.h"
#include "data/database_access.h"
#include "map/game_map_state.h"
#include "map/game_player.h"
#include "map/map_arithmetic.h"
#include "platform/crt.h"
#include "platform/graphics.h"
#include "services/game_ini.h"
#include "services/image_cache.h"
#include "services/mask_screen.h"
#include "state/screen_state.h"
#include "state/shell_state.h"

namespace {

// Basic byte setting: 1 when characters cast shadows.
constexpr size_t kByteShadows = 5;
constexpr int kEightDirectionChips = 8;
// System database type 9 names the shadow images (string field 0).
constexpr int kShadowType = 9;
constexpr int kShadowFieldImage = 0;
constexpr int kStringField = 2;
constexpr int kPercent = 100;
constexpr int kFullOpacity = 255;
// A sprite in a bush shows its lower half tile at a third of its opacity.
constexpr int kBushDivisor = 3;
// Tint colours: (bits 16-23, 8-15, 0-7) - 100 per component, scaled by 2.55 to brightness.
constexpr int kColourNeutral = 100;
constexpr double kTintScale = 2.55;
// Flash and loop strengths are whole numbers in thousandths: 5 of 20 frames left gives 250.
constexpr int64_t kTintUnit = 1000;

int Frames() {
    // At least 1, because column counts built from this are used as divisors.
    return std::max(TheBasicSettings.CharacterFrames(), 1);
}

bool EightDirectionChips() {
    return TheBasicSettings.CharacterDirections() == kEightDirectionChips;
}

bool ShadowsOn() {
    return TheBasicSettings.Byte(kByteShadows) == 1;
}

platform::ImageSize WholeSize(int32_t index) {
    const std::vector<int32_t>* handles = CachedImageHandles(index);
    // The first handle is the uncut image; the cells follow it. An image that is not cached or has
    // no handles yields a default size.
    return handles && !handles->empty() ? platform::GetImageSize(handles->front()) : platform::ImageSize{};
}

// Columns F of a char-chip image of a layout kind.
int ColumnsOf(int layout) {
    // With three frames, the standing-first layout has 4 columns, the standing-half layout 6 and
    // the standard one 3. Eight-direction images double these to 8, 12 and 6, the right half of
    // each row holding the diagonals.
    const int f = Frames();
    const bool eight = EightDirectionChips();
    switch (layout) {
        case kLayoutStandingFirst:
            return eight ? 2 * f + 2 : f + 1;
        case kLayoutStandingHalf:
            return eight ? 4 * f : 2 * f;
        case kLayoutSingleCell:
            return 1;
        default:
            return eight ? 2 * f : f;
    }
}

// Loads an image in F x 4 cells (or whole for the single-cell layout); the cache index or -1.
int32_t LoadCharChip(const std::string& name, int layout, int columns) {
    const bool loaded = layout == kLayoutSingleCell ? LoadImageCached(1, 1, kCellCounts, name)
                                                    : LoadImageCached(columns, kCharChipRows, kCellCounts, name);
    return loaded ? CachedImageIndex(name) : -1;
}

// A colour word's component (0 red, 1 green, 2 blue) as -100..155.
int TintComponent(int32_t colour, int component) {
    // The colour 0xC86400 gives 100 for red, 0 for green and -100 for blue: a byte of 100 is
    // neutral, less darkens and more brightens.
    return ((colour >> (16 - 8 * component)) & 0xFF) - kColourNeutral;
}

// Where and how large the cells are drawn this frame. The zoom comes from events and may be any
// number: positions and sizes are computed in 64 bits and saturated where they are drawn.
struct Placement {
    int64_t x = 0;  // bottom centre, game pixels
    int64_t y = 0;
    int64_t zoom = kPercent;
    int64_t scale = 1;
    bool plain = true;  // scale 1 and zoom 100: drawn unscaled

    int64_t Scaled(int64_t size) const { return size * zoom / kPercent; }
    static int32_t At(int64_t v) { return SaturateInt32(v); }

    // The cell with its bottom centre at (x, y).
    void Draw(int32_t image, int half, int tall) const {
        if (plain) {
            platform::DrawImage(image, At(x - half), At(y - tall), true);
            return;
        }
        // Zoom is applied to the cell and the screen scale to the finished corners. With x 100,
        // half 16, zoom 150 and scale 2, h is 24 and the cell spans 152 to 248.
        const int64_t h = Scaled(half), t = Scaled(tall);
        platform::DrawImageStretched(image, At((x - h) * scale), At((y - t) * scale), At((x + h) * scale),
                                     At(y * scale), true);
    }
    // Rows [top, top + rows) of a cellWidth-wide cell, placed as part of the cell whose bottom is
    // at y and that is `tall` high.
    void DrawRows(int32_t image, int half, int tall, int cellWidth, int top, int rows) const {
        // A split can leave one part empty, for instance when the bush covers the whole cell.
        if (rows <= 0) return;
        if (plain) {
            platform::DrawImageRegion(image, 0, top, cellWidth, rows, At(x - half), At(y - tall + top), true);
            return;
        }
        const int64_t h = Scaled(half);
        // Both edges are measured from the cell's top, so two neighbouring parts round to the same
        // line and leave no gap. For a cell 48 tall split 16 from the bottom at zoom 150, the
        // upper part ends and the lower part starts at y - 24.
        const int64_t y1 = y - Scaled(tall) + Scaled(top), y2 = y - Scaled(tall) + Scaled(top + rows);
        platform::DrawImageRegionStretched(image, 0, top, cellWidth, rows, At((x - h) * scale), At(y1 * scale),
                                           At((x + h) * scale), At(y2 * scale), true);
    }
};

}  // namespace

CharacterSprite::CharacterSprite(SpriteSubject who) : subject(who) {
    // The images and the cell are ready at once; the drawing waits for the next frame.
    RefreshImage();
    if (Game_Character* character = Character()) {
        character->sprite = this;
        if (!failed) ChooseCell(*character);
    }
}

// The character is looked up on each call instead of being kept as a pointer, since followers and
// events live in vectors whose elements can move. A negative index counts as 0, and one past the
// end gives null, which callers have to check.
Game_Character* CharacterSprite::Character() const {
    const size_t i = static_cast<size_t>(std::max(subject.index, 0));
    switch (subject.kind) {
        case SpriteSubject::Kind::Player:
            return &Player;
        case SpriteSubject::Kind::Follower:
            return i < Player.followers.size() ? &Player.followers[i] : nullptr;
        case SpriteSubject::Kind::Event:
            return i < CurrentMap.events.size() ? &CurrentMap.events[i] : nullptr;
        default:
            return nullptr;
    }
}

// Kind 0 gives the columns, 1 the rows and 2 the current cell; other kinds give 0. A tile graphic
// reports a grid of 1 x 1 although its cell number counts through the whole tileset.
int32_t CharacterSprite::ChipInfo(int32_t kind) const {
    const bool tile = tileGraphic >= 0;
    switch (kind) {
        case 0:
            return tile ? 1 : framesPerRow;
        case 1:
            return tile ? 1 : kCharChipRows;
        case 2:
            return cell;
        default:
            return 0;
    }
}

void CharacterSprite::RefreshImage() {
    Game_Character* character = Character();
    if (character == nullptr) return;
    // Taken before RefreshBase, which overwrites layoutKind and would hide the change from the
    // overlay refresh below.
    const bool layoutChanged = character->layoutKind != layoutKind;
    const bool reload = ShellState.EventSpriteRefreshPending != 0 || character->tileGraphic != tileGraphic ||
                        character->graphicFile != imageName || layoutChanged;
    if (reload) RefreshBase(*character);
    if (failed) return;
    // The character gets its cell size from the sprite, so this has to follow the base reload.
    character->cellWidth = cellWidth;
    character->cellHeight = cellHeight;
    RefreshShadow(*character, reload);
    if (character->overlaysChanged != 0) RefreshOverlays(*character, layoutChanged);
}

void CharacterSprite::RefreshBase(Game_Character& character) {
    // The new number and name are remembered before loading, so an unchanged graphic does not
    // count as a difference next frame, even if its load fails.
    tileGraphic = character.tileGraphic;
    imageName = character.graphicFile;
    if (tileGraphic < 0) {
        layoutKind = kLayoutStandard;
        framesPerRow = ColumnsOf(kLayoutStandard);
        // No graphic means no base image to draw; the cell sizes stay as they were.
        if (imageName.empty()) {
            imageCacheIndex = shadowCacheIndex = -1;
            return;
        }
        layoutKind = character.layoutKind;
        framesPerRow = ColumnsOf(layoutKind);
        imageCacheIndex = LoadCharChip(imageName, layoutKind, framesPerRow);
        if (imageCacheIndex == -1) {
            failed = 1;
            return;
        }
        const platform::ImageSize size = WholeSize(imageCacheIndex);
        // A sheet 192 wide and 128 high with 6 columns and 4 rows gives cells of 32 x 32. A
        // single-cell layout has one column and keeps its full height.
        cellWidth = size.width / framesPerRow;
        cellHeight = layoutKind == kLayoutSingleCell ? size.height : size.height / kCharChipRows;
    } else {
        const int t = std::max(TileSize, 1);
        const bool loaded = LoadImageCached(t, t, kCellSizePixels, CurrentMap.tilesetImage);
        // A tileset that does not load leaves the index at -1 without setting the failure flag,
        // unlike a char chip.
        imageCacheIndex = loaded ? CachedImageIndex(CurrentMap.tilesetImage) : -1;
        // Tile 0 is cell 1, because handle 0 is the whole tileset. The sum is made in 64 bits so
        // that the largest tile number cannot overflow.
        cell = static_cast<int32_t>(std::min<int64_t>(int64_t{tileGraphic} + 1, INT32_MAX));
        cellWidth = cellHeight = t;
        framesPerRow = kTileGraphicColumns;
    }
    halfWidth = cellWidth / 2;
    height = cellHeight;
}

void CharacterSprite::RefreshShadow(Game_Character& character, bool baseReloaded) {
    if (tileGraphic >= 0) {
        shadowCacheIndex = -1;
        character.loadedShadow = -1;
        return;
    }
    const int shadow = character.pageOptions.empty() ? 0 : character.pageOptions[0];
    // The number last loaded is kept on the character, so an unchanged shadow is reloaded only
    // together with the base image.
    if (!baseReloaded && (character.loadedShadow == shadow || character.graphicFile.empty())) return;
    character.loadedShadow = static_cast<int16_t>(shadow);
    // Set before the early returns below, because ChooseCell counts with it even when no shadow is
    // loaded.
    shadowFramesPerRow = EightDirectionChips() ? 2 * Frames() : Frames();
    shadowCacheIndex = -1;
    if (shadow == kNoShadow || !ShadowsOn()) return;
    // A shadow number the database does not list casts no shadow.
    if (shadow >= SystemDatabase.DataCount(kShadowType) ||
        SystemDatabase.FieldKind(kShadowType, kShadowFieldImage) != kStringField)
        return;
    const std::string file = GetDatabaseString(SystemDatabase, kShadowType, shadow, kShadowFieldImage);
    if (file.empty() || !LoadImageCached(shadowFramesPerRow, kCharChipRows, kCellCounts, file)) return;
    shadowCacheIndex = CachedImageIndex(file);
    const platform::ImageSize size = WholeSize(shadowCacheIndex);
    shadowHalfWidth = size.width / shadowFramesPerRow / 2;
    shadowHeight = size.height / kCharChipRows;
}

// Returns false only when the image cannot be loaded, which also marks the whole sprite as failed.
// An empty name or an overlay of the wrong size returns true, and the remaining overlays go on
// loading.
bool CharacterSprite::LoadOverlay(Game_Character& character, size_t i, const std::string& name) {
    overlayNames[i] = name;
    overlayCacheIndices[i] = -1;
    if (name.empty()) return true;
    // The overlay is cut by the base image's layout and columns, so that one cell number fits
    // both.
    const int32_t index = LoadCharChip(name, layoutKind, framesPerRow);
    if (index == -1) {
        failed = 1;
        return false;
    }
    const platform::ImageSize size = WholeSize(index);
    const int columns = layoutKind == kLayoutSingleCell ? 1 : framesPerRow;
    const int rows = layoutKind == kLayoutSingleCell ? 1 : kCharChipRows;
    // An overlay has the base image's size: F x 4 cells, or for a single-cell base its one cell
    // (four of its cells would refuse every overlay of the right size).
    const int64_t expectedWidth = int64_t{columns} * cellWidth, expectedHeight = int64_t{rows} * cellHeight;
    if (size.width != expectedWidth || size.height != expectedHeight) {
        ShowErrorPopup(
            true,
            platform::FormatText(
                GetLocalizedText(u"重ねキャラチップのサイズがベースと異なります！ > 横%d 縦%d (ベース %d x %d)"),
                size.width, size.height, static_cast<int>(expectedWidth), static_cast<int>(expectedHeight)),
            ExecutionPositionText(), name);
        // Both copies of the name are emptied. They then compare equal in RefreshOverlays, and the
        // message is not shown again for the same refused image.
        if (i < character.overlayGraphics.size()) character.overlayGraphics[i].clear();
        overlayNames[i].clear();
        return true;
    }
    // The index stays at -1 until the size has been accepted.
    overlayCacheIndices[i] = index;
    overlayCellWidths[i] = size.width / columns;
    overlayCellHeights[i] = size.height / rows;
    overlayHalfWidths[i] = overlayCellWidths[i] / 2;
    overlayHeights[i] = overlayCellHeights[i];
    return true;
}

void CharacterSprite::RefreshOverlays(Game_Character& character, bool layoutChanged) {
    const size_t count = character.overlayGraphics.size();
    // Has to be worked out before the resize below, which makes the two counts equal.
    const bool all = ShellState.EventSpriteRefreshPending != 0 || layoutChanged || count != overlayNames.size();
    if (count != overlayNames.size()) {
        overlayCacheIndices.resize(count, -1);
        overlayNames.resize(count);
        overlayHalfWidths.resize(count, 0);
        overlayHeights.resize(count, 0);
        overlayCellWidths.resize(count, 0);
        overlayCellHeights.resize(count, 0);
    }
    for (size_t i = 0; i < count; ++i) {
        // The name is copied: a refused overlay clears the character's entry.
        const std::string name = character.overlayGraphics[i];
        if (!all && name == overlayNames[i]) continue;
        // Leaving here keeps overlaysChanged set; it is cleared only when the loop has gone
        // through each slot.
        if (!LoadOverlay(character, i, name)) return;
    }
    character.overlaysChanged = 0;
}

// Cells are numbered row by row from 1. With three frames, four directions, direction 4 and
// pattern 2, the row is 1: the standard layout gives 1 * 3 + 2 + 1 = 6, and standing-first gives 1
// * 4 + 2 + 2 = 8 while walking or 5 at rest.
void CharacterSprite::ChooseCell(const Game_Character& character) {
    if (tileGraphic >= 0) return;  // a tile graphic keeps the cell RefreshImage chose
    if (layoutKind == kLayoutSingleCell) {
        cell = 1;
        return;
    }
    const int d = character.direction, p = character.pattern;
    const int f = Frames();
    const bool walking = character.RecentlyMoved() || character.keepWalkAnimation == 1;
    int row = 0, base = 0, shadowBase = 0;
    if (EightDirectionChips() && d % 2 != 0) {
        // Odd directions are the diagonals: 1, 3, 7 and 9 become rows 0 to 3. There is no row for
        // 5, hence the different offset above it. The even directions 2, 4, 6 and 8 take the same
        // rows in the left half.
        row = d < 5 ? (d - 1) / 2 : (d - 3) / 2;
        base = framesPerRow / 2;
        shadowBase = shadowFramesPerRow / 2;
    } else {
        row = (d - 2) / 2;
    }
    // The shadow image has its own column count and no standing cells, so its cell is worked out
    // apart from the layout.
    shadowCell = row * shadowFramesPerRow + shadowBase + p + 1;
    switch (layoutKind) {
        case kLayoutStandingFirst:
            cell = row * framesPerRow + base + (walking ? p + 2 : 1);
            break;
        case kLayoutStandingHalf:
            // Each row holds the standing patterns first and the walking ones f columns later.
            // With three frames, row 1 and pattern 0 this gives 7 at rest and 10 walking.
            cell = row * framesPerRow + base + p + 1 + (walking ? f : 0);
            break;
        default:
            cell = row * framesPerRow + base + p + 1;
            break;
    }
    const std::vector<int32_t>* handles = CachedImageHandles(imageCacheIndex);
    // A fixed cell replaces the chosen one only if the image has it; 0 would be the whole picture.
    // The shadow keeps following direction and pattern.
    if (character.fixedCell >= 1 && handles && static_cast<size_t>(character.fixedCell) < handles->size())
        cell = character.fixedCell;
}

void CharacterSprite::UpdateAndDraw() {
    Game_Character* found = Character();
    if (found == nullptr || CurrentMap.mapId == -1) return;
    Game_Character& character = *found;
    // Refreshing comes first because the cell choice needs the current column counts and layout.
    RefreshImage();
    character.sprite = this;
    if (failed) return;
    SetMaskScreenUse(character.useMaskScreen);
    ChooseCell(character);

    const Game_MapState& map = CurrentMap;
    screenX = character.ScreenX(true) + map.shakeOffsetX;
    screenY = character.ScreenY(true) + map.shakeOffsetY;
    screenZ = character.ScreenZ() + map.shakeOffsetY;
    priority = character.PriorityOffset();
    // Opacity offsets and the soft-mode limit may leave 0..255.
    opacity = std::clamp(std::min<int>(character.opacity, kFullOpacity - SoftModeFlag) + character.OpacityOffset(), 0,
                         kFullOpacity);
    blendMode = character.blendMode;
    // Position, priority and blend mode are already up to date at this point, even for an
    // invisible character.
    if (opacity == 0) return;

    // Jumping or being raised by at least 1 lifts the character out of the bush, and it is drawn
    // whole.
    const bool inBush = map.IsBush(character.x, character.y) && !character.IsJumping() && character.altitude < 1;
    const int div = inBush ? kBushDivisor : 1;
    switch (blendMode) {
        case 0:
            if (opacity == kFullOpacity && !inBush)
                platform::SetDrawBlendMode(platform::BlendMode::None, kFullOpacity);
            else
                platform::SetDrawBlendMode(platform::BlendMode::Alpha, opacity / div);
            break;
        case 1:
            platform::SetDrawBlendMode(platform::BlendMode::Add, opacity / div);
            break;
        case 2:
            platform::SetDrawBlendMode(platform::BlendMode::Subtract, opacity / div);
            break;
        case 3:
            platform::SetDrawBlendMode(platform::BlendMode::MultiplyAlpha, opacity / div);
            break;
        default:
            break;
    }

    const std::vector<int32_t>* handles = CachedImageHandles(imageCacheIndex);
    // The cell may come from a pattern or tile number beyond what the image holds; nothing is
    // drawn then.
    if (handles == nullptr || cell < 0 || static_cast<size_t>(cell) >= handles->size()) return;

    Placement at;
    at.zoom = map.zoomPercent;
    at.scale = std::max(ScreenScale, 1);
    at.plain = at.scale == 1 && at.zoom == kPercent;
    // The zoom moves every point away from the zoom centre; products of up to 64 bits.
    auto zoomed = [&](int64_t v, int64_t centre) { return v + (v - centre) * (at.zoom - kPercent) / kPercent; };
    // With the centre at 160 and zoom 150, a point at 200 moves to 220 and one at 120 moves to
    // 100.
    at.x = zoomed(screenX, map.zoomX);
    at.y = zoomed(screenY, map.zoomY);
    int64_t z = zoomed(screenZ, map.zoomY);

    const int64_t t = TileSize;
    // Culling works in game pixels, so the window size is divided by the scale first.
    const int64_t gameWidth = ScreenWidth / at.scale, gameHeight = ScreenHeight / at.scale;
    const int64_t scaledWidth = at.Scaled(cellWidth), scaledHeight = at.Scaled(cellHeight);
    // The sides allow a full cell width plus a tile, more than the half width that is drawn. The
    // upper limit tests z, not y, and leaves four tiles.
    if (at.x + scaledWidth < -t || at.x - scaledWidth > gameWidth + t || z < -4 * t ||
        at.y - scaledHeight > gameHeight + t)
        return;
    // Added only after the culling test, so this offset does not affect whether the character is
    // drawn.
    at.y += CurrentScreenState.characterOffsetY;
    z += CurrentScreenState.characterOffsetY;

    if (const std::vector<int32_t>* shadows = CachedImageHandles(shadowCacheIndex); shadows && shadows->size() > 1) {
        // The shadow image can have fewer cells than the pattern asks for. Handle 0 is the whole
        // image, so the range starts at 1.
        shadowCell = std::clamp<int32_t>(shadowCell, 1, static_cast<int32_t>(shadows->size()) - 1);
        // Asked again each frame, so switching shadows off also hides one that is already loaded.
        if (ShadowsOn()) {
            const int64_t half = at.Scaled(shadowHalfWidth), tall = at.Scaled(shadowHeight);
            const int64_t a = std::max(character.altitude, 0);
            // The shadow shrinks with altitude up to a limit. For half 16 and altitude 32, m1 is
            // min(8, 4) = 4 and m2 is min(6, 8) = 6, so it is drawn 20 wide instead of 32 and
            // loses 4 rows at the top and at the bottom.
            const int64_t m1 = std::min(half / 2, a / 8), m2 = std::min(2 * half / 5, a / 4);
            platform::DrawImageStretched(
                (*shadows)[static_cast<size_t>(shadowCell)], Placement::At((at.x - half + m2) * at.scale),
                Placement::At((z - tall + m1) * at.scale), Placement::At((at.x + half - m2) * at.scale),
                Placement::At((z - m1) * at.scale), true);
        }
    }

    // Flash and colour loop: a tint per component, negative parts darken through the brightness,
    // positive ones are added in a second, additive pass.
    const bool tinted = character.flashFramesLeft > 0 || character.colorLoopFrames > 0;
    int tint[3] = {0, 0, 0};
    if (tinted) {
        const int64_t g = int64_t{character.flashFramesLeft} * kTintUnit / std::max(character.flashDuration, 1);
        const int64_t frames = character.colorLoopFrames, counter = character.colorLoopCounter;
        int64_t g2 = g;
        // For 30 frames, mode 0 goes from 1000 at counter 0 down to 0 at 30 and back up to 1000 at
        // 60. Mode 1 only falls, with 500 at counter 15. Other modes share the strength of the
        // flash.
        if (character.colorLoopMode == 0) g2 = std::llabs(counter - frames) * kTintUnit / std::max<int64_t>(frames, 1);
        if (character.colorLoopMode == 1) g2 = (frames - counter) * kTintUnit / std::max<int64_t>(frames, 1);
        for (int c = 0; c < 3; ++c) {
            // A component of 50 at strength 500 becomes 25, and 25 * 2.55 is cut to 63.
            const double flash =
                std::trunc(kTintScale * double(TintComponent(character.flashColor, c) * g / kTintUnit));
            const double loop = kTintScale * double(TintComponent(character.colorLoopColor, c) * g2 / kTintUnit);
            // Bounded while still a double, because converting a value outside the range of int is
            // undefined.
            tint[c] = static_cast<int>(std::clamp(std::trunc(loop + flash), -1e9, 1e9));
        }
        auto darken = [](int v) { return v <= 0 ? std::clamp(kFullOpacity + v, 0, kFullOpacity) : kFullOpacity; };
        // A tint of (63, -63, 0) gives brightness 255, 192, 255 here; the 63 of red is left to the
        // additive pass.
        platform::SetDrawBrightness(darken(tint[0]), darken(tint[1]), darken(tint[2]));
    }

    // The base cell and every overlay showing the same cell, whole or split at the bush line.
    const int bushRows = std::min(TileSize / 2, cellHeight);
    // The flag is true for the normal pass, where the upper rows need their own blend. In the tint
    // pass it is false, so both parts stay additive.
    auto drawAll = [&](bool bushBlendFirst) {
        auto drawOne = [&](int32_t image, int half, int tall, int width) {
            if (!inBush) {
                at.Draw(image, half, tall);
                return;
            }
            // The lower rows with the bush blend set before, the rest at full opacity.
            const int split = std::min(bushRows, tall);
            at.DrawRows(image, half, tall, width, tall - split, split);
            // The cast depends on the numeric order of the BlendMode enumerators; reordering them
            // would change how the upper rows are blended.
            if (bushBlendFirst) platform::SetDrawBlendMode(static_cast<platform::BlendMode>(blendMode + 1), opacity);
            at.DrawRows(image, half, tall, width, 0, tall - split);
        };
        // Read before the base cell is drawn, because drawing its upper rows changes the mode.
        const platform::BlendMode bushMode = platform::DrawBlendMode();
        drawOne((*handles)[static_cast<size_t>(cell)], halfWidth, height, cellWidth);
        for (size_t i = 0; i < overlayCacheIndices.size(); ++i) {
            const std::vector<int32_t>* overlay = CachedImageHandles(overlayCacheIndices[i]);
            if (overlay == nullptr || static_cast<size_t>(cell) >= overlay->size()) continue;
            // The image drawn before left the mode and opacity of its upper rows, so the bush
            // blend is set again for the lower rows of this overlay.
            if (inBush && bushBlendFirst) platform::SetDrawBlendMode(bushMode, opacity / div);
            drawOne((*overlay)[static_cast<size_t>(cell)], overlayHalfWidths[i], overlayHeights[i],
                    overlayCellWidths[i]);
        }
    };
    drawAll(true);
    if (tinted) {
        platform::SetDrawBlendMode(platform::BlendMode::Add, kFullOpacity);
        auto lift = [](int v) { return std::clamp(v, 0, kFullOpacity); };
        // Negative parts become 0 and add nothing, as the first pass has already darkened them.
        platform::SetDrawBrightness(lift(tint[0]), lift(tint[1]), lift(tint[2]));
        drawAll(false);
    }
    // Runs after both passes have used their own brightness. The early returns that skip it lie
    // before the brightness is touched.
    CurrentScreenState.ApplyTone(false, false);
}
