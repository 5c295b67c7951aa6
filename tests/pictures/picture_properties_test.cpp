// Picture properties: values at the present point of a change, sizes, shown and text states,
// corners, movies, the mouse-over test by box and by angle sum, and the read by number.
#include "pictures/picture_properties.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/run_values.h"
#include "data/basic_settings.h"
#include "map/game_map_state.h"
#include "pictures/picture.h"
#include "pictures/picture_commands.h"
#include "pictures/picture_list.h"
#include "platform/movie.h"
#include "services/input_state.h"
#include "support/movie_writer.h"
#include "support/picture_world.h"

namespace {

class PictureProperties : public ::testing::Test {
protected:
    void SetUp() override {
        ScreenWidth = 640;
        ScreenHeight = 480;
        ScreenScale = 1;
        CurrentMap = Game_MapState();
        CurrentMap.mapData.header.width = 40;
        CurrentMap.mapData.header.height = 30;
        SetDataVersion(231);
        world.WriteGrid("Picture/grid.png", 128, 64, 32, 32);
    }
    void TearDown() override {
        TheBasicSettings = BasicSettings();
        CurrentMap = Game_MapState();
        TheInputState = InputState();
    }
    static void SetDataVersion(int version) {
        TheBasicSettings.wordSettings[BasicSettings::kWordDataVersion] = static_cast<int16_t>(version);
    }
    // A shown picture of the grid image divided 4 x 2 (cells of 32 x 32), at (x, y), opaque.
    Picture& Shown(int number, double x, double y) { return world.ShowImage(number, "Picture\\grid.png", 4, 2, x, y); }
    static void Mouse(int x, int y) {
        TheInputState.mouseX = x;
        TheInputState.mouseY = y;
    }

