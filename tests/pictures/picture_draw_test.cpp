// Picture drawing: the working values of a draw (effects, pattern, opacity, blend, brightness and
// the additive pass), what a draw leaves behind, the bands of DrawPictures, and frames of pictures
// in every blend mode, colour, tone, opacity, rotation, zoom, by corners, by pattern and through
// the mask screen, compared with the reviewed golden tests/golden/picture_draw_modes.png
// (GAME_UPDATE_GOLDENS=1 writes it anew; look at it before committing).
#include "pictures/picture_draw.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/basic_settings.h"
#include "pictures/mask_screen.h"
#include "pictures/picture.h"
#include "pictures/picture_list.h"
#include "pictures/screen_state.h"
#include "platform/graphics.h"
#include "platform/window.h"
#include "shell/outer_loop.h"
#include "shell/frame_update.h"
#include "shell/shell_state.h"
#include "shell/startup_globals.h"
#include "support/bmp_writer.h"
#include "support/game_folder_writer.h"
#include "support/golden.h"
#include "support/in_process_game.h"
#include "support/map_image_writer.h"
#include "support/picture_world.h"

namespace {

using platform::RgbColour;

// The modes frame is laid out for this size: eight columns 40 pixels apart and three rows 48
// apart, each starting 4 pixels in. The last picture position, column 7 of row 2, is (284, 100),
// so a 32 x 32 image ends at (316, 132), inside the screen.
constexpr int kDrawScreenWidth = 320;
constexpr int kDrawScreenHeight = 160;

// Fixture for draws into a real window. SetUp sizes the screen, sets a data version and writes the
// two images into the folder of `world`; tests then place records with Shown and either read the
// values of PreparePictureFrame or draw and look at the platform state and back buffer. Settings,
// tone and mask are globals, so a test that needs another value sets it before the draw.
class PictureDraw : public ::testing::Test {
protected:
    void SetUp() override {
        // Without a window nothing below can work. A fatal failure in SetUp makes the test
        // framework skip the test body, while TearDown still runs.
        ASSERT_TRUE(platform::OpenWindow(kDrawScreenWidth, kDrawScreenHeight, 32));
        ScreenWidth = kDrawScreenWidth;
        ScreenHeight = kDrawScreenHeight;
        ScreenScale = 1;
        DrawSamplingMode = 0;
        SetDataVersion(231);
        // Four bright quarters with a transparent notch and a half-transparent foot, and a strip
        // of four 8 x 8 patterns.
        testsupport::WriteImagePng(world.folder / "Picture/grid.png", Quarters());
        world.WriteGrid("Picture/strip.png", 32, 8, 8, 8, 3);
    }
    // The settings and the mask screen are globals that outlive the fixture. Fresh values keep a
    // data version or a drawn mask from reaching the next test.
    void TearDown() override {
        TheBasicSettings = BasicSettings();
        ScreenMask = MaskScreen();
    }
    static platform::PixelBuffer Quarters() {
        const uint32_t quarters[] = {RgbColour(240, 80, 60), RgbColour(250, 220, 80), RgbColour(70, 200, 110),
                                     RgbColour(80, 120, 240)};
        platform::PixelBuffer pixels(32, 32);
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x) {
                // The row of quarters counts double: (20, 5) gives 0 * 2 + 1, the second colour,
                // and (5, 20) gives 1 * 2 + 0, the third. Four different colours make a wrong
                // turn, mirroring or cell visible.
                uint32_t c = quarters[(y / 16) * 2 + x / 16];
                // Order matters from here on: the white diagonals go over the quarters, the notch
                // then clears its corner including the diagonal there, and the foot last halves
                // whatever colour it finds. The foot's shift moves a low bit of one channel into
                // the next, and the mask removes it, so 240 becomes 120 under an alpha of 128.
                if (x == y || x == 31 - y) c = RgbColour(255, 255, 255);
                if (x < 6 && y < 6) c = 0;
                // Half transparent, premultiplied.
                if (y >= 28) c = ((c >> 1) & 0x7F7F7Fu) | 0x80000000u;
                pixels.At(x, y) = c;
            }
        return pixels;
    }
    // Draws read the version when they run, so a test may change it between two draws. Here it
    // decides whether pictures below the map take the screen tone, and it is lowered for the
    // picture of an older game.
    static void SetDataVersion(int version) {
        TheBasicSettings.wordSettings[BasicSettings::kWordDataVersion] = static_cast<int16_t>(version);
    }
    // A shown, opaque picture of `name` (one cell unless said) at (x, y).
    Picture& Shown(int number, const std::string& name, double x, double y, int divX = 1, int divY = 1) {
        // The returned reference points at a record in the picture list. Adding another number can
        // move the records, so use the reference before the next Shown and fetch the record again
        // with world.At afterwards.
        return world.ShowImage(number, name, divX, divY, x, y);
    }

