#include "interpreter/event_interpreter.h"

#include <algorithm>
#include <utility>

#include "catalogue/message_catalogue.h"
#include "core/error_front.h"
#include "core/run_values.h"
#include "core/running_position.h"
#include "data/basic_settings.h"
#include "data/database_access.h"
#include "interpreter/character_access.h"
#include "interpreter/command_arguments.h"
#include "interpreter/commands/input.h"
#include "interpreter/variable_number.h"
#include "interpreter/variable_store.h"
#include "map/game_character.h"
#include "map/game_event.h"
#include "map/game_player.h"
#include "platform/clock.h"
#include "platform/crt.h"
#include "platform/text_input.h"
#include "services/download.h"
#include "services/input_state.h"
#include "state/screen_state.h"
#include "state/shell_state.h"
#include "text/choice_window.h"
#include "text/message_window.h"

int StopAllEventsFlag = 0;
int FrameCommandLimit = kFrameCommandLimit;

namespace {

// The trigger kind of an autorun common event (low nibble of its trigger byte).
constexpr uint8_t kAutorunTrigger = 1;
constexpr uint8_t kTriggerKindMask = 0x0F;
// Games up to this data version let Escape cancel every keyboard entry.
constexpr int kEntryCancelAlwaysVersion = 202;
// A frame that has run this many 60 Hz steps of FrameTimeFactor in ms is reported as slow, and
// this many per step is the length the message asks for.
constexpr int kSlowFrameMsPerStep = 17;
constexpr int kFrameMsPerStep = 16;
// Bytes of a typed text: the mark of a control sequence is dropped; a backslash becomes the
// escaped backslash of compiled text.
constexpr char kControlMark = '\x01';
constexpr char kEscapedBackslash[] = "\x01\x02\x01";

// The list a fresh start runs when it was given none: only the end command.
const std::vector<EventCommand>& EndOnlyList() {
    static const std::vector<EventCommand> list = [] {
        std::vector<EventCommand> commands(1);
        commands[0].arguments = {kTerminatorCommandCode};
        return commands;
    }();
    return list;
}

// What the player typed, as compiled text.
std::string TypedTextAsCompiledText(const std::string& typed) {
    std::string text;
    text.reserve(typed.size());
    for (char c : typed) {
        if (c == kControlMark) continue;
        if (c == '\\')
            text += kEscapedBackslash;
        else
            text += c;
    }
    return text;
}

// The shell state's waiters of the message and choice windows follow an interpreter that moves
// (a vector of events or children that grows), so that the window releases it where it now is.
void MoveWindowWaits(const EventInterpreter* from, EventInterpreter* to) {
    if (ShellState.messageWaiter == from) ShellState.messageWaiter = to;
    if (ShellState.choiceWaiter == from) ShellState.choiceWaiter = to;
}

void DestroyChildrenDeepestFirst(EventInterpreter& interpreter) {
    for (EventInterpreter& child : interpreter.children) DestroyChildrenDeepestFirst(child);
    interpreter.children.clear();
}

}  // namespace

// ---- Copies, moves and the end of an interpreter ----

EventInterpreter::EventInterpreter(const EventInterpreter& other) : InterpreterFields(other) {
    AimAtOwnCommands(other);
}

EventInterpreter& EventInterpreter::operator=(const EventInterpreter& other) {
    if (this != &other) {
        InterpreterFields::operator=(other);
        keyInputHandle.Release();
        AimAtOwnCommands(other);
    }
    return *this;
}

EventInterpreter::EventInterpreter(EventInterpreter&& other) noexcept
    : InterpreterFields(std::move(other)), keyInputHandle(std::move(other.keyInputHandle)) {
    AimAtOwnCommands(other);
    ActiveDownload.MoveWaitFlag(&other.downloadWait, &downloadWait);
    MoveWindowWaits(&other, this);
}

EventInterpreter& EventInterpreter::operator=(EventInterpreter&& other) noexcept {
    if (this != &other) {
        InterpreterFields::operator=(std::move(other));
        keyInputHandle = std::move(other.keyInputHandle);
        AimAtOwnCommands(other);
        ActiveDownload.MoveWaitFlag(&other.downloadWait, &downloadWait);
        MoveWindowWaits(&other, this);
    }
    return *this;
}

