#include "state/shell_state.h"

#include <algorithm>

#include "core/run_values.h"
#include "data/basic_settings.h"
#include "data/database.h"
#include "data/database_access.h"
#include "data/database_loading.h"
#include "data/paths.h"
#include "interpreter/event_interpreter.h"
#include "platform/graphics.h"
#include "platform/input.h"
#include "platform/window_modes.h"
#include "services/game_ini.h"

struct ShellState ShellState;

namespace {
// Deletes an image the record holds (0 and -1 hold none).
void DeleteHeldImage(int image) {
    if (image > 0) platform::DeleteImage(image);
}

// Draws one image over another of the same size, as it is.
void CopyImage(int from, int to) {
    if (!platform::IsImage(from) || !platform::IsImage(to)) return;
    int target = platform::DrawTarget();
    platform::BlendMode mode = platform::DrawBlendMode();
    int param = platform::DrawBlendParam();
    platform::SetDrawTarget(to);
    platform::SetDrawBlendMode(platform::BlendMode::None, 255);
    platform::DrawImage(from, 0, 0, false);
    platform::SetDrawBlendMode(mode, param);
    platform::SetDrawTarget(target);
}

// The system database type that lists the rule images of screen transitions (file in field 0).
constexpr int kTransitionRuleType = 11;
}  // namespace

ShellState::ShellState() {
    Reset();
}

void ShellState::Reset() {
    messageText.clear();
    messageWaitState = -1;
    messageSettings = {99, 0, 0, 0};
    choiceIndent = -1;
    choiceCancelResult = -1;
    choiceCount = 99;
    choiceKeyOptions = 0;
    choiceWithMessage = 0;
    choiceWithMessageDone = 0;
    windowOpen = 0;
    ReservedCommonEvent = -1;
    messageWaiter = nullptr;
    choiceWaiter = nullptr;
    lastChoice = -1;
    messageCloseRequest = 0;
    choiceCloseRequest = 0;
    olderBehaviour = TheBasicSettings.DataVersion() <= kOlderTextBehaviourVersion ? std::array<int, 2>{1, -1}
                                                                                  : std::array<int, 2>{0, 0};
    systemValues = {0, 0};
    MapVisibleRange.fill(kDrawCacheUnset);
}

void ShellState::MakeScreenGraphs() {
    // Also called after a window-mode change while the game runs: the frozen screen the player is
    // looking at is carried over into the new image, and the reserved common event stays (the
    // fresh record of each outer-loop pass clears it where a new game needs that).
    // Whole multiples of the scale, as the game screen is drawn.
    int width = ScreenWidth / std::max(1, ScreenScale) * std::max(1, ScreenScale);
    int height = ScreenHeight / std::max(1, ScreenScale) * std::max(1, ScreenScale);
    // Images of the same size are used again (a load makes them anew each time): the capture's
    // image, cleared, receives the frozen screen, and the frozen screen's image, cleared, becomes
    // the capture. The pixels come out as those of two new images.
    const platform::ImageSize frozenSize = platform::GetImageSize(frozenCapture);
    if (screenCapture > 0 && frozenCapture > 0 && screenCapture != frozenCapture && frozenSize.width == width &&
        frozenSize.height == height && platform::RenewScreenImage(screenCapture, width, height, false)) {
        const int frozen = frozenCapture;
        frozenCapture = screenCapture;
        CopyImage(frozen, frozenCapture);
        screenCapture = frozen;
        if (!platform::RenewScreenImage(screenCapture, width, height, false)) {
            // Shared with an image derived from it: that one keeps the pixels.
            DeleteHeldImage(frozen);
            screenCapture = platform::MakeScreenImage(width, height, false);
        }
        return;
    }
    DeleteHeldImage(screenCapture);
    int frozen = frozenCapture;
    screenCapture = platform::MakeScreenImage(width, height, false);
    frozenCapture = platform::MakeScreenImage(width, height, false);
    CopyImage(frozen, frozenCapture);
    DeleteHeldImage(frozen);
}

