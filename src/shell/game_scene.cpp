/*
 * Builds and tears down the map view and the two windows, and turns the scene state into a call of
 * the frame loop. The constructor fills the parts; Initialize dereferences the windows unchecked,
 * so it must not follow DestroyParts. The outer loop runs Initialize on every pass, then
 * DispatchState.
 */
#include "shell/game_scene.h"

#include "pictures/mask_screen.h"
#include "pictures/picture_list.h"
#include "pictures/screen_state.h"
#include "platform/graphics.h"
#include "shell/shell_state.h"

GameScene::GameScene() {
    ConstructParts();
    stateCallbacks[0] = [] {};
    stateCallbacks[1] = [this] { RunGameState(); };
}

GameScene::~GameScene() {
    DestroyParts();
}

void GameScene::ConstructParts() {
    mapView.emplace([](int band) { DrawPictures(band); });
    messageWindow.emplace();
    choiceWindow.emplace();
    drawThisFrame = 0;
    speedAccumulator = CurrentScreenState.SpeedFactor();
    frameStartMs = 0;
    targetFrameMs = normalFrameMs = kInitialFrameMs;
    threeFrameBudgetMs = kInitialThreeFrameBudgetMs;
    recentFrameMs = {kInitialFrameMs, kInitialFrameMs, kInitialFrameMs};
    frameStartUs = 0;
    drewLastFrame = 0;
    MessageWindowPtr = &*messageWindow;
    ChoiceWindowPtr = &*choiceWindow;
}

void GameScene::DestroyParts() {
    // Only an address this scene published is withdrawn, and before the reset, so that the global
    // does not outlive its window.
    if (choiceWindow && ChoiceWindowPtr == &*choiceWindow) ChoiceWindowPtr = nullptr;
    if (messageWindow && MessageWindowPtr == &*messageWindow) MessageWindowPtr = nullptr;
    choiceWindow.reset();
    messageWindow.reset();
    mapView.reset();
}

void GameScene::Initialize() {
    ResetWindows();
}

void GameScene::ResetWindows() {
    messageWindow->LoadWaitCursorImage();
    choiceWindow->LoadCursorImage();
    platform::CreateMaskScreen();
    SetMaskScreenUse(0);
}

void GameScene::DispatchState() {
    int state = ShellState.SceneState;
    // The end state -1 falls outside the table and calls nothing.
    if (state >= 0 && state < static_cast<int>(stateCallbacks.size())) stateCallbacks[state]();
}

void GameScene::RunGameState() {
    RunLoop();
}
