// Conditions, loops, branches, labels, waits and the commands that end an event or the game. The
// calls of other events are in flow_calls.cpp.
//
// Loops keep two stacks in the interpreter: the indent of each open loop's start (its end has the
// same indent) and the passes it has left. Branches keep, per indent, the case chosen by the last
// condition or choice there (kBranchEntered once a case was entered or the branch ended).
#include "interpreter/commands/flow.h"

#include <algorithm>
#include <string>

#include "catalogue/message_catalogue.h"
#include "core/error_front.h"
#include "core/run_control.h"
#include "core/running_position.h"
#include "data/compiled_text.h"
#include "interpreter/character_access.h"
#include "interpreter/command_arguments.h"
#include "interpreter/command_codes.h"
#include "interpreter/label_search.h"
#include "interpreter/system_variables.h"
#include "interpreter/variable_store.h"
#include "map/game_event.h"
#include "state/screen_state.h"
#include "state/shell_state.h"

namespace {

// The numeric condition: argument 1 holds the number of comparisons; comparison k uses arguments
// 2 + 3k (left), 3 + 3k (right) and 4 + 3k (options: the operator, and whether the right side is
// a number rather than a variable).
constexpr int32_t kComparisonCountMask = 15;
constexpr int32_t kOperatorMask = 15;
constexpr int32_t kRightIsNumber = 0x10;
// The string condition: argument 2 + k holds the left variable (low 24 bits), whether the right
// side is a variable (bits 24-27) and the operator (bits 28-31).
constexpr uint32_t kLeftVariableMask = 0xFFFFFF;
constexpr int kRightKindShift = 24;
constexpr int kStringOperatorShift = 28;
enum StringOperator { kStringsEqual, kStringsDiffer, kStringContains, kStringStartsWith };
// System variable 120: how the title was reached (2: the return-to-title command).
constexpr int kTitleReasonVariable = 120;
constexpr int kTitleByCommand = 2;

// Operators 0 to 6 (>, >=, ==, <=, <, !=, all bits of the right side set on the left); the
// others never hold.
bool Compare(int op, int32_t left, int32_t right) {
    return ComparisonHolds(op, left, right, right);
}

void PopLoop(EventInterpreter& self) {
    if (!self.loopIndents.empty()) self.loopIndents.pop_back();
    if (!self.loopCounts.empty()) self.loopCounts.pop_back();
}

// Leaves the innermost loop: the list goes on after its end. Nothing happens without an open
// loop or without its end.
void ExitLoop(EventInterpreter& self) {
    if (self.loopIndents.empty()) return;
    const int indent = self.loopIndents.back();
    const int last = static_cast<int>(self.commands.size()) - 2;
    for (int at = self.pc + 1; at <= last; ++at) {
        const EventCommand& command = self.commands[static_cast<size_t>(at)];
        if (command.indent == indent && IsLoopEndCode(command.Code())) {
            self.pc = at;
            PopLoop(self);
            return;
        }
    }
}

// Goes back to the start of the loop whose end or continue runs, so that its body runs again.
// Without an earlier command at the loop's indent the loop is left where it is.
void RepeatLoopFrom(EventInterpreter& self, int indent) {
    for (int at = self.pc - 1; at >= 0; --at) {
        if (self.commands[static_cast<size_t>(at)].indent == indent) {
            self.pc = at;
            return;
        }
    }
    PopLoop(self);
}

void AddLoop(EventInterpreter& self, int indent, int passesLeft) {
    self.loopIndents.push_back(indent);
    self.loopCounts.push_back(passesLeft);
}

// The uncompiled jump: the label whose expanded name is the jump's.
std::optional<LabelTarget> SearchLabel(EventInterpreter& self, const EventCommand& jump) {
    const std::string target = self.CompileText(StringArg(jump, 0));
    return FindLabel(self.commands, self.pc,
                     [&](const EventCommand& label) { return self.CompileText(StringArg(label, 0)) == target; });
}

void ApplyLoopChange(EventInterpreter& self, const LoopStackChange& change) {
    if (change.pop)
        PopLoop(self);
    else
        AddLoop(self, change.indent, change.count);
}

}  // namespace

bool CmdEnd(EventInterpreter& self, const EventCommand&) {
    self.EndEvent();
    return true;
}

// ---- Conditions ----