void EventInterpreter::AimAtOwnCommands(const EventInterpreter& other) {
    for (EventInterpreter& child : children) child.parent = this;
    // A move takes other's list with its storage, so views of it stay valid; a copy has storage
    // of its own, and views of other's own list must move to it.
    const EventCommand* first = other.ownCommands.data();
    if (first == nullptr || first == ownCommands.data()) return;
    const size_t count = ownCommands.size();
    if (commands.data() == first) commands = std::span<const EventCommand>(ownCommands);
    if (currentCommand >= first && currentCommand < first + count) currentCommand = ownCommands.data() + (currentCommand - first);
}

EventInterpreter::~EventInterpreter() {
    if (InterpreterGlobalsEnding()) return;
    if (keyInputHandle.IsOpen()) CancelKeyboardEntry();
    // Nothing may keep pointing at an interpreter that is gone.
    ActiveDownload.ForgetWaitFlag(&downloadWait);
    if (ShellState.CurrentInterpreter == this) ShellState.CurrentInterpreter = nullptr;
    if (ShellState.messageWaiter == this) ShellState.messageWaiter = nullptr;
    if (ShellState.choiceWaiter == this) ShellState.choiceWaiter = nullptr;
}

// ---- Life cycle ----

void EventInterpreter::Reset(bool main) {
    keyInputHandle.Release();
    // A reset interpreter waits for no download (a request it started goes on without it).
    if (downloadWait != 0) {
        ActiveDownload.ForgetWaitFlag(&downloadWait);
        downloadWait = 0;
    }
    callDepth = 0;
    isMain = main;
    if (main) {
        autorunEvents.clear();
        for (const CommonEventRecord& event : CommonEventList.events)
            if ((event.trigger & kTriggerKindMask) == kAutorunTrigger) autorunEvents.push_back(event);
    }
    ClearState();
}

void EventInterpreter::ClearState() {
    mapId = 0;
    mapEventId = -1;
    commonEventId = -1;
    windowWait = false;
    waitAllMoves = false;
    keyWait = false;
    keyWaitFrames = 0;
    frameWait = 0;
    commands = {};
    children.clear();
    std::fill_n(branchSlots.begin(), kClearedBranchSlots, 0);
    loopIndents.clear();
    loopCounts.clear();
    keyCaptureKeyboard = 0;
    keyCapturePad = 0;
    returnTarget = 0;
    returnSource = 0;
}

void EventInterpreter::Start(std::span<const EventCommand> list, int mapEvent, int commonEvent) {
    ClearState();
    mapId = CurrentMapId();
    mapEventId = mapEvent;
    commonEventId = commonEvent;
    commands = list.empty() ? std::span<const EventCommand>(EndOnlyList()) : list;
    pc = 0;
    std::fill_n(branchSlots.begin(), kClearedBranchSlots, 0);
}

void EventInterpreter::EndEvent() {
    commands = {};
    pc = -1;
    loopIndents.clear();
    loopCounts.clear();
    if (ShellState.StateReloadPending != 0) return;
    if (isMain && callDepth == 0 && mapEventId != -1) {
        if (Game_Event* event = FindMapEvent(mapEventId)) {
            UnlockCharacter(*event);
            mapEventId = -1;
        }
    }
}

bool EventInterpreter::SkipToSameIndent() {
    if (pc < 0 || static_cast<size_t>(pc) >= commands.size()) return true;
    const uint8_t indent = commands[pc].indent;
    while (static_cast<size_t>(pc) + 1 < commands.size() && commands[pc + 1].indent != indent) ++pc;
    return true;
}

Game_Character* EventInterpreter::FindCharacter(int argument) {
    int id = ResolveNumberArg(argument);
    if (id >= -7 && id <= -3) return FindFollower(-3 - id);
    if (id == -2) return &Player;
    if (id == -1) return mapEventId == -1 ? nullptr : FindMapEvent(mapEventId);
    return id >= 0 ? FindMapEvent(id) : nullptr;
}

