// The dispatcher: runs the commands of a list back to back, each through its handler in the
// command table, and the compiled forms that the common-event compiler writes inline.
//
// The loop is the hottest code of the runtime (a busy list may run millions of commands in one
// frame), so it keeps pc and the frame's command count in locals and writes them back to the
// interpreter and the shell state before anything outside the loop can look at them: before a
// handler runs, before a compiled database form (which may show a popup) and on every way out.
#include <algorithm>
#include <cstdint>
#include <new>
#include <string>

#include "catalogue/message_catalogue.h"
#include "core/error_front.h"
#include "core/running_position.h"
#include "data/database.h"
#include "interpreter/command_arguments.h"
#include "interpreter/command_codes.h"
#include "interpreter/command_table.h"
#include "interpreter/event_interpreter.h"
#include "platform/crt.h"
#include "state/shell_state.h"

namespace {

// Where pc is left by a jump outside the list: the next step finds no command there and ends the
// list, as its end command would.
constexpr int kOutsideList = -2;
// Entries the compiled forms need before they can run (fewer: the command does nothing).
constexpr size_t kCompareOperands = 2;
constexpr size_t kArithmeticOperands = 3;
constexpr size_t kDatabaseData = 5;
constexpr size_t kDatabaseOperands = 3;
constexpr size_t kDatabaseArguments = 4;

// The wrapped 32-bit value of a result computed in 64 bits. Event arithmetic wraps like the
// editor's games expect; computing in 64 bits keeps every step defined (INT_MIN / -1 included).
inline int32_t Wrap(int64_t value) { return static_cast<int32_t>(static_cast<uint32_t>(value)); }

// pc for the command at `next` (the dispatcher steps to pc + 1), or kOutsideList.
inline int JumpBefore(int64_t next, size_t size) {
    return next >= 0 && next < static_cast<int64_t>(size) ? static_cast<int>(next) - 1 : kOutsideList;
}

inline bool Compare(int op, int32_t left, int32_t right) {
    switch (op) {
        case 0: return left > right;
        case 1: return left >= right;
        case 2: return left == right;
        case 3: return left <= right;
        case 4: return left < right;
        case 5: return left != right;
        case 6: return (left & right) == right;
        default: return false;
    }
}

// The arithmetic form: T (a) L (c) R with a 0 :=, 1 +=, 2 -=, 3 *=, 4 /= and c 0 +, 1 -, 2 *.
// False for a combination the compiler never writes (the command then does nothing).
inline bool Arithmetic(int a, int c, int32_t& target, int32_t left, int32_t right) {
    int64_t x;
    switch (c) {
        case 0: x = Wrap(int64_t{left} + right); break;
        case 1: x = Wrap(int64_t{left} - right); break;
        case 2: x = Wrap(int64_t{left} * right); break;
        default: return false;
    }
    switch (a) {
        case 0: target = static_cast<int32_t>(x); break;
        case 1: target = Wrap(target + x); break;
        case 2: target = Wrap(target - x); break;
        case 3: target = Wrap(target * x); break;
        case 4:
            // The compiler writes this form only for two constants whose combination is not 0; a
            // zero divisor still leaves the target as it is, as the uncompiled command does.
            if (c == 2 || x == 0) return false;
            target = Wrap(target / x);
            break;
        default: return false;
    }
    return true;
}

// Runs a handler. An allocation that fails inside it (a file or text too large for the memory
// left) ends that command only: it is reported, and the command counts as done, so that the list
// and the game go on. Inline: the try costs nothing until something throws.
[[gnu::always_inline]] inline bool RunHandler(CommandHandler handler, EventInterpreter& self, const EventCommand& command) {
    try {
        return handler(self, command);
    } catch (const std::bad_alloc&) {
        ShowErrorPopup(false, GetLocalizedText(u"メモリが確保できませんでした"), ExecutionPositionText(), "");
        return true;
    }
}

// The operators of the database forms: target (op) operand.
void ApplyCellOperator(int op, int32_t& target, int32_t operand) {
    switch (op) {
        case 0: target = operand; break;
        case 1: target = Wrap(int64_t{target} + operand); break;
        case 2: target = Wrap(int64_t{target} - operand); break;
        case 3: target = Wrap(int64_t{target} * operand); break;
        case 4:
            if (operand != 0) target = Wrap(int64_t{target} / operand);
            break;
        case 5: target = operand == 0 ? 1 : Wrap(int64_t{target} % operand); break;
        case 6: target = std::max(target, operand); break;
        case 7: target = std::min(target, operand); break;
        default: break;
    }
}

// Int field `intIndex` of entry d of type t (a type that exists); null when the entry or the
// field does not exist.
int32_t* IntCell(Database& database, int t, int d, int intIndex) {
    if (d < 0 || d >= database.DataCount(t)) return nullptr;
    std::vector<int32_t>& ints = database.tables[static_cast<size_t>(t)].entries[static_cast<size_t>(d)].ints;
    return intIndex >= 0 && static_cast<size_t>(intIndex) < ints.size() ? &ints[static_cast<size_t>(intIndex)] : nullptr;
}

// Whether field f of type t is the int field `intIndex`.
bool IsIntField(const Database& database, int t, int f, int intIndex) {
    if (t < 0 || t >= database.TypeCount() || f < 0 || f >= database.FieldCount(t)) return false;
    return database.tables[static_cast<size_t>(t)].fieldCodes[static_cast<size_t>(f)] == kIntFieldCode + intIndex;
}

// The compiled database forms (write: the cell takes the variable; read: the variable takes the
// cell, or the field's default when the entry does not exist). The cell and the default are
// found now, in the database as it is: entries and fields may have changed since the compile.
// False when the field is no longer the int field the compiler saw (the editor form runs then).
bool RunDatabaseCell(const EventCommand& command, bool write) {
    const auto& data = command.compiledData;
    const auto& operands = command.operandPointers;
    if (data.size() < kDatabaseData || operands.size() < kDatabaseOperands || IntArgumentCount(command) < kDatabaseArguments)
        return true;
    // The compiler keeps the database itself in the first operand slot.
    Database& database = *reinterpret_cast<Database*>(operands[0]);
    const int t = command.arguments[1];
    const int f = command.arguments[3];
    const int field = data[1];
    const int op = data[2];
    if (!IsIntField(database, t, f, field)) return false;
    const int d = *operands[1];
    int32_t& variable = *operands[2];
    if (d < 0) {
        ShowErrorPopup(false, platform::FormatText(GetLocalizedText(u"DB操作：データ番号がマイナスです！ => データ %d"), d),
                       ExecutionPositionText(), "");
        return true;
    }
    if (write) {
        // The type grows to reach the entry, but never past the entries every other growth path
        // keeps: the data number comes from a variable and may be anything.
        if (database.DataCount(t) <= d && d < kMaxDatabaseEntries) database.SetDataCount(t, d + 1);
        if (int32_t* cell = IntCell(database, t, d, field)) ApplyCellOperator(op, *cell, variable);
        return true;
    }
    const int32_t* cell = IntCell(database, t, d, field);
    ApplyCellOperator(op, variable, cell ? *cell : database.typeDefs.size() > static_cast<size_t>(t)
                                                       ? database.typeDefs[static_cast<size_t>(t)].DefaultOf(f)
                                                       : 0);
    return true;
}

}  // namespace