bool CmdConditionNumber(EventInterpreter& self, const EventCommand& command) {
    const auto& data = command.compiledData;
    if (!data.empty()) {
        const int n = data.size() > CompiledData::ElseOrEnd ? data[CompiledData::ComparisonCount] : -1;
        if (n < 0 || n > CompiledData::MaxComparisons || command.operandPointers.size() < static_cast<size_t>(2 * n))
            return true;
        self.branchSlots[command.indent] = kBranchEntered;
        for (int k = 0; k < n; ++k) {
            const int32_t left = *command.operandPointers[static_cast<size_t>(2 * k)];
            const int32_t right = *command.operandPointers[static_cast<size_t>(2 * k + 1)];
            if (Compare(data[CompiledData::FirstOperator + static_cast<size_t>(k)], left, right)) {
                self.pc = data[CompiledData::FirstCase + static_cast<size_t>(k)];
                return true;
            }
        }
        self.pc = data[CompiledData::ElseOrEnd];
        return true;
    }
    const int n = IntArg(command, 1) & kComparisonCountMask;
    int chosen = 0;
    for (int k = 0; k < n; ++k) {
        const size_t at = static_cast<size_t>(2 + 3 * k);
        const int32_t options = IntArg(command, at + 2);
        const int32_t left = self.ResolveNumberArg(IntArg(command, at));
        const int32_t right =
            (options & kRightIsNumber) != 0 ? IntArg(command, at + 1) : self.ResolveNumberArg(IntArg(command, at + 1));
        if (Compare(options & kOperatorMask, left, right)) {
            chosen = k + 1;
            break;
        }
    }
    self.branchSlots[command.indent] = chosen;
    return true;
}

bool CmdConditionString(EventInterpreter& self, const EventCommand& command) {
    const int n = IntArg(command, 1) & kComparisonCountMask;
    int chosen = 0;
    for (int k = 0; k < n; ++k) {
        const uint32_t word = static_cast<uint32_t>(IntArg(command, static_cast<size_t>(2 + k)));
        const std::string left = self.ResolveStringArg(static_cast<int32_t>(word & kLeftVariableMask));
        const bool rightIsVariable = ((word >> kRightKindShift) & 15) != 0;
        const std::string right =
            self.CompileText(rightIsVariable ? self.ResolveStringArg(IntArg(command, static_cast<size_t>(2 + n + k)))
                                           : StringArg(command, static_cast<size_t>(k)));
        bool holds = false;
        switch (word >> kStringOperatorShift) {
            case kStringsEqual:
                holds = left == right;
                break;
            case kStringsDiffer:
                holds = left != right;
                break;
            case kStringContains:
                holds = FindInCompiledText(left, right, 0) >= 0;
                break;
            case kStringStartsWith:
                holds = FindInCompiledText(left, right, 0) == 0;
                break;
            default:
                break;
        }
        if (holds) {
            chosen = k + 1;
            break;
        }
    }
    self.branchSlots[command.indent] = chosen;
    return true;
}

// ---- Loops ----

bool CmdLoopStart(EventInterpreter& self, const EventCommand& command) {
    AddLoop(self, command.indent, kEndlessLoopCount);
    return true;
}

bool CmdLoopCount(EventInterpreter& self, const EventCommand& command) {
    const int32_t passes = self.ResolveNumberArg(IntArg(command, 1));
    AddLoop(self, command.indent, passes > 0 ? passes - 1 : -1);
    if (passes <= 0) ExitLoop(self);
    return true;
}

bool CmdLoopBreak(EventInterpreter& self, const EventCommand&) {
    ExitLoop(self);
    return true;
}

bool CmdLoopContinue(EventInterpreter& self, const EventCommand&) {
    if (self.loopIndents.empty()) return true;
    if (!self.loopCounts.empty() && self.loopCounts.back() <= 0) {
        ExitLoop(self);
        return true;
    }
    if (!self.loopCounts.empty()) --self.loopCounts.back();
    RepeatLoopFrom(self, self.loopIndents.back());
    return true;
}

bool CmdLoopEnd(EventInterpreter& self, const EventCommand& command) {
    // A loop end that no loop start opened ends nothing: the list goes on after it.
    if (self.loopIndents.empty() || self.loopCounts.empty()) return true;
    if (self.loopCounts.back() <= 0) {
        PopLoop(self);
        return true;
    }
    --self.loopCounts.back();
    RepeatLoopFrom(self, command.indent);
    return true;
}

// ---- Branches ----

