// Tone, flash, filters and captures of the screen state, step by step and through the shell's
// frame drawing. The frames are compared with the reviewed goldens
// tests/golden/screen_toned.png, screen_flashed.png and screen_filtered.png
// (GAME_UPDATE_GOLDENS=1 writes them anew; look at each before committing).
#include <gtest/gtest.h>

#include <vector>

#include "data/basic_settings.h"
#include "map/game_map_state.h"
#include "pictures/screen_state.h"
#include "platform/graphics.h"
#include "platform/window.h"
#include "shell/game_ini.h"
#include "shell/game_scene.h"
#include "shell/input_state.h"
#include "shell/shell_state.h"
#include "shell/startup_globals.h"
#include "support/fresh_graphics.h"
#include "support/golden.h"
#include "support/run_wide_values.h"
#include "support/screen_globals_scope.h"

namespace {

using platform::PixelBuffer;
using platform::RgbColour;

constexpr int kEffectsScreenWidth = 96;
constexpr int kEffectsScreenHeight = 64;

// Colour bars over a ramp with a white frame: hue turns, fades and blurs all show.
PixelBuffer Pattern() {
    PixelBuffer p(kEffectsScreenWidth, kEffectsScreenHeight);
    const uint32_t bars[] = {RgbColour(230, 40, 40), RgbColour(40, 200, 60), RgbColour(50, 70, 230),
                             RgbColour(240, 220, 40)};
    for (int y = 0; y < kEffectsScreenHeight; ++y)
        for (int x = 0; x < kEffectsScreenWidth; ++x) {
            uint32_t c = y < kEffectsScreenHeight / 2 ? bars[x * 4 / kEffectsScreenWidth] : RgbColour(x * 255 / kEffectsScreenWidth, y * 3, 255 - x * 2);
            if (x == 0 || y == 0 || x == kEffectsScreenWidth - 1 || y == kEffectsScreenHeight - 1 || (x / 8 + y / 8) % 5 == 0)
                c = RgbColour(255, 255, 255);
            p.At(x, y) = c;
        }
    return p;
}

class ScreenEffectsTest : public ::testing::Test {
protected:
    testsupport::TestGameFolder gameFolder;

    void SetUp() override {
        ASSERT_TRUE(platform::OpenWindow(kEffectsScreenWidth, kEffectsScreenHeight, 32));
        ScreenWidth = kEffectsScreenWidth;
        ScreenHeight = kEffectsScreenHeight;
        ScreenScale = 1;
        FrameTimeFactor = 1;
        FrameSkipSetting = 0;
        CurrentScreenState = ScreenState();
    }

    // The pattern on the current draw target, drawn plainly.
    static void Paint() {
        platform::SetDrawBlendMode(platform::BlendMode::None, 255);
        platform::SetDrawBrightness(255, 255, 255);
        const PixelBuffer p = Pattern();
        platform::DrawPixels(p.pixels.data(), p.width, p.height, p.width, 0, 0);
    }
    static void PaintBackBuffer() {
        platform::SetDrawTarget(platform::kBackBufferTarget);
        Paint();
    }
    // The pattern in a screen image without alpha, as the filter screen holds it.
    static int PatternScreen() {
        const int image = platform::MakeScreenImage(kEffectsScreenWidth, kEffectsScreenHeight, false);
        platform::SetDrawTarget(image);
        Paint();
        platform::SetDrawTarget(platform::kBackBufferTarget);
        return image;
    }
    // What the platform's filters make of the pattern.
    static PixelBuffer AfterHsb(int hueType, int hue, int saturation, int brightness) {
        const int image = PatternScreen();
        platform::FilterHsb(image, hueType, hue, saturation, brightness);
        PixelBuffer out = platform::ReadImagePixels(image);
        platform::DeleteImage(image);
        return out;
    }
    static PixelBuffer AfterBlur(int width, int strength) {
        const int image = PatternScreen();
        platform::FilterGaussBlur(image, width, strength);
        PixelBuffer out = platform::ReadImagePixels(image);
        platform::DeleteImage(image);
        return out;
    }
    static PixelBuffer Unfiltered() { return AfterHsb(0, 0, 0, 0); }
    // The filter screen after the map stage, with the pattern drawn into it first.
    static PixelBuffer MapStage(ScreenState& s) {
        platform::SetDrawTarget(s.filterScreen);
        Paint();
        s.ApplyFilters(kFilterStageMap);
        return platform::ReadImagePixels(s.filterScreen);
    }