void EventInterpreter::SelectNextEvent() {
    if (MapRefreshRequested()) RefreshMapNow();
    if (ShellState.ReservedCommonEvent >= 0) {
        const int number = ShellState.ReservedCommonEvent;
        ShellState.ReservedCommonEvent = -1;
        // A reservation names a common event by number; one the game does not have starts nothing.
        if (static_cast<size_t>(number) >= CommonEventList.size()) return;
        const int heldEvent = mapEventId;
        ownCommands = CommonEventList[static_cast<size_t>(number)].commands;
        Start(ownCommands, heldEvent, number);
        return;
    }
    if (Game_Event* event = FirstStartingEvent()) {
        if (!EventIsAutorun(*event)) {
            ClearEventStartFlag(*event);
            LockCharacter(*event);
        }
        ownCommands = EventCommandList(*event);
        Start(ownCommands, event->characterId, -1);
        return;
    }
    for (const CommonEventRecord& event : autorunEvents) {
        if (!event.IsConditionMet([](int32_t number) { return GetNumberVariable(number); })) continue;
        // Copied first: Start may not keep a view of a record that the next Reset replaces.
        ownCommands = event.commands;
        Start(ownCommands, -1, event.number);
        return;
    }
}

// ---- The frame ----

void EventInterpreter::CancelKeyboardEntry() {
    ShellState.keyEntryOpen = 0;
    keyInputHandle.Release();
    textEntryNoCancel = 0;
    // The entry's state is system variable 39, which events may only read.
    CurrentScreenState.keyboardInputState = kKeyEntryCancelled;
    StoreString(keyInputTarget, keyInputText);
}

bool EventInterpreter::PollKeyboardEntry() {
    const InputState& input = TheInputState;
    const bool escape = input.escapePressed != 0;
    const bool escapeCancels =
        escape && (TheBasicSettings.DataVersion() <= kEntryCancelAlwaysVersion || textEntryNoCancel == 0);
    const platform::TextEntryState state = platform::GetTextEntryState(keyInputHandle.Get());
    // An entry the kit no longer knows counts as cancelled, so that nothing waits on it for ever.
    const bool kitCancelled =
        state == platform::TextEntryState::Cancelled || state == platform::TextEntryState::Invalid;
    const bool kitFinished = state == platform::TextEntryState::Done || kitCancelled;
    if (!escapeCancels && input.textEntryEnd == 0 && !kitFinished) return false;
    ShellState.keyEntryOpen = 0;
    if (escape || kitCancelled) {
        CancelKeyboardEntry();
        return true;
    }
    CurrentScreenState.keyboardInputState = kKeyEntryConfirmed;
    keyInputText = TypedTextAsCompiledText(platform::GetTextEntryText(keyInputHandle.Get()));
    StoreString(keyInputTarget, keyInputText);
    keyInputHandle.Release();
    return true;
}

void EventInterpreter::StopAll() {
    StopAllEventsFlag = 0;
    DestroyChildrenDeepestFirst(*this);
    if (keyInputHandle.IsOpen()) CancelKeyboardEntry();
    downloadWait = 0;
    if (windowWait) {
        if (MessageWindowPtr) MessageWindowPtr->Close();
        if (ChoiceWindowPtr) ChoiceWindowPtr->Close();
        if (pc >= 0 && static_cast<size_t>(pc) < commands.size())
            std::fill_n(branchSlots.begin(), commands[pc].indent, kBranchEntered);
    }
    if (ShellState.transitionActive != 0 && (ShellState.transitionFlag != 0 || ShellState.transitionCapturePending != 0))
        ShellState.StopTransition();
    waitedCharacter = kNoWaitedCharacter;
    if (waitAllMoves) {
        ClearAllForcedRoutes();
        waitAllMoves = false;
    }
    scrollWait = false;
    keyWait = false;
    keyWaitFrames = 0;
    frameWait = 0;
    EndEvent();
}

