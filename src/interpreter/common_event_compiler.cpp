#include "interpreter/common_event_compiler.h"

#include <deque>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>

#include "catalogue/message_catalogue.h"
#include "core/run_values.h"
#include "data/common_event.h"
#include "data/database.h"
#include "data/database_loading.h"
#include "interpreter/command_arguments.h"
#include "interpreter/command_codes.h"
#include "interpreter/label_search.h"
#include "interpreter/variable_number.h"
#include "interpreter/variable_store.h"
#include "platform/clock.h"
#include "platform/window.h"

namespace VN = VariableNumber;

namespace {

constexpr int32_t Code(CommandCode code) {
    return static_cast<int32_t>(code);
}

// The window handles its messages once every this many common events.
constexpr size_t kPumpEveryEvents = 40;
// How long the compile pauses after it announced that it is turned off, in ms.
constexpr int kWatchNoticeMs = 400;
// Debug texts that begin with these: a variable watch (test play turns compiling off for it), and
// a message box, which outside test play is the only debug text that still acts.
constexpr std::string_view kWatchDirective = "ValWatch:";
constexpr std::string_view kMessageBoxDirective = "MessageBox:";

// Compiled codes whose editor codes take more than one compiled code.
constexpr int32_t kArithmeticCodesLast = CompiledCode::Arithmetic + 43;
constexpr int32_t kDatabaseCellCodes = 16;

// The numeric condition records at most five case commands; a sixth abandons its compile.
constexpr int kMaxCaseEntries = 6;
constexpr int32_t kComparisonCountMask = 15;
constexpr int32_t kOperatorMask = 15;
constexpr int32_t kRightIsNumber = 0x10;
// Operators 0 to 6 compare; the others never hold and stay with the handler.
constexpr int32_t kLastOperator = 6;
// Left operands from the variable database's cells on are not compiled.
constexpr int32_t kFirstUncompiledLeft = VN::VariableDatabaseCell;

// The set-variable command: the low option bits (clamps, real arithmetic, plain and indirect
// operands) and the range form keep it with its handler, as does the variable-database form.
constexpr size_t kSetVariableData = 8;
constexpr size_t kSetVariableArguments = 5;
constexpr int32_t kSetVariableHandlerBits = 0xFF;
constexpr int32_t kSetVariableRange = 0x10000;
constexpr int32_t kVariableDatabaseForm = VN::VariableDatabaseCell;
constexpr int kAssignDivide = 4;
constexpr int kFirstHandlerCalculation = 3;
constexpr int kCalculationSubtract = 1;
constexpr int32_t kFormTwoOperands = 1;
constexpr int32_t kFormLeftOnly = 2;

// The database command: option word in argument 4, names in strings 1 to 3. Names are looked up
// in a command of at least two strings; the cell form needs the variable, argument 5 (int
// argument counts include the code).
constexpr size_t kDatabaseArgumentsWithOptions = 5;
constexpr size_t kDatabaseArguments = 6;
constexpr size_t kDatabaseStringsForNames = 2;
constexpr int32_t kTypeByName = 0x10000;
constexpr int32_t kDataByName = 0x20000;
constexpr int32_t kFieldByName = 0x40000;
constexpr int32_t kAnyByName = kTypeByName | kDataByName | kFieldByName;
// An argument that asks for a name (the handler's name reads).
constexpr int32_t kNameRead = -3;
constexpr int32_t kVariableSideModeMask = 15;
constexpr int32_t kMaxTypeOrField = VN::LiteralEnd - 1;
constexpr int32_t kMaxDatabaseVariable = VN::UserDatabaseCell - 1;
constexpr int kDatabaseKinds = 3;
constexpr int kDirectionRead = 1;

// A recompile was asked for by a change of a database's shape.
bool RecompileRequested = false;

// ---- Helpers ----

void SetCode(EventCommand& command, int32_t code) {
    if (command.arguments.empty()) command.arguments.push_back(code);
    command.arguments[0] = code;
}

bool StartsWith(const std::string& text, std::string_view prefix) {
    return text.compare(0, prefix.size(), prefix) == 0;
}

// The slot of a variable operand: a normal or spare variable, or a self variable of this common
// event. Database cells get none (they move when their database changes shape), nor does any
// number the store does not hold.
int32_t* VariableSlot(int32_t number, int commonEvent, VariableStore& store) {
    if (number >= VN::UserDatabaseCell) return nullptr;
    return store.Locate(number, commonEvent);
}

// The slot of an operand that may also be a literal.
int32_t* OperandSlot(int32_t number, int commonEvent, VariableStore& store) {
    return number < VN::LiteralEnd ? LiteralSlot(number) : VariableSlot(number, commonEvent, store);
}

// The next command after `j` with the same indent; -1 when there is none.
int NextOfIndent(const std::vector<EventCommand>& list, size_t j) {
    for (size_t k = j + 1; k < list.size(); ++k)
        if (list[k].indent == list[j].indent) return static_cast<int>(k);
    return -1;
}

// Commands looked at by the branch scans of numeric conditions, the index they use included.
uint64_t BranchCommandsVisited = 0;

bool IsBranchPart(int32_t code) {
    return code == Code(CommandCode::BranchCase) || code == Code(CommandCode::BranchElse) ||
           code == Code(CommandCode::BranchEnd);
}

// Per command j: the next case, else or branch end after it with j's indent and no command of a
// lower indent between (where a scan of j's branch would stop), -1 when there is none. A
// condition's branch is then read part by part: a list may hold thousands of conditions whose
// branches never end, and walking each branch command by command would cost the square of the list.
std::vector<int32_t> NextBranchParts(const std::vector<EventCommand>& list) {
    std::vector<int32_t> next(list.size(), -1);
    // From the end: per indent, lowest at the bottom, the nearest branch part that no command of a
    // lower indent hides from the commands before it.
    std::vector<std::pair<uint8_t, int32_t>> nearest;
    for (size_t j = list.size(); j-- > 0;) {
        const uint8_t indent = list[j].indent;
        while (!nearest.empty() && nearest.back().first > indent) nearest.pop_back();
        const bool same = !nearest.empty() && nearest.back().first == indent;
        if (same) next[j] = nearest.back().second;
        if (IsBranchPart(list[j].Code())) {
            if (same)
                nearest.back().second = static_cast<int32_t>(j);
            else
                nearest.emplace_back(indent, static_cast<int32_t>(j));
        }
    }
    BranchCommandsVisited += list.size();
    return next;
}

Database* DatabaseOfKind(int kind) {
    switch (kind) {
        case 0:
            return &VariableDatabase;
        case 1:
            return &SystemDatabase;
        case 2:
            return &UserDatabase;
        default:
            return nullptr;
    }
}

// ---- Passes 1 to 3: comments and loops ----

bool CountsAsComment(int32_t code, bool testPlay) {
    if (code == Code(CommandCode::Comment)) return true;
    return !testPlay && (code == Code(CommandCode::DebugText) || code == Code(CommandCode::ClearDebugText));
}

// A run of two or more comments is skipped from its first command to its last.
void CompileCommentRuns(std::vector<EventCommand>& list, bool testPlay) {
    size_t j = 0;
    while (j < list.size()) {
        if (!CountsAsComment(list[j].Code(), testPlay)) {
            ++j;
            continue;
        }
        const size_t first = j;
        while (j < list.size() && CountsAsComment(list[j].Code(), testPlay)) ++j;
        if (j - first >= 2 && j < list.size()) {
            SetCode(list[first], CompiledCode::SkipComments);
            list[first].compiledData = {static_cast<int32_t>(j - 1)};
        }
    }
}

// A continue learns the start of its loop.
void CompileContinues(std::vector<EventCommand>& list) {
    std::vector<int32_t> starts;
    for (size_t j = 0; j < list.size(); ++j) {
        const int32_t code = list[j].Code();
        if (code == Code(CommandCode::LoopStart) || code == Code(CommandCode::LoopCount)) {
            starts.push_back(static_cast<int32_t>(j));
        } else if (code == Code(CommandCode::LoopEnd)) {
            if (!starts.empty()) starts.pop_back();
        } else if (code == Code(CommandCode::LoopContinue) && !starts.empty()) {
            SetCode(list[j], CompiledCode::ContinueJump);
            list[j].compiledData = {starts.back(), 0};
        }
    }
}

// Backwards: loop ends learn their starts, breaks and continues their loop's end, and a count
// loop of a literal 0 skips its loop.
void CompileLoopEnds(std::vector<EventCommand>& list) {
    std::vector<int32_t> ends;
    for (size_t j = list.size(); j-- > 0;) {
        EventCommand& command = list[j];
        const int32_t code = command.Code();
        const int32_t index = static_cast<int32_t>(j);
        if (code == Code(CommandCode::LoopEnd)) {
            ends.push_back(index);
        } else if (code == Code(CommandCode::LoopStart)) {
            if (ends.empty()) continue;
            EventCommand& end = list[static_cast<size_t>(ends.back())];
            ends.pop_back();
            SetCode(end, CompiledCode::EndlessLoopEnd);
            end.compiledData = {index};
        } else if (code == Code(CommandCode::LoopBreak)) {
            if (ends.empty()) continue;
            SetCode(command, CompiledCode::BreakJump);
            command.compiledData = {ends.back()};
        } else if (code == Code(CommandCode::LoopCount)) {
            if (ends.empty()) continue;
            // Without a loop end there is nothing to skip to: the handler's search runs instead.
            if (IntArg(command, 1) == 0) {
                SetCode(command, CompiledCode::SkipLoop);
                command.compiledData = {ends.back()};
            }
            EventCommand& end = list[static_cast<size_t>(ends.back())];
            ends.pop_back();
            SetCode(end, CompiledCode::CountLoopEnd);
            end.compiledData = {index};
        } else if (code == CompiledCode::ContinueJump) {
            if (ends.empty() || command.compiledData.size() < 2) {
                SetCode(command, Code(CommandCode::LoopContinue));
                command.compiledData.clear();
            } else {
                command.compiledData[1] = ends.back();
            }
        }
    }
}

// ---- Pass 4: one command at a time ----

void CompileDebugText(EventCommand& command, bool testPlay) {
    if (testPlay || StringArgumentCount(command) == 0) return;
    if (!StartsWith(command.strings[0], kMessageBoxDirective)) SetCode(command, Code(CommandCode::Comment));
}

// `labels`: the list's label index, built at the list's first jump that needs it (pass 4 changes
// no label and no loop command, so one index serves every jump of the list).
void CompileLabelJump(std::vector<EventCommand>& list, size_t j, std::optional<LabelIndex>& labels) {
    EventCommand& jump = list[j];
    const std::string target = StringArg(jump, 0);
    // A name with escapes is known only when the jump runs.
    if (target.find('\\') != std::string::npos) return;
    if (!labels) labels.emplace(list);
    std::optional<LabelTarget> found = labels->Find(static_cast<int>(j), target);
    if (!found) return;
    std::vector<int32_t> data = {1, found->index, static_cast<int32_t>(found->changes.size())};
    for (const LoopStackChange& change : found->changes) {
        data.push_back(change.pop ? CompiledData::LabelPop : change.indent);
        data.push_back(change.pop ? CompiledData::LabelPop : change.count);
    }
    jump.compiledData = std::move(data);
}

// Types, entries and fields given by name become their numbers (the rewrite stays in the list).
void ResolveDatabaseNames(EventCommand& command, int kind) {
    int32_t& options = command.arguments[4];
    if ((options & kTypeByName) != 0) {
        const auto& index = DatabaseTypeIndexByName[kind];
        if (auto found = index.find(StringArg(command, 1)); found != index.end()) {
            command.arguments[1] = found->second;
            if (command.arguments[2] != kNameRead && command.arguments[3] != kNameRead) options &= ~kTypeByName;
        }
    }
    const int32_t t = command.arguments[1];
    if (t < 0 || t > kMaxTypeOrField) return;
    const size_t type = static_cast<size_t>(t);
    // The variable database's entries move when the game inserts or removes them.
    if ((options & kDataByName) != 0 && kind != 0 && type < DatabaseDataIndexByName[kind].size()) {
        const auto& index = DatabaseDataIndexByName[kind][type];
        if (auto found = index.find(StringArg(command, 2)); found != index.end()) {
            command.arguments[2] = found->second;
            if (command.arguments[3] != kNameRead) options &= ~kDataByName;
        }
    }
    if ((options & kFieldByName) != 0 && type < DatabaseFieldIndexByName[kind].size()) {
        const auto& index = DatabaseFieldIndexByName[kind][type];
        if (auto found = index.find(StringArg(command, 3)); found != index.end()) {
            command.arguments[3] = found->second;
            if (command.arguments[2] != kNameRead) options &= ~kFieldByName;
        }
    }
}

void CompileDatabase(EventCommand& command, int commonEvent, VariableStore& store) {
    if (IntArgumentCount(command) < kDatabaseArgumentsWithOptions) return;
    const int32_t options = command.arguments[4];
    const int kind = (options >> 8) & 15;
    if ((options & kAnyByName) != 0 && StringArgumentCount(command) >= kDatabaseStringsForNames &&
        kind < kDatabaseKinds)
        ResolveDatabaseNames(command, kind);
    Database* database = DatabaseOfKind(kind);
    if (database == nullptr || IntArgumentCount(command) < kDatabaseArguments) return;
    const int32_t t = command.arguments[1], d = command.arguments[2], f = command.arguments[3];
    const int32_t variable = command.arguments[5];
    const int32_t rewritten = command.arguments[4];
    if (!IsNumericVariable(variable) || variable > kMaxDatabaseVariable) return;
    if (t < 0 || d < 0 || f < 0 || t > kMaxTypeOrField || f > kMaxTypeOrField) return;
    if ((rewritten & kVariableSideModeMask) != 0 || (rewritten & kDataByName) != 0) return;
    if (t >= database->TypeCount() || f >= database->FieldCount(t)) return;
    const int32_t fieldCode = database->tables[static_cast<size_t>(t)].fieldCodes[static_cast<size_t>(f)];
    if (fieldCode < kIntFieldCode || fieldCode >= kStringFieldCode) return;
    const int direction = (rewritten >> 12) & 15;
    int32_t* dataSlot = OperandSlot(d, commonEvent, store);
    // A read stores into its variable: a literal there is no place to store to.
    int32_t* variableSlot =
        variable < VN::LiteralEnd && direction == kDirectionRead ? nullptr : OperandSlot(variable, commonEvent, store);
    if (dataSlot == nullptr || variableSlot == nullptr) return;
    const bool entryKnown = d < database->DataCount(t) && kind != 0;
    command.compiledData = {1, fieldCode - kIntFieldCode, (rewritten >> 4) & 15, direction, entryKnown ? 1 : 0};
    // The database itself sits in the first operand slot; the dispatcher finds the cell in it.
    command.operandPointers = {reinterpret_cast<int32_t*>(database), dataSlot, variableSlot};
    SetCode(command, CompiledCode::DatabaseCellWrite + direction);
}

void CompileCase(std::vector<EventCommand>& list, size_t j, bool isElse) {
    EventCommand& command = list[j];
    if (command.compiledData.empty()) {
        const int next = NextOfIndent(list, j);
        if (next < 0) return;
        command.compiledData = {CompiledData::CaseToNext, next};
    }
    if (isElse) SetCode(command, CompiledCode::CaseJump);
}

// `branchParts`: the list's NextBranchParts, made at the list's first condition that needs it
// (pass 4 changes no case, else or branch end ahead of the command it stands at).
void CompileNumberCondition(std::vector<EventCommand>& list, size_t j, int commonEvent, VariableStore& store,
                            std::optional<std::vector<int32_t>>& branchParts) {
    EventCommand& command = list[j];
    const int n = IntArg(command, 1) & kComparisonCountMask;
    if (n > CompiledData::MaxComparisons) return;
    std::vector<int32_t> data(CompiledData::ConditionSize, 0);
    std::vector<int32_t*> operands(static_cast<size_t>(2 * n), nullptr);
    data[CompiledData::ComparisonCount] = n;
    for (int k = 0; k < n; ++k) {
        const size_t at = static_cast<size_t>(2 + 3 * k);
        const int32_t left = IntArg(command, at), right = IntArg(command, at + 1), options = IntArg(command, at + 2);
        if (left >= kFirstUncompiledLeft) return;
        int32_t* leftSlot = VariableSlot(left, commonEvent, store);
        int32_t* rightSlot =
            (options & kRightIsNumber) != 0 ? LiteralSlot(right) : OperandSlot(right, commonEvent, store);
        if (leftSlot == nullptr || rightSlot == nullptr) return;
        operands[static_cast<size_t>(2 * k)] = leftSlot;
        operands[static_cast<size_t>(2 * k + 1)] = rightSlot;
        data[CompiledData::FirstOperator + static_cast<size_t>(k)] = options & kOperatorMask;
    }
    // The branch: its cases in order, the else case, and its end.
    if (!branchParts) branchParts = NextBranchParts(list);
    std::vector<size_t> cases;
    int entries = 0;
    int elseOrEnd = -1;
    int end = -1;
    for (int32_t part = (*branchParts)[j]; part >= 0 && end < 0; part = (*branchParts)[static_cast<size_t>(part)]) {
        ++BranchCommandsVisited;
        const size_t m = static_cast<size_t>(part);
        const int32_t code = list[m].Code();
        if (code == Code(CommandCode::BranchCase)) {
            data[CompiledData::FirstCase + static_cast<size_t>(entries++)] = static_cast<int32_t>(m);
            cases.push_back(m);
        } else if (code == Code(CommandCode::BranchElse)) {
            ++entries;
            cases.push_back(m);
            if (elseOrEnd < 0) elseOrEnd = static_cast<int>(m);
        } else if (code == Code(CommandCode::BranchEnd)) {
            end = static_cast<int>(m);
            if (elseOrEnd < 0) elseOrEnd = end;
        }
        if (entries == kMaxCaseEntries) return;
    }
    if (end < 0) return;
    // A comparison without a case of its own goes to the branch end, as the handler's choice of a
    // case that no case command has would.
    for (int k = 0; k < n; ++k) {
        int32_t& entry = data[CompiledData::FirstCase + static_cast<size_t>(k)];
        if (entry == 0) entry = end - 1;
    }
    for (size_t m : cases) list[m].compiledData = {CompiledData::CaseAfterBody, end};
    data[CompiledData::ElseOrEnd] = elseOrEnd;
    data[0] = 1;
    command.compiledData = std::move(data);
    command.operandPointers = std::move(operands);
    const int32_t op = command.compiledData[CompiledData::FirstOperator];
    if (n == 1 && op <= kLastOperator) SetCode(command, CompiledCode::CompareSingle + op);
}

void CompileSetVariable(EventCommand& command, int commonEvent, VariableStore& store) {
    if (IntArgumentCount(command) < kSetVariableArguments) return;
    const int32_t target = command.arguments[1], left = command.arguments[2], right = command.arguments[3];
    const int32_t options = command.arguments[4];
    if (target == kVariableDatabaseForm || (options & kSetVariableHandlerBits) != 0 ||
        (options & kSetVariableRange) != 0)
        return;
    if (!IsNumericVariable(left) || !IsNumericVariable(right)) return;
    if (left >= VN::UserDatabaseCell || right >= VN::UserDatabaseCell) return;
    int32_t* targetSlot = VariableSlot(target, commonEvent, store);
    int32_t* leftSlot = OperandSlot(left, commonEvent, store);
    int32_t* rightSlot = OperandSlot(right, commonEvent, store);
    if (targetSlot == nullptr || leftSlot == nullptr || rightSlot == nullptr) return;
    const int a = (options >> 8) & 15;
    const int c = (options >> 12) & 15;
    std::vector<int32_t> data(kSetVariableData, 0);
    data[0] = c <= kCalculationSubtract && right == 0 ? kFormLeftOnly : kFormTwoOperands;
    data[1] = a;
    data[2] = c;
    command.compiledData = std::move(data);
    command.operandPointers = {targetSlot, leftSlot, rightSlot};
    // Division only of two constants whose combination is never 0; the rest stays with the
    // handler's fast path.
    const bool literals = left < VN::LiteralEnd && right < VN::LiteralEnd;
    const bool divisorNeverZero =
        literals && ((c == 0 && int64_t{left} + right != 0) || (c == kCalculationSubtract && left != right));
    if ((a < kAssignDivide && c < kFirstHandlerCalculation) || (a == kAssignDivide && divisorNeverZero))
        SetCode(command, CompiledCode::Arithmetic + 10 * a + c);
}

void CompileCommands(std::vector<EventCommand>& list, int commonEvent, VariableStore& store, bool testPlay) {
    std::optional<LabelIndex> labels;
    std::optional<std::vector<int32_t>> branchParts;
    for (size_t j = 0; j < list.size(); ++j) {
        switch (static_cast<CommandCode>(list[j].Code())) {
            case CommandCode::DebugText:
                CompileDebugText(list[j], testPlay);
                break;
            case CommandCode::JumpToLabel:
                CompileLabelJump(list, j, labels);
                break;
            case CommandCode::Database:
                CompileDatabase(list[j], commonEvent, store);
                break;
            case CommandCode::BranchCase:
                CompileCase(list, j, false);
                break;
            case CommandCode::BranchElse:
                CompileCase(list, j, true);
                break;
            case CommandCode::ConditionNumber:
                CompileNumberCondition(list, j, commonEvent, store, branchParts);
                break;
            case CommandCode::SetVariable:
                CompileSetVariable(list[j], commonEvent, store);
                break;
            default:
                break;
        }
    }
}

// ---- Every list ----

// In test play a variable watch anywhere turns compiling off: a watch logs the stores that the
// handlers make, and compiled forms store without them.
bool AnyListWatchesVariables() {
    for (const CommonEventRecord& event : CommonEventList.events)
        for (const EventCommand& command : event.commands)
            if (EditorCodeOf(command.Code()) == Code(CommandCode::DebugText) && StringArgumentCount(command) > 0 &&
                StartsWith(command.strings[0], kWatchDirective))
                return true;
    return false;
}

// `announce`: a compile after loading says in the window title that a watch turned it off.
void CompileAllLists(VariableStore& store, bool announce) {
    RecompileRequested = false;
    if (TestPlay != 0 && AnyListWatchesVariables()) {
        if (announce) {
            platform::SetWindowTitle(
                GetLocalizedText(u"* ValWatch機能が使われているためコモンイベント高速化「オフ」で起動します。"));
            platform::PumpMessages();
            platform::WaitMs(kWatchNoticeMs);
        }
        return;
    }
    for (size_t n = 0; n < CommonEventList.size(); ++n) {
        if (n % kPumpEveryEvents == 0) platform::PumpMessages();
        CompileCommandList(CommonEventList[n].commands, static_cast<int>(n), store);
    }
}

struct LiteralPool {
    // A deque keeps its elements where they are while it grows.
    std::deque<int32_t> values;
    std::unordered_map<int32_t, int32_t*> byValue;
};

}  // namespace

