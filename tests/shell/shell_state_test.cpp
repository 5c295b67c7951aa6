/*
 * Drives the global shell state record by hand, without a frame loop or a window. Each test first
 * assigns a fresh record to ShellState, so nothing carries over from the test before. The
 * transition tests play a frame as Update, which lowers the counters, followed by DrawTransition,
 * which notices the end. The other tests cover the choice of the transition rule, the release of
 * interpreters that wait for a window, and the range of temporary sound entries.
 */
#include "shell/shell_state.h"

#include <vector>

#include <gtest/gtest.h>

#include "data/database.h"
#include "interpreter/event_interpreter.h"
#include "shell/startup_globals.h"

namespace {

// Starts a transition of `frames` as the execute command does.
void StartTransition(int frames, bool plain) {
    ShellState.transitionActive = 1;
    ShellState.transitionLeft = frames;
    ShellState.transitionPlainFadeInUse = plain ? 1 : 0;
    ShellState.transitionTotal = ShellState.transitionDrawLeft = frames;
}

TEST(ShellState, FreshRecordHasItsStartingValues) {
    ShellState = decltype(ShellState)();
    EXPECT_EQ(ShellState.SceneState, kSceneTitle);
    EXPECT_EQ(ShellState.ReservedCommonEvent, -1);
    EXPECT_EQ(ShellState.plainFade, 1);
    EXPECT_EQ(ShellState.transitionTime, 20);
    EXPECT_EQ(ShellState.mouseConfineMode, 1);
    EXPECT_EQ(ShellState.MapVisibleRange[5], kDrawCacheUnset);
    EXPECT_EQ(ShellState.TileRunTableDirty, 1);
}

TEST(ShellState, TransitionCountersFallByTheFrameTimeFactorAndEndAfterTheFloor) {
    struct Case {
        int factor;
        int framesUntilEnd;
    };
    // The drawing counter runs one step behind: a 30-frame fade ends in the first drawn frame whose
    // counter went below 0.
    for (Case c : {Case{1, 30}, Case{2, 15}}) {
        FrameTimeFactor = c.factor;
        ShellState = decltype(ShellState)();
        StartTransition(30, true);
        int frames = 0;
        std::vector<int> levels;
        // The limit of 100 frames keeps a transition that does not end from hanging the test.
        while (ShellState.transitionActive != 0 && frames < 100) {
            ShellState.Update();
            if (ShellState.transitionDrawLeft >= 0) levels.push_back(ShellState.transitionDrawLeft * 255 / 30);
            ShellState.DrawTransition();
            ++frames;
        }
        EXPECT_EQ(frames, c.framesUntilEnd) << c.factor;
        // The first Update already takes two steps off the drawing counter: 28 * 255 / 30 = 238 at
        // factor 1, 26 * 255 / 30 = 221 at factor 2.
        EXPECT_EQ(levels.front(), (30 - 2 * c.factor) * 255 / 30);
        EXPECT_EQ(ShellState.transitionPlainFadeInUse, -1);
        EXPECT_GE(ShellState.transitionLeft, kTransitionCounterFloor);
    }
    // The factor is a global outside ShellState, so a fresh record does not reset it. The next
    // test counts its four frames at factor 1.
    FrameTimeFactor = 1;
}

TEST(ShellState, CapturePendingStartsASecondRunOfTheSameLength) {
    ShellState = decltype(ShellState)();
    StartTransition(4, true);
    ShellState.transitionCapturePending = 1;
    // Frames 1-3 draw the fade; frame 4 finds the drawing counter below 0 and captures.
    for (int i = 0; i < 4; ++i) {
        ShellState.Update();
        ShellState.DrawTransition();
    }
    // The end of the first run leaves the transition active because a capture was pending. Both
    // counters are back at 4.
    EXPECT_EQ(ShellState.transitionActive, 1);
    EXPECT_EQ(ShellState.transitionCapturePending, 0);
    EXPECT_EQ(ShellState.transitionLeft, 4);
    EXPECT_EQ(ShellState.transitionDrawLeft, 4);
    ShellState.StopTransition();
    EXPECT_EQ(ShellState.transitionActive, 0);
}

TEST(ShellState, TransitionRuleChoices) {
    ShellState = decltype(ShellState)();
    ShellState.SetTransitionRule(-1, 45, 1);
    EXPECT_EQ(ShellState.plainFade, 1);
    EXPECT_EQ(ShellState.transitionTime, 45);
    EXPECT_EQ(ShellState.transitionFlag, 1);
    // -2 reloads the last rule image and keeps the time.
    ShellState.transitionRuleFile = "Data/rule.png";
    ShellState.SetTransitionRule(-2, 99, 0);
    EXPECT_EQ(ShellState.transitionTime, 45);
    EXPECT_EQ(ShellState.transitionRuleFile, "Data/rule.png");
}

TEST(ShellState, ChoiceReachesTheWaitersBranchSlot) {
    ShellState = decltype(ShellState)();
    EventInterpreter waiter;
    waiter.windowWait = true;
    ShellState.SetChoiceWaiter(3, &waiter);
    // The number lands unchanged in the slot that the indent names, here slot 3. The waiter is
    // reached through its pointer, so it must live until the delivery.
    ShellState.DeliverChoice(0 + 2);
    EXPECT_EQ(waiter.branchSlots[3], 2);
    EXPECT_FALSE(waiter.windowWait);
    // An indent outside the slots (from damaged data) changes no slot but still releases.
    waiter.windowWait = true;
    ShellState.SetChoiceWaiter(kBranchSlotCount, &waiter);
    ShellState.DeliverChoice(5);
    EXPECT_FALSE(waiter.windowWait);

    waiter.windowWait = true;
    ShellState.SetMessageWaiter(1, &waiter);
    ShellState.ReleaseMessageWaiter();
    EXPECT_FALSE(waiter.windowWait);
}

TEST(ShellState, TemporarySoundEntriesAreTheLastTenOfEachType) {
    SystemDatabase = Database();
    SystemDatabase.tables.resize(4);
    SystemDatabase.typeDefs.resize(4);
    SystemDatabase.SetDataCount(1, 40);
    SystemDatabase.SetDataCount(2, 15);
    SystemDatabase.SetDataCount(3, 10);
    ShellState = decltype(ShellState)();
    // Positions other than 0 show that the reset really clears them.
    ShellState.tempSoundRingPos = {4, 5, 6};
    ShellState.ResetTempSoundEntries();
    // The first temporary entry is the data count less 10: 40 gives 30, 15 gives 5 and 10 gives 0.
    EXPECT_EQ(ShellState.tempSoundFirst, (std::array<int, 3>{30, 5, 0}));
    EXPECT_EQ(ShellState.tempSoundRingPos, (std::array<int, 3>{0, 0, 0}));
    SystemDatabase = Database();
}

}  // namespace
