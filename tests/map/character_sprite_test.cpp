// Character sprites: the cell of each layout and direction, placement, opacity, bush, tint,
// shadows, overlays and tile graphics.
#include "map/character_sprite.h"

#include <gtest/gtest.h>

#include "core/error_front.h"
#include "data/database.h"
#include "data/database_access.h"
#include "map/game_map_state.h"
#include "map/game_player.h"
#include "map/tile_layer_renderer.h"
#include "platform/window.h"
#include "state/shell_state.h"
#include "support/map_draw_scene.h"
#include "support/map_image_writer.h"

namespace {

using platform::PixelBuffer;
using platform::RgbColour;
using testsupport::MapDrawScene;
using testsupport::TestMap;

// Cells are as wide as a tile but 8 pixels taller, so a character reaches into the tile above its
// own.
constexpr int kTile = 16;
constexpr int kCellWidth = 16;
constexpr int kCellHeight = 24;
// Red stays below 255 to leave room for brightening, and both colours have red parts that
// HasFadedRed can tell apart from a blend.
const uint32_t kRed = RgbColour(200, 0, 0);
const uint32_t kGrey = RgbColour(50, 50, 50);

class Sprites : public ::testing::Test {
protected:
    // The system database is copied before the body replaces it. The images and map data are set
    // up first, and Apply then makes the map current for the tests.
    Sprites() : scene(96, 96, kTile), savedSystem(SystemDatabase) {
        // Solid char-chips of 16 x 24 cells for every layout (eight-direction chips, 3 frames).
        scene.WriteImage("Hero.png", PixelBuffer(6 * kCellWidth, 4 * kCellHeight, kRed));
        // The layouts differ in columns per half, with straight directions on the left and
        // diagonals on the right: 3 for a plain name, 4 for "T" and 6 for "TX".
        scene.WriteImage("HeroT.png", PixelBuffer(8 * kCellWidth, 4 * kCellHeight, kRed));
        scene.WriteImage("HeroTX.png", PixelBuffer(12 * kCellWidth, 4 * kCellHeight, kRed));
        scene.WriteImage("Statue$.png", PixelBuffer(kCellWidth, kCellHeight, kRed));
        scene.WriteImage("Shadow.png", testsupport::ShadowPixels(6, kCellWidth, kCellHeight));
        scene.WriteImage("Tiles.png", testsupport::TilesetPixels(kTile, 1));
        TestMap map(6, 6, 8);
        // Chip 1 carries the bush flag and is put at column 1, row 4, where the bush test places
        // the feet.
        map.SetFlags(TestMap::TileChip(1), kTileBush);
        map.SetTile(0, 1, 4, 1);
        map.state.tilesetImage = "Tiles.png";
        map.Apply();
        Place(2, 3);
        // No shadow by default, so pixel checks see just the character and the background.
        Player.pageOptions = {kNoShadow};
        SystemDatabase = Database();
        // Ten types make type 9 the last valid one; its entry 0 names the shadow image.
        ResizeDatabaseTypes(SystemDatabase, 10);
        SetDatabaseString(SystemDatabase, 9, 0, 0, "Shadow.png");
    }
    // Puts the shared database back so that later tests do not see the shadow entry.
    ~Sprites() override { SystemDatabase = savedSystem; }

