// The panorama and the fog: choosing the image by number or by file text, scrolling with speed,
// frame time and parallax, the wrap offsets, zoom, and the reports.
#include "map/backdrop_layer.h"

#include <gtest/gtest.h>

#include "core/error_front.h"
#include "core/run_values.h"
#include "data/database.h"
#include "data/database_access.h"
#include "interpreter/system_variables.h"
#include "interpreter/variable_store.h"
#include "map/game_map_state.h"
#include "platform/window.h"
#include "shell/startup.h"
#include "state/screen_state.h"
#include "state/shell_state.h"
#include "support/interpreter_world.h"
#include "support/map_draw_scene.h"
#include "support/map_image_writer.h"

namespace {

using platform::PixelBuffer;
using testsupport::MapDrawScene;

// The 80 x 64 image is larger than this frame in both directions, so only the 32 x 32 image can
// set off the warning about size.
constexpr int kWidth = 64;
constexpr int kHeight = 48;
// The image is 80 x 64: W8 = 640 and H8 = 512 eighths.
constexpr int kImageWidth = 80;
constexpr int kImageHeight = 64;

// Writes two images and replaces the system database with a small one. Layers read their settings
// from global state, so each case sets that state first, then calls Draw, which loads the image,
// before Update moves it.
class Backdrops : public ::testing::Test {
protected:
    Backdrops() : scene(kWidth, kHeight, 16), sky(testsupport::PanoramaPixels(kImageWidth, kImageHeight)) {
        scene.WriteImage("Sky.png", sky);
        scene.WriteImage("Small.png", testsupport::PanoramaPixels(32, 32));
        testsupport::TestMap(10, 10).Apply();
        // The copy has to be taken before the assignment below. SystemDatabase is global and
        // outlives the fixture, so the destructor puts the copy back.
        savedSystem = SystemDatabase;
        // Type 13: the image (string), speed x 1, speed y 2 and parallax 3 of entry 0.
        std::vector<testsupport::TestDbType> types(14, testsupport::TestDbType{{true}, 1, {}});
        types[13] = testsupport::TestDbType{{true, false, false, false}, 1, {}};
        SystemDatabase = testsupport::TestDatabase(2, types);
        SetDatabaseString(SystemDatabase, 13, 0, 0, "Sky.png");
    }
    ~Backdrops() override { SystemDatabase = savedSystem; }
    // Sets the panorama's file text as system string 30 does.
    static void PanoramaText(const std::string& text) {
        CurrentScreenState.panoramaImageName = text;
        // The name alone does not mark a new text as waiting, so the flag is raised along with it.
        ShellState.PanoramaFilePending = 1;
    }

