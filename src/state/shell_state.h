// The game shell's transient state: the scene state, the texts and waiters of the message and
// choice windows, the pending map transfer, the screen transition and the frozen screen image,
// mouse confinement, the reload flags the frame update acts on, timing values and counters that
// other parts keep here. It is not saved: every pass of the outer loop assigns a fresh record.
//
// The one instance has the record's own name, ShellState; where the type is needed after the
// instance is declared, write `struct ShellState`.
#pragma once

#include <array>
#include <cstdint>
#include <string>

// Title modes of ShellState.InfoDisplayMode.
inline constexpr int kInfoPlainTitle = 0;
inline constexpr int kInfoFpsTitle = 1;
// The frame-rate title after a screenshot notice was confirmed in test play.
inline constexpr int kInfoFpsTitleAfterShot = -11;
// The plain title is built again at the next drawn frame.
inline constexpr int kInfoRestoreTitle = -10;

struct EventInterpreter;
class TileLayerRenderer;

// Values of ShellState.SceneState.
inline constexpr int kSceneEnd = -1;
inline constexpr int kSceneTitle = 0;
inline constexpr int kSceneRunning = 1;

// Frames a screen transition lasts unless the game chooses another length.
inline constexpr int kDefaultTransitionFrames = 20;
// The counters of a running transition stop falling here.
inline constexpr int kTransitionCounterFloor = -10;
// Sentinel of the per-frame draw caches (the visible tile range).
inline constexpr int kDrawCacheUnset = -99999;
// Border width of a rule-image transition's soft edge.
inline constexpr int kTransitionRuleBorder = 64;
// Games up to this data version get the older text-renderer behaviour.
inline constexpr int kOlderTextBehaviourVersion = 202;
// Setting FrameCommandCount to this stops every running interpreter at its next command.
inline constexpr int kFrameCommandLimit = 5000000;

