// Picture effects: how each kind stores its values, the frame counts, the filters on a private copy
// of the image (which leave the shared image alone), soft mode, and the reload of one file.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/run_values.h"
#include "pictures/picture.h"
#include "pictures/picture_image_cache.h"
#include "pictures/picture_list.h"
#include "platform/graphics.h"
#include "platform/window.h"
#include "services/game_ini.h"
#include "state/screen_state.h"
#include "support/cell_image_writer.h"
#include "support/picture_world.h"

namespace {

using testsupport::CellColour;
using testsupport::PixelsOf;

// The weights keep the three channels apart only while each value stays within 0 to 255; nothing
// is clamped here, so the cases below pass values that are already halved and limited.
constexpr int32_t Packed(int r, int g, int b) {
    return r * 65536 + g * 256 + b;
}

// The pixels of `source` copied onto a transparent image and then filtered, the way a private copy
// is made and filtered.
platform::PixelBuffer FilteredCopy(int source, const std::function<void(int)>& filter) {
    const platform::ImageSize size = platform::GetImageSize(source);
    const int copy = platform::MakeScreenImage(size.width, size.height, true);
    platform::SetDrawTarget(copy);
    // The blend mode is set explicitly so that a mode left by earlier drawing can't alter the
    // copied pixels.
    platform::SetDrawBlendMode(platform::BlendMode::None, 255);
    platform::DrawImage(source, 0, 0, true);
    // The target goes back to the back buffer before the filter runs, so the copy is no longer
    // being drawn to when it is filtered, read and deleted.
    platform::SetDrawTarget(platform::kBackBufferTarget);
    filter(copy);
    platform::PixelBuffer pixels = PixelsOf(copy);
    platform::DeleteImage(copy);
    return pixels;
}

// Fixture whose pictures all show one small image file. `original` holds the pixels that file was
// written with, so a test can filter a picture and then compare the cached image with it.
class PictureEffects : public ::testing::Test {
protected:
    void SetUp() override {
        // 32 x 16 in cells of 8 x 8, each of its own colour, divided 2 x 1.
        world.WriteGrid("Picture/a.png", 32, 16, 8, 8);
        // Four columns and two rows of colours. Divided 2 x 1, each pattern is 16 x 16 and spans
        // two colour columns, so pattern 1 starts at x = 16, in column 2.
        original = testsupport::CellGridPixels(32, 16, 8, 8);
    }
    // The flag is a global that outlives the fixture. Resetting it here also covers a soft mode
    // test that stops early at a failed ASSERT.
    void TearDown() override { SoftModeFlag = 0; }
    // Picture `number` showing a.png divided 2 x 1, as a show leaves it.
    Picture& Shown(int number) {
        Picture& p = world.Add(number);
        // EXPECT rather than ASSERT, because a fatal assertion returns without a value and so
        // doesn't compile in a function that returns a reference.
        EXPECT_TRUE(p.LoadImage(2, 1, "Picture\\a.png"));
        p.fileName = p.cacheFileName = "Picture\\a.png";
        p.imageKind = kImageKindOrdinary;
        return p;
    }
    // The shared image as the cache holds it, unchanged.
    void ExpectSharedImageUntouched() {
        // Checked first so that entries[0] is never read from an empty cache. A fatal failure here
        // leaves only this helper; the calling test goes on. The helper also requires that the
        // test has loaded the file in a single division.
        ASSERT_EQ(ThePictureImageCache.entries.size(), 1u);
        const PictureImageEntry& entry = ThePictureImageCache.entries[0];
        EXPECT_EQ(PixelsOf(entry.graph).pixels, original.pixels);
        ASSERT_EQ(entry.cellGraphs.size(), 2u);
        EXPECT_EQ(PixelsOf(entry.cellGraphs[1]).At(0, 0), CellColour(2, 0));
    }

