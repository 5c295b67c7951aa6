// Movie pictures: a movie loaded as a picture plays on the clock, loops by its "_loop." name or
// stops at its end, follows the speed, seek and volume effects, reports its position, and takes its
// saved settings again when asked; and the movie volume scale.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "pictures/picture.h"
#include "pictures/picture_image_cache.h"
#include "pictures/picture_list.h"
#include "pictures/screen_state.h"
#include "platform/graphics.h"
#include "platform/movie.h"
#include "support/movie_writer.h"
#include "support/picture_world.h"

namespace {

using testsupport::PixelsOf;

// Five frames at 10 per second: frame i shows from 100 i ms; the movie is 500 ms long.
constexpr uint32_t kRed = 0xFF0000, kGreen = 0x00FF00, kBlue = 0x0000FF, kWhite = 0xFFFFFF, kGrey = 0x808080;
const std::vector<uint32_t> kFrameColours = {kRed, kGreen, kBlue, kWhite, kGrey};

class PictureMovie : public ::testing::Test {
protected:
    void SetUp() override {
        testsupport::MovieFixture movie;
        movie.frames = testsupport::SolidFrames(16, 8, kFrameColours);
        world.WriteMovie("Movie/clip_loop.avi", movie);
        world.WriteMovie("Movie/CLIP.AVI", movie);
    }
    // One game frame of `ms`.
    void Frame(int ms) {
        world.Pass(ms);
        UpdatePictures();
    }
    // The colour (0xRRGGBB) the picture's first cell shows.
    static uint32_t Shown(const Picture& p) { return PixelsOf(p.patternGraphs.at(0)).At(0, 0) & 0xFFFFFF; }

