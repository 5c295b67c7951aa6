// The drawn image of one map character (the player, a follower or a map event): its char-chip
// image or the tile that serves as its graphic, its shadow and up to five overlay images, all
// through the image cache. Each frame it picks the cell for the character's direction and
// pattern and draws it with its bottom centre on the character's screen position, with the
// character's opacity, blend mode, flash and colour loop, bush depth, the map zoom and the screen
// tone.
//
// A char-chip image holds 4 rows of F cells; F follows the layout kind the file name gives and
// the basic settings (f frames per direction, 3 or 5; eight-direction chips hold a straight
// direction in the left half of a row and a diagonal in the right half):
//   layout 0 (any other name)  2f (f with four-direction chips)
//   layout 1 ("T.png")         2f + 2 (f + 1): a standing cell before the walking cells
//   layout 2 ("TX.png")        4f (2f): f standing cells, then f walking cells
//   layout -1 ("$.png")        the whole image is one cell
// A shadow image (system database type 9) holds 4 rows of 2f (f) cells.
//
// The sprite names its character by kind and index rather than by address, since the map's
// event list is replaced when the map or a save changes it; the character's `sprite` field
// points back at the sprite that drew it last.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class Game_Character;

// The character a sprite draws.
struct SpriteSubject {
    enum class Kind { None, Player, Follower, Event };
    Kind kind = Kind::None;
    // Follower 0..4, or the index in the current map's event list.
    int32_t index = 0;

    static SpriteSubject Player() { return {Kind::Player, 0}; }
    static SpriteSubject Follower(int32_t i) { return {Kind::Follower, i}; }
    static SpriteSubject Event(int32_t i) { return {Kind::Event, i}; }
};

// Char-chip layout kinds of Game_Character::layoutKind.
inline constexpr int kLayoutStandard = 0;
inline constexpr int kLayoutStandingFirst = 1;
inline constexpr int kLayoutStandingHalf = 2;
inline constexpr int kLayoutSingleCell = -1;
// Rows of a char-chip image (one per straight direction, or direction pair).
inline constexpr int kCharChipRows = 4;
// Cells per row of a tile graphic's image (the tile-set image).
inline constexpr int kTileGraphicColumns = 8;
// The shadow number of a character without a shadow.
inline constexpr int kNoShadow = 255;

class CharacterSprite {
public:
    // A sprite without a character: draws nothing.
    CharacterSprite() = default;
    // A sprite of `subject`, with its images loaded and the character's back pointer set.
    explicit CharacterSprite(SpriteSubject subject);

    // Refreshes the images when needed, computes the cell and position and draws the character.
    void UpdateAndDraw();
    // Reloads the base, shadow and overlay images when the character's graphic changed.
    void RefreshImage();
    // 0: cells per image row (1 for a tile graphic); 1: rows (1 for a tile graphic); 2: the
    // current cell.
    int32_t ChipInfo(int32_t kind) const;
    // The character drawn, or null when it no longer exists.
    Game_Character* Character() const;

    SpriteSubject subject;
    // Image cache index of the base image (-1 none) and the cell drawn (1 the first cell).
    int32_t imageCacheIndex = -1;
    int32_t cell = 0;
    int32_t shadowCell = 0;
    int32_t shadowCacheIndex = -1;
    // Where the bottom centre of the cell was placed (pixels), the draw-priority offset and the
    // draw-row key.
    int32_t screenX = 0;
    int32_t screenY = 0;
    int32_t priority = 0;
    int32_t screenZ = 0;
    int32_t opacity = 0;
    int32_t blendMode = 0;
    // The character's tileGraphic and graphicFile when the image was loaded.
    int32_t tileGraphic = -1;
    int32_t halfWidth = 0;
    int32_t height = 0;
    int32_t shadowHalfWidth = 0;
    int32_t shadowHeight = 0;
    std::string imageName;
    // Loading an image failed: the sprite draws nothing until it is built again.
    uint8_t failed = 0;
    int32_t cellWidth = 0;
    int32_t cellHeight = 0;
    int32_t layoutKind = 0;
    int32_t framesPerRow = 6;
    int32_t shadowFramesPerRow = 0;
    // Per overlay layer: cache index (-1 none), the name loaded and its cell metrics.
    std::vector<int32_t> overlayCacheIndices;
    std::vector<std::string> overlayNames;
    std::vector<int32_t> overlayHalfWidths;
    std::vector<int32_t> overlayHeights;
    std::vector<int32_t> overlayCellWidths;
    std::vector<int32_t> overlayCellHeights;

private:
    void RefreshBase(Game_Character& character);
    void RefreshShadow(Game_Character& character, bool baseReloaded);
    void RefreshOverlays(Game_Character& character, bool layoutChanged);
    // Loads overlay layer i from `name`; false when the layer had to be dropped.
    bool LoadOverlay(Game_Character& character, size_t i, const std::string& name);
    // The cell of the char-chip for the character's direction and pattern (also shadowCell).
    void ChooseCell(const Game_Character& character);
};
