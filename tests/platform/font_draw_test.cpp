// String drawing: placement, the draw state, edges, scaled and rotated strings, and the reviewed
// goldens tests/golden/font_types.png and font_transforms.png (GAME_UPDATE_GOLDENS=1 writes them
// anew; look at them before committing).
#include <gtest/gtest.h>

#include <string>
#include <numbers>

#include "platform/font.h"
#include "platform/graphics.h"
#include "support/fresh_graphics.h"
#include "support/golden.h"

namespace {

using platform::BlendMode;
using platform::PixelBuffer;
using platform::RgbColour;

// Mixes Latin, a digit, hiragana, katakana, kanji, half-width kana and full-width punctuation, so
// one line shows narrow and wide glyphs side by side. The font_types golden is drawn from it, so
// changing a character means writing that golden anew.
const std::string kMixedLine = "Aa1 あア漢字 ｱｲｳ ！？";

class FontDraw : public ::testing::Test {
protected:
    // Tests create fonts without deleting them, so handles are dropped on both sides of each test
    // and none carries over.
    void SetUp() override { platform::DeleteAllFontHandles(); }
    void TearDown() override { platform::DeleteAllFontHandles(); }
    // A fresh target of a size, filled with a colour, made the draw target.
    int Target(int width, int height, uint32_t fill) {
        const int image = platform::MakeScreenImage(width, height, false);
        platform::SetDrawTarget(image);
        // The fill must replace pixels outright. A blend mode left by an earlier draw would mix
        // into the background, and InkBox would then count the whole target as ink. Tests
        // therefore set their own blend mode after calling Target.
        platform::SetDrawBlendMode(BlendMode::None, 255);
        platform::DrawBox(0, 0, width, height, fill, true);
        return image;
    }
    // As a fixture member it is built before SetUp and destroyed after TearDown, so both
    // DeleteAllFontHandles calls run while it exists.
    testsupport::FreshGraphics graphics_;
};

// Right and bottom are exclusive: ink in columns 3 to 5 gives left 3, right 6 and width 3.
struct Box {
    // The starting values are inverted so that the first ink pixel replaces all four. With no ink
    // they stay, giving a huge left and a negative width, which fails the checks on left and
    // right.
    int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
};

// The box of the pixels that differ from the background.
Box InkBox(const PixelBuffer& pixels, uint32_t background) {
    // Compares whole colour values, so even a faint blended pixel widens the box.
    Box box;
    for (int y = 0; y < pixels.height; ++y)
        for (int x = 0; x < pixels.width; ++x)
            if (pixels.At(x, y) != background) {
                box.left = std::min(box.left, x);
                box.top = std::min(box.top, y);
                box.right = std::max(box.right, x + 1);
                box.bottom = std::max(box.bottom, y + 1);
            }
    return box;
}

TEST_F(FontDraw, StringsStandInTheirCellsAtThePosition) {
    const uint32_t black = RgbColour(0, 0, 0);
    const int font = platform::CreateFontHandle("ＭＳ ゴシック", 20, -1, platform::kFontTypeNormal);
    const auto info = platform::GetFontInfo(font);
    ASSERT_TRUE(info);
    EXPECT_GT(info->ascent, 12);
    EXPECT_LT(info->ascent, 20);
    // Two full-width glyphs at size 20 fill 40 columns, so for x = 7 the ink must start in 7 to 10
    // and its exclusive right edge must fall in 43 to 47. The slack allows for blank columns
    // inside the cells.
    for (int x : {0, 7, 33}) {
        const int target = Target(120, 60, black);
        platform::DrawFontString(font, x, 10, "漢字", RgbColour(255, 255, 255));
        const Box box = InkBox(platform::ReadImagePixels(target), black);
        EXPECT_GE(box.left, x);
        EXPECT_LE(box.left, x + 3);
        EXPECT_LE(box.right, x + 40);
        EXPECT_GE(box.right, x + 36);
        EXPECT_GE(box.top, 10);
        EXPECT_LE(box.bottom, 30);
        platform::DeleteImage(target);
    }
    // Off the target's edges nothing breaks, and what lies inside still shows.
    const int target = Target(40, 40, black);
    // The first cell covers columns -15 to 4 and is cut by the left edge, so its remaining ink
    // must reach column 0.
    EXPECT_TRUE(platform::DrawFontString(font, -15, -12, "漢字", RgbColour(255, 255, 255)));
    // The position is close to the int limit, so the clipping arithmetic has little headroom. The
    // draw must still report success and leave the earlier ink as it was.
    EXPECT_TRUE(platform::DrawFontString(font, 2000000000, 2000000000, "漢字", RgbColour(255, 255, 255)));
    EXPECT_EQ(InkBox(platform::ReadImagePixels(target), black).left, 0);
}

TEST_F(FontDraw, DrawStateAppliesToText) {
    const int font = platform::CreateFontHandle("ＭＳ ゴシック", 16, -1, platform::kFontTypeNormal);
    const uint32_t grey = RgbColour(100, 100, 100);
    // A one-bit font draws only full-coverage pixels, so each drawn pixel shows the state fully.
    struct Case {
        BlendMode mode;
        int param;
        int r, g, b;
        uint32_t expected;
    };
    // Each expected colour follows from text (200, 150, 50) over grey 100. Alpha 128 moves about
    // half way: 100 + 100 * 128 / 255 gives 150. Brightness scales the text first: 200 * 128 / 255
    // gives 100. Add clamps 300 to 255, and Subtract clamps 100 - 200 to 0. No result may equal
    // the grey, or its pixels would be skipped as background.
    const Case cases[] = {
        {BlendMode::None, 255, 255, 255, 255, RgbColour(200, 150, 50)},
        {BlendMode::Alpha, 128, 255, 255, 255, RgbColour(150, 125, 75)},
        {BlendMode::None, 255, 128, 255, 0, RgbColour(100, 150, 0)},
        {BlendMode::Add, 255, 255, 255, 255, RgbColour(255, 250, 150)},
        {BlendMode::Subtract, 255, 255, 255, 255, RgbColour(0, 0, 50)},
    };
    for (const Case& c : cases) {
        const int target = Target(32, 24, grey);
        platform::SetDrawBlendMode(c.mode, c.param);
        platform::SetDrawBrightness(c.r, c.g, c.b);
        platform::DrawFontString(font, 4, 4, "田", RgbColour(200, 150, 50));
        // Target resets the blend mode but not the brightness, so it is restored here before the
        // next case fills its background.
        platform::SetDrawBrightness(255, 255, 255);
        const PixelBuffer pixels = platform::ReadImagePixels(target);
        int drawn = 0;
        for (uint32_t p : pixels.pixels)
            if (p != grey) {
                EXPECT_EQ(p, c.expected) << static_cast<int>(c.mode);
                ++drawn;
            }
        // Without a minimum count, a draw that produced nothing would pass, as the colour check
        // would never run.
        EXPECT_GT(drawn, 20);
        platform::DeleteImage(target);
    }
}

TEST_F(FontDraw, EdgeSurroundsTheBodyInItsOwnColour) {
    const uint32_t black = RgbColour(0, 0, 0), white = RgbColour(255, 255, 255), red = RgbColour(255, 0, 0);
    const int plain = platform::CreateFontHandle("ＭＳ ゴシック", 16, -1, platform::kFontTypeNormal);
    const int edged = platform::CreateFontHandle("ＭＳ ゴシック", 16, -1, platform::kFontTypeEdge, 7, 2);
    int target = Target(40, 40, black);
    platform::DrawFontString(plain, 10, 10, "田", white);
    const Box body = InkBox(platform::ReadImagePixels(target), black);
    platform::DeleteImage(target);

    target = Target(40, 40, black);
    // Starts two pixels up and left of the plain draw to make up for the edge thickness of 2, so
    // both bodies can be compared in place.
    platform::DrawFontString(edged, 8, 8, "田", white, red);
    const PixelBuffer pixels = platform::ReadImagePixels(target);
    // The body lands where the plain glyph did (two pixels in from the cell), the edge two
    // pixels around it.
    const Box all = InkBox(pixels, black);
    EXPECT_EQ(all.left, body.left - 2);
    EXPECT_EQ(all.top, body.top - 2);
    EXPECT_EQ(all.right, body.right + 2);
    EXPECT_EQ(all.bottom, body.bottom + 2);
    int whites = 0, reds = 0;
    for (uint32_t p : pixels.pixels) {
        whites += p == white;
        reds += p == red;
        // This type has no antialiasing, so a blended shade between body, edge and background is
        // an error.
        EXPECT_TRUE(p == white || p == red || p == black);
    }
    EXPECT_GT(whites, 20);
    EXPECT_GT(reds, whites);
    // The left stroke of this glyph is vertical, so two pixels outside it, just below its top,
    // must be edge.
    EXPECT_EQ(pixels.At(body.left - 2, body.top + 1), red);
}

TEST_F(FontDraw, ScaledAndRotatedStringsKeepTheirShape) {
    const uint32_t black = RgbColour(0, 0, 0);
    const int font = platform::CreateFontHandle("ＭＳ ゴシック", 16, -1, platform::kFontTypeNormal);
    int target = Target(200, 200, black);
    platform::DrawFontString(font, 20, 20, "漢字", RgbColour(255, 255, 255));
    const Box plain = InkBox(platform::ReadImagePixels(target), black);
    platform::DeleteImage(target);

    // Scale 1 at a whole position draws the same pixels as the plain draw.
    target = Target(200, 200, black);
    platform::DrawFontStringScaled(font, 20.0f, 20.0f, 1.0, 1.0, "漢字", RgbColour(255, 255, 255));
    const Box same = InkBox(platform::ReadImagePixels(target), black);
    EXPECT_EQ(same.left, plain.left);
    EXPECT_EQ(same.Width(), plain.Width());
    EXPECT_EQ(same.Height(), plain.Height());
    platform::DeleteImage(target);

    target = Target(200, 200, black);
    platform::DrawFontStringScaled(font, 10.0f, 10.0f, 3.0, 2.0, "漢字", RgbColour(255, 255, 255));
    const Box scaled = InkBox(platform::ReadImagePixels(target), black);
    // The tolerances equal the scale factors, so each allows one source pixel of difference.
    EXPECT_NEAR(scaled.Width(), plain.Width() * 3, 3);
    EXPECT_NEAR(scaled.Height(), plain.Height() * 2, 2);
    // Only the blank space before the ink is scaled, not the position: ink one pixel in from x =
    // 20 lands near 10 + 1 * 3 = 13.
    EXPECT_NEAR(scaled.left, 10 + (plain.left - 20) * 3, 1);
    platform::DeleteImage(target);

    // A quarter turn clockwise about the cell corner: the string runs downward, to the left of x.
    target = Target(200, 200, black);
    // With y pointing down, a point (x, y) of the string goes to (100 - y, 50 + x), so width and
    // height swap.
    platform::DrawFontStringRotated(font, 100, 50, 0, 0, 1, 1, std::numbers::pi / 2, "漢字", RgbColour(255, 255, 255));
    const Box turned = InkBox(platform::ReadImagePixels(target), black);
    EXPECT_NEAR(turned.Width(), plain.Height(), 1);
    EXPECT_NEAR(turned.Height(), plain.Width(), 1);
    EXPECT_LE(turned.right, 100);
    EXPECT_GE(turned.top, 50);
    platform::DeleteImage(target);

    // Nothing visible, nothing drawn; no temporary image is left behind.
    const int images = platform::CountImages();
    EXPECT_TRUE(platform::DrawFontStringScaled(font, 0, 0, 2, 2, "   ", RgbColour(255, 255, 255)));
    EXPECT_TRUE(platform::DrawFontStringRotated(font, 0, 0, 0, 0, 2, 2, 1, "", RgbColour(255, 255, 255)));
    EXPECT_EQ(platform::CountImages(), images);
}

TEST_F(FontDraw, EveryFontTypeMatchesTheGolden) {
    const int target = Target(300, 150, RgbColour(70, 100, 150));
    struct Line {
        const char* family;
        int type;
        int thickness;
        int edge;
    };
    const Line lines[] = {
        {"ＭＳ ゴシック", platform::kFontTypeNormal, 5, 0},
        {"ＭＳ ゴシック", platform::kFontTypeEdge, 5, 1},
        {"ＭＳ ゴシック", platform::kFontTypeAntialiasing8x8, 5, 0},
        {"ＭＳ ゴシック", platform::kFontTypeAntialiasingEdge8x8, 5, 2},
        {"ＭＳ Ｐゴシック", platform::kFontTypeAntialiasing8x8, 8, 0},
        {"ＭＳ Ｐゴシック", platform::kFontTypeAntialiasingEdge8x8, 8, 1},
    };
    int y = 4;
    for (const Line& line : lines) {
        const int font = platform::CreateFontHandle(line.family, 18, line.thickness, line.type, 7, line.edge);
        platform::DrawFontString(font, 6, y, kMixedLine, RgbColour(255, 255, 255), RgbColour(20, 20, 40));
        y += 24;
    }
    EXPECT_TRUE(testsupport::MatchesGolden(platform::ReadImagePixels(target), "font_types"));
}

TEST_F(FontDraw, TransformsAndBlendsMatchTheGolden) {
    const int target = Target(320, 200, RgbColour(40, 40, 60));
    const int font = platform::CreateFontHandle("ＭＳ ゴシック", 16, -1, platform::kFontTypeAntialiasingEdge8x8, 7, 1);
    platform::SetDrawSampling(platform::SamplingMode::Bilinear);
    platform::DrawFontStringScaled(font, 4.5f, 2.0f, 1.5, 2.0, "拡大 Zoom", RgbColour(255, 230, 120), 0);
    platform::SetDrawSampling(platform::SamplingMode::Nearest);
    // The negative horizontal scale makes the string run left from x = 310, so it starts near the
    // right border.
    platform::DrawFontStringScaled(font, 310.0f, 40.0f, -1.0, 1.0, "鏡 Mirror", RgbColour(120, 255, 160), 0);
    // The pivot (0, 8) is half way down the 16-pixel size at the string's left end, and pi / 9 is
    // the 20 degrees named in the text.
    platform::DrawFontStringRotated(font, 60, 80, 0, 8, 1.0, 1.0, std::numbers::pi / 9, "回転 Turn 20°", RgbColour(255, 255, 255),
                                    RgbColour(200, 0, 0));
    platform::SetDrawBlendMode(BlendMode::Alpha, 128);
    // Brightness tints the white body to (255, 160, 160) before the half blend, while the black
    // edge stays black and only darkens the background.
    platform::SetDrawBrightness(255, 160, 160);
    platform::DrawFontString(font, 10, 150, "半透明 Alpha 128", RgbColour(255, 255, 255), RgbColour(0, 0, 0));
    platform::SetDrawBrightness(255, 255, 255);
    platform::SetDrawBlendMode(BlendMode::Add, 255);
    // Where coverage is full, the body adds to the background (40, 40, 60) as (130, 130, 255),
    // with blue clamped from 260, and the edge gives (100, 40, 60).
    platform::DrawFontString(font, 10, 174, "加算 Add", RgbColour(90, 90, 200), RgbColour(60, 0, 0));
    EXPECT_TRUE(testsupport::MatchesGolden(platform::ReadImagePixels(target), "font_transforms"));
}

}  // namespace
