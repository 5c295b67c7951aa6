#include "interpreter/commands/variables.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "catalogue/message_catalogue.h"
#include "core/error_front.h"
#include "core/running_position.h"
#include "data/database_access.h"
#include "interpreter/argument_resolution.h"
#include "interpreter/character_access.h"
#include "interpreter/variable_number.h"
#include "interpreter/variable_store.h"
#include "platform/crt.h"
#include "services/game_random.h"
#include "state/shell_state.h"

namespace VN = VariableNumber;

namespace {

// The option word (int argument 4).
constexpr uint32_t kOptionSixDigits = 1u << 0;
constexpr uint32_t kOptionReal = 1u << 1;
constexpr uint32_t kOptionLeftPlain = 1u << 2;
constexpr uint32_t kOptionRightPlain = 1u << 3;
constexpr uint32_t kOptionTargetIndirect = 1u << 4;
constexpr uint32_t kOptionLeftIndirect = 1u << 5;
constexpr uint32_t kOptionRightIndirect = 1u << 6;
constexpr uint32_t kOptionRange = 1u << 16;
constexpr int kAssignmentShift = 8;
constexpr int kCalculationShift = 12;
constexpr uint32_t kCodeMask = 0xF;

// The arguments: target, left, right, options, then the range count or the variable-database
// form's type, data and field.
constexpr size_t kArgTarget = 1;
constexpr size_t kArgLeft = 2;
constexpr size_t kArgRight = 3;
constexpr size_t kArgOptions = 4;
constexpr size_t kArgRangeOrType = 5;
// The most targets one range sets: the cells of one database type (data x 100 + field), the
// largest block of numbers whose values lie side by side. A damaged count (up to 2^31) would keep
// the command busy for minutes, with an error popup per target that names nothing.
constexpr int32_t kMaxRangeTargets = 1000000;
constexpr size_t kArgData = 6;
constexpr size_t kArgField = 7;
// A first target of this value selects the variable-database form.
constexpr int32_t kVariableDatabaseForm = 1100000000;

// Calculation codes: left (calc) right.
enum Calculation { kAdd, kSubtract, kMultiply, kDivide, kRemainder, kBitAnd, kRandom };
// Assignment codes: target (op)= value. Codes from kFirstSilent on store nothing.
enum Assignment {
    kAssign,
    kAddTo,
    kSubtractFrom,
    kMultiplyBy,
    kDivideBy,
    kRemainderBy,
    kAtLeast,
    kAtMost,
    kAbsolute,
    kAngle,
    kSine,
    kCosine,
    kFirstSilent,
};

// The pi of the angle, sine and cosine codes. Stored results depend on this exact value (a sine
// of 900 tenths is 1000, its cosine 0), so it is not the library's pi.
constexpr double kCommandPi = 3.1415926535;
// Angles are tenths of a degree: half a turn, a whole turn.
constexpr double kHalfTurnTenths = 1800.0;
constexpr int64_t kFullTurnTenths = 3600;
// Sines and cosines are stored times this.
constexpr double kTrigScale = 1000.0;

// The pre-resolved forms that the common-event compiler writes into compiledData: form, the
// assignment code, the calculation code; operand slots target, left (and right).
constexpr size_t kFormEntries = 3;
constexpr int32_t kFormTwoOperands = 1;
constexpr int32_t kFormOneOperand = 2;

// A value an int holds as it is; the few that it cannot hold (INT32_MIN / -1, |INT32_MIN|) take
// the command's range clamp, so that no result is undefined.
int32_t FitInt32(int64_t value) {
    return value > INT32_MAX || value < INT32_MIN ? ClampToVariableRange(value) : static_cast<int32_t>(value);
}

// Division and remainder with a zero divisor counting as 1; both computed in 64 bits so that
// INT32_MIN by -1 is defined.
int32_t Quotient(int32_t a, int32_t b) {
    return FitInt32(int64_t{a} / (b == 0 ? 1 : b));
}
int32_t Remainder(int32_t a, int32_t b) {
    return static_cast<int32_t>(int64_t{a} % (b == 0 ? 1 : b));
}

// A random number from min(a, b) to max(a, b), both included. Kept out of line, as the sine and
// the cosine are, so that the integer arithmetic below stays small enough to inline.
[[gnu::noinline]] int32_t RandomBetween(int32_t a, int32_t b) {
    const uint64_t span = static_cast<uint64_t>(std::llabs(int64_t{a} - b)) + 1;
    const uint64_t draw = GameRandom(kRandomNext);
    return static_cast<int32_t>(std::min(a, b) + static_cast<int64_t>(draw % span));
}

// A double truncated toward zero to 64 bits; values beyond take the nearest end, NaN gives 0.
int64_t TruncateToInt64(double value) {
    constexpr double kLimit = 9223372036854775808.0;  // 2^63
    if (std::isnan(value)) return 0;
    if (value >= kLimit) return INT64_MAX;
    if (value < -kLimit) return INT64_MIN;
    return static_cast<int64_t>(value);
}

// a × b in 64 bits, saturated instead of overflowing.
int64_t SaturatingProduct(int64_t a, int64_t b) {
    int64_t product = 0;
    if (!__builtin_mul_overflow(a, b, &product)) return product;
    return (a < 0) != (b < 0) ? INT64_MIN : INT64_MAX;
}

bool AtBound(int32_t clamped) {
    return clamped == kVariableRangeMax || clamped == kVariableRangeMin;
}

// The direction of (x, y) in tenths of a degree, 0..3599: 0 along +X, 900 along +Y.
int32_t AngleOf(double x, double y) {
    const double a = std::atan2(y, x);
    const int64_t whole = TruncateToInt64(a / -kCommandPi * kHalfTurnTenths);
    return static_cast<int32_t>((kFullTurnTenths - whole) % kFullTurnTenths);
}

[[gnu::noinline]] double SineOf(double tenths) {
    return std::sin(tenths * kCommandPi / kHalfTurnTenths) * kTrigScale;
}
[[gnu::noinline]] double CosineOf(double tenths) {
    return std::cos(tenths * kCommandPi / kHalfTurnTenths) * kTrigScale;
}

// ---- The general path ----

// Integer arithmetic: the value of left (calc) right. Codes without a meaning give 0.
[[gnu::always_inline]] inline int32_t CalculateInt(int calculation, int32_t left, int32_t right) {
    switch (calculation) {
        case kAdd:
            return ClampToVariableRange(int64_t{left} + right);
        case kSubtract:
            return ClampToVariableRange(int64_t{left} - right);
        case kMultiply:
            return ClampToVariableRange(int64_t{left} * right);
        case kDivide:
            return Quotient(left, right);
        case kRemainder:
            return Remainder(left, right);
        case kBitAnd:
            return left & right;
        case kRandom:
            return RandomBetween(left, right);
        default:
            return 0;
    }
}

// Integer arithmetic: the target's new value (assignments other than the angle).
[[gnu::always_inline]] inline int32_t AssignInt(int assignment, int32_t current, int32_t value) {
    switch (assignment) {
        case kAssign:
            return value;
        // These compute as the calculations +, -, ×, ÷ and remainder do, in the same order (one
        // case each, so that each inlines to its own calculation).
        case kAddTo:
            return CalculateInt(kAdd, current, value);
        case kSubtractFrom:
            return CalculateInt(kSubtract, current, value);
        case kMultiplyBy:
            return CalculateInt(kMultiply, current, value);
        case kDivideBy:
            return CalculateInt(kDivide, current, value);
        case kRemainderBy:
            return CalculateInt(kRemainder, current, value);
        case kAtLeast:
            return std::max(current, value);
        case kAtMost:
            return std::min(current, value);
        case kAbsolute:
            return FitInt32(std::llabs(int64_t{value}));
        case kSine:
            return static_cast<int32_t>(SineOf(value));
        case kCosine:
            return static_cast<int32_t>(CosineOf(value));
        default:
            return current;
    }
}

// Real arithmetic: the value of left (calc) right. Remainder, and, the random number (drawn as
// the integer path draws it) and the codes without a meaning are those of the integer path.
double CalculateReal(int calculation, int32_t left, int32_t right) {
    switch (calculation) {
        case kAdd:
            return static_cast<double>(left) + right;
        case kSubtract:
            return static_cast<double>(left) - right;
        case kMultiply: {
            // A product beyond the variable range is that range's bound.
            const int32_t clamped = ClampToVariableRange(int64_t{left} * right);
            return AtBound(clamped) ? clamped : static_cast<double>(left) * right;
        }
        case kDivide:
            return static_cast<double>(left) / (right == 0 ? 1 : right);
        default:
            return CalculateInt(calculation, left, right);
    }
}

// Real arithmetic: the target's new value before it is truncated and clamped.
double AssignReal(int assignment, int32_t current, double value) {
    switch (assignment) {
        case kAssign:
            return value;
        case kAddTo:
            return current + value;
        case kSubtractFrom:
            return current - value;
        case kMultiplyBy: {
            // The whole part of the value times the target tells whether the product leaves the
            // variable range; inside it the real product counts.
            const int32_t clamped = ClampToVariableRange(SaturatingProduct(TruncateToInt64(value), current));
            return AtBound(clamped) ? clamped : value * current;
        }
        case kDivideBy:
            return current / (value == 0.0 ? 1.0 : value);
        case kRemainderBy: {
            const int64_t divisor = TruncateToInt64(value);
            return static_cast<double>(int64_t{current} % (divisor == 0 ? 1 : divisor));
        }
        case kAtLeast:
            return value > current ? value : current;
        case kAtMost:
            return value < current ? value : current;
        case kAbsolute:
            return value >= 0 ? value : -static_cast<double>(ClampToVariableRange(TruncateToInt64(value)));
        case kSine:
            return SineOf(value);
        case kCosine:
            return CosineOf(value);
        default:
            return current;
    }
}

// An operand's value: the number it addresses, or the number a text it addresses begins with.
int32_t ReadOperand(EventInterpreter& self, int32_t number) {
    if (IsNumericVariable(number)) return self.ResolveNumberArg(number);
    return platform::CrtAtoi(self.ResolveStringArg(number));
}

void ShowCommandError(const std::string& line1, const std::string& line2 = "") {
    if (line2.empty())
        ShowErrorPopup(false, line1, ExecutionPositionText(), "");
    else
        ShowErrorPopup(false, line1, line2, ExecutionPositionText());
}

// A stored text, or nothing for the text of a number that holds none.
std::string TextOrNothing(const std::string& text) {
    return text == "<<ERROR>>" ? std::string() : text;
}

// The string assignment: the target's text (kept for +=) followed by the compiled left and right
// texts.
void AssignString(EventInterpreter& self, const EventCommand& command, uint32_t options, int32_t target) {
    if (options & kOptionTargetIndirect) target = self.ResolveNumberArg(target);
    const int assignment = static_cast<int>((options >> kAssignmentShift) & kCodeMask);
    const int calculation = static_cast<int>((options >> kCalculationShift) & kCodeMask);
    std::string result = assignment == kAddTo ? self.ResolveStringArg(target) : std::string();
    int32_t left = IntArg(command, kArgLeft);
    int32_t right = IntArg(command, kArgRight);
    if (options & kOptionLeftIndirect) left = self.ResolveNumberArg(left);
    if (options & kOptionRightIndirect) right = self.ResolveNumberArg(right);
    std::string joined;
    if (left != 0) {
        if (IsNumericVariable(left) || (options & kOptionLeftPlain)) {
            ShowCommandError(
                GetLocalizedText(u"エラー：[変数操作] 格納先の内容が文字列なのに数値を格納しようとしました"),
                GetLocalizedText(u"格納したい場合は、「右辺の左」にだけ、数値を格納して下さい"));
            return;
        }
        joined = TextOrNothing(self.ResolveStringArg(left));
    }
    if (calculation == kAdd && right != 0) joined += TextOrNothing(self.ResolveStringArg(right));
    result += self.CompileText(joined);
    self.StoreString(target, result);
}

// One target of the general path; false when the command ends here.
bool SetTarget(EventInterpreter& self, const EventCommand& command, uint32_t options, int32_t target, bool rangeUsed) {
    const bool indirect = (options & kOptionTargetIndirect) != 0;
    if (!IsNumericVariable(indirect ? self.ResolveNumberArg(target) : target)) {
        if (!rangeUsed) AssignString(self, command, options, target);
        return false;
    }
    int32_t current = self.ResolveNumberArg(target);
    const int32_t leftArg = IntArg(command, kArgLeft);
    const int32_t rightArg = IntArg(command, kArgRight);
    int32_t left = (options & kOptionLeftPlain) ? leftArg : ReadOperand(self, leftArg);
    int32_t right = (options & kOptionRightPlain) ? rightArg : ReadOperand(self, rightArg);
    if (options & kOptionLeftIndirect) {
        if (left < VN::LiteralEnd) {
            ShowCommandError(platform::FormatText(
                GetLocalizedText(u"変数操作エラー：右辺１に999999以下の場所を読み込もうとしました > %d"), left));
            return false;
        }
        left = ReadOperand(self, left);
    }
    if (options & kOptionRightIndirect) {
        if (right < VN::LiteralEnd) {
            ShowCommandError(platform::FormatText(
                GetLocalizedText(u"変数操作エラー：右辺２に999999以下の場所を読み込もうとしました > %d"), right));
            return false;
        }
        right = ReadOperand(self, right);
    }
    int32_t stored = target;
    if (indirect) {
        if (current < VN::LiteralEnd) {
            ShowCommandError(platform::FormatText(
                GetLocalizedText(u"変数操作エラーD：999999以下の場所に格納しようとしました > %d"), current));
            return false;
        }
        stored = current;
        current = self.ResolveNumberArg(stored);
    }
    RequestMapRefresh();

    const int assignment = static_cast<int>((options >> kAssignmentShift) & kCodeMask);
    const int calculation = static_cast<int>((options >> kCalculationShift) & kCodeMask);
    if (assignment >= kFirstSilent) return true;
    if (assignment == kAngle) {
        // Left is the X component and right the Y component; the six-digit clamp does not apply.
        self.StoreNumber(stored, AngleOf(left, right));
        return true;
    }
    int32_t result;
    if (options & kOptionReal) {
        const double value = AssignReal(assignment, current, CalculateReal(calculation, left, right));
        result = ClampToVariableRange(TruncateToInt64(value));
    } else {
        result = AssignInt(assignment, current, CalculateInt(calculation, left, right));
    }
    self.StoreNumber(stored, ClampToSixDigits((options & kOptionSixDigits) != 0, result));
    return true;
}

// Every shape of the command: the variable-database form, or one target after the other. Out of
// line, so that the forms above run without its frame.
[[gnu::noinline]] bool RunGeneralForm(EventInterpreter& self, const EventCommand& command) {
    const uint32_t options = static_cast<uint32_t>(IntArg(command, kArgOptions));
    const int32_t first = IntArg(command, kArgTarget);
    if (first == kVariableDatabaseForm) {
        const int t = self.ResolveNumberArg(IntArg(command, kArgRangeOrType));
        const int d = self.ResolveNumberArg(IntArg(command, kArgData));
        const int f = self.ResolveNumberArg(IntArg(command, kArgField));
        int32_t cell = 0;
        if (!DatabaseCellNumber(VN::VariableDatabaseCell, t, d, f, &cell)) {
            // A number that names no cell of its own: refused, and the run loop says so.
            DatabaseAccessError = 1;
            return true;
        }
        SetTarget(self, command, options, cell, false);
        return true;
    }
    const bool rangeForm = (options & kOptionRange) != 0;
    const int32_t rangeCount = IntArg(command, kArgRangeOrType);
    const bool rangeUsed = rangeForm && rangeCount != 0;
    const int64_t last = int64_t{first} + (rangeForm ? std::clamp(rangeCount, 0, kMaxRangeTargets - 1) : 0);
    // The targets are read and written one by one: a target that is also an operand shows its new
    // value to the targets after it.
    for (int64_t target = first; target <= std::min<int64_t>(last, INT32_MAX); ++target) {
        if (!SetTarget(self, command, options, static_cast<int32_t>(target), rangeUsed)) break;
        // A popup closed with the window ends the game: the targets left are not set.
        if (ShellState.SceneState == kSceneEnd) break;
    }
    return true;
}

// ---- The pre-resolved forms ----

inline int32_t Wrap(int64_t value) {
    return static_cast<int32_t>(static_cast<uint32_t>(value));
}

// Form 1's value: left (calc) right with 32-bit wrap-around.
int32_t CalculateWrapped(int calculation, int32_t left, int32_t right) {
    switch (calculation) {
        case kAdd:
            return Wrap(int64_t{left} + right);
        case kSubtract:
            return Wrap(int64_t{left} - right);
        case kMultiply:
            return Wrap(int64_t{left} * right);
        case kDivide:
            return right == 0 ? left : Wrap(int64_t{left} / right);
        case kRemainder:
            return right == 0 ? 0 : static_cast<int32_t>(int64_t{left} % right);
        case kBitAnd:
            return left & right;
        case kRandom:
            return RandomBetween(left, right);
        default:
            return 0;
    }
}

// The target of a pre-resolved form (op)= value, wrapping; the angle is that of (x, y).
void AssignWrapped(int assignment, int32_t& target, int32_t value, int32_t x, int32_t y) {
    if (AssignWrapping(assignment, target, value)) return;
    switch (assignment) {
        case kAbsolute:
            target = Wrap(std::llabs(int64_t{value}));
            break;
        case kAngle:
            target = AngleOf(x, y);
            break;
        case kSine:
            target = static_cast<int32_t>(SineOf(value));
            break;
        case kCosine:
            target = static_cast<int32_t>(CosineOf(value));
            break;
        default:
            break;
    }
}

// Runs the command's pre-resolved form: no clamps, no refresh request, no messages. False when
// the command has none (or an incomplete one): the general path runs.
bool RunPreResolvedForm(const EventCommand& command) {
    const std::vector<int32_t>& data = command.compiledData;
    const std::vector<int32_t*>& slots = command.operandPointers;
    if (data.size() < kFormEntries) return false;
    const int32_t form = data[0];
    const size_t slotsNeeded = form == kFormTwoOperands ? 3 : form == kFormOneOperand ? 2 : 0;
    if (slotsNeeded == 0 || slots.size() < slotsNeeded) return false;
    for (size_t i = 0; i < slotsNeeded; ++i)
        if (slots[i] == nullptr) return false;
    const int32_t left = *slots[1];
    if (form == kFormTwoOperands) {
        const int32_t right = *slots[2];
        AssignWrapped(data[1], *slots[0], CalculateWrapped(data[2], left, right), left, right);
    } else {
        AssignWrapped(data[1], *slots[0], left, left, 0);
    }
    return true;
}

// ---- The plain form ----

// The arguments the plain form reads: the code, target, left, right and options.
constexpr size_t kPlainFormArguments = kArgOptions + 1;

// An operand of the plain form: read as it stands, a literal, or a normal or spare variable (0
// beyond the stored ones, as the general path reads it). False for any other operand.
bool PlainOperand(int32_t argument, bool plain, int32_t& value) {
    if (plain || argument < VN::LiteralEnd) {
        value = argument;
        return true;
    }
    if (argument < VN::Normal || argument >= VN::SeriesEnd) return false;
    const int32_t* slot = Variables.SeriesVariable(argument);
    value = slot != nullptr ? *slot : 0;
    return true;
}

// The plain form's store to a watched variable: the refresh request, then the store with its
// log line, as the general path does them.
[[gnu::noinline]] bool StoreWatched(EventInterpreter& self, int32_t target, int32_t value) {
    RequestMapRefresh();
    self.StoreNumber(target, value);
    return true;
}

// The command's most frequent shape, run without the general path's lookups by variable band:
// integer arithmetic with any assignment but the angle and the silent ones, into one normal or
// spare variable that exists, from literals and such variables. Its reads, clamps, refresh request
// and store (with the watch log) are those of the general path, in the same order. Any other
// shape goes to the general path, having done nothing, as does a command shorter than the editor
// writes it (the general path reads its missing arguments as 0). Every way out is a tail call or
// a plain return, so that the frequent shape runs without a frame of its own.
[[gnu::noinline]] bool RunPlainForm(EventInterpreter& self, const EventCommand& command) {
    constexpr uint32_t kGeneralOnly =
        kOptionReal | kOptionTargetIndirect | kOptionLeftIndirect | kOptionRightIndirect | kOptionRange;
    if (command.arguments.size() < kPlainFormArguments) return RunGeneralForm(self, command);
    const int32_t* arguments = command.arguments.data();
    const uint32_t options = static_cast<uint32_t>(arguments[kArgOptions]);
    if ((options & kGeneralOnly) != 0) return RunGeneralForm(self, command);
    const int assignment = static_cast<int>((options >> kAssignmentShift) & kCodeMask);
    if (assignment >= kFirstSilent || assignment == kAngle) return RunGeneralForm(self, command);
    const int32_t target = arguments[kArgTarget];
    int32_t* slot = Variables.SeriesVariable(target);
    int32_t left = 0, right = 0;
    if (slot == nullptr || !PlainOperand(arguments[kArgLeft], (options & kOptionLeftPlain) != 0, left) ||
        !PlainOperand(arguments[kArgRight], (options & kOptionRightPlain) != 0, right))
        return RunGeneralForm(self, command);
    const int calculation = static_cast<int>((options >> kCalculationShift) & kCodeMask);
    const int32_t value = ClampToSixDigits((options & kOptionSixDigits) != 0,
                                           AssignInt(assignment, *slot, CalculateInt(calculation, left, right)));
    if (IsWatchedStore(target)) return StoreWatched(self, target, value);
    *slot = value;
    Variables.selfVariableMap = -1;
    // After the store: the request and the store touch nothing of each other.
    RequestMapRefresh();
    return true;
}

// A command of a compiled list: its pre-resolved form, or else the plain form or the general path.
[[gnu::noinline]] bool RunCompiledForm(EventInterpreter& self, const EventCommand& command) {
    return RunPreResolvedForm(command) || RunPlainForm(self, command);
}

}  // namespace

