/*
 * Keeps the state that the windows, the interpreters and the drawing share. Interpreters are
 * stored as waiters and released by clearing their windowWait. For a transition, Update counts
 * down, and DrawTransition blends the captured screen over the drawn one; once the count has run
 * out it takes a pending capture and starts the count again, or else ends the transition.
 */
#include "shell/shell_state.h"

#include <algorithm>

#include "data/basic_settings.h"
#include "data/database.h"
#include "data/database_access.h"
#include "data/database_loading.h"
#include "data/paths.h"
#include "interpreter/event_interpreter.h"
#include "shell/game_ini.h"
#include "shell/pending_links.h"
#include "shell/startup_globals.h"

// The object hides the type of the same name, so other code names the type as struct ShellState or
// decltype(ShellState).
struct ShellState ShellState;

namespace {
// The system database type that lists the rule images of screen transitions (file in field 0).
constexpr int kTransitionRuleType = 11;
}  // namespace

ShellState::ShellState() { Reset(); }

void ShellState::Reset() {
    messageText.clear();
    messageWaitState = -1;
    messageSettings = {99, 0, 0, 0};
    choiceIndent = -1;
    choiceCancelResult = -1;
    choiceCount = 99;
    choiceKeyOptions = 0;
    choiceWithMessage = 0;
    bgmEntryVolume = 0;
    bgsEntryVolume = 0;
    windowOpen = 0;
    ReservedCommonEvent = -1;
    messageWaiter = nullptr;
    choiceWaiter = nullptr;
    lastChoice = -1;
    messageCloseRequest = 0;
    choiceCloseRequest = 0;
    olderBehaviour = TheBasicSettings.DataVersion() <= kOlderTextBehaviourVersion ? std::array<int, 2>{1, -1} : std::array<int, 2>{0, 0};
    systemValues = {0, 0};
    MapVisibleRange.fill(kDrawCacheUnset);
}

void ShellState::MakeScreenGraphs() {
    // Also called after a window-mode change while the game runs: the frozen screen the player is
    // looking at is carried over into the new image, and the reserved common event stays (the
    // fresh record of each outer-loop pass clears it where a new game needs that).
    KitDeleteImage(screenCapture);
    // The old handle is kept because frozenCapture is overwritten below, and it is deleted only
    // after its picture has been copied.
    int frozen = frozenCapture;
    // Whole multiples of the scale, as the game screen is drawn.
    int width = ScreenWidth / std::max(1, ScreenScale) * std::max(1, ScreenScale);
    // At scale 2 a height of 601 becomes 600; a scale of 0 counts as 1, which avoids dividing by
    // zero.
    int height = ScreenHeight / std::max(1, ScreenScale) * std::max(1, ScreenScale);
    screenCapture = KitMakeScreenImage(width, height);
    frozenCapture = KitMakeScreenImage(width, height);
    KitCopyImage(frozen, frozenCapture);
    KitDeleteImage(frozen);
}

void ShellState::ConfineMouse(int mode) {
    // -1 keeps the stored mode and only applies it again, as Update does while the window is
    // active.
    if (mode != -1) mouseConfineMode = std::clamp(mode, 0, 1);
    KitConfineMouse(WindowModeFlag != 0 && mouseConfineMode != 0 && mouseConfineAllowed != 0);
}

void ShellState::SetMessageWaiter(int state, EventInterpreter* waiter) {
    messageWaitState = state;
    messageWaiter = waiter;
}

void ShellState::ReleaseMessageWaiter() {
    if (messageWaitState == 1 && messageWaiter != nullptr) messageWaiter->windowWait = false;
}

void ShellState::SetChoiceWaiter(int indent, EventInterpreter* waiter) {
    choiceIndent = indent;
    choiceWaiter = waiter;
}

