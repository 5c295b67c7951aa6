// The one game scene: the map view, the message and choice windows, the frame loop with its pacing
// and the frame update, and the callbacks that the scene state selects. Start-up builds it once
// after the databases are loaded; it lives until the outer loop ends.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>

#include "map/map_view.h"
#include "text/choice_window.h"
#include "text/message_window.h"

class GameScene {
public:
    GameScene();
    ~GameScene();
    GameScene(const GameScene&) = delete;
    GameScene& operator=(const GameScene&) = delete;

    // Builds the map view and the windows, sets the frame-loop members to their starting values
    // and publishes the windows' addresses.
    void ConstructParts();
    // Destroys the choice window, the message window and the map view, in that order.
    void DestroyParts();
    // Called at the top of every outer-loop pass.
    void Initialize();
    // Reloads the windows' cursor images and makes the mask screen again.
    void ResetWindows();
    // Calls the callback that SceneState selects (only while it is 1).
    void DispatchState();
    // The callback of SceneState 1: the frame loop.
    void RunGameState();
    // The frame loop: one pass per game frame until SceneState leaves 1 or the window closes.
    void RunLoop();
    // One game frame: reset pass, update in the order of the game's data version, save writes,
    // drawing.
    void UpdateFrame();
    // Loads the map of the pending transfer target (or the start map on the first frame).
    void TransferMap();

    std::optional<MapView> mapView;
    std::optional<MessageWindow> messageWindow;
    std::optional<ChoiceWindow> choiceWindow;

    // Frame-loop members.
    uint8_t drawThisFrame = 0;
    float speedAccumulator = 0.0f;
    int frameStartMs = 0;
    int targetFrameMs = kInitialFrameMs;
    int normalFrameMs = kInitialFrameMs;
    int threeFrameBudgetMs = kInitialThreeFrameBudgetMs;
    // Lengths of the last three passes in ms, newest first.
    std::array<int, 3> recentFrameMs{kInitialFrameMs, kInitialFrameMs, kInitialFrameMs};
    int64_t frameStartUs = 0;
    uint8_t drewLastFrame = 0;

    // Indexed by SceneState: 0 does nothing, 1 runs the game.
    std::array<std::function<void()>, 2> stateCallbacks;

    static constexpr int kInitialFrameMs = 16;
    static constexpr int kInitialThreeFrameBudgetMs = 49;
};
