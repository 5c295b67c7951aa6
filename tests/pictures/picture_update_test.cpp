// The per-frame update of a picture: its delayed commands (when they run, in which order, what
// they print), its effect timers, and its movie: a movie loaded as a picture plays on the clock,
// loops by its "_loop." name or stops at its end, follows the speed, seek and volume effects,
// reports its position, and takes its saved settings again when asked; and the movie volume scale.
#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <string>
#include <vector>

#include "core/run_values.h"
#include "interpreter/event_interpreter.h"
#include "pictures/picture.h"
#include "pictures/picture_image_cache.h"
#include "pictures/picture_list.h"
#include "platform/graphics.h"
#include "platform/movie.h"
#include "services/debug_log_window.h"
#include "state/screen_state.h"
#include "support/movie_writer.h"
#include "support/picture_world.h"
#include "support/screen_globals_scope.h"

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

// The delayed-command queue: when a queued command runs, in which order, and what it prints.
class PictureDelay : public ::testing::Test {
protected:
    PictureDelay() {
        world.WriteGrid("Picture/a.png", 16, 16, 16, 16);
        world.Add(1).Show(1, 1, 0, 0, 1, 255, 0, 0, 100, 100, 0, 0, kColorWordKeepBit, 0, false, Picture::kShowImage,
                          "Picture/a.png");
        saved = {TestPlay, DebugWindowOpen};
        DebugLogText.clear();
    }
    ~PictureDelay() override {
        TestPlay = saved[0];
        DebugWindowOpen = saved[1];
        WatchedPictures.clear();
        DebugLogText.clear();
        FrameTimeFactor = 1;
    }
    static void MoveLater(Picture& p, int x, int delay) {
        p.Move(x, 0, kPictureKeepValue, kPictureKeepValue, 15, 0, kPictureKeepValue, kPictureKeepValue,
               kPictureKeepValue, kColorWordKeepBit, delay, false);
    }

    testsupport::PictureWorld world;
    std::array<int, 2> saved{};
};

// A command queued with delay d in frame N runs in the update of frame N + ceil(d / factor): the
// update of frame N counts it down already.
TEST_F(PictureDelay, AQueuedCommandRunsInFrameNPlusTheDelayOverTheFrameTimeFactor) {
    struct Case {
        int delay, factor, runsInUpdate;  // 0: the update of frame N itself
    };
    for (const Case& c : {Case{10, 1, 10}, Case{10, 2, 5}, Case{3, 2, 2}, Case{1, 3, 1}, Case{7, 3, 3}}) {
        SCOPED_TRACE(testing::Message() << "delay " << c.delay << " factor " << c.factor);
        FrameTimeFactor = c.factor;
        MoveLater(world.At(1), 50, c.delay);
        EXPECT_DOUBLE_EQ(world.At(1).xTarget, 0);
        for (int update = 0; update < c.runsInUpdate; ++update) {
            UpdatePictures();
            ASSERT_DOUBLE_EQ(world.At(1).xTarget, 0) << "update " << update;
        }
        UpdatePictures();
        EXPECT_DOUBLE_EQ(world.At(1).xTarget, 50);
        EXPECT_TRUE(world.At(1).delayedCommands.empty());
        MoveLater(world.At(1), 0, 0);
    }
}

TEST_F(PictureDelay, CommandsOfOneDelayRunInOneUpdateInTheirOrder) {
    Picture& p = world.At(1);
    MoveLater(p, 10, 2);
    p.Erase(5, 2, kColorWordKeepBit);
    MoveLater(p, 30, 2);
    MoveLater(p, 99, 4);
    UpdatePictures();
    UpdatePictures();
    EXPECT_EQ(world.At(1).delayedCommands.size(), 4u);
    UpdatePictures();
    // The erase runs between the moves; the move after it is carried out on the fading picture.
    EXPECT_TRUE(world.At(1).erasing);
    EXPECT_DOUBLE_EQ(world.At(1).xTarget, 30);
    EXPECT_EQ(world.At(1).delayedCommands.size(), 1u);
    EXPECT_EQ(world.At(1).delayedTexts.size(), 1u);
}