    testsupport::PictureWorld world;
};

// A negative colour lowers the brightness of the normal pass, 255 - 100 = 155, while a positive
// one leaves it at 255 and goes into a second, additive pass. Tone and colour multiply: a red tone
// of -100 gives 155, a colour of -55 gives 200, and 155 * 200 / 255 is 121 after cutting the
// fraction.
TEST_F(PictureDraw, BrightnessBlendAndTheAdditivePass) {
    struct Case {
        const char* what;
        int number, dataVersion, toneRed;
        std::array<int32_t, 3> colour;
        int blendMode;
        std::array<int, 3> brightness;
        bool additive;
        std::array<int, 3> additiveBrightness;
        platform::BlendMode blend;
    };
    // Tone counts only for a number below the map and from data version 306 on, so the same tone
    // of -100 is tried with 305 and with number 1, where red stays 255. The last case has a blend
    // mode of 7, which falls back to Alpha.
    const Case cases[] = {
        {"neutral", 1, 231, 0, {0, 0, 0}, 0, {255, 255, 255}, false, {0, 0, 0}, platform::BlendMode::Alpha},
        {"red up: a second, additive pass", 1, 231, 0, {100, 0, 0}, 1, {255, 255, 255}, true, {100, 0, 0},
         platform::BlendMode::Add},
        {"darker", 1, 231, 0, {-100, 0, -254}, 2, {155, 255, 1}, false, {0, 0, 0}, platform::BlendMode::Subtract},
        {"below the map, toned", -1, 306, -100, {0, 0, 0}, 3, {155, 255, 255}, false, {0, 0, 0},
         platform::BlendMode::MultiplyAlpha},
        {"below the map, before the toning version", -1, 305, -100, {0, 0, 0}, 4, {255, 255, 255}, false, {0, 0, 0},
         platform::BlendMode::InvertedSource},
        {"above the map, toned version", 1, 306, -100, {0, 0, 0}, 0, {255, 255, 255}, false, {0, 0, 0},
         platform::BlendMode::Alpha},
        {"toned and darker", -1, 306, -100, {-55, 0, 0}, 7, {121, 255, 255}, false, {0, 0, 0},
         platform::BlendMode::Alpha},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetDataVersion(c.dataVersion);
        CurrentScreenState.toneCurrent = {static_cast<int16_t>(c.toneRed), 0, 0};
        Picture& p = Shown(c.number, "Picture\\grid.png", 0, 0);
        // Start and target are set alike, so the colour is the same at whatever point of a move
        // the frame is worked out.
        p.colorTarget = p.colorStart = c.colour;
        p.blendMode = c.blendMode;
        const PictureFrame f = PreparePictureFrame(p);
        ASSERT_TRUE(f.drawn);
        EXPECT_EQ(f.brightness, c.brightness);
        EXPECT_EQ(f.additivePass, c.additive);
        // The additive brightness is compared only when that pass runs; the zeros in the other
        // rows are not checked.
        if (c.additive) {
            EXPECT_EQ(f.additiveBrightness, c.additiveBrightness);
        }
        EXPECT_EQ(f.blend, c.blend);
        EXPECT_EQ(f.alpha, 255);
    }
}