int32_t ClampToVariableRange(int64_t value) {
    return static_cast<int32_t>(std::clamp<int64_t>(value, kVariableRangeMin, kVariableRangeMax));
}

bool AssignWrapping(int assignment, int32_t& target, int32_t value) {
    switch (assignment) {
        case kAssign:
            target = value;
            return true;
        case kAddTo:
        case kSubtractFrom:
        case kMultiplyBy:
        case kDivideBy:
        case kRemainderBy:
            // As the calculations: ÷ 0 gives the left side, remainder 0 gives 0.
            target = CalculateWrapped(assignment - kAddTo + kAdd, target, value);
            return true;
        case kAtLeast:
            target = std::max(target, value);
            return true;
        case kAtMost:
            target = std::min(target, value);
            return true;
        default:
            return false;
    }
}

int32_t ClampToSixDigits(bool clamp, int32_t value) {
    return clamp ? std::clamp(value, kSixDigitMin, kSixDigitMax) : value;
}

bool CmdSetVariable(EventInterpreter& self, const EventCommand& command) {
    // Only compiled lists hold pre-resolved forms; both ways are tail calls, with no frame here.
    return command.compiledData.empty() ? RunPlainForm(self, command) : RunCompiledForm(self, command);
}

int32_t AssignClamped(int assignment, int32_t current, int32_t value) {
    if (assignment < kAssign || assignment > kAbsolute) return current;
    return AssignInt(assignment, current, value);
}