bool EventInterpreter::Waiting() {
    if (downloadWait != 0 || windowWait) return true;
    if (ShellState.transitionActive != 0 && (ShellState.transitionFlag != 0 || ShellState.transitionCapturePending != 0))
        return true;
    if (waitedCharacter != kNoWaitedCharacter) {
        // The move-route command left itself as the current command: its argument 1 names the
        // character.
        const Game_Character* character = nullptr;
        if (currentCommand != nullptr && IntArgumentCount(*currentCommand) > 1)
            character = FindCharacter(IntArg(*currentCommand, 1));
        if (character != nullptr && HasForcedRoute(*character)) return true;
        waitedCharacter = kNoWaitedCharacter;
    }
    if (waitAllMoves) {
        if (AnyCharacterHasForcedRoute()) return true;
        waitAllMoves = false;
    }
    if (scrollWait) {
        if (MapIsScrolling()) return true;
        scrollWait = false;
    }
    if (keyWait || keyWaitFrames > 0) {
        EvaluateKeyInput(*this);
        return true;
    }
    if (frameWait > 0) {
        frameWait -= FrameTimeFactor;
        return true;
    }
    if (ShellState.transferPending != 0 && ShellState.transferTarget[0] != CurrentMapId()) return true;
    return ShellState.SceneState == kSceneTitle;
}

void EventInterpreter::Run() {
    NoteGlobalsBuilt();
    if (AbortFrameUpdate != 0) return;
    RunningMapEventId = mapEventId;
    RunningCommonEventId = commonEventId;
    RunningLine = pc;
    for (;;) {
        // The frame's command limit, shared by every interpreter.
        if (++ShellState.FrameCommandCount > FrameCommandLimit) {
            const int64_t elapsedMs = (platform::GetMicros() - ShellState.FrameUpdateTimes[0]) / 1000;
            std::string slowLine;
            if (elapsedMs >= int64_t{kSlowFrameMsPerStep} * FrameTimeFactor) {
                slowLine = platform::FormatText(
                    GetLocalizedText(
                        u"1フレームの処理時間が %d msになっています、1フレームの処理はなるべく%dms以下にしてください"),
                    static_cast<int>(std::min<int64_t>(elapsedMs, INT32_MAX)), kFrameMsPerStep * FrameTimeFactor);
            }
            ShowErrorPopup(false,
                           GetLocalizedText(u"1フレームあたりの処理が500万回を越えました！ 無限ループに入った疑いがあります"),
                           slowLine, ExecutionPositionText());
            frameWait = kLimitPauseFrames;
            ShellState.FrameCommandCount = 0;
        }
        if (StopAllEventsFlag == 1 && isMain) StopAll();
        if (!children.empty()) {
            children[0].parent = this;
            children[0].Run();
            if (AbortFrameUpdate != 0 || ShellState.SceneState <= kSceneTitle) return;
            if (!children[0].IsRunning()) {
                if (returnTarget != 0) {
                    if (VariableNumber::IsCommonSelfString(returnSource % 100))
                        StoreString(returnTarget, ResolveStringArg(returnSource));
                    else
                        StoreNumber(returnTarget, ResolveNumberArg(returnSource));
                    returnTarget = 0;
                    returnSource = 0;
                }
                children.erase(children.begin());
            }
            if (!children.empty()) return;
        }
        if (keyInputHandle.IsOpen() && !PollKeyboardEntry()) return;
        if (Waiting()) return;
        if (!IsRunning()) {
            if (isMain && callDepth == 0) SelectNextEvent();
            if (!IsRunning()) return;
        }
        RunningMapEventId = mapEventId;
        RunningCommonEventId = commonEventId;
        RunningLine = pc;
        RequestMapRefresh();
        ShellState.CurrentInterpreter = this;
        if (!ExecuteCommands()) return;
        if (ShellState.SceneState <= kSceneTitle) return;
        if (DatabaseAccessError != 0) {
            ShowErrorPopup(false,
                           platform::FormatText(GetLocalizedText(u"Ev%d Common%d Line%d DBの存在しない部分を読みに行こうとしました"),
                                                mapEventId, commonEventId, pc),
                           "", "");
            DatabaseAccessError = 0;
        }
        if (AbortFrameUpdate != 0) return;
        ++pc;
    }
}