void ShellState::ReleaseScreenGraphs() {
    DeleteHeldImage(screenCapture);
    DeleteHeldImage(frozenCapture);
    screenCapture = 0;
    frozenCapture = 0;
}

void ShellState::ConfineMouse(int mode) {
    if (mode != -1) mouseConfineMode = std::clamp(mode, 0, 1);
    if (WindowModeFlag != 0 && mouseConfineMode != 0 && mouseConfineAllowed != 0) {
        double rate = platform::WindowSizeRate();
        platform::ConfineMouseToWindow(static_cast<int>(ScreenWidth * rate), static_cast<int>(ScreenHeight * rate));
    } else {
        platform::ReleaseMouseConfinement();
    }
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
    choiceWaiter->windowWait = false;
}

void ShellState::SetTransitionRule(int n, int time, uint8_t flag) {
    if (ruleImage >= 1 && ruleImage != transitionRuleInUse) DeleteHeldImage(ruleImage);
    ruleImage = 0;
    if (n >= 0) {
        transitionRuleFile = DataPath + GetDatabaseString(SystemDatabase, kTransitionRuleType, n, 0);
        ruleImage = platform::LoadImage(transitionRuleFile);
        plainFade = 0;
        transitionTime = time;
        transitionFlag = flag;
    } else if (n == -2) {
        if (!transitionRuleFile.empty()) ruleImage = platform::LoadImage(transitionRuleFile);
    } else {
        transitionRuleFile.clear();
        plainFade = 1;
        transitionTime = time;
        transitionFlag = flag;
    }
}

void ShellState::PrepareTransition() {
    transitionPrepared = 1;
    platform::CaptureDrawTarget(screenCapture, 0, 0, ScreenWidth, ScreenHeight);
}

void ShellState::ExecuteTransition() {
    transitionPrepared = 0;
    transitionActive = 1;
    transitionLeft = transitionTime;
    ReleaseRuleInUse();
    transitionPlainFadeInUse = plainFade;
    transitionRuleInUse = ruleImage;
    transitionTotal = transitionDrawLeft = transitionTime;
}

void ShellState::CaptureFrozenScreen() {
    platform::CaptureDrawTarget(frozenCapture, 0, 0, ScreenWidth, ScreenHeight);
}

void ShellState::ReleaseRuleInUse() {
    if (transitionRuleInUse != ruleImage) {
        DeleteHeldImage(transitionRuleInUse);
        transitionRuleInUse = -1;
    }
}

void ShellState::DrawTransition() {
    if (transitionActive == 0) return;
    platform::SetDrawBrightness(255, 255, 255);
    if (transitionDrawLeft >= 0 && transitionTotal > 0) {
        int level = transitionDrawLeft * 255 / transitionTotal;
        if (transitionPlainFadeInUse != 0) {
            platform::SetDrawBlendMode(platform::BlendMode::Alpha, level);
            platform::DrawImage(screenCapture, 0, 0, false);
        } else {
            platform::SetDrawBlendMode(platform::BlendMode::Alpha, 255);
            platform::DrawImageRuleBlend(screenCapture, 0, 0, transitionRuleInUse, 255 - level, kTransitionRuleBorder,
                                         false);
        }
        platform::SetDrawBlendMode(platform::BlendMode::None, 255);
        return;
    }
    if (transitionCapturePending != 0) {
        transitionCapturePending = 0;
        platform::CaptureDrawTarget(screenCapture, 0, 0, ScreenWidth, ScreenHeight);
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
    platform::SetDrawBlendMode(platform::BlendMode::None, 255);
    platform::DrawImage(frozenCapture, 0, 0, false);
}

void ShellState::Update() {
    transitionLeft = std::max(kTransitionCounterFloor, transitionLeft - FrameTimeFactor);
    transitionDrawLeft = std::max(kTransitionCounterFloor, transitionLeft - FrameTimeFactor);
    if (platform::IsWindowActive()) ConfineMouse(-1);
}
