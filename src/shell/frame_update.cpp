/*
 * Carries out one pass of the game: a reset pass if the state was replaced, then the map, player,
 * interpreters, windows, pictures and sound, then the saves and, if allowed, the drawing. The data
 * version picks one of two update orders. Interpreters can ask for a load, a reload or the end of
 * the program, and the pass then stops right after them. RunLoop sets drawThisFrame beforehand;
 * drewLastFrame and speedAccumulator carry the outcome back to its pacing.
 */
#include "shell/frame_update.h"

#include "core/run_values.h"
#include "data/basic_settings.h"
#include "data/common_event.h"
#include "data/database.h"
#include "interpreter/common_event_compiler.h"
#include "interpreter/event_interpreter.h"
#include "interpreter/variable_store.h"
#include "map/game_map_state.h"
#include "map/game_player.h"
#include "pictures/picture_list.h"
#include "platform/clock.h"
#include "platform/graphics.h"
#include "platform/window.h"
#include "save/save_manager.h"
#include "services/debug_log_window.h"
#include "services/download.h"
#include "services/image_cache.h"
#include "services/sound_manager.h"
#include "shell/game_scene.h"
#include "shell/outer_loop.h"
#include "shell/test_play_tools.h"
#include "state/screen_state.h"
#include "state/shell_state.h"

// While this points to a list, each traced step adds its name in the order run; null turns tracing
// off.
std::vector<std::string>* FrameUpdateTrace = nullptr;