// A show queued before an erase brings the picture back: the erased record stays while it has
// queued commands.
TEST_F(PictureDelay, ADelayedShowAfterAnEraseShowsThePictureAgain) {
    Picture& p = world.At(1);
    p.Show(1, 1, 70, 0, 1, 255, 0, 0, 100, 100, 0, 0, kColorWordKeepBit, 3, false, Picture::kShowImage,
           "Picture/a.png");
    p.Erase(0, 0, kColorWordKeepBit);
    EXPECT_TRUE(world.At(1).erased);
    for (int i = 0; i < 3; ++i) UpdatePictures();
    ASSERT_EQ(ActivePictures.pictures.size(), 1u);
    UpdatePictures();
    ASSERT_EQ(ActivePictures.pictures.size(), 1u);
    EXPECT_FALSE(world.At(1).erased);
    EXPECT_DOUBLE_EQ(world.At(1).xTarget, 70);
    EXPECT_EQ(world.At(1).opacityStart, 0);
}

// Queues come from save files too: a kind outside the table and an entry too short for its kind
// are dropped without effect, and a texts list shorter than the commands is no problem.
TEST_F(PictureDelay, EntriesOfNoKnownFormAreDroppedWhenDue) {
    Picture& p = world.At(1);
    p.delayedCommands = {{0, 7, 1, 2, 3}, {0, -1}, {0, 2, 50}, {}, {0, 3}, {1, 2, 40, 0, kPictureKeepValue,
                         kPictureKeepValue, 15, 0, kPictureKeepValue, kPictureKeepValue, kPictureKeepValue,
                         kColorWordKeepBit, 0}};
    p.delayedTexts = {{"x"}};
    UpdatePictures();
    ASSERT_EQ(world.At(1).delayedCommands.size(), 1u);
    EXPECT_DOUBLE_EQ(world.At(1).xTarget, 0);
    EXPECT_FALSE(world.At(1).erasing);
    UpdatePictures();
    EXPECT_DOUBLE_EQ(world.At(1).xTarget, 40);
    EXPECT_TRUE(world.At(1).delayedCommands.empty());
}

// In test play with the debug window open a queued command keeps the watch line of a watched
// picture, and prints it when it runs, not when it is queued.
TEST_F(PictureDelay, AWatchLineIsPrintedWhenTheCommandRuns) {
    TestPlay = 1;
    DebugWindowOpen = 1;
    WatchedPictures = {1};
    MoveLater(world.At(1), 5, 1);
    ASSERT_EQ(world.At(1).delayedTexts.at(0).size(), 2u);
    EXPECT_NE(world.At(1).delayedTexts[0][1].find("# PictureWatch=> 1 <Move/D>"), std::string::npos);
    EXPECT_TRUE(DebugLogText.empty());
    UpdatePictures();
    EXPECT_TRUE(DebugLogText.empty());
    UpdatePictures();
    EXPECT_NE(DebugLogText.find("# PictureWatch=> 1 <Move/D>"), std::string::npos) << DebugLogText;
    // The window closed meanwhile: nothing is printed.
    DebugLogText.clear();
    MoveLater(world.At(1), 5, 1);
    DebugWindowOpen = 0;
    UpdatePictures();
    UpdatePictures();
    EXPECT_TRUE(DebugLogText.empty());
    // Outside test play no line is kept.
    TestPlay = 0;
    DebugWindowOpen = 1;
    MoveLater(world.At(1), 5, 1);
    EXPECT_EQ(world.At(1).delayedTexts.at(0).size(), 1u);
}

// The effect timers, each counting whole updates.
TEST_F(PictureDelay, ShakesRunDownByHalfSwingsOrForEver) {
    Picture& p = world.At(1);
    p.SetEffect(kEffectShake, 4, 0, 3, 2);
    int updates = 0;
    while (world.At(1).shakeCount > 0 && updates < 100) {
        UpdatePictures();
        ++updates;
    }
    // Three half swings of 2 x 2 updates.
    EXPECT_EQ(updates, 12);
    world.At(1).SetEffect(kEffectShake, 4, 0, 100000, 1);
    for (int i = 0; i < 50; ++i) UpdatePictures();
    EXPECT_GE(world.At(1).shakeCount, 99999);
}