    testsupport::FreshGraphics graphics;
    testsupport::ScreenGlobalsScope globals;
};

// --- Tone and flash ------------------------------------------------------------------------

TEST_F(ScreenEffectsTest, ToneTimelinesCountDownByTheFrameTimeFactor) {
    struct Case {
        int factor, frames;
        std::vector<int> left;  // toneFramesLeft after each update
        std::vector<int> red;   // toneCurrent red after each update
    };
    // From red 0 to red 100.
    const Case cases[] = {
        {1, 0, {0, -1, -1}, {0, 100, 100}},
        {2, 3, {2, 0, -1, -1}, {0, 50, 100, 100}},
        {1, 3, {3, 2, 1, 0, -1}, {0, 25, 50, 75, 100}},
        {2, 2, {1, 0, -1}, {0, 67, 100}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "factor " << c.factor << ", frames " << c.frames);
        FrameTimeFactor = c.factor;
        ScreenState s;
        s.StartTone(100, -100, 0, c.frames);
        EXPECT_EQ(s.toneFramesTotal, c.frames + 1);
        EXPECT_EQ(s.toneCurrent[0], 0);  // the start changes nothing yet
        for (size_t i = 0; i < c.left.size(); ++i) {
            s.Update();
            EXPECT_EQ(s.toneFramesLeft, c.left[i]) << "update " << i + 1;
            EXPECT_EQ(s.toneCurrent[0], c.red[i]) << "update " << i + 1;
            EXPECT_EQ(s.toneCurrent[1], -c.red[i]) << "update " << i + 1;
        }
    }
}

TEST_F(ScreenEffectsTest, ANewToneStartsFromTheToneShownNow) {
    ScreenState s;
    s.StartTone(200, 0, 0, 3);
    s.Update();
    s.Update();  // red 50
    s.StartTone(0, 0, 0, 1);
    EXPECT_EQ(s.toneStart[0], 50);
    s.Update();
    EXPECT_EQ(s.toneCurrent[0], 50);
    s.Update();
    EXPECT_EQ(s.toneCurrent[0], 25);
}

TEST_F(ScreenEffectsTest, OutOfRangeToneInputsStayWithinTheFields) {
    ScreenState s;
    s.StartTone(400, -400, 0, -5);  // a negative count starts at once
    EXPECT_EQ(s.toneTarget[0], 255);
    EXPECT_EQ(s.toneTarget[1], -255);
    EXPECT_EQ(s.toneFramesTotal, 1);
    s.StartFlash(0, 0, 0, 100000);
    EXPECT_EQ(s.flashFramesTotal, 32767);
    // A damaged save with a zero total neither divides by zero nor draws past full opacity.
    s.toneFramesLeft = 3;
    s.toneFramesTotal = 0;
    s.Update();
    s.flashFramesLeft = 9;
    s.flashFramesTotal = 0;
    s.DrawFlash();
    EXPECT_EQ(platform::DrawBlendParam(), 255);
}

TEST_F(ScreenEffectsTest, FlashTimelinesAndAlpha) {
    struct Case {
        int factor, frames;
        std::vector<int> alpha;  // drawn after each update; 0: nothing drawn
    };
    const Case cases[] = {
        {1, 9, {229, 204, 178}},
        {2, 9, {204, 153, 102, 51, 0}},
        {2, 2, {85, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "factor " << c.factor << ", frames " << c.frames);
        FrameTimeFactor = c.factor;
        ScreenState s;
        s.StartFlash(0, 0, 0, c.frames);
        EXPECT_EQ(s.flashFramesTotal, c.frames + 1);
        for (int a : c.alpha) {
            s.Update();
            platform::SetDrawBlendMode(platform::BlendMode::None, 7);
            s.DrawFlash();
            EXPECT_EQ(platform::DrawBlendParam(), a == 0 ? 7 : a);
        }
    }
}

TEST_F(ScreenEffectsTest, FlashColoursAreStoredPlus255AndDrawnWithin0To255) {
    ScreenState s;
    s.StartFlash(255, -255, 0, 0);  // 200 %, 0 % and 100 % of the colour command
    EXPECT_EQ(s.screenFlashColor, (std::array<int16_t, 3>{510, 0, 255}));
    platform::BackBuffer().Fill(RgbColour(0, 0, 0));
    s.DrawFlash();  // one frame left of one: full opacity
    EXPECT_EQ(platform::BackBuffer().At(5, 5), RgbColour(255, 0, 255));
    EXPECT_EQ(platform::DrawBlendMode(), platform::BlendMode::Alpha);
}

TEST_F(ScreenEffectsTest, TonePassesSetTheBrightnessAndAddTheRest) {
    ScreenState s;
    s.toneCurrent = {100, -50, 0};
    int out[3] = {0, 0, 0};
    s.ApplyTone(false, false, out);
    EXPECT_EQ(platform::DrawBrightness(), RgbColour(255, 205, 255));
    EXPECT_EQ(out[1], 205);

    platform::BackBuffer().Fill(RgbColour(50, 60, 70));
    s.ApplyTone(true, false);
    EXPECT_EQ(platform::BackBuffer().At(3, 3), RgbColour(150, 60, 70));
    EXPECT_EQ(platform::DrawBlendMode(), platform::BlendMode::Add);
    EXPECT_EQ(platform::DrawBrightness(), RgbColour(255, 255, 255));

    // All components above 0: the subtractive pass leaves brightness and out alone.
    s.toneCurrent = {10, 20, 30};
    platform::SetDrawBrightness(1, 2, 3);
    int untouched[3] = {-1, -1, -1};
    s.ApplyTone(false, false, untouched);
    EXPECT_EQ(platform::DrawBrightness(), RgbColour(1, 2, 3));
    EXPECT_EQ(untouched[0], -1);
    s.ApplyTone(false, true);
    EXPECT_EQ(platform::DrawBrightness(), RgbColour(255, 255, 255));
}

// --- Filters -------------------------------------------------------------------------------

TEST_F(ScreenEffectsTest, AColourChangeShowsItsValueFrameByFrame) {
    FrameTimeFactor = 2;  // filters count by one per update whatever the frame time
    ScreenState s;
    s.SetFilter(kFilterMapHsbRelative, 60, 0, 0, 4);
    ASSERT_NE(s.filterScreen, -1);
    EXPECT_EQ(MapStage(s).pixels, Unfiltered().pixels);  // just set, relative: nothing yet
    const int hues[] = {15, 30, 45, 60, 60};
    for (int hue : hues) {
        s.Update();
        EXPECT_EQ(MapStage(s).pixels, AfterHsb(0, hue, 0, 0).pixels) << hue;
    }
    // A new change starts from the value shown now.
    s.SetFilter(kFilterMapHsbAbsolute, 200, -100, 50, 2);
    EXPECT_EQ(s.mapStageHsbStart, (std::array<int32_t, 3>{60, 0, 0}));
    EXPECT_EQ(MapStage(s).pixels, AfterHsb(1, 200, -100, 50).pixels);  // absolute: its target at once
    s.Update();
    EXPECT_EQ(MapStage(s).pixels, AfterHsb(1, 130, -50, 25).pixels);
}

TEST_F(ScreenEffectsTest, ImmediateColourFiltersAndHueWrapping) {
    struct Case {
        int kind, hue;
        int appliedType, appliedHue;  // -1: no filter
    };
    const Case cases[] = {
        {kFilterMapHsbRelative, 30, 0, 30},    {kFilterMapHsbRelative, 0, -1, 0},  {kFilterMapHsbAbsolute, 400, 1, 40},
        {kFilterMapHsbRelative, -200, 0, 160}, {kFilterMapHsbRelative, 725, 0, 5}, {kFilterMapHsbAbsolute, -30, 1, 330},
        {kFilterMapHsbAbsolute, 0, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << c.kind << " hue " << c.hue);
        ScreenState s;
        s.SetFilter(c.kind, c.hue, 0, 0, 0);
        EXPECT_EQ(s.filtersOn, 1);
        const PixelBuffer expected = c.appliedType < 0 ? Unfiltered() : AfterHsb(c.appliedType, c.appliedHue, 0, 0);
        EXPECT_EQ(MapStage(s).pixels, expected.pixels);
    }
}

TEST_F(ScreenEffectsTest, BlurStrengthOverFrames) {
    ScreenState s;
    s.SetFilter(kFilterMapBlur, 5, 0, 0, 10);
    EXPECT_EQ(MapStage(s).pixels, Unfiltered().pixels);
    for (int i = 0; i < 5; ++i) s.Update();
    EXPECT_EQ(MapStage(s).pixels, AfterBlur(8, 250).pixels);
    for (int i = 0; i < 5; ++i) s.Update();
    EXPECT_EQ(MapStage(s).pixels, AfterBlur(8, 500).pixels);

    // A running change is limited to 1600 with the wide kernel; set at once, the full target.
    ScreenState strong;
    strong.SetFilter(kFilterMapBlur, 20, 0, 0, 10);
    for (int i = 0; i < 10; ++i) strong.Update();
    EXPECT_EQ(MapStage(strong).pixels, AfterBlur(16, 1600).pixels);
    ScreenState now;
    now.SetFilter(kFilterMapBlur, 20, 0, 0, 0);
    EXPECT_EQ(MapStage(now).pixels, AfterBlur(16, 2000).pixels);
}

TEST_F(ScreenEffectsTest, ResetAndUnlistedKinds) {
    ScreenState s;
    s.SetFilter(5, 90, 90, 90, 3);  // no parameter of any stage, but the filters are on
    EXPECT_EQ(s.filtersOn, 1);
    EXPECT_NE(s.filterScreen, -1);
    EXPECT_EQ(s.mapStageHsbTarget, (std::array<int32_t, 3>{0, 0, 0}));
    s.SetFilter(kFilterPictureHsbAbsolute, 10, 20, 30, 4);
    s.SetFilter(kFilterMapBlur, 3, 0, 0, 4);
    const int screen = s.filterScreen;
    s.SetFilter(kFilterReset, 0, 0, 0, 0);
    EXPECT_EQ(s.filtersOn, 0);
    EXPECT_EQ(s.pictureStageHsbTarget, (std::array<int32_t, 3>{0, 0, 0}));
    EXPECT_EQ(s.pictureStageHsbFramesTotal, 0);
    EXPECT_EQ(s.mapStageBlurFramesLeft, 0);
    EXPECT_EQ(s.pictureStageHueType, 1);
    EXPECT_EQ(s.filterScreen, screen);
    s.Update();  // filters off: no countdown, nothing to see
    EXPECT_EQ(s.mapStageBlurFramesLeft, 0);
}

TEST_F(ScreenEffectsTest, TheFilterScreenCarriesTheFrameToTheBackBuffer) {
    ScreenState s;
    s.ApplyFilters(kFilterStageTarget);
    EXPECT_EQ(platform::DrawTarget(), platform::kBackBufferTarget);

    s.SetFilter(kFilterPictureHsbRelative, 90, 0, 0, 0);
    s.filtersOn = 2;  // any value but 0 is on, at every stage
    s.ApplyFilters(kFilterStageTarget);
    EXPECT_EQ(platform::DrawTarget(), static_cast<int>(s.filterScreen));
    platform::ClearDrawTarget();
    Paint();
    platform::SetDrawBlendMode(platform::BlendMode::Alpha, 40);  // as the flash leaves it
    s.ApplyFilters(kFilterStagePicture);
    EXPECT_EQ(platform::DrawTarget(), platform::kBackBufferTarget);
    EXPECT_EQ(platform::BackBuffer().pixels, AfterHsb(0, 90, 0, 0).pixels);
}

// --- Captures ------------------------------------------------------------------------------

TEST_F(ScreenEffectsTest, TheMapCaptureIsTakenOnceUnlessRequested) {
    ScreenState s;
    PaintBackBuffer();
    ASSERT_EQ(s.CaptureScreen(kCaptureMap), 1);
    const int first = s.mapCaptureGraph;
    EXPECT_EQ(platform::ReadImagePixels(first).pixels, Pattern().pixels);
    EXPECT_EQ(s.CaptureScreen(kCaptureMap), 0);

    s.mapCaptureRequest = 1;
    EXPECT_EQ(s.CaptureScreen(kCaptureMap), 0);  // taken in this frame already
    s.Update();
    platform::BackBuffer().Fill(RgbColour(9, 9, 9));
    EXPECT_EQ(s.CaptureScreen(kCaptureMap), 1);
    EXPECT_FALSE(platform::IsImage(first));
    EXPECT_EQ(platform::ReadImagePixels(s.mapCaptureGraph).At(4, 4), RgbColour(9, 9, 9));
}

TEST_F(ScreenEffectsTest, FullCapturesComeOnRequestOncePerFrame) {
    ScreenState s;
    PaintBackBuffer();
    s.fullCaptureRequest = 1;
    ASSERT_EQ(s.CaptureScreen(kCaptureFull), 1);
    const int graph = s.fullCaptureGraph;
    s.fullCaptureRequest = 1;  // a second "<SCREENSHOT>" in the same frame
    EXPECT_EQ(s.CaptureScreen(kCaptureFull), 0);
    EXPECT_EQ(s.fullCaptureGraph, graph);
    EXPECT_EQ(s.CaptureScreen(7), 0);
}

TEST_F(ScreenEffectsTest, AfterAScreenResetTheGraphsAreMadeAgainFromTheSoftImages) {
    ScreenState s;
    PaintBackBuffer();
    ASSERT_EQ(s.CaptureScreen(kCaptureMap), 1);
    const int old = s.mapCaptureGraph;
    EXPECT_EQ(s.CaptureScreen(kCaptureRebuild), 0);
    EXPECT_FALSE(platform::IsImage(old));  // released, not left behind
    EXPECT_EQ(platform::ReadImagePixels(s.mapCaptureGraph).pixels, Pattern().pixels);
    EXPECT_EQ(s.fullCaptureGraph, -1);  // nothing captured, nothing made
}

// --- Key enables ---------------------------------------------------------------------------

TEST_F(ScreenEffectsTest, KeyEnablesTravelInTheirSavedOrder) {
    ResetInputGlobals();
    TheInputState.deviceEnable[kBasicUp] = 0;
    TheInputState.playerEnable[kBasicDown] = 0;
    TheInputState.keyEnable[200] = 0;
    TheInputState.padEnable = 0;
    ScreenState s;
    s.StoreKeyEnables();
    // Groups decide, cancel, sub, down, left, right, up; general then player enable.
    EXPECT_EQ(s.keyGroupEnables, (std::array<uint8_t, 14>{1, 1, 1, 1, 1, 1, 1, 0, 1, 1, 1, 1, 0, 1}));
    EXPECT_EQ(s.keyEnableTable[200], 0);
    EXPECT_EQ(s.deviceEnables, (std::array<uint8_t, 2>{1, 0}));

    ResetInputGlobals();
    s.RestoreKeyEnables();
    EXPECT_EQ(TheInputState.deviceEnable[kBasicUp], 0);
    EXPECT_EQ(TheInputState.playerEnable[kBasicDown], 0);
    EXPECT_EQ(TheInputState.playerEnable[kBasicUp], 1);
    EXPECT_EQ(TheInputState.keyEnable[200], 0);
    EXPECT_EQ(TheInputState.padEnable, 0);
    ResetInputGlobals();
}

// --- Whole frames --------------------------------------------------------------------------

// Draws one frame through the game scene, with the pattern as the frozen screen in place of the
// map, and returns the back buffer.
PixelBuffer DrawnFrame() {
    TheBasicSettings = BasicSettings();
    ShellState = decltype(ShellState)();
    ShellState.SceneState = kSceneRunning;
    ShellState.frozenCapture = platform::MakeImageFromPixels(Pattern());
    CurrentMap = Game_MapState();
    CurrentMap.mapId = 1;
    CurrentScreenState.mapDrawnLive = 0;
    GameScene scene;
    scene.drawThisFrame = 1;
    scene.UpdateFrame();
    return platform::BackBuffer();
}

TEST_F(ScreenEffectsTest, AFrameToned) {
    CurrentScreenState.StartTone(90, -120, -30, 0);
    CurrentScreenState.Update();  // the frame's update runs another one: the target shows
    EXPECT_TRUE(testsupport::MatchesGolden(DrawnFrame(), "screen_toned"));
}

TEST_F(ScreenEffectsTest, AFrameFlashed) {
    CurrentScreenState.StartFlash(0, -127, -255, 5);  // orange, fading over six counts
    CurrentScreenState.Update();                      // with the frame's own update, 4 of 6 left
    EXPECT_TRUE(testsupport::MatchesGolden(DrawnFrame(), "screen_flashed"));
}

TEST_F(ScreenEffectsTest, AFrameFiltered) {
    CurrentScreenState.SetFilter(kFilterMapHsbRelative, 120, -60, 0, 0);
    CurrentScreenState.SetFilter(kFilterPictureBlur, 2, 0, 0, 0);
    const PixelBuffer frame = DrawnFrame();
    EXPECT_EQ(platform::DrawTarget(), platform::kBackBufferTarget);
    EXPECT_TRUE(testsupport::MatchesGolden(frame, "screen_filtered"));
}

}  // namespace