namespace {

void Trace(const char* step) {
    if (FrameUpdateTrace != nullptr) FrameUpdateTrace->emplace_back(step);
}

// The fade of the music that a reset pass starts again, in frames.
constexpr int kRestoredMusicFadeFrames = 20;

// After a save was applied or the data reloaded: windows, caches, music, common events and the
// map are brought in line with the new state before the frame goes on.
void RunResetPass(GameScene& scene) {
    Trace("ResetPass");
    ShellState.keyEntryOpen = 0;
    CurrentScreenState.keyboardInputState = -1;
    scene.choiceWindow->Close();
    ReleaseCachedImages();
    scene.mapView->Reset();
    scene.choiceWindow->LoadCursorImage();
    scene.messageWindow->Close();
    scene.messageWindow->LoadWaitCursorImage();
    // Cleared before the frame goes on: if either flag stayed set, EarlyStop would end this pass
    // after the interpreters, and a pending reload would run the reset again in the next one.
    ShellState.StateReloadPending = 0;
    AbortFrameUpdate = 0;
    SoundManager.RestoreMusicAfterLoad(kRestoredMusicFadeFrames);
    VariableDatabase.systemDatabase = &SystemDatabase;
    VariableDatabase.userDatabase = &UserDatabase;
    VariableDatabase.variableDatabase = &VariableDatabase;
    EnsureCommonEventListNotEmpty();
    LoadCommonEvents(kCommonEventFile);
    // Compiles only after the load above, so that the lists come from the events just read.
    Variables.CompileCommonEventLists();
    if (ShellState.tilesOmitted != 0) CurrentMap.ReloadTiles(CurrentMap.mapId);
    CurrentScreenState.mainInterpreter.Reset(true);
    // The flag is set for this one map update only; UpdateFrame updates the map again in the same
    // pass, with the flag back at 0.
    ResetPassUpdating = 1;
    CurrentMap.Update();
    ResetPassUpdating = 0;
    if (ShellState.clearScreenRequest != 0) {
        platform::SetDrawBlendMode(platform::BlendMode::None, 255);
        platform::DrawBox(0, 0, ScreenWidth, ScreenHeight, platform::RgbColour(0, 0, 0), true);
        // Shows the black screen at once, as this pass may end without drawing a frame.
        platform::PresentBackBuffer();
        ShellState.clearScreenRequest = 0;
    }
}

// True when the update must stop after the parallel common events: a load happened in this frame,
// a reload of the game state is pending, or the program ends.
bool EarlyStop() {
    if (AbortFrameUpdate != 0 || ShellState.StateReloadPending != 0 || ShellState.SceneState == kSceneEnd) {
        Trace("EarlyStop");
        // A load that the load command verified replaces the game here, where no interpreter of
        // the state it replaces is running any more.
        if (TheSaveManager.ApplyPendingLoad()) Trace("SaveManager::ApplyPendingLoad");
        // Stops the pass whether or not a load was waiting to be applied.
        return true;
    }
    return false;
}

void RunInterpreters() {
    // Changed lists are compiled before any interpreter runs, and the main interpreter runs before
    // the map's runners.
    CompileChangedCommonEventLists();
    Trace("EventInterpreter::Run");
    CurrentScreenState.mainInterpreter.Run();
    Trace("CommonEventRunner::Run");
    for (CommonEventRunner& runner : CurrentMap.runners) runner.Run();
}

void UpdateWindowsAndEffects(GameScene& scene) {
    // The transfer comes first, so the windows, pictures and sound below are updated with the new
    // map in place.
    if (ShellState.transferPending != 0) {
        Trace("GameScene::TransferMap");
        scene.TransferMap();
    }
    Trace("ChoiceWindow::Update");
    scene.choiceWindow->Update();
    Trace("MessageWindow::Update");
    scene.messageWindow->Update();
    Trace("UpdatePictures");
    UpdatePictures();
    Trace("SoundManager::Update");
    SoundManager.Update();
    Trace("ShellState::Update");
    ShellState.Update();
    Trace("ScreenState::Update");
    CurrentScreenState.Update();
}

// The frame's layers, bottom to top.
void DrawLayers(GameScene& scene) {
    CurrentScreenState.ApplyTone(false, false);
    if (CurrentScreenState.mapDrawnLive != 0) {
        Trace("MapView::Draw");
        scene.mapView->Draw();
    } else {
        Trace("ShellState::DrawFrozenScreen");
        ShellState.DrawFrozenScreen();
    }
    CurrentScreenState.ApplyTone(true, false);
    CurrentScreenState.ApplyTone(false, true);
    platform::SetDrawSampling(DrawSamplingMode == 1 ? platform::SamplingMode::Bilinear
                                                    : platform::SamplingMode::Nearest);
    platform::SetDrawBlendMode(platform::BlendMode::None, 255);
    CurrentScreenState.ApplyFilters(1);
    // Captured before any picture or window is drawn. Images of the screenshot are reloaded here
    // so that the pictures drawn next can already show it.
    if (CurrentScreenState.CaptureScreen(1) == 1) ReloadImagesOfFile("<MAP_SCREENSHOT>");
    Trace("DrawPictures(0)");
    DrawPictures(0);
    platform::SetDrawBrightness(255, 255, 255);
    Trace("MessageWindow::Draw");
    scene.messageWindow->Draw();
    Trace("ChoiceWindow::Draw");
    scene.choiceWindow->Draw();
    Trace("DrawPictures(1)");
    // The second group of pictures comes after both windows and so covers them, while the first
    // group lies beneath.
    DrawPictures(1);
    platform::SetDrawSampling(platform::SamplingMode::Nearest);
    CurrentScreenState.DrawFlash();
    Trace("ShellState::DrawTransition");
    ShellState.DrawTransition();
    CurrentScreenState.mainInterpreter.ApplyTextInputColors();
    for (Game_Event& event : CurrentMap.events) event.ApplyTextInputColors();
    for (CommonEventRunner& runner : CurrentMap.runners) runner.ApplyTextInputColors();
}

void DrawFrame(GameScene& scene) {
    Trace("Draw");
    // Makes the next pass of RunLoop present the back buffer and, in its millisecond mode, fill up
    // the three-frame budget.
    scene.drewLastFrame = 1;
    int64_t drawStart = platform::GetMicros();
    CurrentScreenState.ApplyFilters(0);
    platform::ClearDrawTarget();
    // Set to 0 rather than lowered by 1, so nothing gathered beyond 1 carries over to later
    // passes.
    scene.speedAccumulator = 0.0f;
    platform::SetDrawSampling(platform::SamplingMode::Nearest);
    // While a capture is pending the transition takes the place of all the layers.
    if (ShellState.transitionCapturePending != 0) {
        Trace("ShellState::DrawTransition");
        ShellState.DrawTransition();
    } else {
        DrawLayers(scene);
    }
    UpdateTitleAndOverlays();
    CurrentScreenState.ApplyFilters(2);
    // Only a drawn frame clears this, so passes that skip drawing leave the request standing for
    // the next one.
    ShellState.EventSpriteRefreshPending = 0;
    ShellState.lastDrawMicroseconds = platform::GetMicros() - drawStart;
}

}  // namespace