    testsupport::PictureWorld world;
};

TEST_F(PictureMovie, AMoviePlaysOnTheClockAndReportsItsPosition) {
    ASSERT_TRUE(world.Add(1).LoadImage(2, 1, "Movie\\CLIP.AVI"));
    const Picture& p = world.At(1);
    EXPECT_EQ(p.isMovie, 1);
    EXPECT_EQ(p.movieLoop, 0);
    EXPECT_EQ(p.moviePlaying, 1);
    EXPECT_EQ(p.moviePosition, 0);
    EXPECT_EQ(p.movieVolume, 100);
    EXPECT_EQ(p.movieSpeed, 100);
    EXPECT_EQ(p.patternGraphs.size(), 2u);
    EXPECT_EQ(Shown(p), kRed);
    Frame(250);
    EXPECT_EQ(world.At(1).moviePosition, 250);
    EXPECT_EQ(Shown(world.At(1)), kBlue);
    // A second picture of the movie shares it, without starting it again.
    ASSERT_TRUE(world.Add(2).LoadImage(2, 1, "Movie\\CLIP.AVI"));
    EXPECT_EQ(world.At(2).graph, world.At(1).graph);
    EXPECT_EQ(world.At(2).isMovie, 1);
    EXPECT_EQ(platform::GetMoviePositionMs(world.At(2).graph), 250);
    EXPECT_EQ(ThePictureImageCache.entries.at(0).flags, kPictureImageMovie);
}

TEST_F(PictureMovie, ALoopingMovieStartsAgainAtItsEndAndAnotherStops) {
    ASSERT_TRUE(world.Add(1).LoadImage(1, 1, "Movie\\clip_loop.avi"));
    ASSERT_TRUE(world.Add(2).LoadImage(1, 1, "Movie\\CLIP.AVI"));
    EXPECT_EQ(world.At(1).movieLoop, 1);
    EXPECT_EQ(world.At(2).movieLoop, 0);
    EXPECT_EQ(ThePictureImageCache.entries.at(0).flags, kPictureImageMovie | kPictureImageLoops);
    Frame(300);
    Frame(300);  // both reach the end in this frame
    EXPECT_EQ(world.At(1).moviePlaying, 1);
    EXPECT_EQ(world.At(1).moviePosition, 0);
    EXPECT_EQ(world.At(2).moviePlaying, 0);
    EXPECT_EQ(world.At(2).moviePosition, 500);
    EXPECT_EQ(Shown(world.At(2)), kGrey);
    Frame(150);
    EXPECT_EQ(world.At(1).moviePosition, 150);
    EXPECT_EQ(Shown(world.At(1)), kGreen);
    EXPECT_EQ(world.At(2).moviePlaying, 0);
    EXPECT_EQ(world.At(2).moviePosition, 500);
}

TEST_F(PictureMovie, SeekSpeedAndPauseEffectsDriveTheMovie) {
    ASSERT_TRUE(world.Add(1).LoadImage(1, 1, "Movie\\CLIP.AVI"));
    world.At(1).SetEffect(kEffectMovieSeek, 300, 0, 0, 0);
    EXPECT_EQ(world.At(1).moviePosition, 300);
    EXPECT_EQ(Shown(world.At(1)), kWhite);
    world.At(1).SetEffect(kEffectMovieSpeed, 50, 0, 0, 0);
    EXPECT_EQ(world.At(1).movieSpeed, 50);
    Frame(100);
    EXPECT_EQ(world.At(1).moviePosition, 350);
    world.At(1).SetEffect(kEffectMovieSpeed, 0, 0, 0, 0);
    EXPECT_EQ(world.At(1).moviePlaying, 0);
    EXPECT_EQ(world.At(1).movieSpeed, 0);
    Frame(100);
    EXPECT_EQ(world.At(1).moviePosition, 350);
    EXPECT_EQ(world.At(1).moviePlaying, 0);
    world.At(1).SetEffect(kEffectMovieSpeed, 100, 0, 0, 0);
    EXPECT_EQ(world.At(1).moviePlaying, 1);
    Frame(100);
    EXPECT_EQ(world.At(1).moviePosition, 450);
    world.At(1).SetEffect(kEffectMovieVolume, 250, 0, 0, 0);
    EXPECT_EQ(world.At(1).movieVolume, 250);
}

// After a load from a save or a screen reset, the next update puts the movie where the picture
// says: position, speed and play state.
TEST_F(PictureMovie, SavedSettingsAreAppliedAgainOnTheNextUpdate) {
    ASSERT_TRUE(world.Add(1).LoadImage(1, 1, "Movie\\clip_loop.avi"));
    Picture& p = world.At(1);
    p.movieReapply = 1;
    p.moviePosition = 200;
    p.movieSpeed = 200;
    p.moviePlaying = 0;
    Frame(0);
    EXPECT_EQ(world.At(1).movieReapply, 0);
    EXPECT_EQ(world.At(1).moviePosition, 200);
    EXPECT_EQ(world.At(1).moviePlaying, 0);
    world.At(1).movieReapply = 1;
    world.At(1).moviePlaying = 1;
    Frame(0);
    Frame(100);
    EXPECT_EQ(world.At(1).moviePosition, 400);
    EXPECT_EQ(world.At(1).moviePlaying, 1);
}

// The kit's scale: 10000 - (100 - V)^3 / 100, within 0..10000 for any volume.
TEST(MovieKitVolume, FollowsTheCubeAndStaysInTheKitsRange) {
    struct Case {
        int64_t percent;
        int32_t volume;
    } const cases[] = {
        {100, 10000}, {90, 9990},   {50, 8750}, {1, 298},           {0, 0},
        {101, 10000}, {150, 10000}, {-1, 0},    {INT64_MAX, 10000}, {INT64_MIN, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(MovieKitVolume(c.percent), c.volume) << c.percent;
}

TEST(MovieKitVolume, TheBgmCorrectionScalesTheVolumeFirst) {
    testsupport::ScreenGlobalsScope scope;
    CurrentScreenState.bgmVolumeCorrection = 50;
    EXPECT_EQ(CorrectedMovieVolume(100), 8750);
    EXPECT_EQ(CorrectedMovieVolume(INT_MAX), 10000);
    CurrentScreenState.bgmVolumeCorrection = INT_MIN;
    EXPECT_EQ(CorrectedMovieVolume(INT_MAX), 0);
    EXPECT_EQ(CorrectedMovieVolume(INT_MIN), 10000);
}

}  // namespace
