#include "shell/frame_loop.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "core/run_values.h"
#include "map/game_map_state.h"
#include "platform/clock.h"
#include "platform/input.h"
#include "platform/input_keymap.h"
#include "platform/window.h"
#include "services/game_ini.h"
#include "services/input_replay.h"
#include "services/sound_manager.h"
#include "shell/game_scene.h"
#include "state/screen_state.h"
#include "state/shell_state.h"
#include "support/run_wide_values.h"

namespace {

// One pass of the frame loop as the tests see it.
struct Pass {
    int64_t startUs;  // when the pass began its frame (after pacing)
    bool drew;
};

// Runs the frame loop on a virtual clock for `passes` passes. `onPass` runs after each pass's
// update with the pass index and may let time pass or ask for extra waiting.
class PacedLoop {
public:
    explicit PacedLoop(int frameTimeFactor, int frameSkipMode = 0) {
        clock_ = std::make_shared<platform::VirtualClock>(1000000, 1);
        platform::SetClock(clock_);
        // A window of its own: a quit that an earlier test left in the message pump lasts until
        // a window opens again.
        platform::OpenWindow(64, 48, 32);
        FrameTimeFactor = frameTimeFactor;
        CurrentScreenState = ScreenState();
        ShellState = decltype(ShellState)();
        SoundManager::ResetPassState();
        CurrentMap = Game_MapState();
        // Counted as entered, so that the first frame loads no map file: the pacing needs none.
        CurrentMap.mapId = 1;
        ApplyFrameSkip(frameSkipMode);
        FrameCounter::Restart();
    }
    ~PacedLoop() {
        FramePassHook = nullptr;
        platform::SetClock(nullptr);
        platform::CloseWindow();
        FrameTimeFactor = 1;
        ApplyFrameSkip(0);
    }

    std::vector<Pass> Run(int passes, const std::function<void(int)>& onPass = {}) {
        std::vector<Pass> result;
        GameScene scene;
        ShellState.SceneState = kSceneRunning;
        FramePassHook = [&](GameScene& s) {
            int index = static_cast<int>(result.size());
            result.push_back({s.frameStartUs, s.drewLastFrame == 1});
            if (onPass) onPass(index);
            if (index + 1 >= passes) ShellState.SceneState = kSceneEnd;
        };
        scene.RunLoop();
        return result;
    }