int32_t EditorCodeOf(int32_t code) {
    if (code < CompiledCode::First) return code;
    if (code == CompiledCode::SkipComments) return Code(CommandCode::Comment);
    if (code >= CompiledCode::CompareSingle && code <= CompiledCode::CompareSingleLast)
        return Code(CommandCode::ConditionNumber);
    if (code == CompiledCode::BreakJump) return Code(CommandCode::LoopBreak);
    if (code == CompiledCode::ContinueJump) return Code(CommandCode::LoopContinue);
    if (code == CompiledCode::SkipLoop) return Code(CommandCode::LoopCount);
    if (code >= CompiledCode::Arithmetic && code <= kArithmeticCodesLast) return Code(CommandCode::SetVariable);
    if (code >= CompiledCode::DatabaseCellWrite && code < CompiledCode::DatabaseCellWrite + kDatabaseCellCodes)
        return Code(CommandCode::Database);
    if (code == CompiledCode::CaseJump) return Code(CommandCode::BranchElse);
    if (code == CompiledCode::EndlessLoopEnd || code == CompiledCode::CountLoopEnd) return Code(CommandCode::LoopEnd);
    return code;
}

int32_t* LiteralSlot(int32_t value) {
    static LiteralPool pool;
    if (auto found = pool.byValue.find(value); found != pool.byValue.end()) return found->second;
    int32_t* slot = &pool.values.emplace_back(value);
    pool.byValue.emplace(value, slot);
    return slot;
}

void CompileCommandList(std::vector<EventCommand>& list, int commonEvent, VariableStore& store) {
    for (EventCommand& command : list) {
        if (!command.arguments.empty()) command.arguments[0] = EditorCodeOf(command.arguments[0]);
        command.compiledData.clear();
        command.operandPointers.clear();
    }
    const bool testPlay = TestPlay != 0;
    CompileCommentRuns(list, testPlay);
    CompileContinues(list);
    CompileLoopEnds(list);
    CompileCommands(list, commonEvent, store, testPlay);
}

void VariableStore::CompileCommonEventLists() {
    CompileAllLists(*this, true);
}

uint64_t CompilerBranchCommandsVisited() {
    return BranchCommandsVisited;
}

void CommonEventListsShapeChanged() {
    RecompileRequested = true;
}

void CompileChangedCommonEventLists() {
    if (RecompileRequested) CompileAllLists(Variables, false);
}