    // Takes whole tiles and stores half tiles. The drawn position is set along with the logical
    // one, as it would otherwise stay at its previous place.
    static void Place(int column, int row) {
        Player.x = 2 * column;
        Player.y = 2 * row;
        Player.realX = HalfTilesToQuarterPixels(Player.x);
        Player.realY = HalfTilesToQuarterPixels(Player.y);
    }
    // Draws the player once on a grey screen.
    CharacterSprite& Draw(const std::string& graphic) {
        // A new sprite for each call keeps image indices and cells from an earlier draw out of the
        // result. The returned reference is to the fixture's own sprite, which the next call
        // overwrites.
        Player.SetGraphic(graphic);
        sprite = CharacterSprite(SpriteSubject::Player());
        platform::BackBuffer().Fill(kGrey);
        sprite.UpdateAndDraw();
        return sprite;
    }
    // Whether the frame holds a red that is neither full nor absent: a faded part.
    bool HasFadedRed() const {
        // Looks at the red component alone: 200 is the character, 50 the background and 0 a pixel
        // without red. Half-faded red over the grey would give 125, for example.
        for (uint32_t p : scene.Frame().pixels) {
            const uint32_t r = (p >> 16) & 0xFF;
            if (r != 200 && r != 50 && r != 0) return true;
        }
        return false;
    }