void ShellState::DeliverChoice(int branch) {
    if (choiceWaiter == nullptr) return;
    // The indent comes from a command of the game's data: a slot outside the table is dropped.
    if (choiceIndent >= 0 && choiceIndent < kBranchSlotCount) choiceWaiter->branchSlots[choiceIndent] = branch;
    // The wait ends even when the slot was dropped, or the interpreter would stay stuck.
    choiceWaiter->windowWait = false;
}

void ShellState::SetTransitionRule(int n, int time, uint8_t flag) {
    // An image the running transition still uses is left for ReleaseRuleInUse to delete.
    if (ruleImage >= 1 && ruleImage != transitionRuleInUse) KitDeleteImage(ruleImage);
    ruleImage = 0;
    if (n >= 0) {
        transitionRuleFile = DataPath + GetDatabaseString(SystemDatabase, kTransitionRuleType, n, 0);
        ruleImage = KitLoadBlendImage(transitionRuleFile);
        plainFade = 0;
        transitionTime = time;
        transitionFlag = flag;
    } else if (n == -2) {
        // -2 loads the last rule file again and keeps the time, flag and fade kind.
        if (!transitionRuleFile.empty()) ruleImage = KitLoadBlendImage(transitionRuleFile);
    } else {
        transitionRuleFile.clear();
        plainFade = 1;
        transitionTime = time;
        transitionFlag = flag;
    }
}

void ShellState::ReleaseRuleInUse() {
    // When both handles are equal the image stays, since ruleImage still refers to it.
    if (transitionRuleInUse != ruleImage) {
        KitDeleteImage(transitionRuleInUse);
        transitionRuleInUse = -1;
    }
}

void ShellState::DrawTransition() {
    if (transitionActive == 0) return;
    KitSetBrightness(255, 255, 255);
    if (transitionDrawLeft >= 0 && transitionTotal > 0) {
        // With 30 of 60 left the level is 127: the plain fade draws the old screen at alpha 127,
        // the rule blend gets 128.
        int level = transitionDrawLeft * 255 / transitionTotal;
        if (transitionPlainFadeInUse != 0) {
            KitSetAlphaBlend(level);
            KitDrawImage(screenCapture, 0, 0, false);
        } else {
            KitSetAlphaBlend(255);
            KitDrawRuleBlend(screenCapture, transitionRuleInUse, 255 - level, kTransitionRuleBorder);
        }
        KitSetNoBlend();
        return;
    }
    if (transitionCapturePending != 0) {
        transitionCapturePending = 0;
        KitCaptureDrawTarget(screenCapture, ScreenWidth, ScreenHeight);
        transitionPrepared = 0;
        transitionActive = 1;
        transitionLeft = transitionDrawLeft = transitionTotal;
        return;
    }
    transitionActive = 0;
    transitionPlainFadeInUse = -1;
    ReleaseRuleInUse();
}

void ShellState::StopTransition() {
    transitionCapturePending = 0;
    transitionActive = 0;
    transitionPlainFadeInUse = -1;
    ReleaseRuleInUse();
}

void ShellState::DrawFrozenScreen() {
    KitSetNoBlend();
    KitDrawImage(frozenCapture, 0, 0, false);
}

void ShellState::ResetTempSoundEntries() {
    for (int kind = 1; kind <= 3; ++kind) {
        // The temporary entries take the last kTemporarySoundEntries rows of the type; types 1 to
        // 3 use slots 0 to 2.
        tempSoundFirst[kind - 1] = std::max(0, SystemDatabase.DataCount(kind)) - kTemporarySoundEntries;
        tempSoundRingPos[kind - 1] = 0;
    }
}

void ShellState::Update() {
    transitionLeft = std::max(kTransitionCounterFloor, transitionLeft - FrameTimeFactor);
    // Taken from the value just reduced, so it runs one step ahead: with a factor of 1, 10 left
    // becomes 9, and 8 for drawing.
    transitionDrawLeft = std::max(kTransitionCounterFloor, transitionLeft - FrameTimeFactor);
    if (KitWindowActive()) ConfineMouse(-1);
}
