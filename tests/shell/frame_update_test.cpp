/*
 * Runs single frame updates of a scene and checks the order of the steps they pass through. A
 * fixture resets the global game state, points the global step trace at its own vector and returns
 * the step names recorded by one update. Each test then changes a few globals after the fixture is
 * built, since building it would overwrite them, and compares the whole trace or a part of it. The
 * expected order depends on the data version, with 230 and 231 standing on either side of the
 * change.
 */
#include "shell/frame_update.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "data/basic_settings.h"
#include "map/game_map_state.h"
#include "services/sound_manager.h"
#include "shell/game_scene.h"
#include "state/screen_state.h"
#include "state/shell_state.h"
#include "support/run_wide_values.h"

namespace {

// A game scene on a fresh game state with the given data version; records the update's steps.
class RecordedFrame {
public:
    // Starts from a running scene with map 1 already current, so the first update makes no
    // transfer; the transfer test sets the map id back to -1 to get one.
    explicit RecordedFrame(int dataVersion) {
        TheBasicSettings = BasicSettings();
        TheBasicSettings.wordSettings[BasicSettings::kWordDataVersion] = static_cast<int16_t>(dataVersion);
        ShellState = decltype(ShellState)();
        SoundManager::ResetPassState();
        ShellState.SceneState = kSceneRunning;
        CurrentScreenState = ScreenState();
        CurrentMap = Game_MapState();
        CurrentMap.mapId = 1;
        AbortFrameUpdate = 0;
        // The members are already built when this body runs, so the pointer is valid. It is one
        // global: two fixtures alive at once would compete for it.
        FrameUpdateTrace = &trace;
    }
    ~RecordedFrame() {
        // Cleared while the vector still exists, as members are destroyed only after this body; a
        // later update must not write into a dead trace.
        FrameUpdateTrace = nullptr;
        TheBasicSettings = BasicSettings();
    }

    // Clears only the trace. Scene and globals carry over to the next call, so a test can follow a
    // change across two frames.
    std::vector<std::string> Run(bool draw) {
        trace.clear();
        scene.drawThisFrame = draw ? 1 : 0;
        scene.UpdateFrame();
        return trace;
    }