void GameScene::UpdateFrame() {
    if (CurrentMap.mapId == -1) {
        Trace("GameScene::TransferMap");
        TransferMap();
    }
    // Comes after the transfer so that an ending program starts no reset or update.
    if (ShellState.SceneState == kSceneEnd) return;
    if (ShellState.StateReloadPending != 0) RunResetPass(*this);
    // A loaded save may hold any number here: count in 64 bits so that the wrap cannot overflow.
    CurrentScreenState.frameCount =
        static_cast<int32_t>((static_cast<int64_t>(CurrentScreenState.frameCount) + 1) % kFrameNumberModulus);
    if (ShellState.TileImageReloadPending != 0) {
        ShellState.TileImageReloadPending = 0;
        // The priorities are rebuilt in every map draw mode, the tile images loaded only in mode
        // 1.
        mapView->tileRenderer.BuildPriorities();
        if (CurrentScreenState.mapDrawMode == 1) mapView->tileRenderer.LoadTileImages();
    }

    // Above this version the player is updated in two halves around the interpreters, and the tile
    // layers and the download go before them. At or below it, the player is updated once after the
    // interpreters, and the layers and the download come last. Moving a step across
    // RunInterpreters changes in which frame an event's effect is seen.
    if (TheBasicSettings.DataVersion() > kSplitPlayerUpdateVersion) {
        Trace("Game_MapState::Update");
        CurrentMap.Update();
        Trace("Game_Player::Update(0,1)");
        Player.Update(0, 1);
        Trace("MapView::UpdateLayers");
        mapView->UpdateLayers();
        Trace("Download::Poll");
        ActiveDownload.Poll();
        RunInterpreters();
        // Leaves before the windows, the saves and the drawing; a pending reload is dealt with by
        // the reset pass of the next UpdateFrame.
        if (EarlyStop()) return;
        Trace("Game_Player::Update(1,0)");
        Player.Update(1, 0);
        UpdateWindowsAndEffects(*this);
    } else {
        Trace("Game_MapState::Update");
        CurrentMap.Update();
        RunInterpreters();
        if (EarlyStop()) return;
        Trace("Game_Player::Update(1,1)");
        Player.Update(1, 1);
        UpdateWindowsAndEffects(*this);
        Trace("MapView::UpdateLayers");
        mapView->UpdateLayers();
        Trace("Download::Poll");
        ActiveDownload.Poll();
    }

    Trace("FlushDirtySaves");
    FlushDirtySaves();
    // Turns the start time stored by RunLoop into the update's length; drawing is timed separately
    // in DrawFrame.
    ShellState.FrameUpdateTimes[0] = platform::GetMicros() - ShellState.FrameUpdateTimes[0];
    // Quarter pixels to pixels, truncated toward zero as the tile layers expect.
    mapView->tileRenderer.viewX = CurrentMap.displayX / 4;
    // A displayY of 130 gives 32, and -7 gives -1.
    mapView->tileRenderer.viewY = CurrentMap.displayY / 4;
    if (ShellState.EventSpriteRefreshPending != 0) mapView->RefreshEventSprites();

    // Cleared first, since only DrawFrame sets it: a pass that draws nothing must tell RunLoop so.
    drewLastFrame = 0;
    if (drawThisFrame == 1 && ShellState.transitionPrepared == 0) DrawFrame(*this);
    // Refresh clears the flag, so several additions in one pass cost one refresh, even when
    // nothing was drawn.
    if (DebugLogChanged != 0) DebugLogWindow::Refresh();
}