bool CmdBranchCase(EventInterpreter& self, const EventCommand& command) {
    const auto& data = command.compiledData;
    const bool compiled = data.size() >= 2;
    if (compiled && data[0] == CompiledData::CaseAfterBody) {
        self.pc = data[1] - 1;
        return true;
    }
    int& slot = self.branchSlots[command.indent];
    if (slot == IntArg(command, 1)) {
        slot = kBranchEntered;
        return true;
    }
    if (compiled && data[0] == CompiledData::CaseToNext) {
        self.pc = data[1] - 1;
        return true;
    }
    return self.SkipToSameIndent();
}

bool CmdChoiceCase(EventInterpreter& self, const EventCommand& command) {
    int& slot = self.branchSlots[command.indent];
    if (slot == IntArg(command, 1)) {
        slot = kBranchEntered;
        return true;
    }
    return self.SkipToSameIndent();
}

bool CmdBranchEnd(EventInterpreter& self, const EventCommand& command) {
    self.branchSlots[command.indent] = kBranchEntered;
    return true;
}

// ---- Labels ----

bool CmdJumpToLabel(EventInterpreter& self, const EventCommand& command) {
    const auto& data = command.compiledData;
    if (!data.empty()) {
        if (data.size() < CompiledData::LabelHead || data[2] < 0 ||
            data.size() < CompiledData::LabelHead + 2 * static_cast<size_t>(data[2]))
            return true;
        for (size_t i = 0; i < static_cast<size_t>(data[2]); ++i) {
            const int32_t first = data[CompiledData::LabelHead + 2 * i];
            const int32_t second = data[CompiledData::LabelHead + 2 * i + 1];
            ApplyLoopChange(
                self, first == CompiledData::LabelPop ? LoopStackChange{} : LoopStackChange{false, first, second});
        }
        self.pc = data[1];
        return true;
    }
    std::optional<LabelTarget> target = SearchLabel(self, command);
    if (!target) return true;
    for (const LoopStackChange& change : target->changes) ApplyLoopChange(self, change);
    self.pc = target->index;
    return true;
}

// ---- Waits ----

bool CmdWait(EventInterpreter& self, const EventCommand& command) {
    self.frameWait = std::max(self.ResolveNumberArg(IntArg(command, 1)), 0);
    return true;
}

bool CmdWaitForMoveRoutes(EventInterpreter& self, const EventCommand&) {
    self.waitAllMoves = true;
    return true;
}

// ---- Ends ----

bool CmdEndEvent(EventInterpreter& self, const EventCommand&) {
    self.EndEvent();
    return true;
}

bool CmdEraseEvent(EventInterpreter& self, const EventCommand& command) {
    const int32_t which = IntArg(command, 1);
    const int frames = std::max(self.ResolveNumberArg(IntArg(command, 2)), 0);
    if (which >= 0) {
        if (Game_Event* event = FindMapEvent(self.ResolveNumberArg(which))) EraseEventOverTime(*event, frames);
        ++self.pc;
        return false;
    }
    if (self.mapEventId == -1) {
        // Nothing to erase: a common event says so once; either way the list goes on with the
        // next command in the next frame.
        if (self.commonEventId != -1)
            ShowErrorPopup(
                false,
                GetLocalizedText(u"【エラー】イベントの一時消去：コモンイベントを一時消去することはできません。"),
                ExecutionPositionText(), "");
        ++self.pc;
        return false;
    }
    if (self.mapId == CurrentMapId()) {
        if (Game_Event* event = FindMapEvent(self.mapEventId)) EraseEventOverTime(*event, frames);
        self.EndEvent();
        if (self.isMain && self.callDepth == 0) self.SelectNextEvent();
        return false;
    }
    self.EndEvent();
    return false;
}

bool CmdReturnToTitle(EventInterpreter& self, const EventCommand&) {
    ShellState.SceneState = kSceneTitle;
    WriteSystemNumber(Variables, kTitleReasonVariable, kTitleByCommand);
    self.EndEvent();
    return true;
}

bool CmdEndGame(EventInterpreter& self, const EventCommand&) {
    ShellState.SceneState = kSceneEnd;
    self.EndEvent();
    ExitProgram(kExitSuccess);
}

bool CmdStopAllEvents(EventInterpreter&, const EventCommand&) {
    if (CurrentScreenState.mainInterpreter.IsRunning()) StopAllEventsFlag = 1;
    return true;
}