struct ShellState {
    // -1 end, 0 back to the title, 1 running.
    int SceneState = kSceneTitle;
    // Compiled text of the message to show; empty: no message.
    std::string messageText;
    std::string messageSourceText;
    // Path of the rule image of the screen transition.
    std::string transitionRuleFile;
    // The choice lines, each followed by "\n"; empty: no choice.
    std::string choiceText;
    // 1 while an interpreter waits for the shown message.
    int messageWaitState = -1;
    // Settings of the message window, kept for it by the message command.
    std::array<int, 4> messageSettings{99, 0, 0, 0};
    // Indent level whose branch slot receives the choice.
    int choiceIndent = -1;
    int choiceCancelResult = -1;
    int choiceCount = 99;
    int choiceKeyOptions = 0;
    // 1 while the pending choice belongs to the message shown with it.
    int choiceWithMessage = 0;
    // Common event to run next on the main interpreter.
    int ReservedCommonEvent = -1;
    uint8_t windowOpen = 0;
    uint8_t transferPending = 0;
    uint8_t transitionActive = 0;
    // Map id, x, y (half tiles) of the pending transfer.
    std::array<int, 3> transferTarget{0, 0, 0};
    int transferOption = 0;
    EventInterpreter* messageWaiter = nullptr;
    EventInterpreter* choiceWaiter = nullptr;
    // The choice that belongs to the message has been decided: the message window closes.
    uint8_t choiceWithMessageDone = 0;
    // A captured screen waits for the execute command; frames are not drawn meanwhile.
    uint8_t transitionPrepared = 0;
    uint8_t transitionFlag = 0;
    // 1: the next transition is a plain fade; 0: a rule-image blend.
    uint8_t plainFade = 1;
    int transitionLeft = kDefaultTransitionFrames;
    int transitionTime = kDefaultTransitionFrames;
    // Image of the chosen rule image (0 or -1: none).
    int ruleImage = 0;
    // Image of the captured screen the transition fades from.
    int screenCapture = 0;
    // The next drawn frame draws only the transition and then captures.
    uint8_t transitionCapturePending = 0;
    // The next frame update runs its reset pass.
    uint8_t StateReloadPending = 0;
    // Image of the frozen screen.
    int frozenCapture = 0;
    // 1 while a message is open (system variable 12); 1 in a frame in which the open message's
    // text is completely shown.
    int messageShown = 0;
    uint8_t messageComplete = 0;
    uint8_t choiceCounterFlag = 0;
    // Information overlay mode (kInfoPlainTitle and the other title modes above).
    int InfoDisplayMode = 0;
    // The line under the choice cursor while a choice is open, else -1 (system variable 20).
    int lastChoice = -1;
    // The message window closes as soon as its text is shown; the choice window closes at once.
    uint8_t messageCloseRequest = 0;
    uint8_t choiceCloseRequest = 0;
    uint8_t TileImageReloadPending = 0;
    // Microsecond values of the last five frame passes, newest first: while a pass's update runs
    // its entry holds the pass's start; afterwards the update's duration.
    std::array<int64_t, 5> FrameUpdateTimes{};
    int64_t lastDrawMicroseconds = 0;
    // The platform family the text renderer asks for (2: the NT family).
    int osPlatformId = 2;
    // The text of the last message command (system string 25).
    std::string lastMessage;
    uint8_t EventSpriteRefreshPending = 0;
    // The lines of the last choice (system strings 40 to 49).
    std::array<std::string, 10> choiceTexts;
    int keyEntryOpen = 0;
    int soundValue1 = -1;
    std::array<int, 2> systemValues{0, 0};
    uint8_t PanoramaFilePending = 0;
    uint8_t FogFilePending = 0;
    // Commands run in this frame by all interpreters together.
    int FrameCommandCount = 0;
    // Behaviour switches of the text renderer for old games (1, -1 up to data version 202).
    std::array<int, 2> olderBehaviour{0, 0};
    // 0 or 1: confine the mouse to the game screen; allowed by F9 and a system variable.
    int mouseConfineMode = 1;
    int mouseConfineAllowed = 0;
    uint8_t tilesOmitted = 0;
    // The last error popup's lines (system string 54).
    std::string lastErrorText;
    uint8_t TileRunTableDirty = 1;
    EventInterpreter* CurrentInterpreter = nullptr;
    // The tile-layer renderer that drew last (not owned).
    TileLayerRenderer* CurrentTileRenderer = nullptr;
    // Extra milliseconds the next frame waits (never below 0).
    int ExtraFrameWait = 0;
    std::array<int, 6> MapVisibleRange{kDrawCacheUnset, kDrawCacheUnset, kDrawCacheUnset,
                                       kDrawCacheUnset, kDrawCacheUnset, kDrawCacheUnset};
    // Copy of the running play-time second's start tick (system variable 30).
    int PlayTimeSecondStart = 0;
    // The running transition: plain-fade flag (-1 none), rule image, frames left as drawn, length.
    int transitionPlainFadeInUse = -1;
    int transitionRuleInUse = -1;
    int transitionDrawLeft = -1;
    int transitionTotal = -1;
    int clearScreenRequest = 0;
    std::array<int, 2> mapViewValues{0, 0};
    // The message display wait as it was when the last message command ran.
    int messageWaitSnapshot = 0;

    ShellState();

    // Empties the message and choice hand-over and the draw caches.
    void Reset();
    // Makes the screen-sized capture images (transition source and frozen screen) again.
    void MakeScreenGraphs();
    // Deletes the capture images (before the record is replaced by a fresh one, which holds none).
    void ReleaseScreenGraphs();
    // Mode -1 keeps the confinement mode, 0 or 1 sets it; then confines or frees the mouse.
    void ConfineMouse(int mode);
    void SetMessageWaiter(int state, EventInterpreter* waiter);
    // Lets the interpreter that waits for the message go on (the message window closed).
    void ReleaseMessageWaiter();
    void SetChoiceWaiter(int indent, EventInterpreter* waiter);
    // Hands the chosen branch (line + 2) to the interpreter that waits for the choice.
    void DeliverChoice(int branch);
    // Chooses the next transition: n >= 0 a rule image of the system database, -2 reloads the
    // last rule image, anything else a plain fade.
    void SetTransitionRule(int n, int time, uint8_t flag);
    // Captures the drawn screen for the next transition; from now on frames are not drawn, so
    // that the captured image stays on the screen until the transition runs.
    void PrepareTransition();
    // Runs the chosen transition from the captured screen.
    void ExecuteTransition();
    // Captures the drawn screen as the frozen screen image.
    void CaptureFrozenScreen();
    // One drawn frame of the running transition.
    void DrawTransition();
    // Ends a running transition at once.
    void StopTransition();
    // Draws the frozen screen image in place of the map.
    void DrawFrozenScreen();
    // Once per frame: the transition counters and the mouse confinement.
    void Update();

private:
    // Deletes the rule image of the running transition unless it is the chosen one.
    void ReleaseRuleInUse();
};

extern struct ShellState ShellState;