    MapDrawScene scene;
    Database savedSystem;
    CharacterSprite sprite;
};

// Cells count from 1, row by row. Directions 2 and 1 use the first row, 4 and 3 the second, 6 and
// 7 the third, 8 and 9 the fourth.
TEST_F(Sprites, TheCellFollowsLayoutDirectionPatternAndWalking) {
    struct Case {
        const char* file;
        int direction, pattern;
        bool walking;
        int32_t cell;
    };
    // In "Hero.png", direction 3 with pattern 2 is row 1, right half: 6 + 3 + 2 + 1 = 12. In
    // "HeroT.png" a standing character takes the first column of its half, 8 + 1 = 9, and walking
    // pattern 1 comes after it at 11. In "HeroTX.png" walking skips the three standing columns: 24
    // + 3 + 1 + 1 = 29 against 26.
    for (const Case& c : std::vector<Case>{{"Hero.png", 2, 1, false, 2},
                                           {"Hero.png", 8, 0, false, 19},
                                           {"Hero.png", 3, 2, false, 12},
                                           {"Hero.png", 1, 0, false, 4},
                                           {"Hero.png", 7, 1, false, 17},
                                           {"Hero.png", 9, 1, true, 23},
                                           {"HeroT.png", 4, 1, false, 9},
                                           {"HeroT.png", 4, 1, true, 11},
                                           {"HeroT.png", 3, 0, true, 14},
                                           {"HeroTX.png", 6, 1, false, 26},
                                           {"HeroTX.png", 6, 1, true, 29},
                                           {"HeroTX.png", 9, 0, true, 46},
                                           {"Statue$.png", 6, 2, true, 1}}) {
        Player.direction = static_cast<int16_t>(c.direction);
        Player.pattern = static_cast<int16_t>(c.pattern);
        // Keeping the walk animation on selects the walking cells without having to move the
        // player.
        Player.keepWalkAnimation = c.walking ? 1 : 0;
        EXPECT_EQ(Draw(c.file).cell, c.cell) << c.file << " " << c.direction << " " << c.pattern << " " << c.walking;
    }
    // A fixed cell wins when the image has it.
    Player.fixedCell = 5;
    EXPECT_EQ(Draw("Hero.png").cell, 5);
    // The image has 6 x 4 = 24 cells, so 25 does not exist and the cell is chosen from the
    // direction as usual.
    Player.fixedCell = 25;
    EXPECT_NE(Draw("Hero.png").cell, 25);
}

// With three columns and no diagonal half, pattern 1 is the second cell of a row: 1 and 3 use the
// first row, 7 the third (6 + 2 = 8) and 9 the fourth (9 + 2 = 11).
TEST_F(Sprites, FourDirectionChipsShowDiagonalsInTheirStraightRows) {
    TheBasicSettings.byteSettings[BasicSettings::kByteCharacterDirections] = 4;
    scene.WriteImage("Four.png", PixelBuffer(3 * kCellWidth, 4 * kCellHeight, kRed));
    Player.pattern = 1;
    for (auto [direction, cell] : {std::pair{3, 2}, std::pair{7, 8}, std::pair{9, 11}, std::pair{1, 2}}) {
        Player.direction = static_cast<int16_t>(direction);
        EXPECT_EQ(Draw("Four.png").cell, cell) << direction;
    }
}

TEST_F(Sprites, UnscaledTheCellsBottomCentreIsTheCharactersScreenPosition) {
    Draw("Hero.png");
    // Tile (2, 3): x 40, feet at y 64.
    EXPECT_EQ(sprite.screenX, 40);
    EXPECT_EQ(sprite.screenY, 64);
    // The cell covers x 32 to 47 and y 40 to 63. Two opposite corners are checked inside it, then
    // one pixel beyond each of its four sides.
    EXPECT_EQ(scene.Frame().At(32, 40), kRed);
    EXPECT_EQ(scene.Frame().At(47, 63), kRed);
    EXPECT_EQ(scene.Frame().At(31, 40), kGrey);
    EXPECT_EQ(scene.Frame().At(48, 50), kGrey);
    EXPECT_EQ(scene.Frame().At(40, 64), kGrey);
    EXPECT_EQ(scene.Frame().At(40, 39), kGrey);
}

TEST_F(Sprites, OpacityStaysWithinItsRange) {
    struct Case {
        int opacity, offset, drawn;
    };
    // The drawn opacity is the sum of both values, held between 0 and 255: 100 + 50 gives 150,
    // while 100 - 200 gives 0.
    for (const Case& c : std::vector<Case>{{255, -255, 0}, {255, 100, 255}, {100, -200, 0}, {100, 50, 150}}) {
        Player.opacity = static_cast<int16_t>(c.opacity);
        Player.opacityTarget = c.offset;
        Draw("Hero.png");
        EXPECT_EQ(sprite.opacity, c.drawn) << c.opacity << " " << c.offset;
        // At 0 the background must come through unchanged.
        if (c.drawn == 0) {
            EXPECT_EQ(scene.Frame().At(40, 50), kGrey);
        }
    }
}

TEST_F(Sprites, ABushHidesTheFeetUnlessTheCharacterIsOffTheGround) {
    Place(1, 3);  // feet on the bush tile (1, 4)... the character's cell is (1, 3) + its lower half row
    // Half a tile further down, at y 7; the drawn position has to follow.
    Player.y += 1;
    Player.realY = HalfTilesToQuarterPixels(Player.y);
    // Without a bush here the two later checks for no fading would pass for the wrong reason.
    ASSERT_TRUE(CurrentMap.IsBush(Player.x, Player.y));
    Draw("Hero.png");
    EXPECT_TRUE(HasFadedRed());
    Player.altitude = 1;
    Draw("Hero.png");
    EXPECT_FALSE(HasFadedRed());
    // Back on the ground, so that the jump alone has to explain the missing fade.
    Player.altitude = 0;
    Player.jumpCount = Player.jumpPeak = 4;
    Draw("Hero.png");
    EXPECT_FALSE(HasFadedRed());
}

TEST_F(Sprites, AFlashDarkensAndLightensThroughTheBrightness) {
    // The darkening stops one step short of full, which is why red ends at 1 and not at 0.
    Player.StartFlash(0x000000, 10);  // every component -100: 2.55 x -100 truncates to -254
    Draw("Hero.png");
    EXPECT_EQ(scene.Frame().At(40, 50), RgbColour(1, 0, 0));
    // 0x9B is 155, and 155 - 100 gives the +55; 2.55 x 55 truncates to 140. Red is capped at 255,
    // and green and blue stay 0 because the pass brightens the image's own colour instead of
    // adding white.
    Player.StartFlash(0x9B9B9B, 10);  // +55 each: the additive pass brightens by 140
    Draw("Hero.png");
    EXPECT_EQ(scene.Frame().At(40, 50), RgbColour(255, 0, 0));
}

TEST_F(Sprites, ShadowsUseTheirOwnColumnsAndOnlyWhenTheSettingIsOn) {
    // Selects entry 0 of system database type 9, the shadow image from the fixture.
    Player.pageOptions = {0};
    Draw("Statue$.png");
    EXPECT_EQ(sprite.cell, 1);
    // The base image has a single cell, yet the shadow keeps the six columns of its own image.
    EXPECT_EQ(sprite.shadowFramesPerRow, 6);
    EXPECT_NE(sprite.shadowCacheIndex, -1);
    EXPECT_EQ(Player.loadedShadow, 0);
    TheBasicSettings.byteSettings[5] = 0;
    Draw("Hero.png");
    EXPECT_EQ(sprite.shadowCacheIndex, -1);
    // Switched on again, so that the next missing shadow is due to the entry and not to the
    // setting.
    TheBasicSettings.byteSettings[5] = 1;
    Player.pageOptions = {7};  // no such entry: no shadow, and no error
    Draw("Hero.png");
    EXPECT_EQ(sprite.shadowCacheIndex, -1);
    EXPECT_TRUE(ErrorPopupHistory().empty());
    // An empty graphic name leaves the sprite without an image.
    Draw("");
    EXPECT_EQ(sprite.imageCacheIndex, -1);
}

// An overlay is accepted when its size fits the layout of the base: 6 x 4 cells here, the same as
// "Hero.png".
TEST_F(Sprites, OverlaysMustMatchTheBaseImage) {
    scene.WriteImage("Hat.png", PixelBuffer(6 * kCellWidth, 4 * kCellHeight, RgbColour(0, 0, 200)));
    Player.SetOverlayGraphic("Hat.png", 1);
    Draw("Hero.png");
    ASSERT_EQ(sprite.overlayCacheIndices.size(), 1u);
    EXPECT_NE(sprite.overlayCacheIndices[0], -1);
    // The overlay is drawn after the base, so its blue covers the red.
    EXPECT_EQ(scene.Frame().At(40, 50), RgbColour(0, 0, 200));
    // Right for a standard chip, wrong for a "T.png" base: refused and dropped.
    Player.SetOverlayGraphic("Hat.png", 1);
    Draw("HeroT.png");
    ASSERT_EQ(ErrorPopupHistory().size(), 1u);
    EXPECT_NE(ErrorPopupHistory()[0].find("Hat.png"), std::string::npos);
    EXPECT_EQ(sprite.overlayCacheIndices[0], -1);
    // The name is cleared on the player as well, not just in the sprite.
    EXPECT_EQ(Player.overlayGraphics[0], "");
    // A single-cell base takes an overlay of its own size.
    scene.WriteImage("Crown.png", PixelBuffer(kCellWidth, kCellHeight, RgbColour(0, 0, 200)));
    Player.SetOverlayGraphic("Crown.png", 1);
    Draw("Statue$.png");
    // Still the one error from before, so this overlay was accepted.
    EXPECT_EQ(ErrorPopupHistory().size(), 1u);
    EXPECT_NE(sprite.overlayCacheIndices[0], -1);
}

// tileGraphic counts from 0 and cells from 1, so tile 3 is cell 4. The cell takes the tile's size
// instead of a chip's.
TEST_F(Sprites, ATileGraphicShowsItsTile) {
    Player.tileGraphic = 3;
    Draw("");
    EXPECT_EQ(sprite.cell, 4);
    EXPECT_EQ(sprite.ChipInfo(0), 1);
    EXPECT_EQ(sprite.ChipInfo(1), 1);
    EXPECT_EQ(Player.cellWidth, kTile);
    // The same pattern is generated again for comparison. The middle of the drawn tile at (40, 56)
    // must match the middle of the fourth tile in the image at (56, 8).
    const PixelBuffer tiles = testsupport::TilesetPixels(kTile, 1);
    EXPECT_EQ(scene.Frame().At(40, 64 - kTile / 2), tiles.At(3 * kTile + kTile / 2, kTile / 2));
}

}  // namespace
