// String pictures: always a first display, measured by their text, leaving the image they showed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pictures/picture.h"
#include "pictures/picture_image_cache.h"
#include "pictures/picture_list.h"
#include "pictures/screen_state.h"
#include "support/picture_world.h"

namespace {

// Shows strings on a picture in a test world and checks the fields left behind. The fixture writes
// one image file, which only the first test shows, so that a string has something to replace.
// Image release needs an UpdatePictures call after the show, and that call also advances running
// changes.
constexpr const char* kImageA = "Picture/a.png";

class PictureShowString : public ::testing::Test {
protected:
    PictureShowString() { world.WriteGrid(kImageA, 40, 20, 40, 20); }

    // Fixes opacity at 255, zoom at 100 and the delay at 0, so the show runs at once instead of
    // being queued.
    static void ShowText(Picture& p, int x, int y, int frames, const std::string& text, bool relative = false) {
        p.ShowString(x, y, kPictureKeepValue, 255, 0, frames, 100, 100, 0, 0, kColorWordKeepBit, 0, relative, text);
    }

    testsupport::PictureWorld world;
};

TEST_F(PictureShowString, AStringReplacesTheImageAndTakesTheSizeOfItsText) {
    Picture& p = world.Add(1);
    p.Show(1, 1, 0, 0, 1, 255, 0, 0, 100, 100, 0, 0, kColorWordKeepBit, 0, false, Picture::kShowImage, kImageA);
    // Without a loaded image here, the later checks for an empty graph would pass without proving
    // anything.
    ASSERT_NE(p.graph, 0);
    CurrentScreenState.pictureTextSpeed = 90;
    ShowText(p, 30, 40, 0, "Hello");
    EXPECT_TRUE(p.isString);
    EXPECT_FALSE(p.isShape);
    EXPECT_TRUE(p.fileName.empty());
    EXPECT_TRUE(p.cacheFileName.empty());
    EXPECT_EQ(p.graph, 0);
    EXPECT_TRUE(p.patternGraphs.empty());
    EXPECT_EQ(p.textRenderer.source, "Hello");
    EXPECT_DOUBLE_EQ(p.textRenderer.speed, 90);
    EXPECT_FLOAT_EQ(p.textRenderer.originX, 30);
    EXPECT_GT(p.cellWidth, 0);
    EXPECT_GT(p.cellHeight, 0);
    EXPECT_EQ(p.cellWidthStart, p.cellWidth);
    // A longer text measures wider.
    const int32_t width = p.cellWidth;
    ShowText(p, 30, 40, 0, "Hello, world");
    EXPECT_GT(p.cellWidth, width);
    // The image it left is released with the frame.
    UpdatePictures();
    // The 1 x 1 division must match the earlier show, or -1 would come back even for an image
    // still cached.
    EXPECT_EQ(FindPictureImage(PictureImageKey(kImageA), 1, 1), -1);
}

TEST_F(PictureShowString, AStringShowOverARunningChangeStartsAgainFromItsPlaceAndOpacity0) {
    Picture& p = world.Add(1);
    ShowText(p, 0, 0, 0, "A");
    p.Move(200, 100, kPictureKeepValue, kPictureKeepValue, 15, 20, kPictureKeepValue, kPictureKeepValue, kPictureKeepValue, kColorWordKeepBit, 0, false);
    for (int i = 0; i < 5; ++i) UpdatePictures();
    // After 5 of 20 frames the move stands at (50, 25), so yStart 60 is what tells the new place
    // from the interpolated one.
    ShowText(p, 50, 60, 10, "B");
    EXPECT_EQ(p.shownGraph, 0);
    EXPECT_EQ(p.opacityStart, 0);
    EXPECT_DOUBLE_EQ(p.xStart, 50);
    EXPECT_DOUBLE_EQ(p.yStart, 60);
    EXPECT_EQ(p.framesLeft, 10);
    // Relative: added to where the picture stands.
    ShowText(p, 5, 5, 10, "C", true);
    // The string "B" was shown at x 50, so the relative 5 gives 55.
    EXPECT_DOUBLE_EQ(p.xTarget, 5 + 50);
}

TEST_F(PictureShowString, ADelayedStringShowIsQueuedWithItsText) {
    Picture& p = world.Add(1);
    // Distinct numbers expose any swapped argument; the last, 12, is the delay and leads the
    // queued command.
    p.ShowString(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, true, "text");
    EXPECT_TRUE(p.hidden);
    ASSERT_EQ(p.delayedCommands.size(), 1u);
    EXPECT_EQ(p.delayedCommands[0], (std::vector<int32_t>{12, 1, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 1}));
    EXPECT_EQ(p.delayedTexts[0], (std::vector<std::string>{"text"}));
}

}  // namespace