TEST_F(PictureDelay, PatternAnimationsStepOnceLoopOrGoThereAndBack) {
    struct Case {
        int kind;
        std::vector<int32_t> patterns;  // animPattern after each interval of 4 updates
    };
    const std::vector<Case> cases = {
        {kEffectAnimateOnce, {4, 3, 2, 2, 2}},
        {kEffectAnimateLoop, {4, 3, 2, 5, 4}},
        {kEffectAnimateBackAndForth, {4, 3, 2, 3, 4, 5, 4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        world.At(1).SetEffect(c.kind, 5, 2, 0, 4);
        std::vector<int32_t> seen;
        for (size_t step = 0; step < c.patterns.size(); ++step) {
            for (int i = 0; i < 4; ++i) UpdatePictures();
            seen.push_back(world.At(1).animPattern);
        }
        EXPECT_EQ(seen, c.patterns);
        if (c.kind == kEffectAnimateOnce) {
            EXPECT_EQ(world.At(1).pattern, 2);
            EXPECT_EQ(world.At(1).animInterval, 0);
        }
    }
}

TEST_F(PictureDelay, CountersRunOutAndSwitchTheirEffectsOff) {
    Picture& p = world.At(1);
    p.SetEffect(kEffectFlash, 10, 10, 10, 3);
    p.SetEffect(kEffectPivot, 10, 20, 0, 2);
    p.SetEffect(kEffectAngleOffset, 90, 0, 0, 2);
    p.SetEffect(kEffectPointZoom, 0, 0, 150, 2);
    p.SetEffect(kEffectBlinkRamp, 10, 0, 0, 3);
    UpdatePictures();
    EXPECT_EQ(world.At(1).flashLeft, 2);
    EXPECT_TRUE(world.At(1).pivotActive);
    EXPECT_TRUE(world.At(1).offsetsActive);
    EXPECT_EQ(world.At(1).blinkPhase, 1);
    UpdatePictures();
    EXPECT_EQ(world.At(1).pivotXStart, 10);
    EXPECT_EQ(world.At(1).angleOffsetStart, 90);
    EXPECT_EQ(world.At(1).pointZoomStart, 150);
    EXPECT_EQ(world.At(1).blinkPhase, 2);
    UpdatePictures();
    EXPECT_EQ(world.At(1).flashLeft, 0);
    EXPECT_EQ(world.At(1).blinkPhase, 0);
    // Back to neutral targets: both effects switch off once their counters are out.
    world.At(1).SetEffect(kEffectPivot, 0, 0, 0, 1);
    world.At(1).SetEffect(kEffectAngleOffset, 0, 0, 0, 1);
    UpdatePictures();
    EXPECT_TRUE(world.At(1).pivotActive);
    EXPECT_FALSE(world.At(1).offsetsActive);
    UpdatePictures();
    EXPECT_FALSE(world.At(1).pivotActive);
    EXPECT_FALSE(world.At(1).zoomFactorActive);
}

// A saved record may hold any value; the timers step without leaving the int32 range.
TEST_F(PictureDelay, TimersFromASaveStayInRange) {
    Picture& p = world.At(1);
    p.shakeCount = INT_MAX - 1;
    p.shakePhase = INT_MIN;
    p.shakePeriod = INT_MAX;
    p.pulseZoomPeriod = 1;
    p.pulseZoomPhase = INT_MIN;
    p.pulseZoomPause = INT_MIN;
    p.animInterval = 1;
    p.animCountdown = 1;
    p.animMode = 1;
    p.animFirst = INT_MIN;
    p.animLast = INT_MAX;
    p.animPattern = INT_MAX - 1;
    p.blinkPeriod = INT_MAX;
    p.blinkPhase = INT_MAX;
    p.framesLeft = INT_MIN;
    p.delayedCommands = {{INT_MIN + 1, 2}};
    FrameTimeFactor = 3;
    for (int i = 0; i < 3; ++i) UpdatePictures();
    EXPECT_GE(world.At(1).shakeCount, INT_MAX - 1);
    EXPECT_EQ(world.At(1).framesLeft, -1);
    EXPECT_TRUE(world.At(1).delayedCommands.empty());
}

}  // namespace