    testsupport::PictureWorld world;
};

TEST_F(PictureProperties, ValuesAreTakenAtThePresentPointOfTheChange) {
    Picture& p = Shown(1, 100, 50);
    p.followsMap = true;
    CurrentMap.displayX = 64;
    CurrentMap.displayY = -8;
    EXPECT_EQ(p.GetProperty(kPicturePropertyX), 84);
    EXPECT_EQ(p.GetProperty(kPicturePropertyY), 52);
    p.loopOffsetX = 640;
    EXPECT_EQ(p.GetProperty(kPicturePropertyX), 724);

    p.opacityStart = 0;
    p.opacityTarget = 255;
    p.angleStart = 0;
    p.angleTarget = 900;
    p.zoomXStart = 50;
    p.zoomXTarget = 100;
    p.framesTotal = 10;
    p.framesLeft = 4;
    EXPECT_EQ(p.GetProperty(kPicturePropertyOpacity), 153);
    EXPECT_EQ(p.GetProperty(kPicturePropertyAngle), 540);
    EXPECT_EQ(p.GetProperty(kPicturePropertyZoomX), 80);
    p.framesLeft = -1;
    EXPECT_EQ(p.GetProperty(kPicturePropertyOpacity), 255);

    struct ZoomCase {
        double zoomX, zoomY;
        int zoom;
    };
    for (const ZoomCase& c : {ZoomCase{100, 150, 150}, ZoomCase{99.5, 150, 99}, ZoomCase{120, 100, 120}}) {
        p.zoomXTarget = p.zoomXStart = c.zoomX;
        p.zoomYTarget = p.zoomYStart = c.zoomY;
        EXPECT_EQ(p.GetProperty(kPicturePropertyZoom), c.zoom);
        EXPECT_EQ(p.GetProperty(kPicturePropertyZoomY), static_cast<int>(c.zoomY));
    }
}

TEST_F(PictureProperties, SizesStatesAndPropertiesThatDoNotApply) {
    Picture& image = Shown(1, 0, 0);
    image.zoomXTarget = image.zoomYTarget = 300;
    image.pattern = 6;
    EXPECT_EQ(image.GetProperty(kPicturePropertyWidth), 32);
    EXPECT_EQ(image.GetProperty(kPicturePropertyHeight), 32);
    EXPECT_EQ(image.GetProperty(kPicturePropertyPattern), 6);
    EXPECT_EQ(image.GetProperty(kPicturePropertyTextFinished), -1);
    for (int index : {13, 16, 20, 23, -1, 1000})
        EXPECT_EQ(image.GetProperty(index), -1) << index;

    Picture& shape = world.Add(2);
    shape.isShape = true;
    shape.shapeKind = 0;
    shape.divX = 40;
    shape.divY = 20;
    shape.zoomXTarget = 200;
    shape.zoomYTarget = 50;
    EXPECT_EQ(shape.GetProperty(kPicturePropertyWidth), 80);
    EXPECT_EQ(shape.GetProperty(kPicturePropertyHeight), 10);

    struct ShownCase {
        bool erased, erasing;
        int framesLeft, shown;
    };
    const ShownCase cases[] = {{false, false, -1, 1}, {true, false, 5, 0}, {false, true, 1, 1}, {false, true, 0, 0}};
    for (const ShownCase& c : cases) {
        Picture& p = world.At(1);
        p.erased = c.erased;
        p.erasing = c.erasing;
        p.framesLeft = c.framesLeft;
        EXPECT_EQ(p.GetProperty(kPicturePropertyShown), c.shown);
    }

    Picture& text = world.Add(3);
    text.isString = true;
    text.textRenderer.text = "abc";
    EXPECT_EQ(text.GetProperty(kPicturePropertyTextFinished), 0);
    text.textRenderer.shownCount = 1000;
    EXPECT_EQ(text.GetProperty(kPicturePropertyTextFinished), 1);
}

TEST_F(PictureProperties, CornersAndTheirMeanFollowTheMapWithoutTheLoopOffset) {
    Picture& p = Shown(1, 0, 0);
    p.freeTransform = true;
    p.followsMap = true;
    CurrentMap.displayX = 40;
    p.cornerXTarget = {10.9, 30.5, 10.2, 31.9};
    p.cornerXStart = p.cornerXTarget;
    p.cornerYTarget = p.cornerYStart = {5, 5, 25, 25};
    p.loopOffsetX = 3;
    // Each corner minus the 10 pixels of scroll across, truncated; no loop offset.
    const int expected[] = {0, 5, 20, 5, 0, 25, 21, 25};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(p.GetProperty(kPicturePropertyCorner1X + i), expected[i]) << i;
    // Sum 10, 40, 50, 81 (each step truncated): 81 / 4 = 20, plus the loop offset, minus the scroll.
    EXPECT_EQ(p.GetProperty(kPicturePropertyX), 13);
    EXPECT_EQ(p.GetProperty(kPicturePropertyY), 15);
}

TEST_F(PictureProperties, AStoppedMovieNearItsEndReportsItsLength) {
    testsupport::MovieFixture movie;
    movie.frames = testsupport::SolidFrames(8, 8, std::vector<uint32_t>(20, 0x336699));
    world.WriteMovie("Movie/m.avi", movie);
    Picture& p = world.Add(1);
    ASSERT_TRUE(p.LoadImage(1, 1, "Movie\\m.avi"));
    p.hidden = false;
    EXPECT_EQ(p.GetProperty(kPicturePropertyMovieLength), 2000);
    platform::PauseMovie(p.graph);
    struct Case {
        int seek, playing, reported;
    };
    for (const Case& c : {Case{1976, 0, 2000}, Case{1975, 0, 1975}, Case{1990, 1, 1990}}) {
        platform::SeekMovie(p.graph, c.seek);
        p.moviePlaying = c.playing;
        EXPECT_EQ(p.GetProperty(kPicturePropertyMoviePosition), c.reported) << c.seek;
    }
}

TEST_F(PictureProperties, TheMouseIsOverTheDrawnBoxWithItsBorders) {
    // The mouse position is in game pixels at either screen scale.
    for (int scale : {1, 2}) {
        SCOPED_TRACE(scale);
        ScreenScale = scale;
        Picture& p = Shown(1, 100, 40);
        p.zoomXTarget = p.zoomXStart = 50;
        struct Case {
            int x, y;
            int over;
        };
        // The box runs from (100, 40) to (116, 72).
        for (const Case& c : {Case{100, 40, 1}, Case{116, 72, 1}, Case{117, 50, 0}, Case{99, 50, 0}, Case{108, 73, 0}}) {
            TheInputState.SetMousePosition(c.x, c.y);
            EXPECT_EQ(p.GetProperty(kPicturePropertyMouseOver), c.over) << c.x << ", " << c.y;
        }
        // Hidden geometry is brought up to date first: a move shows at once.
        p.xTarget = p.xStart = 300;
        TheInputState.SetMousePosition(310, 50);
        EXPECT_EQ(p.GetProperty(kPicturePropertyMouseOver), 1);
        p.erased = true;
        EXPECT_EQ(p.GetProperty(kPicturePropertyMouseOver), 0);
        p.erased = false;
    }
}

TEST_F(PictureProperties, ARotatedPictureIsTestedAgainstItsTurnedOutline) {
    // A 32 x 32 cell centred at (100, 100), turned by 45 degrees: a diamond reaching 22 pixels
    // from the centre along the axes.
    Picture& p = Shown(1, 100, 100);
    p.anchor = p.anchorStart = 1;
    p.angleTarget = p.angleStart = 450;
    struct Case {
        int x, y;
        int over;
    };
    const Case cases[] = {
        {100, 100, 1},  // centre
        {120, 100, 1},  // inside the tip of the diamond, outside the unturned box
        {84, 84, 0},    // the unturned box's corner lies outside the diamond
        {110, 110, 1},
        {113, 113, 0},
        {100, 124, 0},
    };
    for (const Case& c : cases) {
        Mouse(c.x, c.y);
        EXPECT_EQ(p.GetProperty(kPicturePropertyMouseOver), c.over) << c.x << ", " << c.y;
    }
    // An angle offset turns the outline too: 45 + 45 degrees is the unturned square again.
    p.offsetsActive = true;
    p.angleOffsetTarget = p.angleOffsetStart = 450;
    Mouse(84, 84);
    EXPECT_EQ(p.GetProperty(kPicturePropertyMouseOver), 1);
    // Before data version 230 the drawn box is tested.
    p.offsetsActive = false;
    p.angleOffsetTarget = p.angleOffsetStart = 0;
    SetDataVersion(229);
    Mouse(84, 84);
    EXPECT_EQ(p.GetProperty(kPicturePropertyMouseOver), 1);
    Mouse(120, 100);
    EXPECT_EQ(p.GetProperty(kPicturePropertyMouseOver), 0);
}

TEST_F(PictureProperties, APictureByCornersIsTestedAgainstItsQuadrilateral) {
    // A trapezoid: top edge 40..60 at y 0, bottom edge 0..100 at y 50.
    Picture& p = Shown(1, 0, 0);
    p.freeTransform = true;
    p.cornerXTarget = p.cornerXStart = {40, 60, 0, 100};
    p.cornerYTarget = p.cornerYStart = {0, 0, 50, 50};
    struct Case {
        int x, y;
        int over;
    };
    const Case cases[] = {
        {50, 25, 1},  // middle
        {10, 45, 1},  // near the bottom-left corner
        {90, 45, 1},  // near the bottom-right corner
        {10, 5, 0},   // inside the bounding box, outside the trapezoid
        {95, 5, 0},
        {40, 0, 1},   // on a corner: no angle to measure, counted as over
        {50, 51, 0},
    };
    for (const Case& c : cases) {
        Mouse(c.x, c.y);
        EXPECT_EQ(p.GetProperty(kPicturePropertyMouseOver), c.over) << c.x << ", " << c.y;
    }
    // Before data version 230: the box of the four corners.
    SetDataVersion(229);
    Mouse(10, 5);
    EXPECT_EQ(p.GetProperty(kPicturePropertyMouseOver), 1);
}

TEST_F(PictureProperties, TheReadByNumberAnswersForMissingPictures) {
    EXPECT_EQ(GetPicturePropertyByNumber(5, kPicturePropertyShown), 0);
    EXPECT_EQ(GetPicturePropertyByNumber(5, kPicturePropertyX), -1);
    Shown(5, 70, 30);
    Shown(9, 0, 0);
    EXPECT_EQ(GetPicturePropertyByNumber(5, kPicturePropertyX), 70);
    EXPECT_EQ(GetPicturePropertyByNumber(5, kPicturePropertyShown), 1);
    EXPECT_EQ(GetPicturePropertyByNumber(6, kPicturePropertyShown), 0);
    EXPECT_EQ(GetPicturePropertyByNumber(6, kPicturePropertyY), -1);
    EXPECT_EQ(GetPicturePropertyByNumber(10, kPicturePropertyY), -1);
}

}  // namespace