    MapDrawScene scene;
    PixelBuffer sky;
    Database savedSystem;
};

TEST_F(Backdrops, AFileTextOfFourLinesGivesImageSpeedsAndDivisor) {
    // The first line ends in \r\n and the others in \n, and both endings have to be accepted.
    PanoramaText("Sky.png\r\n8\n-4\n5000");
    PanoramaLayer layer;
    layer.Draw();
    const ScreenState& s = CurrentScreenState;
    EXPECT_EQ(s.panoramaImageName, "Sky.png");
    // -2 stands for an image chosen by text. Numbers from 0 up choose a database entry, and -1
    // means no image.
    EXPECT_EQ(s.panoramaNumber, -2);
    EXPECT_EQ(layer.shownNumber, -2);
    EXPECT_EQ(s.panoramaSpeedX, 8);
    EXPECT_EQ(s.panoramaSpeedY, -4);
    // The 5000 in the text is beyond the limit and comes out as the largest divisor allowed.
    EXPECT_EQ(s.panoramaParallax, kMaxParallaxDivisor);
    for (int frame = 1; frame <= 3; ++frame) {
        layer.Update();
        EXPECT_EQ(layer.drawOffsetX, 8 * frame);                     // a pixel to the right
        // Offsets count eighths of a pixel and wrap at the image size instead of going negative:
        // 512 - 4 = 508 after the first frame, then 504 and 500.
        EXPECT_EQ(layer.drawOffsetY, 8 * kImageHeight - 4 * frame);  // half a pixel up
    }
}

TEST_F(Backdrops, SpeedsFollowTheFrameTimeAsEachLayerCountsThem) {
    FrameTimeFactor = 2;
    CurrentScreenState.panoramaSpeedX = CurrentScreenState.fogSpeedX = 8;
    CurrentScreenState.panoramaNumber = CurrentScreenState.fogNumber = -2;
    // A text of one line leaves the speeds set above as they are.
    PanoramaText("Sky.png");
    CurrentScreenState.fogImageName = "Sky.png";
    ShellState.FogFilePending = 1;
    PanoramaLayer panorama;
    FogLayer fog;
    panorama.Draw();
    fog.Draw();
    panorama.Update();
    fog.Update();
    EXPECT_EQ(panorama.drawOffsetX, 16);  // 2 pixels
    // With the same speed of 8 and a factor of 2, the panorama multiplies (8 * 2 = 16) while the
    // fog divides (8 / 2 = 4), so the two cannot share one formula.
    EXPECT_EQ(fog.drawOffsetX, 4);        // half a pixel
}

TEST_F(Backdrops, TheParallaxDivisorSetsHowFarTheLayerFollowsTheMap) {
    // A divisor of 2 halves the 64 pixels of scrolling and 1 follows them fully, while 0 means the
    // layer ignores the map, so nothing may be divided by it.
    for (auto [divisor, pixels] : {std::pair{2, 32}, std::pair{1, 64}, std::pair{0, 0}}) {
        CurrentMap.displayX = 0;
        PanoramaText("Sky.png");
        PanoramaLayer layer;
        layer.Draw();
        CurrentScreenState.panoramaParallax = divisor;
        // This first Update settles the offset for a map at 0, so the difference measured below
        // comes from the scroll alone.
        layer.Update();
        const int before = layer.drawOffsetX;
        CurrentMap.displayX = 4 * 64;  // the map scrolled 64 pixels
        layer.Update();
        // The layer moves against the map, and its offset may wrap on the way. With divisor 1, an
        // offset of 0 becomes 640 - 512 = 128. The difference of -128 is brought back into 0..639
        // as 512, which is 8 * 64. The image width is added because % keeps the sign in C++.
        EXPECT_EQ(((before - layer.drawOffsetX) % (8 * kImageWidth) + 8 * kImageWidth) % (8 * kImageWidth), 8 * pixels)
            << divisor;
    }
}

TEST_F(Backdrops, OffsetsStayInsideTheImageHoweverFarTheParallaxReaches) {
    PanoramaText("Sky.png");
    PanoramaLayer layer;
    layer.Draw();
    CurrentScreenState.panoramaParallax = 1;
    // One million pixels are 8000000 eighths, or 12500 image widths, so adding the width once
    // would not bring the offset back into range.
    CurrentMap.displayX = CurrentMap.displayY = 4 * 1000000;
    for (int frame = 0; frame < 3; ++frame) {
        layer.Update();
        EXPECT_GE(layer.drawOffsetX, 0);
        EXPECT_LT(layer.drawOffsetX, 8 * kImageWidth);
        EXPECT_GE(layer.drawOffsetY, 0);
        EXPECT_LT(layer.drawOffsetY, 8 * kImageHeight);
    }
}

TEST_F(Backdrops, AnOffsetUnderAPixelIsRaisedWhenZoomed) {
    PanoramaText("Sky.png");
    PanoramaLayer layer;
    layer.Draw();
    layer.drawOffsetX = 5;
    layer.Draw();
    EXPECT_EQ(scene.Frame().At(0, 0), sky.At(0, 0));  // drawn at 0 pixels
    EXPECT_EQ(layer.drawOffsetX, 5);
    // At this zoom Draw itself changes the stored offset: 5 eighths become 8, one whole pixel.
    // Without zoom the field kept its 5.
    CurrentMap.zoomPercent = 150;
    layer.Draw();
    EXPECT_EQ(layer.drawOffsetX, 8);
}

TEST_F(Backdrops, ALayerNumberTakesItsEntryOfTheDatabase) {
    // No pending flag is needed here, because Draw acts on the number itself.
    CurrentScreenState.panoramaNumber = 0;
    PanoramaLayer layer;
    layer.Draw();
    const ScreenState& s = CurrentScreenState;
    EXPECT_EQ(layer.shownNumber, 0);
    EXPECT_EQ(s.panoramaImageName, "Sky.png");
    EXPECT_EQ(s.panoramaSpeedX, 1);
    EXPECT_EQ(s.panoramaSpeedY, 2);
    EXPECT_EQ(s.panoramaParallax, 3);
    EXPECT_EQ(scene.Frame().At(0, 0), sky.At(0, 0));
    // -1 clears the text and hides the layer at once.
    CurrentScreenState.panoramaNumber = -1;
    // The sky from the previous Draw would otherwise still be in the frame, and the black pixel
    // below would prove nothing.
    scene.Clear();
    layer.Draw();
    EXPECT_EQ(s.panoramaImageName, "");
    EXPECT_EQ(scene.Frame().At(0, 0), platform::RgbColour(0, 0, 0));
}

TEST_F(Backdrops, EntriesAndImagesThatDoNotExistAreReported) {
    // An entry beyond the type, and a database without the type: reported as a missing image,
    // without reading the database.
    CurrentScreenState.fogNumber = 4;
    FogLayer fog;
    fog.Draw();
    ASSERT_EQ(ErrorPopupHistory().size(), 1u);
    EXPECT_NE(ErrorPopupHistory()[0].find("4"), std::string::npos);
    EXPECT_EQ(DatabaseAccessError, 0);
    SystemDatabase = Database();
    CurrentScreenState.fogNumber = 0;
    fog.Draw();
    // The history is never emptied in this case, so the counts add up: one for entry 4, one for
    // the empty database and two for the missing file.
    EXPECT_EQ(ErrorPopupHistory().size(), 2u);
    EXPECT_EQ(DatabaseAccessError, 0);
    PanoramaText("Missing.png");
    PanoramaLayer panorama;
    panorama.Draw();
    // The cache reports the file, the layer its change.
    ASSERT_EQ(ErrorPopupHistory().size(), 4u);
    EXPECT_NE(ErrorPopupHistory()[3].find("Missing.png"), std::string::npos);
    EXPECT_EQ(panorama.imageCacheIndex, -1);
}

TEST_F(Backdrops, AnImageSmallerThanTheScreenIsUsedAfterAWarning) {
    PanoramaText("Small.png");
    PanoramaLayer layer;
    layer.Draw();
    ASSERT_EQ(ErrorPopupHistory().size(), 1u);
    EXPECT_NE(layer.imageCacheIndex, -1);
    EXPECT_NE(scene.Frame().At(31, 31), platform::RgbColour(0, 0, 0));
    // The small image is drawn once and not repeated, so the frame beyond its 32 pixels stays
    // black.
    EXPECT_EQ(scene.Frame().At(40, 40), platform::RgbColour(0, 0, 0));
}

TEST_F(Backdrops, AWrittenLayerNumberTakesEffectThroughThePublishedLayer) {
    FogLayer fog;
    // The write reaches the layer through this pointer and loads the image without a Draw. It
    // points to a local object, so it is set back to null before that object goes away.
    CurrentFogLayer = &fog;
    VariableStore store;
    // The store writes through its state pointer, which must lead to the same screen state that
    // the layer reads.
    store.state = &CurrentScreenState;
    WriteSystemNumber(store, 61, 0);
    CurrentFogLayer = nullptr;
    EXPECT_EQ(CurrentScreenState.fogNumber, 0);
    EXPECT_EQ(fog.shownNumber, 0);
    EXPECT_NE(fog.imageCacheIndex, -1);
    // Every new fog starts fixed to the screen.
    CurrentScreenState.fogParallax = 5;
    FogLayer next;
    EXPECT_EQ(CurrentScreenState.fogParallax, 0);
}

}  // namespace
