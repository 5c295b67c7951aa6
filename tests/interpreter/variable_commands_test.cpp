#include <gtest/gtest.h>

#include <climits>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "data/database.h"
#include "data/database_access.h"
#include "interpreter/argument_resolution.h"
#include "interpreter/commands/variables.h"
#include "interpreter/event_interpreter.h"
#include "interpreter/variable_store.h"
#include "map/game_map_state.h"
#include "platform/window.h"
#include "shell/debug_log_window.h"
#include "shell/game_random.h"
#include "shell/shell_state.h"
#include "support/interpreter_world.h"
#include "support/variable_numbers.h"
#include "text/compiled_text.h"

namespace {

using testsupport::kNormalVariable0;
using testsupport::kStringVariable0;

using testsupport::Compiled;
using testsupport::Plain;

constexpr int32_t kSetVariable = 121;
constexpr int32_t kDatabaseForm = 1100000000;

// Option bits of the set-variable command.
constexpr int kSixDigits = 1 << 0;
constexpr int kReal = 1 << 1;
constexpr int kPlainLeft = 1 << 2;
constexpr int kPlainRight = 1 << 3;
constexpr int kPlain = kPlainLeft | kPlainRight;
constexpr int kIndirectTarget = 1 << 4;
constexpr int kIndirectLeft = 1 << 5;
constexpr int kRange = 1 << 16;

enum Calc { kAdd, kSub, kMul, kDiv, kRem, kAnd, kRandom };
enum Assign { kSet, kAddTo, kSubFrom, kMulBy, kDivBy, kRemBy, kAtLeast, kAtMost, kAbs, kAngle, kSine, kCosine };

int Options(int assign, int calc, int flags) {
    return flags | assign << 8 | calc << 12;
}

EventCommand Set(int target, int left, int right, int options, std::vector<int32_t> more = {}) {
    std::vector<int32_t> arguments = {target, left, right, options};
    arguments.insert(arguments.end(), more.begin(), more.end());
    return Plain(kSetVariable, arguments);
}

int32_t& Normal(int i) {
    return Variables.series[0][static_cast<size_t>(i)];
}

class SetVariableCommand : public ::testing::Test {
protected:
    testsupport::InterpreterWorld world;
};

TEST_F(SetVariableCommand, ValueTable) {
    struct Case {
        const char* what;
        int32_t current, left, right;
        int assign, calc, flags;
        int32_t expected;
    };
    const Case cases[] = {
        // Sums, differences and products are computed in 64 bits and kept in ±2,000,000,000.
        {"sum clamps", 0, 1500000000, 1000000000, kSet, kAdd, kPlain, 2000000000},
        {"difference clamps", 0, -2000000000, 5, kSet, kSub, kPlain, -2000000000},
        {"product of 64 bits", 0, 100000, 100000, kSet, kMul, kPlain, 2000000000},
        {"negative product", 0, -100000, 100000, kSet, kMul, kPlain, -2000000000},
        {"+= clamps", 1900000000, 200000000, 0, kAddTo, kAdd, kPlain, 2000000000},
        {"-= clamps", -1900000000, 200000000, 0, kSubFrom, kAdd, kPlain, -2000000000},
        {"*= clamps", -50000, 50000, 0, kMulBy, kAdd, kPlain, -2000000000},
        {"six digits", 0, 1000000, 0, kSet, kAdd, kPlain | kSixDigits, 999999},
        {"six digits below", 0, -5000000, 0, kSet, kAdd, kPlain | kSixDigits, -999999},
        {"six digits after +=", 999000, 5000, 0, kAddTo, kAdd, kPlain | kSixDigits, 999999},
        // Division and remainder by zero divide by 1.
        {"7 / 0", 0, 7, 0, kSet, kDiv, 0, 7},
        {"7 % 0", 0, 7, 0, kSet, kRem, 0, 0},
        {"10 /= 0", 10, 0, 0, kDivBy, kAdd, 0, 10},
        {"10 %= 0", 10, 0, 0, kRemBy, kAdd, 0, 0},
        {"division truncates", 0, -7, 2, kSet, kDiv, 0, -3},
        // The remainder takes the sign of the left side.
        {"-7 % 3", 0, -7, 3, kSet, kRem, 0, -1},
        {"7 % -3", 0, 7, -3, kSet, kRem, 0, 1},
        {"-7 %= 3", -7, 3, 0, kRemBy, kAdd, 0, -1},
        // The quotients an int cannot hold are defined.
        {"INT_MIN / -1", 0, INT32_MIN, -1, kSet, kDiv, kPlain, 2000000000},
        {"INT_MIN % -1", 0, INT32_MIN, -1, kSet, kRem, kPlain, 0},
        {"INT_MIN /= -1", INT32_MIN, -1, 0, kDivBy, kAdd, 0, 2000000000},
        {"|INT_MIN|", 0, INT32_MIN, 0, kAbs, kAdd, kPlain, 2000000000},
        {"and", 0, 12, 10, kSet, kAnd, 0, 8},
        {"at least", 5, 9, 0, kAtLeast, kAdd, 0, 9},
        {"at most", 5, 9, 0, kAtMost, kAdd, 0, 5},
        {"absolute", 3, -12, 0, kAbs, kAdd, 0, 12},
        // Angles in tenths of a degree: left is X, right is Y; the calculation is not used.
        {"angle +Y", 5, 0, 1, kAngle, kMul, 0, 900},
        {"angle -X", 5, -1, 0, kAngle, kAdd, 0, 1800},
        {"angle of nothing", 5, 0, 0, kAngle, kAdd, 0, 0},
        {"angle -Y", 5, 0, -1, kAngle, kAdd, 0, 2700},
        {"angle diagonal", 5, 10, 10, kAngle, kAdd, 0, 450},
        // Sine and cosine times 1000 with pi as 3.1415926535, truncated.
        {"sine 900", 0, 900, 0, kSine, kAdd, 0, 1000},
        {"cosine 900", 0, 900, 0, kCosine, kAdd, 0, 0},
        {"sine 300", 0, 300, 0, kSine, kAdd, 0, 499},
        {"sine 1500 (500 only with this pi)", 0, 1500, 0, kSine, kAdd, 0, 500},
        {"cosine 3000 (499 only with this pi)", 0, 3000, 0, kCosine, kAdd, 0, 499},
        {"cosine 1800", 0, 1800, 0, kCosine, kAdd, 0, -1000},
        {"codes 12 to 15 store nothing", 5, 1, 1, 12, kAdd, 0, 5},
        // Real arithmetic.
        {"real 7 / 2", 0, 7, 2, kSet, kDiv, kReal, 3},
        {"real 10 *= 5 / 2", 10, 5, 2, kMulBy, kDiv, kReal, 25},
        {"real 10 += 5 / 2", 10, 5, 2, kAddTo, kDiv, kReal, 12},
        {"real 7 /= 0", 7, 0, 0, kDivBy, kAdd, kReal, 7},
        {"real 9 /= 3 / 2", 9, 3, 2, kDivBy, kDiv, kReal, 6},
        {"real product at the bound", 0, 100000, 100000, kSet, kMul, kReal | kPlain, 2000000000},
        {"real *= at the bound", 3, 1000000000, 0, kMulBy, kAdd, kReal | kPlain, 2000000000},
        {"real 7 %= 2 / 1", 7, 2, 1, kRemBy, kDiv, kReal, 1},
        {"real absolute", 0, -9, 2, kAbs, kDiv, kReal, 4},
        {"real six digits", 0, 3000000, 2, kSet, kDiv, kReal | kPlain | kSixDigits, 999999},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Normal(1) = c.current;
        world.RunCommands({Set(kNormalVariable0 + 1, c.left, c.right, Options(c.assign, c.calc, c.flags))});
        EXPECT_EQ(Normal(1), c.expected);
    }
    EXPECT_TRUE(world.TakePopups().empty());
}

TEST_F(SetVariableCommand, OperandsAreVariablesTextsOrPlainNumbers) {
    Normal(2) = 40;
    Normal(3) = kNormalVariable0 + 2;
    Variables.strings.assign(3, "");
    Variables.strings[1] = "123abc";
    // A text far beyond an int saturates instead of overflowing.
    Variables.strings[2] = "99999999999999999999";
    world.RunCommands({
        Set(kNormalVariable0 + 4, kNormalVariable0 + 2, 2, Options(kSet, kAdd, 0)),              // 40 + 2
        Set(kNormalVariable0 + 5, kStringVariable0 + 1, 1, Options(kSet, kAdd, 0)),              // "123abc" + 1
        Set(kNormalVariable0 + 6, kStringVariable0 + 2, 0, Options(kSet, kAdd, 0)),              // saturated, then clamped
        Set(kNormalVariable0 + 7, kNormalVariable0 + 2, 0, Options(kSet, kAdd, kPlainLeft)),     // the number itself
        Set(kNormalVariable0 + 8, kNormalVariable0 + 3, 1, Options(kSet, kAdd, kIndirectLeft)),  // V3 names V2
        Set(kNormalVariable0 + 3, 7, 0, Options(kSet, kAdd, kIndirectTarget)),          // V3 names V2
    });
    EXPECT_EQ(Normal(4), 42);
    EXPECT_EQ(Normal(5), 124);
    EXPECT_EQ(Normal(6), 2000000000);
    EXPECT_EQ(Normal(7), kNormalVariable0 + 2);
    EXPECT_EQ(Normal(8), 41);
    EXPECT_EQ(Normal(2), 7);
    EXPECT_EQ(Normal(3), kNormalVariable0 + 2);
    EXPECT_TRUE(world.TakePopups().empty());
}

TEST_F(SetVariableCommand, IndirectNumbersBelowTheVariablesEndTheCommand) {
    Normal(0) = 5;
    world.RunCommands({
        Set(kNormalVariable0 + 1, kNormalVariable0, 0, Options(kSet, kAdd, kIndirectLeft)),
        Set(kNormalVariable0, 9, 0, Options(kSet, kAdd, kIndirectTarget)),
    });
    EXPECT_EQ(Normal(0), 5);
    EXPECT_EQ(Normal(1), 0);
    std::vector<std::string> popups = world.TakePopups();
    ASSERT_EQ(popups.size(), 2u);
    EXPECT_NE(popups[0].find("右辺１に999999以下の場所を読み込もうとしました > 5"), std::string::npos);
    EXPECT_NE(popups[1].find("999999以下の場所に格納しようとしました > 5"), std::string::npos);
}

TEST_F(SetVariableCommand, RandomNumbersLieBetweenBothOperandsAndARangeDrawsPerTarget) {
    for (int i = 0; i < 50; ++i) {
        world.RunCommands({Set(kNormalVariable0 + 1, 5, 3, Options(kSet, kRandom, 0))});
        EXPECT_GE(Normal(1), 3);
        EXPECT_LE(Normal(1), 5);
    }
    GameRandom(kRandomSet, 12345);
    std::vector<int32_t> expected;
    for (int i = 0; i < 4; ++i) expected.push_back(static_cast<int32_t>(GameRandom(kRandomNext) % 1000001));
    GameRandom(kRandomSet, 12345);
    world.RunCommands({Set(kNormalVariable0 + 2, 0, 1000000, Options(kSet, kRandom, kPlain | kRange), {3})});
    EXPECT_EQ(std::vector<int32_t>({Normal(2), Normal(3), Normal(4), Normal(5)}), expected);
}

TEST_F(SetVariableCommand, TheRangeFormReadsItsOperandsAgainForEveryTarget) {
    Normal(1) = 1;
    // V1..V3 += V1: the first target doubles V1, and the others see its new value.
    world.RunCommands({Set(kNormalVariable0 + 1, kNormalVariable0 + 1, 0, Options(kAddTo, kAdd, kRange), {2})});
    EXPECT_EQ(Normal(1), 2);
    EXPECT_EQ(Normal(2), 2);
    EXPECT_EQ(Normal(3), 2);
    // Without the range bit the count is not used; a negative count is no range.
    world.RunCommands({Set(kNormalVariable0 + 5, 8, 0, Options(kSet, kAdd, 0), {3}),
                       Set(kNormalVariable0 + 7, 9, 0, Options(kSet, kAdd, kRange), {-4})});
    EXPECT_EQ(Normal(5), 8);
    EXPECT_EQ(Normal(6), 0);
    EXPECT_EQ(Normal(7), 9);
    EXPECT_EQ(Normal(8), 0);
}

TEST_F(SetVariableCommand, ADamagedRangeCountEndsWithTheGameWhenItsPopupIsClosed) {
    // A count of 2^31 - 1 from V0: V0..V9 are set, V10 names nothing and its popup is closed with
    // the window; the game ends and so does the command, instead of going on for every number.
    platform::RequestQuit();
    world.RunCommands({Set(kNormalVariable0, 6, 0, Options(kSet, kAdd, kRange), {INT32_MAX})});
    EXPECT_EQ(Normal(0), 6);
    EXPECT_EQ(Normal(9), 6);
    EXPECT_EQ(world.TakePopups().size(), 1u);
    EXPECT_EQ(ShellState.SceneState, kSceneEnd);
    ASSERT_TRUE(platform::OpenWindow(8, 8, 32));  // opening again clears the quit
    platform::CloseWindow();
}

TEST_F(SetVariableCommand, StringTargetsJoinCompiledTexts) {
    Variables.strings.assign(4, "");
    Variables.strings[0] = "あいう";
    Variables.strings[1] = "\\c[2]赤";
    Variables.strings[2] = "え";
    world.RunCommands({
        // += with a left string variable appends; left and right are joined with the calculation +.
        Set(kStringVariable0, kStringVariable0 + 2, kStringVariable0 + 2, Options(kAddTo, kAdd, 0)),
        // The raw text of a string variable is compiled: the colour escape becomes its sequence.
        Set(kStringVariable0 + 3, kStringVariable0 + 1, 0, Options(kSet, kAdd, 0)),
    });
    EXPECT_EQ(Variables.strings[0], "あいうええ");
    EXPECT_EQ(Variables.strings[3], ControlSequence(TextControlCode::Color, 2) + "赤");
    EXPECT_TRUE(world.TakePopups().empty());

    world.RunCommands({Set(kStringVariable0, 5, 0, Options(kSet, kAdd, 0))});
    EXPECT_EQ(Variables.strings[0], "あいうええ");
    std::vector<std::string> popups = world.TakePopups();
    ASSERT_EQ(popups.size(), 1u);
    EXPECT_NE(popups[0].find("格納先の内容が文字列なのに数値を格納しようとしました"), std::string::npos);
    // In the range form a string target is skipped and the command ends.
    world.RunCommands({Set(kStringVariable0 + 1, kStringVariable0 + 2, 0, Options(kSet, kAdd, kRange), {2})});
    EXPECT_EQ(Variables.strings[1], "\\c[2]赤");
}

TEST_F(SetVariableCommand, TheVariableDatabaseFormAddressesOneCellAndRefusesNumbersThatAliasOthers) {
    world.RunCommands({Set(kDatabaseForm, 77, 0, Options(kSet, kAdd, 0), {0, 1, 0})});
    EXPECT_EQ(GetDatabaseInt(VariableDatabase, 0, 1, 0), 77);
    // Data 10,000 of type 0 would be data 0 of type 1, field 100 field 0 of the next entry, type
    // -1 a cell of the user database: each is refused and reported by the run loop.
    const std::vector<std::vector<int32_t>> refused = {{0, 10000, 0}, {0, 0, 100}, {-1, 99, 99}, {100, 0, 0}};
    for (const auto& cell : refused) {
        world.RunCommands({Set(kDatabaseForm, 55, 0, Options(kSet, kAdd, 0), cell)});
        std::vector<std::string> popups = world.TakePopups();
        ASSERT_EQ(popups.size(), 1u);
        EXPECT_NE(popups[0].find("DBの存在しない部分を読みに行こうとしました"), std::string::npos);
    }
    EXPECT_EQ(GetDatabaseInt(VariableDatabase, 1, 0, 0), 0);
    EXPECT_EQ(GetDatabaseInt(VariableDatabase, 0, 1, 0), 77);
    EXPECT_EQ(VariableDatabase.DataCount(0), 3);
}

TEST_F(SetVariableCommand, PreResolvedFormsWrapWithoutClampsOrMessages) {
    struct Case {
        const char* what;
        int form, assign, calc;
        int32_t target, left, right, expected;
    };
    const Case cases[] = {
        {"wraps", 1, kSet, kAdd, 0, INT32_MAX, 1, INT32_MIN},
        {"right 0 divides to the left", 1, kSet, kDiv, 0, 7, 0, 7},
        {"right 0 remainder is 0", 1, kSet, kRem, 9, 7, 0, 0},
        {"INT_MIN / -1 wraps", 1, kSet, kDiv, 0, INT32_MIN, -1, INT32_MIN},
        {"/= 0 keeps the target", 1, kDivBy, kSub, 10, 3, 3, 10},
        {"%= 0 sets 0", 1, kRemBy, kSub, 10, 3, 3, 0},
        {"angle of both slots", 1, kAngle, kAdd, 0, 0, 1, 900},
        {"form 2 takes the left slot", 2, kAddTo, kMul, 5, 6, 100, 11},
        {"form 2 angle has Y 0", 2, kAngle, kAdd, 0, -5, 100, 1800},
        {"form 2 six digits are not clamped", 2, kSet, kAdd, 0, 5000000, 0, 5000000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        int32_t target = c.target, left = c.left, right = c.right;
        // The general path would write normal variable 1: it must not run.
        world.RunCommands({Compiled(kSetVariable, {c.form, c.assign, c.calc}, {&target, &left, &right},
                                    {kNormalVariable0 + 1, 1, 1, Options(kSet, kAdd, 0)})});
        EXPECT_EQ(target, c.expected);
        EXPECT_EQ(Normal(1), 0);
    }
    // Any other form runs the general path.
    int32_t slot = 0;
    world.RunCommands(
        {Compiled(kSetVariable, {3, 0, 0}, {&slot, &slot, &slot}, {kNormalVariable0 + 1, 4, 5, Options(kSet, kAdd, 0)})});
    EXPECT_EQ(Normal(1), 9);
    EXPECT_EQ(slot, 0);
}

// The frequent shape of the command (literals and normal or spare variables, integer arithmetic)
// runs without the general path's band lookups; it must leave everything as the general path
// does. The range bit with a count of 0 sets the one target through the general path, so each
// command runs both ways from the same start.
TEST_F(SetVariableCommand, TheFrequentShapeEndsAsTheGeneralPath) {
    const int kSpare = 2100000;
    const std::vector<int32_t> operands = {5,          -7,           0,       999999,      kNormalVariable0 + 2,
                                           kSpare + 1, kNormalVariable0 + 50, 2300000, kNormalVariable0 + 1, 1600001};
    // Targets of the frequent shape; then those the general path reports (beyond the stored
    // variables, this event's self variable without a map event), far slower to run.
    const std::vector<int32_t> targets = {kNormalVariable0 + 1, kSpare + 2};
    const std::vector<int32_t> reportedTargets = {kNormalVariable0 + 50, 1100001};
    const std::vector<int> flags = {0, kSixDigits, kPlainLeft, kPlainRight | kSixDigits};
    const int keptWindow = DebugWindowOpen;
    const std::vector<int32_t> keptWatches = WatchedVariables;
    const std::string keptLog = DebugLogText;
    auto start = [] {
        Normal(1) = 1500000;
        Normal(2) = -40;
        Variables.series[1].assign(5, 0);
        Variables.series[1][1] = 1000000;
        Variables.series[1][2] = 3;
        Variables.selfVariableMap = 4;
        CurrentMap.refreshRequested = 0;
        GameRandom(kRandomSet, 99);
        DebugLogText.clear();
    };
    auto outcome = [&] {
        return std::make_tuple(Variables.series, Variables.selfVariableMap, CurrentMap.refreshRequested,
                               GameRandom(kRandomRead), world.TakePopups(), DebugLogText);
    };
    const std::vector<EventCommand> list = testsupport::CommandList({});
    EventInterpreter interpreter;
    interpreter.Start(list, -1, -1);
    std::mt19937 random(5);
    auto pick = [&](const auto& values) { return values[random() % values.size()]; };
    for (int n = 0; n < 2040; ++n) {
        // Now and then the debug log window is open and the target watched.
        DebugWindowOpen = n % 5 == 0 ? 1 : 0;
        WatchedVariables = {kNormalVariable0 + 1, kSpare + 2};
        const int32_t target = n < 2000 ? pick(targets) : pick(reportedTargets);
        const int32_t left = pick(operands), right = pick(operands);
        const int options = Options(static_cast<int>(random() % 16), static_cast<int>(random() % 8), pick(flags));
        // The handler alone, so that its request of a map refresh is still there to compare.
        const EventCommand frequent = Set(target, left, right, options);
        const EventCommand general = Set(target, left, right, options | kRange, {0});
        start();
        CmdSetVariable(interpreter, frequent);
        const auto plain = outcome();
        start();
        CmdSetVariable(interpreter, general);
        ASSERT_EQ(plain, outcome()) << target << " " << left << " " << right << " " << options;
    }
    DebugWindowOpen = keptWindow;
    WatchedVariables = keptWatches;
    DebugLogText = keptLog;
}

TEST(VariableClamps, BoundsOfBothClamps) {
    EXPECT_EQ(ClampToVariableRange(INT64_MAX), 2000000000);
    EXPECT_EQ(ClampToVariableRange(-2000000001), -2000000000);
    EXPECT_EQ(ClampToVariableRange(1999999999), 1999999999);
    EXPECT_EQ(ClampToSixDigits(true, 1000000), 999999);
    EXPECT_EQ(ClampToSixDigits(true, -999999), -999999);
    EXPECT_EQ(ClampToSixDigits(false, 1000000), 1000000);
}

}  // namespace