    testsupport::PictureWorld world;
    platform::PixelBuffer original;
};

TEST_F(PictureEffects, EffectColoursAreHalvedIntoZeroTo200AndPacked) {
    // Each value is halved towards zero, moved up by 100 and limited to 0 to 200. So -3 gives -1 +
    // 100 = 99 and 3 gives 101, while 401 gives 300, cut to 200, and -1000 gives -400, raised to
    // 0.
    struct Case {
        int a, b, c;
        int32_t packed;
    } const cases[] = {
        {-200, 0, 200, Packed(0, 100, 200)},  // 25800
        {-3, 3, 401, Packed(99, 101, 200)},
        {0, 0, 0, Packed(100, 100, 100)},
        {-1000, -201, 1, Packed(0, 0, 100)},
    };
    for (const Case& c : cases) {
        // A new picture for each case, so a colour left by the previous case can't make a check
        // pass.
        Picture p;
        p.SetEffect(kEffectFlash, c.a, c.b, c.c, 12);
        EXPECT_EQ(p.flashColor, c.packed) << c.a << "," << c.b << "," << c.c;
        p.SetEffect(kEffectPulseFlash, c.a, c.b, c.c, 12);
        EXPECT_EQ(p.pulseColor, c.packed);
        p.SetEffect(kEffectBlinkRamp, c.a, c.b, c.c, 12);
        EXPECT_EQ(p.blinkColor, c.packed);
    }
    EXPECT_EQ(Packed(0, 100, 200), 25800);
}

TEST_F(PictureEffects, FrameCountsOfTwoOrMoreAreDividedByTheFrameTimeFactor) {
    FrameTimeFactor = 2;
    Picture p;
    p.SetEffect(kEffectFlash, 0, 0, 0, 30);
    EXPECT_EQ(p.flashFrames, 15);
    EXPECT_EQ(p.flashLeft, 15);
    // One frame is kept as it is, since 1 / 2 would round down to no frames at all.
    p.SetEffect(kEffectFlash, 0, 0, 0, 1);
    EXPECT_EQ(p.flashFrames, 1);
    // The division drops the remainder: 7 / 2 is 3 here, and 9 / 2 is 4 for the animation below.
    p.SetEffect(kEffectShake, 4, 2, 3, 7);
    EXPECT_EQ(p.shakePeriod, 3);
    EXPECT_EQ(p.shakePhase, 6);
    p.SetEffect(kEffectAnimateBackAndForth, 5, 2, 0, 9);
    EXPECT_EQ(p.animInterval, 4);
    EXPECT_EQ(p.animMode, 2);
    EXPECT_EQ(p.animPattern, 5);
}

TEST_F(PictureEffects, AChangeGivenDuringAnotherStartsFromTheValueShownNow) {
    Picture p;
    p.SetEffect(kEffectTint, 200, 0, -200, 10);
    EXPECT_EQ(p.tintStart, kNeutralPackedColor);
    EXPECT_EQ(p.tintTarget, Packed(200, 100, 0));
    // The frames left are set by hand instead of running updates. With 5 of 10 left, red is midway
    // between 100 and 200, green stays at 100 and blue is midway between 100 and 0, which gives
    // the 150, 100, 50 expected as the new start.
    p.tintLeft = 5;  // halfway
    p.SetEffect(kEffectTint, 0, 0, 0, 4);
    EXPECT_EQ(p.tintStart, Packed(150, 100, 50));
    EXPECT_EQ(p.tintTarget, kNeutralPackedColor);
    EXPECT_EQ(p.tintFrames, 4);

    p.SetEffect(kEffectOffset, 100, -40, 0, 10);
    // Four of ten frames left means six tenths of the way: 100 x 6 / 10 = 60 and -40 x 6 / 10 =
    // -24.
    p.offsetLeft = 4;
    p.SetEffect(kEffectOffset, 0, 0, 0, 10);
    EXPECT_EQ(p.offsetXStart, 60);
    EXPECT_EQ(p.offsetYStart, -24);
    EXPECT_EQ(p.offsetXTarget, 0);

    // Values from events are unclamped: the current value is formed in 64 bits.
    p.SetEffect(kEffectAngleOffset, 2147483647, 0, 0, 10);
    // The lowest 32-bit value is written as a subtraction because 2147483648 doesn't fit an int
    // literal. The distance to the target is then 4294967295, already too large for 32 bits before
    // it is multiplied by the 9 frames left.
    p.angleOffsetStart = -2147483647 - 1;
    p.angleOffsetLeft = 9;
    p.SetEffect(kEffectAngleOffset, 0, 0, 0, 1);
    EXPECT_EQ(p.angleOffsetStart, -1717986918);  // 2147483647 - 4294967295 x 9 / 10
}

TEST_F(PictureEffects, AZoomAboutAPointStartsAtTheNewPointOnlyWhenNoZoomIsShown) {
    Picture p;
    p.SetEffect(kEffectPointZoom, 10, 20, 200, 10);
    EXPECT_EQ(p.pointZoomXStart, 10);
    EXPECT_EQ(p.pointZoomYStart, 20);
    EXPECT_EQ(p.pointZoomStart, 100);
    // Half of the way from 100 to 200. The point itself doesn't move during this first zoom, as
    // its start and target are both (10, 20), so that is the point the next change must start
    // from.
    p.pointZoomLeft = 5;  // the zoom shown is 150
    p.SetEffect(kEffectPointZoom, 50, 60, 100, 4);
    EXPECT_EQ(p.pointZoomStart, 150);
    EXPECT_EQ(p.pointZoomXStart, 10);
    EXPECT_EQ(p.pointZoomYStart, 20);
    EXPECT_EQ(p.pointZoomXTarget, 50);
    EXPECT_EQ(p.pointZoomTarget, 100);
    EXPECT_EQ(p.pointZoomLeft, 4);
}

TEST_F(PictureEffects, AResetOfEffectsKeepsFiltersMovieAndMask) {
    Shown(1).SetEffect(kEffectFilterBlur, 2, 0, 0, 0);
    Picture& p = world.At(1);
    // Kept to show that the reset leaves the same private image in place rather than making a new
    // one.
    const int privateGraph = p.privateGraph;
    p.SetEffect(kEffectTint, 50, 50, 50, 10);
    p.SetEffect(kEffectShake, 1, 1, 5, 3);
    p.SetEffect(kEffectZoomFactor, 50, 50, 0, 10);
    p.SetEffect(kEffectPivot, 7, 7, 0, 10);
    // The flags are raised by hand so that the reset has something to clear, whether or not the
    // effects above set them.
    p.zoomFactorActive = p.offsetsActive = p.pivotActive = true;
    p.movieVolume = 30;
    p.moviePlaying = 1;
    p.maskScreenUse = 1;
    p.SetEffect(kEffectReset, 0, 0, 0, 0);
    EXPECT_EQ(p.tintTarget, kNeutralPackedColor);
    EXPECT_EQ(p.tintStart, kNeutralPackedColor);
    EXPECT_EQ(p.shakeCount, 0);
    // Start and target must both return to 100; resetting only one would leave a change between
    // two values.
    EXPECT_EQ(p.zoomFactorXTarget, 100);
    EXPECT_EQ(p.zoomFactorXStart, 100);
    EXPECT_EQ(p.pivotXTarget, 0);
    EXPECT_FALSE(p.zoomFactorActive || p.offsetsActive || p.pivotActive);
    EXPECT_EQ(p.filters.size(), 1u);
    EXPECT_EQ(p.privateGraph, privateGraph);
    EXPECT_EQ(p.movieVolume, 30);
    EXPECT_EQ(p.moviePlaying, 1);
    EXPECT_EQ(p.maskScreenUse, 1);
}

// Each filter kind reaches the platform's filter with its parameters, on the picture's private
// copy; the shared image, and another picture showing it, stay as they were.
TEST_F(PictureEffects, FiltersChangeOnlyThePrivateCopy) {
    // `expected` is the platform call that the effect must amount to. The hue wrap isn't
    // symmetric: 540 comes down to -180, yet -200 is passed on unchanged. For levels, -5 and 300
    // are limited to 0 and 255.
    struct Case {
        const char* name;
        int kind, a, b, c;
        std::function<void(int)> expected;
    } const cases[] = {
        {"hue 540 wraps to -180", kEffectFilterHsbRelative, 540, 10, 0,
         [](int i) { platform::FilterHsb(i, 0, -180, 10, 0); }},
        {"hue -200 keeps its sign", kEffectFilterHsbRelative, -200, 0, 20,
         [](int i) { platform::FilterHsb(i, 0, -200, 0, 20); }},
        {"absolute hue", kEffectFilterHsbAbsolute, 90, -50, 10, [](int i) { platform::FilterHsb(i, 1, 90, -50, 10); }},
        {"blur 3", kEffectFilterBlur, 3, 0, 0, [](int i) { platform::FilterGaussBlur(i, 8, 120); }},
        {"blur 10", kEffectFilterBlur, 10, 0, 0, [](int i) { platform::FilterGaussBlur(i, 16, 1100); }},
        {"blur 20", kEffectFilterBlur, 20, 0, 0, [](int i) { platform::FilterGaussBlur(i, 32, 3360); }},
        {"invert", kEffectFilterInvert, 0, 0, 0, [](int i) { platform::FilterInvert(i); }},
        {"levels", kEffectFilterLevels, -5, 300, 10, [](int i) { platform::FilterLevels(i, 0, 255, 100, 10, 0); }},
    };
    for (const Case& c : cases) {
        Shown(1);
        Shown(2);
        const int shared = world.At(1).graph;
        // Worked out before the effect is applied, from the image both pictures still share.
        const platform::PixelBuffer expected = FilteredCopy(shared, c.expected);
        world.At(1).SetEffect(c.kind, c.a, c.b, c.c, 0);
        const Picture& p = world.At(1);
        ASSERT_NE(p.privateGraph, -1) << c.name;
        EXPECT_EQ(p.graph, p.privateGraph) << c.name;
        EXPECT_EQ(p.sharedGraph, shared) << c.name;
        EXPECT_EQ(PixelsOf(p.graph).pixels, expected.pixels) << c.name;
        ASSERT_EQ(p.filters.size(), 1u) << c.name;
        // The list keeps the filter's own number, which is the effect kind less 21, and the
        // parameters as given, not as converted: 540 stays 540 and -5 stays -5. A later
        // reapplication can therefore convert them again.
        EXPECT_EQ(p.filters[0], (std::vector<int32_t>{c.kind - 21, c.a, c.b, c.c, 0})) << c.name;
        // The cells are cut from the private copy.
        ASSERT_EQ(p.patternGraphs.size(), 2u) << c.name;
        EXPECT_EQ(PixelsOf(p.patternGraphs[1]).At(0, 0), expected.At(16, 0)) << c.name;
        EXPECT_EQ(world.At(2).graph, shared) << c.name;
        ExpectSharedImageUntouched();
        // Empties the cache too, so the next case again finds exactly one entry.
        ActivePictures.Clear(true);
    }
}

TEST_F(PictureEffects, TwoFiltersShareOnePrivateCopyThatRemovalGivesUp) {
    Picture& p = Shown(1);
    const int shared = p.graph;
    // Copied by value, because the first filter replaces the picture's own list with cells of the
    // private copy.
    const std::vector<int32_t> sharedCells = p.patternGraphs;
    p.SetEffect(kEffectFilterInvert, 0, 0, 0, 0);
    const int privateGraph = p.privateGraph;
    const std::vector<int32_t> privateCells = p.patternGraphs;
    p.SetEffect(kEffectFilterHsbAbsolute, 120, 0, 0, 0);
    EXPECT_EQ(p.privateGraph, privateGraph);
    EXPECT_EQ(p.filters.size(), 2u);

    p.SetEffect(kEffectRemoveFilters, 0, 0, 0, 0);
    EXPECT_EQ(p.privateGraph, -1);
    // The shared handle is held here only while a private copy is in use; on removal it moves back
    // to `graph`.
    EXPECT_EQ(p.sharedGraph, -1);
    EXPECT_EQ(p.graph, shared);
    EXPECT_EQ(p.patternGraphs, sharedCells);
    EXPECT_TRUE(p.filters.empty());
    EXPECT_FALSE(platform::IsImage(privateGraph));
    for (int32_t cell : privateCells) EXPECT_FALSE(platform::IsImage(cell));
    ExpectSharedImageUntouched();
}

// SetEffect turns all three kinds away, but ApplyFilter turns away only strings and shapes, so a
// movie passed to it directly does get a private copy.
TEST_F(PictureEffects, FiltersOnStringsShapesAndMoviesAreIgnoredAndNotRemembered) {
    struct Case {
        std::function<void(Picture&)> make;
        bool filteredWhenAskedDirectly;  // a filter reapplied by a reload or a copy
    } const cases[] = {
        {[](Picture& p) { p.isString = true; }, false},
        {[](Picture& p) { p.shapeKind = 0; }, false},
        {[](Picture& p) { p.isMovie = 1; }, true},
    };
    for (const Case& c : cases) {
        Picture& p = Shown(1);
        // The kind is changed after the image has loaded, so a refused filter is due to the kind
        // and not to a missing image.
        c.make(p);
        p.SetEffect(kEffectFilterInvert, 0, 0, 0, 0);
        EXPECT_EQ(p.privateGraph, -1);
        EXPECT_TRUE(p.filters.empty());
        p.ApplyFilter({kPictureFilterInvert, 0, 0, 0, 0});
        EXPECT_EQ(p.privateGraph != -1, c.filteredWhenAskedDirectly);
        ActivePictures.Clear(true);
    }
}

// In soft mode an ordinary image is loaded again from its file for its private copy; a screenshot
// is copied, and giving the copy up deletes only what the picture made.
TEST_F(PictureEffects, SoftModeCopiesDeleteOnlyWhatThePictureOwns) {
    SoftModeFlag = 1;
    Picture& p = Shown(1);
    const int shared = p.graph;
    const std::vector<int32_t> sharedCells = p.patternGraphs;
    p.SetEffect(kEffectFilterInvert, 0, 0, 0, 0);
    EXPECT_NE(p.graph, shared);
    EXPECT_EQ(p.privateGraph, p.graph);
    EXPECT_EQ(PixelsOf(p.graph).pixels, FilteredCopy(shared, [](int i) { platform::FilterInvert(i); }).pixels);
    p.SetEffect(kEffectRemoveFilters, 0, 0, 0, 0);
    EXPECT_EQ(p.graph, shared);
    EXPECT_EQ(p.patternGraphs, sharedCells);
    // The shared cells must outlive the private copy, as the cache entry still refers to them.
    for (int32_t cell : sharedCells) EXPECT_TRUE(platform::IsImage(cell));
    ExpectSharedImageUntouched();
    ActivePictures.Clear(true);

    ASSERT_TRUE(platform::OpenWindow(32, 16, 32));
    ScreenWidth = 32;
    ScreenHeight = 16;
    platform::BackBuffer().Fill(platform::RgbColour(40, 80, 120));
    CurrentScreenState.fullCaptureRequest = 1;
    ASSERT_EQ(CurrentScreenState.CaptureScreen(kCaptureFull), 1);
    for (int n : {1, 2}) {
        ASSERT_TRUE(world.Add(n).LoadImage(2, 1, kScreenshotName));
        world.At(n).fileName = kScreenshotName;
        world.At(n).imageKind = kImageKindScreenshot;
    }
    // Picture 2 is never filtered, so its list gives the shared cells that picture 1 must return
    // to.
    const std::vector<int32_t> screenshotCells = world.At(2).patternGraphs;
    world.At(1).SetEffect(kEffectFilterInvert, 0, 0, 0, 0);
    // Inverting takes each channel from 255: 40, 80, 120 become 215, 175, 135.
    EXPECT_EQ(PixelsOf(world.At(1).patternGraphs[0]).At(0, 0), platform::RgbColour(215, 175, 135));
    world.At(1).SetEffect(kEffectRemoveFilters, 0, 0, 0, 0);
    EXPECT_EQ(world.At(1).patternGraphs, screenshotCells);
    for (int32_t cell : screenshotCells) {
        EXPECT_TRUE(platform::IsImage(cell));
        EXPECT_EQ(PixelsOf(cell).At(0, 0), platform::RgbColour(40, 80, 120));
    }
    // The capture is held by the screen state, so dropping a picture's private copy must not
    // delete it.
    EXPECT_TRUE(platform::IsImage(CurrentScreenState.fullCaptureGraph));
}

// A changed file is loaded again for every picture that shows it, and a filtered picture gets its
// filters applied to the new image.
TEST_F(PictureEffects, ReloadingAFileAppliesTheFiltersToTheNewImage) {
    Shown(1).SetEffect(kEffectFilterInvert, 0, 0, 0, 0);
    Shown(2);
    // A 3 x 3 frame picture of 90 x 60 pixels showing the same file.
    Picture& frame = world.Add(3);
    ASSERT_TRUE(frame.LoadImage(3, 3, "Picture\\a.png"));
    frame.fileName = "Picture\\a.png";
    frame.isShape = true;
    // For a frame these fields hold its size in pixels, not a division. A reload that used them to
    // cut the 32 x 16 image would ask for more cells than it has pixels and get a single cell, so
    // the nine patterns checked below show that 3 x 3 was used.
    frame.divX = 90;
    frame.divY = 60;
    const int oldShared = world.At(2).graph;

    world.WriteGrid("Picture/a.png", 32, 16, 8, 8, 1);
    // The name differs from the pictures' own in letter case and slash, and must still match them.
    ReloadImagesOfFile("PICTURE/A.png");
    const int shared = world.At(2).graph;
    EXPECT_NE(shared, oldShared);
    EXPECT_FALSE(platform::IsImage(oldShared));
    EXPECT_EQ(PixelsOf(shared).At(0, 0), CellColour(0, 0, 1));
    const Picture& p = world.At(1);
    // The filtered picture must also point to the new shared image, or removing its filters would
    // bring back a deleted one.
    EXPECT_EQ(p.sharedGraph, shared);
    EXPECT_EQ(p.filters.size(), 1u);
    EXPECT_EQ(PixelsOf(p.graph).pixels, FilteredCopy(shared, [](int i) { platform::FilterInvert(i); }).pixels);
    EXPECT_EQ(world.At(3).patternGraphs.size(), 9u);
    EXPECT_EQ(world.At(3).divX, 90);
    EXPECT_EQ(world.At(3).divY, 60);
}

}  // namespace