bool EventInterpreter::ExecuteCommands() {
    int at = pc - 1;
    int count = ShellState.FrameCommandCount;
    // Writes the loop's state back where the rest of the runtime reads it.
    auto publish = [&] {
        pc = at;
        RunningLine = at;
        ShellState.FrameCommandCount = count;
    };
    while (count < FrameCommandLimit && ShellState.StateReloadPending == 0) {
        ++at;
        if (at < 0 || static_cast<size_t>(at) >= commands.size()) [[unlikely]] {
            // Lists end with their end command; a jump outside the list ends it here.
            publish();
            EndEvent();
            return true;
        }
        const EventCommand& command = commands[static_cast<size_t>(at)];
        const int32_t code = command.Code();
        if (code >= CompiledCode::First) {
            const auto& data = command.compiledData;
            const auto& operands = command.operandPointers;
            const size_t size = commands.size();
            if (code >= CompiledCode::Arithmetic && code <= CompiledCode::ArithmeticLast) {
                if (operands.size() >= kArithmeticOperands) {
                    const int form = code - CompiledCode::Arithmetic;
                    Arithmetic(form / 10, form % 10, *operands[0], *operands[1], *operands[2]);
                }
            } else if (code >= CompiledCode::CompareSingle && code <= CompiledCode::CompareSingleLast) {
                if (data.size() > CompiledData::ElseOrEnd && operands.size() >= kCompareOperands) {
                    branchSlots[command.indent] = kBranchEntered;
                    const bool holds = Compare(code - CompiledCode::CompareSingle, *operands[0], *operands[1]);
                    at = JumpBefore(int64_t{holds ? data[CompiledData::FirstCase] : data[CompiledData::ElseOrEnd]} + 1, size);
                }
            } else {
                switch (code) {
                    case CompiledCode::SkipComments:
                    case CompiledCode::SkipLoop:
                    case CompiledCode::EndlessLoopEnd:
                        if (!data.empty()) at = JumpBefore(int64_t{data[0]} + 1, size);
                        break;
                    case CompiledCode::BreakJump:
                        if (data.empty()) break;
                        at = JumpBefore(int64_t{data[0]} + 1, size);
                        if (!loopIndents.empty()) loopIndents.pop_back();
                        if (!loopCounts.empty()) loopCounts.pop_back();
                        break;
                    case CompiledCode::ContinueJump:
                        if (data.size() < 2) break;
                        if (loopCounts.empty() || loopCounts.back() <= 0) {
                            at = JumpBefore(int64_t{data[1]} + 1, size);
                            if (!loopIndents.empty()) loopIndents.pop_back();
                            if (!loopCounts.empty()) loopCounts.pop_back();
                        } else {
                            --loopCounts.back();
                            at = JumpBefore(int64_t{data[0]} + 1, size);
                        }
                        break;
                    case CompiledCode::CountLoopEnd:
                        if (data.empty()) break;
                        if (!loopCounts.empty() && loopCounts.back() > 0) {
                            --loopCounts.back();
                            at = JumpBefore(int64_t{data[0]} + 1, size);
                        } else {
                            if (!loopIndents.empty()) loopIndents.pop_back();
                            if (!loopCounts.empty()) loopCounts.pop_back();
                        }
                        break;
                    case CompiledCode::CaseJump:
                        if (data.size() < 2) break;
                        // The else case's number is 0, also when the command does not store it.
                        if (branchSlots[command.indent] == (command.arguments.size() > 1 ? command.arguments[1] : 0))
                            branchSlots[command.indent] = kBranchEntered;
                        else
                            at = JumpBefore(data[1], size);
                        break;
                    case CompiledCode::DatabaseCellWrite:
                    case CompiledCode::DatabaseCellRead:
                        publish();
                        currentCommand = &command;
                        if (!RunDatabaseCell(command, code == CompiledCode::DatabaseCellWrite))
                            RunHandler(FindCommand(static_cast<int32_t>(CommandCode::Database))->handler, *this,
                                       command);
                        at = pc;
                        count = ShellState.FrameCommandCount;
                        break;
                    default: break;
                }
            }
        } else if (const CommandEntry* entry = FindCommand(code); entry != nullptr && entry->handler != nullptr) {
            publish();
            currentCommand = &command;
            if (entry->kind == CommandKind::Returning) return RunHandler(entry->handler, *this, command);
            RunHandler(entry->handler, *this, command);
            // The handler may have jumped, and anything it called may have changed the count.
            at = pc;
            count = ShellState.FrameCommandCount;
            if (!IsRunning()) [[unlikely]]
                return true;
        }
        if (++count >= FrameCommandLimit) [[unlikely]] {
            publish();
            currentCommand = &command;
            return true;
        }
    }
    publish();
    return true;
}