    platform::VirtualClock& Clock() { return *clock_; }

private:
    testsupport::TestGameFolder gameFolder_;
    std::shared_ptr<platform::VirtualClock> clock_;
};

// Length of pass i in microseconds.
int64_t Length(const std::vector<Pass>& passes, size_t i) {
    return passes[i + 1].startUs - passes[i].startUs;
}

TEST(FrameLoop, SixtyFrameGameDrawsEveryPassAndSettlesOnTheMicrosecondSpin) {
    PacedLoop loop(1);
    auto passes = loop.Run(240);
    for (const Pass& pass : passes) EXPECT_TRUE(pass.drew);
    // The first second paces in milliseconds against the budget of three passes (50 ms); once two
    // half-second slots have counted 54 frames or more every pass lasts just over 16,650 us.
    EXPECT_GE(CurrentScreenState.programFps, kMicrosecondModeFps);
    for (size_t i = 150; i + 1 < passes.size(); ++i) {
        EXPECT_GT(Length(passes, i), kSpinFrameMicros) << i;
        EXPECT_LT(Length(passes, i), kSpinFrameMicros + 100) << i;
    }
    for (size_t i = 1; i < 30; ++i) {
        int64_t three = Length(passes, i) + Length(passes, i + 1) + Length(passes, i + 2);
        EXPECT_GE(three, 49000) << i;
        EXPECT_LE(three, 51000) << i;
    }
}

TEST(FrameLoop, FrameSkipModesDrawEverySecondAndEveryFourthPass) {
    struct Case {
        int mode;
        int every;
    };
    for (Case c : {Case{1, 2}, Case{2, 4}}) {
        PacedLoop loop(1, c.mode);
        auto passes = loop.Run(200);
        for (size_t i = 0; i < passes.size(); ++i) {
            EXPECT_EQ(passes[i].drew, (i + 1) % c.every == 0) << "mode " << c.mode << " pass " << i;
        }
    }
}

TEST(FrameLoop, LatePassSkipsItsDrawingButNeverTwoInARow) {
    // A 30-frame game stays in the millisecond mode; its target is 33 ms a pass.
    PacedLoop loop(2);
    // The first pass leaves a credit of up to one target (its own lateness, negative) that later
    // lateness eats first, so these updates are well behind: 100 ms against a 33 ms target.
    constexpr int kLateUs = 100000;
    auto passes = loop.Run(60, [&](int i) {
        if (i == 20 || i == 40 || i == 41) loop.Clock().Advance(kLateUs);
    });
    std::vector<int> skipped;
    for (size_t i = 0; i < passes.size(); ++i) {
        if (!passes[i].drew) skipped.push_back(static_cast<int>(i));
    }
    // Pass 21 follows the late pass 20 and skips its drawing; pass 22 is on time again. Passes 40
    // and 41 are both late: 41 skips, 42 must draw although it is late too.
    EXPECT_EQ(skipped, (std::vector<int>{21, 41}));
    EXPECT_LT(CurrentScreenState.programFps, kMicrosecondModeFps);
}

TEST(FrameLoop, ExtraFrameWaitLengthensOnePassInBothModes) {
    struct Case {
        int factor;
        int askAtPass;
        int64_t minUs;
        int64_t maxUs;
    };
    // Millisecond mode: the pacing wait counts towards the 500 ms. Microsecond mode: the 500 ms
    // come before the 16,650 us spin.
    for (Case c : {Case{2, 10, 499000, 502000}, Case{1, 150, 516000, 517500}}) {
        PacedLoop loop(c.factor);
        auto passes = loop.Run(c.askAtPass + 5, [&](int i) {
            if (i == c.askAtPass) ShellState.ExtraFrameWait = 500;
        });
        int64_t length = Length(passes, c.askAtPass);
        EXPECT_GE(length, c.minUs) << "factor " << c.factor;
        EXPECT_LE(length, c.maxUs) << "factor " << c.factor;
        EXPECT_EQ(ShellState.ExtraFrameWait, 0);
        // The next pass is not lengthened. After the long pass the measured rate may fall below
        // 54 (whether it does depends on where the half-second slots of the count end), and the
        // millisecond pacing then allows up to the three-pass budget of 50 ms.
        EXPECT_LE(Length(passes, c.askAtPass + 1), 51000);
    }
}

// A replay of many released frames plays back while the player's devices hold `keys`.
class PlayingReplay {
public:
    explicit PlayingReplay(std::vector<int> keys) {
        platform::StartScriptedInput();
        platform::InputFrame frame;
        for (int key : keys) frame.Hold(key);
        platform::SetInputFrame(frame);
        ActiveInputReplay = InputReplay();
        for (int i = 0; i < 50; ++i) {
            ActiveInputReplay.codes.push_back(kReplayLongestRun);
            ActiveInputReplay.values.push_back(0);
        }
        ReplayPlaybackOn = 1;
        ReplayEnded = 0;
    }
    ~PlayingReplay() {
        ReplayPlaybackOn = 0;
        ReplayEnded = 0;
        ActiveInputReplay = InputReplay();
        platform::StopScriptedInput();
    }
};

TEST(FrameLoop, ReplayFastForwardShortensPassesUntilTheMicrosecondModeHoldsThem) {
    // Normally the three-pass budget pads short updates to 16.7 ms a pass. With the replay's
    // decide key held the target is 5 ms, with the sub key as well 1 ms: an update longer than
    // the target is late, so its pass is not padded (and only every second one draws). Once half
    // a second of such passes counts 54 or more, the microsecond mode holds passes at 16,650 us.
    struct Case {
        std::vector<int> keys;
        int64_t updateUs;
        bool padded;
    };
    const Case cases[] = {
        {{}, 10000, true},
        {{platform::scan::kZ}, 10000, false},
        {{platform::scan::kZ}, 3000, true},
        {{platform::scan::kZ, platform::scan::kC}, 3000, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.keys.size() << " keys, update " << c.updateUs);
        PacedLoop loop(1);
        PlayingReplay replay(c.keys);
        auto passes = loop.Run(300, [&](int) { loop.Clock().Advance(c.updateUs); });
        // The first pass leaves a credit of one normal frame that late passes eat first.
        for (size_t i = 15; i < 45; ++i) {
            int64_t three = Length(passes, i) + Length(passes, i + 1) + Length(passes, i + 2);
            if (c.padded) {
                EXPECT_GE(three, 49000) << i;
            } else {
                EXPECT_LE(Length(passes, i), c.updateUs + 500) << i;
                EXPECT_TRUE(passes[i].drew || passes[i + 1].drew) << i;
            }
        }
        EXPECT_GE(CurrentScreenState.programFps, kMicrosecondModeFps);
        for (size_t i = 250; i + 1 < passes.size(); ++i) {
            EXPECT_GT(Length(passes, i), kSpinFrameMicros) << i;
            EXPECT_LT(Length(passes, i), kSpinFrameMicros + 200) << i;
        }
    }
}

TEST(FrameLoop, ReplayCancelKeyReturnsToTheTitleAtTheNextPass) {
    PacedLoop loop(1);
    PlayingReplay replay({platform::scan::kX});
    auto passes = loop.Run(50);
    // The first poll sees the cancel key newly pressed and ends the replay; the next pass returns
    // before its update.
    EXPECT_EQ(passes.size(), 1u);
    EXPECT_EQ(ShellState.SceneState, kSceneTitle);
    EXPECT_EQ(ReplayPlaybackOn, 0);
    EXPECT_EQ(ReplayEnded, 0);
}

TEST(FrameLoop, ApplyFrameSkipClampsTheMode) {
    struct Case {
        int given;
        int mode;
        float factor;
    };
    for (Case c : {Case{7, 2, 0.25f}, Case{-3, 0, 1.0f}, Case{1, 1, 0.5f}}) {
        ApplyFrameSkip(c.given);
        EXPECT_EQ(CurrentScreenState.frameSkipLevel, c.mode);
        EXPECT_EQ(FrameSkipSetting, c.mode);
        EXPECT_EQ(CurrentScreenState.SpeedFactor(), c.factor);
    }
    ApplyFrameSkip(0);
}

TEST(FrameLoop, FrameCounterAddsWholeSecondsOfPlayTime) {
    auto clock = std::make_shared<platform::VirtualClock>(5000000, 0);
    platform::SetClock(clock);
    CurrentScreenState = ScreenState();
    FrameCounter::Restart();
    FrameCounter::Tick(true);
    clock->Advance(2300000);
    FrameCounter::Tick(true);
    EXPECT_EQ(CurrentScreenState.playTimeSeconds, 2);
    EXPECT_EQ(CurrentScreenState.playTimeMilliseconds, 300);
    EXPECT_EQ(ShellState.PlayTimeSecondStart, 7000);
    // The slot that ended held two frames.
    EXPECT_EQ(CurrentScreenState.programFps, 2);
    platform::SetClock(nullptr);
}

}  // namespace
