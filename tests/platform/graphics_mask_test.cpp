// The mask screen: filling, mask images, and mask use during draws.
#include <gtest/gtest.h>

#include <string>

#include "platform/graphics.h"
#include "platform/window.h"
#include "support/bmp_writer.h"
#include "support/fresh_graphics.h"
#include "support/pixel_letters.h"

namespace {

using platform::PixelBuffer;
using testsupport::FreshGraphics;
using testsupport::Pixels;

using namespace testsupport::pixel_letters;

// A window of 4 x 2 pixels whose back buffer is black.
class GraphicsMask : public ::testing::Test {
protected:
    // A failed ASSERT here skips the test body, although gtest still runs TearDown. The fill has
    // to follow OpenWindow because it writes into that window's back buffer, and it gives each
    // test eight K pixels to start from.
    void SetUp() override {
        ASSERT_TRUE(platform::OpenWindow(4, 2, 32));
        platform::BackBuffer().Fill(K);
    }
    void TearDown() override { platform::CloseWindow(); }
    // gtest constructs the fixture before SetUp and destroys it after TearDown, so this member
    // exists before the window opens and outlives its closing.
    FreshGraphics fresh_;
};

// The back buffer as "#" (white) and "." (black), row after row.
std::string Screen() {
    std::string out;
    // Only an exact W gives '#', so a half-blended pixel or another colour reads as '.'. Pixel (x,
    // y) lands at character y * 4 + x: the first four characters are the top row.
    for (uint32_t p : platform::BackBuffer().pixels) out += p == W ? '#' : '.';
    return out;
}

TEST_F(GraphicsMask, MaskUseNeedsAMaskScreen) {
    // Asking for mask use without a mask screen leaves it off, so the box below reaches all eight
    // pixels.
    platform::SetMaskUse(true);
    EXPECT_FALSE(platform::MaskInUse());
    platform::DrawBox(0, 0, 4, 2, W, true);
    EXPECT_EQ(Screen(), "########");
    EXPECT_TRUE(platform::ReadMaskScreen().empty());
}

TEST_F(GraphicsMask, FilledMaskHoldsDrawsBackOnlyWhileInUse) {
    ASSERT_TRUE(platform::CreateMaskScreen());
    // The mask has one byte per window pixel, 4 * 2 = 8. A new one holds 0, which lets draws
    // through, while 1 holds them back.
    EXPECT_EQ(platform::ReadMaskScreen(), std::vector<uint8_t>(8, 0));
    platform::FillMaskScreen(1);
    EXPECT_EQ(platform::ReadMaskScreen(), std::vector<uint8_t>(8, 1));
    platform::DrawBox(0, 0, 2, 2, W, true);  // mask use is off
    EXPECT_EQ(Screen(), "##..##..");
    platform::SetMaskUse(true);
    EXPECT_TRUE(platform::MaskInUse());
    // The colour differs from W on purpose: if it got past the mask, the white left half would
    // turn to '.'.
    platform::DrawBox(0, 0, 4, 2, 0x123456u, true);
    EXPECT_EQ(Screen(), "##..##..");
    // Mask use stays on, so it is the zero bytes that let the next box through. That box covers
    // columns 2 and 3, the ones still black.
    platform::FillMaskScreen(0);
    platform::DrawBox(2, 0, 4, 2, W, true);
    EXPECT_EQ(Screen(), "########");
    // Deleting the mask screen also ends mask use, with no SetMaskUse(false) needed.
    platform::DeleteMaskScreen();
    EXPECT_FALSE(platform::MaskScreenExists());
    EXPECT_FALSE(platform::MaskInUse());
}

TEST_F(GraphicsMask, MaskImagesWriteTheirMarkedPixels) {
    // Marked: at least half bright. 0x7F grey and transparent pixels are not marked.
    const std::string bmp = testsupport::MakeBmp(3, 1, {0xFFFFFFFFu, 0xFF7F7F7Fu, 0xFF800000u});
    const int mask = platform::LoadMaskImageFromBytes(bmp.data(), bmp.size());
    ASSERT_GT(mask, 0);
    EXPECT_EQ(platform::GetMaskImageSize(mask).width, 3);
    EXPECT_TRUE(platform::DrawMaskImage(mask, 0, 0, 1));  // no mask screen yet: nothing to write
    ASSERT_TRUE(platform::CreateMaskScreen());
    // The last argument is the value written at marked pixels. With x = -1 the white pixel falls
    // off the left edge, the grey one lands on (0, 1) and writes nothing, and the third lands on
    // (1, 1), which is byte 1 * 4 + 1 = 5. One channel at 0x80 is enough to be marked.
    ASSERT_TRUE(platform::DrawMaskImage(mask, -1, 1, 1));  // cut at the left edge
    EXPECT_EQ(platform::ReadMaskScreen(), (std::vector<uint8_t>{0, 0, 0, 0, 0, 1, 0, 0}));
    platform::FillMaskScreen(1);
    // Writing 0 clears x = 1 and x = 3 of the top row. The unmarked middle pixel leaves the 1 at x
    // = 2 as it was, so an image changes the mask only where it is marked.
    ASSERT_TRUE(platform::DrawMaskImage(mask, 1, 0, 0));
    EXPECT_EQ(platform::ReadMaskScreen(), (std::vector<uint8_t>{1, 0, 1, 0, 1, 1, 1, 1}));
    platform::DeleteMaskImage(mask);
    // A deleted handle makes the draw return false, unlike a live mask image drawn with no mask
    // screen, which returned true above.
    EXPECT_FALSE(platform::DrawMaskImage(mask, 0, 0, 0));
    EXPECT_EQ(platform::LoadMaskImageFromBytes("junk", 4), -1);
    EXPECT_EQ(platform::LoadMaskImage("no such file.png"), -1);
}

TEST_F(GraphicsMask, EveryDrawKindRespectsTheMask) {
    ASSERT_TRUE(platform::CreateMaskScreen());
    platform::FillMaskScreen(1);
    const std::string bmp = testsupport::MakeBmp(2, 1, {W, W});
    const int opening = platform::LoadMaskImageFromBytes(bmp.data(), bmp.size());
    platform::DrawMaskImage(opening, 1, 0, 0);  // only pixels (1, 0) and (2, 0) let draws through
    platform::SetMaskUse(true);
    // The image is as large as the window, so an unmasked plain draw would turn the whole screen
    // white and any pixel left black is the mask's doing.
    const int white = platform::MakeImageFromPixels(PixelBuffer(4, 2, W));
    const uint8_t coverage[8] = {255, 255, 255, 255, 255, 255, 255, 255};
    const uint32_t block[8] = {W, W, W, W, W, W, W, W};
    struct Case {
        const char* what;
        std::function<void()> draw;
    } cases[] = {
        {"plain", [&] { platform::DrawImage(white, 0, 0, true); }},
        {"stretched", [&] { platform::DrawImageStretched(white, 0, 0, 8, 4, true); }},
        {"rotated", [&] { platform::DrawImageRotated(white, 2, 1, 3, 0.3, true); }},
        {"four corners", [&] { platform::DrawImageQuad(white, 0, 0, 4, 0, 4.5f, 2, -1, 2, true); }},
        {"tiled", [&] { platform::DrawImageTiled(white, 0, 0, 4, 2, 0, 0, 1, 0, true); }},
        {"rule blend", [&] { platform::DrawImageRuleBlend(white, 0, 0, white, 0, 64, true); }},
        {"box", [&] { platform::DrawBox(0, 0, 4, 2, W, true); }},
        {"line", [&] { platform::DrawLine(0, 0, 4, 0, W, 5); }},
        {"oval", [&] { platform::DrawOval(2, 1, 4, 4, W, true); }},
        {"triangle", [&] { platform::DrawTriangle(-4, -4, 12, 0, 0, 12, W, true); }},
        {"pixels", [&] { platform::DrawPixels(block, 4, 2, 4, 0, 0); }},
        {"coverage", [&] { platform::DrawCoverage(coverage, 4, 2, 4, 0, 0, W); }},
    };
    for (const Case& c : cases) {
        // Without this refill, the two white pixels of the previous case would remain and a draw
        // that did nothing would still match.
        platform::BackBuffer().Fill(K);
        c.draw();
        EXPECT_EQ(Screen(), ".##.....") << c.what;
    }
    // The mask applies at the same positions of an off-screen target; beyond its size all passes.
    const int wide = platform::MakeScreenImage(6, 1, false);
    platform::SetDrawTarget(wide);
    platform::DrawBox(0, 0, 6, 1, W, true);
    // The mask's top row is 1, 0, 0, 1, so x = 0 and x = 3 stay black. Columns 4 and 5 lie outside
    // the 4-wide mask and take the draw.
    EXPECT_EQ(platform::ReadImagePixels(wide).pixels, (std::vector<uint32_t>{K, W, W, K, W, W}));
}

}  // namespace