    testsupport::TestGameFolder gameFolder;
    GameScene scene;
    std::vector<std::string> trace;
};

// What a drawing frame appends after its update steps. Tests that draw only part of it search for
// the leading "Draw" entry and compare from there.
const std::vector<std::string> kDrawSteps = {"Draw",
                                             "MapView::Draw",
                                             "DrawPictures(0)",
                                             "MessageWindow::Draw",
                                             "ChoiceWindow::Draw",
                                             "DrawPictures(1)",
                                             "ShellState::DrawTransition"};

std::vector<std::string> Join(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST(FrameUpdate, NewerGamesMoveThePlayerAndPanoramaBeforeTheInterpreters) {
    RecordedFrame frame(231);
    std::vector<std::string> update = {"Game_MapState::Update",    "Game_Player::Update(0,1)", "MapView::UpdateLayers",
                                       "Download::Poll",           "EventInterpreter::Run",    "CommonEventRunner::Run",
                                       "Game_Player::Update(1,0)", "ChoiceWindow::Update",     "MessageWindow::Update",
                                       "UpdatePictures",           "SoundManager::Update",     "ShellState::Update",
                                       "ScreenState::Update",      "FlushDirtySaves"};
    // With 231 the player is updated twice, (0,1) before the interpreters and (1,0) after them;
    // 230 makes one (1,1) call after them.
    EXPECT_EQ(frame.Run(true), Join(update, kDrawSteps));
}

TEST(FrameUpdate, OlderGamesRunTheInterpretersFirstAndThePanoramaAfterThePictures) {
    RecordedFrame frame(230);
    std::vector<std::string> update = {"Game_MapState::Update",    "EventInterpreter::Run", "CommonEventRunner::Run",
                                       "Game_Player::Update(1,1)", "ChoiceWindow::Update",  "MessageWindow::Update",
                                       "UpdatePictures",           "SoundManager::Update",  "ShellState::Update",
                                       "ScreenState::Update",      "MapView::UpdateLayers", "Download::Poll",
                                       "FlushDirtySaves"};
    EXPECT_EQ(frame.Run(true), Join(update, kDrawSteps));
}

TEST(FrameUpdate, EarlyStopSkipsTheRestTheSaveWritesAndTheDrawing) {
    // A load command of the main interpreter raises the flag inside the frame; raised before the
    // frame it shows the same way, since nothing clears it before the interpreters run.
    for (int version : {230, 231}) {
        RecordedFrame frame(version);
        // Set to 1 so that a stop which cleared it to 0 would show.
        frame.scene.drewLastFrame = 1;
        AbortFrameUpdate = 1;
        std::vector<std::string> trace = frame.Run(true);
        // Guards the index below: size() is unsigned, so size() - 2 would wrap on a shorter trace.
        ASSERT_GE(trace.size(), 2u);
        EXPECT_EQ(trace[trace.size() - 2], "CommonEventRunner::Run") << version;
        EXPECT_EQ(trace.back(), "EarlyStop") << version;
        EXPECT_EQ(frame.scene.drewLastFrame, 1) << "an early stop leaves drewLastFrame as it was";
        AbortFrameUpdate = 0;
    }
    // The end of the program seen at the start of a frame stops it before anything runs.
    RecordedFrame frame(231);
    ShellState.SceneState = kSceneEnd;
    EXPECT_TRUE(frame.Run(true).empty());
}

TEST(FrameUpdate, PreparedTransitionAndCapturePendingLimitWhatIsDrawn) {
    RecordedFrame frame(231);
    ShellState.transitionPrepared = 1;
    std::vector<std::string> trace = frame.Run(true);
    EXPECT_EQ(std::count(trace.begin(), trace.end(), "Draw"), 0);
    // Drawing was asked for, yet the prepared transition leaves the frame counted as not drawn.
    EXPECT_EQ(frame.scene.drewLastFrame, 0);

    ShellState.transitionPrepared = 0;
    ShellState.transitionCapturePending = 1;
    trace = frame.Run(true);
    auto draw = std::find(trace.begin(), trace.end(), "Draw");
    ASSERT_NE(draw, trace.end());
    // While the capture is pending, the map, pictures and windows are left out and only the
    // transition is drawn.
    EXPECT_EQ(std::vector<std::string>(draw, trace.end()),
              (std::vector<std::string>{"Draw", "ShellState::DrawTransition"}));
}

TEST(FrameUpdate, FrozenScreenTakesThePlaceOfTheMap) {
    RecordedFrame frame(231);
    CurrentScreenState.mapDrawnLive = 0;
    std::vector<std::string> trace = frame.Run(true);
    std::vector<std::string> expected = kDrawSteps;
    // Index 1 is the "MapView::Draw" entry; the other steps keep their places.
    expected[1] = "ShellState::DrawFrozenScreen";
    auto draw = std::find(trace.begin(), trace.end(), "Draw");
    ASSERT_NE(draw, trace.end());
    EXPECT_EQ(std::vector<std::string>(draw, trace.end()), expected);
}

TEST(FrameUpdate, FirstFrameLoadsTheStartMapAndFrameNumberWraps) {
    RecordedFrame frame(231);
    // A target without a map: the transfer stays on "no map" (a map file is loaded in the game
    // runs of the map scene's tests), and the frame goes on after it.
    CurrentMap.mapId = -1;
    ShellState.transferTarget = {-1, 6, 10};
    CurrentScreenState.frameCount = kFrameNumberModulus - 1;
    std::vector<std::string> trace = frame.Run(false);
    EXPECT_EQ(trace.front(), "GameScene::TransferMap");
    EXPECT_EQ(ShellState.transferPending, 0);
    // The last number below the modulus is followed by 0.
    EXPECT_EQ(CurrentScreenState.frameCount, 0);
    CurrentScreenState.frameCount = 2147483647;  // as a damaged save could hold
    frame.Run(false);
    // Worked out in 64 bits, because 2147483647 + 1 does not fit an int.
    EXPECT_EQ(CurrentScreenState.frameCount, 2147483648LL % kFrameNumberModulus);
}

TEST(FrameUpdate, ResetPassRunsOnceBeforeTheUpdate) {
    RecordedFrame frame(231);
    ShellState.StateReloadPending = 1;
    std::vector<std::string> trace = frame.Run(false);
    EXPECT_EQ(trace.front(), "ResetPass");
    // The normal update follows in the same call, and without drawing its last step is the save
    // flush.
    EXPECT_EQ(trace.back(), "FlushDirtySaves");
    EXPECT_EQ(ShellState.StateReloadPending, 0);
    trace = frame.Run(false);
    EXPECT_EQ(std::count(trace.begin(), trace.end(), "ResetPass"), 0);
}

}  // namespace