// A colour word packs red, green and blue with 100 as neutral. An effect at full strength adds 2 x
// 2.55 x (part - 100), scaled by the fraction still left, and the result is cut toward zero. That
// is why the expected values are 254 and -254 where exact arithmetic would give 255 and -255.
TEST_F(PictureDraw, EffectColours) {
    struct Case {
        const char* what;
        void (*set)(Picture&);
        std::array<int32_t, 3> colour;
    };
    const Case cases[] = {
        // 2 x 2.55 x 100 falls just short of 510.
        {"flash at its start", [](Picture& p) {
             p.flashColor = 200 * 65536 + 100 * 256 + 100;
             p.flashFrames = p.flashLeft = 10;
         },
         {509, 0, 0}},
        {"flash half way down", [](Picture& p) {
             // With 5 of 10 frames left the doubling and the half cancel out: red is -100 x 2.55,
             // cut to -254, and blue is 50 x 2.55 = 127.5, cut to 127.
             p.flashColor = 0 * 65536 + 100 * 256 + 150;
             p.flashFrames = 10;
             p.flashLeft = 5;
         },
         {-254, 0, 127}},
        {"rising flash at its peak", [](Picture& p) {
             // The rising flash peaks in the middle of its run at half the strength of a plain
             // flash at its start: 100 x 2.55 gives 254, not 509.
             p.pulseColor = 200 * 65536 + 100 * 256 + 100;
             p.pulseFrames = 10;
             p.pulseLeft = 5;
         },
         {254, 0, 0}},
        {"rising flash of one frame: its peak, no division by zero", [](Picture& p) {
             p.pulseColor = 200 * 65536 + 100 * 256 + 100;
             p.pulseFrames = p.pulseLeft = 1;
         },
         {254, 0, 0}},
        {"tint half way from neutral", [](Picture& p) {
             p.tintTarget = 200 * 65536 + 0 * 256 + 100;
             p.tintFrames = 10;
             p.tintLeft = 5;
         },
         {254, -254, 0}},
        {"blink up and down at its start", [](Picture& p) {
             p.blinkColor = 150 * 65536 + 100 * 256 + 100;
             p.blinkPeriod = 4;
             p.blinkPhase = 0;
         },
         {254, 0, 0}},
        {"blink ramp one step on", [](Picture& p) {
             // One step into a period of 4 leaves three quarters: 2 x 2.55 x 50 x 3 / 4 = 191.25,
             // cut to 191.
             p.blinkColor = 150 * 65536 + 100 * 256 + 100;
             p.blinkPeriod = 4;
             p.blinkPhase = 1;
             p.blinkMode = 1;
         },
         {191, 0, 0}},
        {"flash counts saved without frames", [](Picture& p) {
             // A total of 0 frames must not be divided by. The result is that of a flash with 1 of
             // 1 frames left, 2 x 2.55 x 50, cut to 254.
             p.flashColor = 150 * 65536 + 100 * 256 + 100;
             p.flashFrames = 0;
             p.flashLeft = 1;
         },
         {254, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Picture& p = world.Add(1);
        // Each case uses number 1 again, so the record is wiped first; effect fields left from the
        // case before would otherwise add to the colour. The wipe takes the number with it, so it
        // is set again.
        p = Picture();
        p.number = 1;
        ASSERT_TRUE(p.LoadImage(1, 1, "Picture\\grid.png"));
        p.hidden = false;
        p.opacityTarget = p.opacityStart = 255;
        c.set(p);
        EXPECT_EQ(PreparePictureFrame(p).effectColour, c.colour);
    }
}

// Pattern numbers start at 1 and cells at 0. With four cells, pattern 4 is cell 3, and both 5 and
// -1 end on that last cell, while 0 draws nothing. When animInterval is set, animPattern chooses
// the cell in place of pattern and is limited the same way: 3 gives cell 2 and 9 gives cell 3.
TEST_F(PictureDraw, PatternOpacityAndErasing) {
    struct Case {
        int pattern, animInterval, animPattern;
        bool drawn;
        size_t cell;
    };
    // Four cells.
    const Case cases[] = {
        {1, 0, 0, true, 0}, {4, 0, 0, true, 3},  {5, 0, 0, true, 3},  {-1, 0, 0, true, 3},
        {0, 0, 0, false, 0}, {1, 2, 3, true, 2}, {1, 2, 9, true, 3},
    };
    for (const Case& c : cases) {
        Picture& p = Shown(1, "Picture\\strip.png", 0, 0, 4);
        p.pattern = c.pattern;
        p.animInterval = c.animInterval;
        p.animPattern = c.animPattern;
        const PictureFrame f = PreparePictureFrame(p);
        EXPECT_EQ(f.drawn, c.drawn) << c.pattern;
        if (c.drawn) {
            EXPECT_EQ(f.cell, c.cell) << c.pattern;
        }
    }

    Picture& p = Shown(1, "Picture\\strip.png", 0, 0, 4);
    p.pattern = 1;
    p.opacityTarget = 0;
    p.opacityStart = 200;
    p.framesTotal = 10;
    p.framesLeft = 5;
    // Opacity runs from start to target by the frames left: 0 + (200 - 0) * 5 / 10 = 100. With no
    // frames left it reaches the target of 0, and a picture without opacity is not drawn.
    EXPECT_EQ(PreparePictureFrame(p).alpha, 100);
    p.framesLeft = 0;
    EXPECT_FALSE(PreparePictureFrame(p).drawn);

    // An erase fades from the target opacity while everything else holds its target.
    p.opacityTarget = p.opacityStart = 200;
    p.xStart = 50;
    p.xTarget = 10;
    p.zoomXStart = 300;
    p.erasing = true;
    // framesTotal is still 10 from above, so 3 frames left give an alpha of 60. The x start of 50
    // must have no effect on the placement, even in the first frame.
    for (int left = 10; left >= 1; --left) {
        p.framesLeft = left;
        const PictureFrame f = PreparePictureFrame(p);
        EXPECT_EQ(f.alpha, 200 * left / 10);
        EXPECT_DOUBLE_EQ(f.placement.x1, 10);
        // Preparing a frame writes to the picture: during an erase the start values are
        // overwritten with the targets, so the 300 set above has become 100 after the first call.
        EXPECT_DOUBLE_EQ(p.zoomXStart, 100);
    }

    // Nothing is drawn nor changed for a hidden or erased picture.
    for (bool hidden : {true, false}) {
        Picture& q = Shown(2, "Picture\\strip.png", 0, 0, 4);
        q.hidden = hidden;
        q.erased = !hidden;
        q.framesTotal = 0;
        // Both fields are marks. A draw that went ahead would turn framesTotal into 1 and store a
        // new left edge, so unchanged values prove that it stopped before touching the record.
        q.drawnLeft = -100;
        q.Draw(true);
        EXPECT_EQ(q.framesTotal, 0);
        EXPECT_DOUBLE_EQ(q.drawnLeft, -100);
    }
    // framesTotal 0 becomes 1.
    Picture& q = Shown(3, "Picture\\strip.png", 0, 0, 4);
    q.framesTotal = 0;
    q.Draw(false);
    EXPECT_EQ(q.framesTotal, 1);
}

TEST_F(PictureDraw, EachBandDrawsItsNumbersAndLeavesTheMaskOff) {
    // The numbers lie on both sides of each border between bands: -100000 still belongs to band -2
    // and -99999 to -1, 0 opens band 0, and 100000 opens band 1. No number belongs to band 2,
    // which must draw nothing.
    const int numbers[] = {-100001, -100000, -99999, -1, 0, 99999, 100000, 2000000};
    const int bands[] = {-2, -2, -1, -1, 0, 0, 1, 1};
    ScreenMask.Create();
    // Each picture asks for the mask, so drawing a band has a reason to turn it on and must turn
    // it off again.
    for (int number : numbers) Shown(number, "Picture\\grid.png", 0, 0).maskScreenUse = 1;
    for (int band : {-2, -1, 0, 1, 2}) {
        SCOPED_TRACE(band);
        for (int number : numbers) world.At(number).framesTotal = 0;
        // The mask is on before the call, so band 2, which has no pictures, must switch it off
        // too.
        platform::SetMaskUse(true);
        DrawPictures(band);
        EXPECT_FALSE(platform::MaskInUse());
        // A draw sets framesTotal 0 to 1: the pictures drawn are those of the band.
        for (size_t i = 0; i < std::size(numbers); ++i)
            EXPECT_EQ(world.At(numbers[i]).framesTotal, bands[i] == band ? 1 : 0) << numbers[i];
    }
}

TEST_F(PictureDraw, ADrawPutsTheDrawStateBack) {
    Picture& p = Shown(1, "Picture\\grid.png", 10, 10);
    p.nearestSampling = 1;
    // Red above zero calls for the additive pass and green below zero lowers the brightness of the
    // normal one. Together with the blend mode and the picture's own nearest sampling, this makes
    // the draw change each of the states checked below.
    p.colorTarget = p.colorStart = {50, -20, 0};
    p.blendMode = 1;
    DrawSamplingMode = 1;
    platform::SetDrawSampling(platform::SamplingMode::Bilinear);
    p.Draw(true);
    EXPECT_EQ(platform::DrawBlendMode(), platform::BlendMode::None);
    EXPECT_EQ(platform::DrawBlendParam(), 255);
    EXPECT_EQ(platform::DrawBrightness(), 0xFFFFFFFFu);
    EXPECT_EQ(platform::DrawSampling(), platform::SamplingMode::Bilinear);
    // Also when the placed rectangle is under a pixel and nothing is drawn.
    p.zoomXTarget = p.zoomXStart = 1;
    p.Draw(true);
    EXPECT_EQ(platform::DrawBlendMode(), platform::BlendMode::None);
    EXPECT_EQ(platform::DrawBrightness(), 0xFFFFFFFFu);
}

// A w x h mask image: a white (marked) disc on black.
std::string DiscMask(int w, int h) {
    std::vector<uint32_t> pixels(static_cast<size_t>(w) * h, 0xFF000000u);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Pixel centres are mapped to -1..1 on both axes, which keeps the disc symmetrical:
            // for a width of 32 the outer columns lie at -0.96875 and 0.96875. A corner pixel
            // gives a sum of about 1.88 and stays black.
            const double dx = (x + 0.5 - w / 2.0) / (w / 2.0), dy = (y + 0.5 - h / 2.0) / (h / 2.0);
            if (dx * dx + dy * dy <= 1.0) pixels[static_cast<size_t>(y) * w + x] = 0xFFFFFFFFu;
        }
    return testsupport::MakeBmp(w, h, pixels);
}

TEST_F(PictureDraw, EveryBlendModeColourToneOpacityTurnZoomCornerPatternAndMask) {
    // Colour bars over a grey ramp, so that every blend mode shows what it does.
    const uint32_t bars[] = {RgbColour(220, 60, 60),  RgbColour(60, 180, 80),  RgbColour(60, 80, 220),
                             RgbColour(230, 210, 70), RgbColour(250, 250, 250), RgbColour(20, 20, 20),
                             RgbColour(150, 90, 200), RgbColour(80, 200, 210)};
    // The bars are as wide as a picture column, so each picture of the first two rows stands over
    // a bar, the second row partly over the ramp. The ramp rises in steps of 4 pixels, for example
    // to 160 * 255 / 320 = 127 at the middle.
    for (int i = 0; i < 8; ++i) platform::DrawBox(i * 40, 0, i * 40 + 40, 100, bars[i], true);
    for (int x = 0; x < kDrawScreenWidth; x += 4) platform::DrawBox(x, 100, x + 4, kDrawScreenHeight, RgbColour(x * 255 / kDrawScreenWidth, x * 255 / kDrawScreenWidth, x * 255 / kDrawScreenWidth), true);
    world.folder.Write("Mask/disc.bmp", DiscMask(32, 32));

    std::vector<int> order;
    // Places a picture in the grid and notes its number, so that the loop at the end draws in the
    // order of these calls and not in number order. The reference is good only until the next
    // call, since adding a record can move the others.
    auto at = [&](int number, const std::string& name, int column, int row, int div = 1) -> Picture& {
        order.push_back(number);
        return Shown(number, name, 4 + 40 * column, 4 + 48 * row, div, div);
    };
    // Row one: blend modes 0 (opaque and half), 1 to 4; a red lift and a darkening.
    at(1, "Picture\\grid.png", 0, 0);
    at(2, "Picture\\grid.png", 1, 0).opacityTarget = 128;
    world.At(2).opacityStart = 128;
    for (int mode = 1; mode <= 4; ++mode) at(2 + mode, "Picture\\grid.png", 1 + mode, 0).blendMode = mode;
    at(7, "Picture\\grid.png", 6, 0).SetColorTargetFromWord(200 * 65536 + 100 * 256 + 100);
    world.At(7).colorStart = world.At(7).colorTarget;
    at(8, "Picture\\grid.png", 7, 0).SetColorTargetFromWord(50 * 65536 + 50 * 256 + 50);
    world.At(8).colorStart = world.At(8).colorTarget;
    // Row two: a picture below the map under a red-lowering tone; turned by 30 degrees about its
    // centre; zoomed 150 x 75; by four corners; pattern 3 (the bottom-left quarter), zoomed; through a disc of the
    // mask screen; a green flash half way; a half-faded erase.
    SetDataVersion(306);
    CurrentScreenState.toneCurrent = {-150, 0, 0};
    at(-5, "Picture\\grid.png", 0, 1);
    Picture& turned = at(10, "Picture\\grid.png", 1, 1);
    // Anchor 1 turns and places the picture about its centre, so the position moves by half of 32
    // to keep it in its grid place. Angles count in tenths of a degree: 300 is 30 degrees.
    turned.anchor = turned.anchorStart = 1;
    turned.xTarget = turned.xStart = turned.xTarget + 16;
    turned.yTarget = turned.yStart = turned.yTarget + 16;
    turned.angleTarget = turned.angleStart = 300;
    Picture& zoomed = at(11, "Picture\\grid.png", 2, 1);
    zoomed.zoomXTarget = zoomed.zoomXStart = 150;
    zoomed.zoomYTarget = zoomed.zoomYStart = 75;
    Picture& corners = at(12, "Picture\\grid.png", 3, 1);
    corners.freeTransform = true;
    // The first two corners form the top edge, x 140 to 150, and the last two the bottom edge, x
    // 124 to 160, which makes a shape wider at its foot.
    corners.cornerXTarget = corners.cornerXStart = {140, 150, 124, 160};
    corners.cornerYTarget = corners.cornerYStart = {54, 54, 86, 86};
    // Two by two cells of 16 x 16: pattern 3 is cell 2, and a zoom of 200 brings it back to 32 x
    // 32.
    Picture& pattern = at(13, "Picture\\grid.png", 4, 1, 2);
    pattern.pattern = 3;
    pattern.zoomXTarget = pattern.zoomXStart = pattern.zoomYTarget = pattern.zoomYStart = 200;
    Picture& masked = at(14, "Picture\\grid.png", 5, 1);
    masked.maskScreenUse = 1;
    ScreenMask.Fill(1);
    // The disc goes to (204, 52), the top-left point of picture 14, so it cuts exactly that
    // picture.
    ScreenMask.DrawMask(4 + 40 * 5, 4 + 48, 0, 0, "Mask/disc.bmp");
    Picture& flashed = at(15, "Picture\\grid.png", 6, 1);
    flashed.flashColor = 100 * 65536 + 200 * 256 + 100;
    flashed.flashFrames = 10;
    flashed.flashLeft = 5;
    Picture& fading = at(16, "Picture\\grid.png", 7, 1);
    fading.erasing = true;
    fading.framesTotal = 10;
    // 4 of 10 frames left fade the opaque picture to 255 * 4 / 10 = 102.
    fading.framesLeft = 4;
    // Row three: turned and zoomed with nearest sampling; half way through a move and a turn; a
    // cut; a turn in an older game with the top-centre anchor; a shake; a pivot.
    Picture& sharp = at(20, "Picture\\grid.png", 0, 2);
    sharp.nearestSampling = 1;
    sharp.anchor = sharp.anchorStart = 1;
    sharp.xTarget = sharp.xStart = sharp.xTarget + 16;
    sharp.yTarget = sharp.yStart = sharp.yTarget + 16;
    sharp.angleTarget = sharp.angleStart = -450;
    sharp.zoomXTarget = sharp.zoomXStart = 60;
    Picture& moving = at(21, "Picture\\grid.png", 1, 2);
    // With 2 of 4 frames left the picture stands half way: 10 pixels right of its target, turned
    // by 45 of its 90 degrees.
    moving.xStart = moving.xTarget + 20;
    moving.angleTarget = 900;
    moving.framesTotal = 4;
    moving.framesLeft = 2;
    Picture& cut = at(22, "Picture\\grid.png", 2, 2);
    cut.cut = 1;
    cut.cutX = 8;
    cut.cutY = 8;
    cut.cutWidth = cut.cutHeight = 16;
    // The cell size must follow the cut, because it stays at the whole image otherwise; 16 x 16 at
    // a zoom of 200 then fills 32 x 32.
    cut.cellWidth = cut.cellWidthStart = cut.cellHeight = cut.cellHeightStart = 16;
    cut.zoomXTarget = cut.zoomXStart = cut.zoomYTarget = cut.zoomYStart = 200;
    Picture& old = at(23, "Picture\\grid.png", 7, 2);
    old.anchor = old.anchorStart = 5;
    old.angleTarget = old.angleStart = 200;
    Picture& shaken = at(24, "Picture\\grid.png", 4, 2);
    shaken.shakeX = 8;
    shaken.shakeCount = 3;
    shaken.shakePeriod = 4;
    shaken.shakePhase = 2;
    Picture& pivot = at(25, "Picture\\grid.png", 5, 2);
    pivot.pivotActive = true;
    pivot.pivotXTarget = pivot.pivotXStart = 10;
    pivot.angleTarget = pivot.angleStart = 900;

    for (int number : order) {
        // The version is read during the draw, so it is lowered around picture 23 alone and raised
        // again for the ones after it.
        if (number == 23) SetDataVersion(229);
        world.At(number).Draw(true);
        if (number == 23) SetDataVersion(306);
    }
    // The loop calls Draw directly and not DrawPictures, the function that leaves the mask off
    // after a band, so mask use is set here after the last picture.
    SetMaskScreenUse(-1);
    EXPECT_TRUE(world.TakePopups().empty());
    EXPECT_TRUE(testsupport::MatchesGolden(platform::BackBuffer(), "picture_draw_modes"));
}

// A frame of the demo game with a hole in its ground: a picture below the map shows only through
// the hole, one over the lower tiles covers the ground, one lies under the message window's text
// and one above it. Compared with the reviewed golden tests/golden/picture_bands.png.
TEST(PictureBands, TheFourBandsLieAroundTheMapAndTheWindowsOfAFrame) {
    testsupport::GameFolderContent content = testsupport::DemoGameContent();
    testsupport::MapFileContent map;
    map.width = 20;
    map.height = 15;
    // Ground of tile 0 with a hole of empty cells at tiles (2..5, 2..4); the upper layers empty.
    constexpr int32_t kEmptyCell = 100000;
    map.tiles.assign(static_cast<size_t>(3 * map.width * map.height), kEmptyCell);
    for (int x = 0; x < map.width; ++x)
        for (int y = 0; y < map.height; ++y) {
            const bool hole = x >= 2 && x <= 5 && y >= 2 && y <= 4;
            map.tiles[testsupport::MapTileIndex(map.width, map.height, 0, x, y)] = hole ? kEmptyCell : 0;
        }
    content.startMapContent = map;
    const uint32_t colours[] = {RgbColour(230, 60, 60), RgbColour(240, 210, 60), RgbColour(60, 200, 220),
                                RgbColour(210, 80, 210)};
    for (int i = 0; i < 4; ++i) {
        platform::PixelBuffer square(96, 96);
        // A white frame 4 pixels wide and dark diagonals let the golden image show which part of a
        // square is covered.
        for (int y = 0; y < 96; ++y)
            for (int x = 0; x < 96; ++x)
                square.At(x, y) = x < 4 || y < 4 || x >= 92 || y >= 92 ? RgbColour(255, 255, 255)
                                  : x == y || x == 95 - y              ? RgbColour(20, 20, 20)
                                                                       : colours[i];
        content.images.push_back({"Picture/band" + std::to_string(i) + ".png", square});
    }
    testsupport::InProcessGame game(content);
    platform::PixelBuffer frame;
    // One number for each band from -2 to 1, in rising order.
    const int numbers[] = {-100000, -1, 10, 100000};
    const int positions[][2] = {{40, 40}, {150, 110}, {150, 330}, {330, 290}};
    const int result = game.Run([&](int pass) {
        if (pass == 2) {
            for (int i = 0; i < 4; ++i) {
                std::vector<Picture>& pictures = ActivePictures.pictures;
                // For a number not in the list the index serves as the place to insert, which
                // keeps the list sorted by number. These records bypass the commands, so the index
                // is rebuilt once after the loop.
                const auto at = static_cast<size_t>(ActivePictures.FindIndex(numbers[i]));
                pictures.insert(pictures.begin() + static_cast<std::ptrdiff_t>(at), Picture());
                Picture& p = pictures[at];
                p.number = numbers[i];
                // A failed assertion leaves only this callback, not the test. The passes go on and
                // the game still ends at pass 120.
                ASSERT_TRUE(p.LoadImage(1, 1, "Picture\\band" + std::to_string(i) + ".png"));
                p.hidden = false;
                p.xTarget = p.xStart = positions[i][0];
                p.yTarget = p.yStart = positions[i][1];
                p.opacityTarget = p.opacityStart = 255;
                p.framesLeft = -1;
                p.framesTotal = 1;
                p.cellWidthStart = p.cellWidth;
                p.cellHeightStart = p.cellHeight;
            }
            ActivePictures.RebuildIndex();
            ShellState.messageText = "MMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMM\nMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMM";
        }
        // The frame is copied before the scene is changed to the end, which lets Run return; the
        // comparison then works on the copy after the game has finished.
        if (pass == 120) {
            frame = platform::BackBuffer();
            ShellState.SceneState = kSceneEnd;
        }
    });
    EXPECT_EQ(result, kExitSuccess);
    EXPECT_TRUE(testsupport::MatchesGolden(frame, "picture_bands"));
}

}  // namespace
