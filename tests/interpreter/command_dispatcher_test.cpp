#include <gtest/gtest.h>

#include <climits>
#include <new>
#include <string>
#include <vector>

#include "data/archive_layer.h"
#include "data/database.h"
#include "data/database_access.h"
#include "interpreter/command_codes.h"
#include "interpreter/command_table.h"
#include "interpreter/event_interpreter.h"
#include "shell/shell_state.h"
#include "support/interpreter_world.h"

namespace {

using testsupport::Arithmetic;
using testsupport::CommandList;
using testsupport::Compiled;
using testsupport::Plain;

// An interpreter running `list` from its start, as map event 0.
class Dispatch {
public:
    explicit Dispatch(std::vector<EventCommand> commands) : list(CommandList(std::move(commands))) {
        interpreter.Start(list, 0, -1);
    }
    // One call of the dispatcher from the interpreter's pc, in a fresh frame.
    bool Execute() {
        ShellState.FrameCommandCount = 0;
        return interpreter.ExecuteCommands();
    }

    std::vector<EventCommand> list;
    EventInterpreter interpreter;
};

class CommandDispatcher : public ::testing::Test {
protected:
    testsupport::InterpreterWorld world;
    int32_t one = 1;
    int32_t counter = 0;
    // A command that counts how often it runs.
    EventCommand Count() { return Arithmetic(1, 0, &counter, &one, &zero); }

private:
    int32_t zero = 0;
};

TEST_F(CommandDispatcher, InertCodesCostOneCountAndTheEndCommandReturns) {
    // Blank, comment, label and codes the table does not name do nothing and go on.
    Dispatch run({Plain(0), Plain(103), Plain(212), Plain(999), Plain(5000), Plain(-7), Count()});
    EXPECT_TRUE(run.Execute());
    EXPECT_EQ(counter, 1);
    // Seven counted commands; the end command returns without a count of its own.
    EXPECT_EQ(ShellState.FrameCommandCount, 7);
    EXPECT_FALSE(run.interpreter.IsRunning());
    EXPECT_EQ(run.interpreter.pc, -1);
}

TEST_F(CommandDispatcher, TheTableNamesEachCodeOnceWithAHandlerWhereItActs) {
    for (const CommandEntry& entry : CommandTable()) {
        const CommandEntry* found = FindCommand(static_cast<int32_t>(entry.code));
        ASSERT_EQ(found, &entry) << static_cast<int>(entry.code);
        bool inert = entry.code == CommandCode::Blank || entry.code == CommandCode::Comment ||
                     entry.code == CommandCode::Label;
        EXPECT_EQ(entry.handler == nullptr, inert) << static_cast<int>(entry.code);
    }
    EXPECT_EQ(FindCommand(CompiledCode::SkipComments), nullptr);
}

TEST_F(CommandDispatcher, StopsAtTheFrameLimitAndGoesOnFromThereNextFrame) {
    FrameCommandLimit = 4;
    Dispatch run({Count(), Count(), Count(), Count(), Count(), Count()});
    EXPECT_TRUE(run.Execute());
    EXPECT_EQ(counter, 4);
    EXPECT_EQ(ShellState.FrameCommandCount, 4);
    // pc stays on the last command run; the run loop steps past it.
    EXPECT_EQ(run.interpreter.pc, 3);
    ++run.interpreter.pc;
    run.Execute();
    EXPECT_EQ(counter, 6);
    EXPECT_FALSE(run.interpreter.IsRunning());
}

TEST_F(CommandDispatcher, AnAllocationThatFailsInsideACommandEndsOnlyThatCommand) {
    // The file layer runs out of memory as it opens a file (the table is put back at the end).
    static const StreamFunctionTable exhausted = [] {
        StreamFunctionTable table = PlainStreamFunctions();
        table.open = [](const std::string&, bool) -> int { throw std::bad_alloc(); };
        return table;
    }();
    struct TableScope {
        TableScope() { InstallStreamFunctions(&exhausted); }
        ~TableScope() { InstallStreamFunctions(nullptr); }
    } scope;
    // A string operation that reads a file into string variable 0.
    EventCommand read = Plain(static_cast<int32_t>(CommandCode::StringOperation), {3000000, 0x500, 0});
    read.strings = {"Save/big.txt", ""};
    // The string operation hands its answer to the run loop: done, so the list goes on after it.
    EXPECT_FALSE(world.RunCommands({read, Count()}).IsRunning());
    EXPECT_EQ(counter, 1);
    const std::vector<std::string> popups = world.TakePopups();
    ASSERT_EQ(popups.size(), 1u);
    EXPECT_EQ(popups[0].rfind("メモリが確保できませんでした\n", 0), 0u) << popups[0];
}

TEST_F(CommandDispatcher, NothingRunsWhileTheGameStateIsAboutToBeReplaced) {
    ShellState.StateReloadPending = 1;
    Dispatch run({Count()});
    EXPECT_TRUE(run.Execute());
    EXPECT_EQ(counter, 0);
    // pc is left one before the command, so that the run loop's step lands on it again.
    EXPECT_EQ(run.interpreter.pc, -1);
}

TEST_F(CommandDispatcher, CompiledArithmeticWrapsAtThirtyTwoBitsWithoutTrapping) {
    struct Case {
        int a, c;
        int32_t target, left, right, expected;
    } cases[] = {
        {0, 0, 5, 2, 3, 5},                 // T = L + R
        {0, 1, 5, 2, 3, -1},                // T = L - R
        {0, 2, 5, 2, 3, 6},                 // T = L * R
        {1, 0, 5, 2, 3, 10},                // T += L + R
        {2, 1, 5, 2, 3, 6},                 // T -= L - R
        {3, 2, 5, 2, 3, 30},                // T *= L * R
        {4, 0, 7, 1, 1, 3},                 // T /= L + R, toward zero
        {4, 1, -7, 5, 3, -3},               // T /= L - R
        {0, 0, 0, INT_MAX, 1, INT_MIN},     // the sum wraps
        {1, 0, INT_MAX, 1, 0, INT_MIN},     // the addition wraps
        {3, 0, 65536, 65536, 0, 0},         // 2^32 wraps to 0
        {0, 2, 0, INT_MIN, -1, INT_MIN},    // INT_MIN * -1
        {4, 0, INT_MIN, -1, 0, INT_MIN},    // INT_MIN / -1 is a result
        {4, 1, 9, 4, 4, 9},                 // a zero divisor leaves the target
        {0, 3, 9, 4, 4, 9},                 // a combination the compiler never writes does nothing
    };
    for (const Case& c : cases) {
        int32_t target = c.target, left = c.left, right = c.right;
        Dispatch run({Arithmetic(c.a, c.c, &target, &left, &right)});
        run.Execute();
        EXPECT_EQ(target, c.expected) << c.a << "/" << c.c << " " << c.target << " " << c.left << " " << c.right;
    }
}

TEST_F(CommandDispatcher, CompiledSingleComparisonChoosesTheCaseOrTheElse) {
    struct Case {
        int op;
        int32_t left, right;
        bool holds;
    } cases[] = {
        {0, 2, 1, true},  {0, 1, 1, false}, {1, 1, 1, true},  {1, 0, 1, false}, {2, 3, 3, true},
        {2, 3, 4, false}, {3, 1, 1, true},  {3, 2, 1, false}, {4, 0, 1, true},  {4, 1, 1, false},
        {5, 1, 2, true},  {5, 2, 2, false}, {6, 7, 5, true},  {6, 5, 6, false},
    };
    for (const Case& c : cases) {
        int32_t left = c.left, right = c.right, inCase = 0, inElse = 0;
        // 0 the condition (indent 1), 1 the case, 2 its body, 3 the else, 4 its body (blanks stand
        // for the case commands, whose handlers are not under test here).
        std::vector<int32_t> data(12, 0);
        data[6] = 1;
        data[10] = 3;
        Dispatch run({Compiled(CompiledCode::CompareSingle + c.op, data, {&left, &right}, {}, 1), Plain(0, {}, 1),
                      Arithmetic(1, 0, &inCase, &one, &one), Plain(0, {}, 1), Arithmetic(1, 0, &inElse, &one, &one)});
        run.interpreter.branchSlots[1] = 5;
        run.Execute();
        EXPECT_EQ(run.interpreter.branchSlots[1], kBranchEntered);
        // The case body falls through into the else part here: only the case body tells.
        EXPECT_EQ(inCase, c.holds ? 2 : 0) << c.op << " " << c.left << " " << c.right;
        EXPECT_EQ(inElse, 2) << c.op;
    }
}

// Blanks stand for the loop starts and branch ends, whose handlers are not under test here.
TEST_F(CommandDispatcher, CompiledJumpsOfCommentsLoopsAndCases) {
    int32_t a = 0, b = 0;
    auto countA = [&] { return Arithmetic(1, 0, &a, &one, &one); };
    {  // A comment run jumps past its last comment.
        Dispatch run({Compiled(CompiledCode::SkipComments, {2}, {}), countA(), Plain(103), Count()});
        run.Execute();
        EXPECT_EQ(a, 0);
        EXPECT_EQ(counter, 1);
    }
    {  // A count loop of a literal 0 is skipped, leaving the loop stacks alone.
        a = 0;
        FrameCommandLimit = 1;
        Dispatch run({Compiled(CompiledCode::SkipLoop, {2}, {}), countA(), Plain(0)});
        run.interpreter.loopCounts = {4};
        run.Execute();
        EXPECT_EQ(run.interpreter.pc, 2);  // the loop end's command follows
        EXPECT_EQ(run.interpreter.loopCounts, std::vector<int>{4});
        FrameCommandLimit = kFrameCommandLimit;
        ++run.interpreter.pc;
        run.Execute();
        EXPECT_EQ(a, 0);
    }
    {  // A count loop's end repeats its body while passes remain, then pops the loop.
        a = 0;
        Dispatch run({Plain(0), countA(), Compiled(CompiledCode::CountLoopEnd, {0}, {})});
        run.interpreter.loopIndents = {0};
        run.interpreter.loopCounts = {2};
        run.Execute();
        EXPECT_EQ(a, 6);  // three passes
    }
    {  // Break leaves the loop; continue repeats while passes remain and leaves on the last one.
        a = b = 0;
        // 0 loop start, 1 continue, 2 skipped, 3 loop end, 4 after the loop.
        Dispatch run({Plain(0), Compiled(CompiledCode::ContinueJump, {0, 3}, {}), countA(),
                      Compiled(CompiledCode::CountLoopEnd, {0}, {}), Arithmetic(1, 0, &b, &one, &one)});
        run.interpreter.loopIndents = {0};
        run.interpreter.loopCounts = {2};
        run.Execute();
        EXPECT_EQ(a, 0);
        EXPECT_EQ(b, 2);
        FrameCommandLimit = 2;
        Dispatch breaks({Plain(0), Compiled(CompiledCode::BreakJump, {3}, {}), countA(),
                         Compiled(CompiledCode::EndlessLoopEnd, {0}, {}), Arithmetic(1, 0, &b, &one, &one)});
        breaks.interpreter.loopIndents = {0, 0};
        breaks.interpreter.loopCounts = {1, kEndlessLoopCount};
        breaks.Execute();
        EXPECT_EQ(breaks.interpreter.pc, 3);
        EXPECT_EQ(breaks.interpreter.loopCounts, std::vector<int>{1});
        FrameCommandLimit = kFrameCommandLimit;
        ++breaks.interpreter.pc;
        breaks.Execute();
        EXPECT_EQ(a, 0);
        EXPECT_EQ(b, 4);
    }
    {  // The else case is entered when its number is the slot's, else the branch end is next.
        for (int slot : {0, 3}) {
            a = b = 0;
            Dispatch run({Compiled(CompiledCode::CaseJump, {1, 2}, {}, {0}, 2), countA(), Plain(0, {}, 2),
                          Arithmetic(1, 0, &b, &one, &one)});
            run.interpreter.branchSlots[2] = slot;
            run.Execute();
            EXPECT_EQ(a, slot == 0 ? 2 : 0);
            EXPECT_EQ(b, 2);
            EXPECT_EQ(run.interpreter.branchSlots[2], slot == 0 ? kBranchEntered : 3);
        }
    }
}

TEST_F(CommandDispatcher, CompiledFormsThatLeaveTheListOrLackTheirDataEndSafely) {
    for (int32_t target : {100, -5, INT_MAX, INT_MIN}) {
        Dispatch run({Compiled(CompiledCode::SkipComments, {target}, {}), Count()});
        EXPECT_TRUE(run.Execute());
        EXPECT_FALSE(run.interpreter.IsRunning()) << target;
        EXPECT_EQ(counter, 0);
    }
    // A compiled form without the data it needs does nothing and the list goes on.
    Dispatch bare({Compiled(CompiledCode::CompareSingle, {}, {}), Compiled(CompiledCode::Arithmetic, {}, {}),
                   Compiled(CompiledCode::DatabaseCellRead, {}, {}), Compiled(CompiledCode::EndlessLoopEnd, {}, {}),
                   Compiled(CompiledCode::CaseJump, {1}, {}), Compiled(199999, {}, {}), Count()});
    bare.Execute();
    EXPECT_EQ(counter, 1);
}

// The compiled database forms on type 0 of the variable database (int field 1 has default 8).
class CompiledDatabaseCell : public CommandDispatcher {
protected:
    int32_t data = 0;
    int32_t variable = 0;
    // Operator op on field 1 (int field 1) of type 0, entry `data`; `known` marks an entry the
    // compiler saw.
    EventCommand Cell(bool write, int op, bool known = false) {
        return Compiled(write ? CompiledCode::DatabaseCellWrite : CompiledCode::DatabaseCellRead, {1, 1, op, 0, known ? 1 : 0},
                        {reinterpret_cast<int32_t*>(&VariableDatabase), &data, &variable}, {0, 0, 1});
    }
    int32_t& Stored(int d) { return VariableDatabase.tables[0].entries[d].ints[1]; }
};

TEST_F(CompiledDatabaseCell, ReadsACellOrTheDefaultOfAMissingEntry) {
    data = 2;
    Dispatch read({Cell(false, 0)});
    read.Execute();
    EXPECT_EQ(variable, 201);
    data = 7;
    variable = 1;
    Dispatch missing({Cell(false, 1)});
    missing.Execute();
    EXPECT_EQ(variable, 9);  // 1 + the default 8
    EXPECT_EQ(VariableDatabase.DataCount(0), 3);
}

TEST_F(CompiledDatabaseCell, AWriteBeyondTheLastEntryGrowsTheTypeUpToTheCap) {
    data = 5;
    variable = 42;
    Dispatch write({Cell(true, 0)});
    write.Execute();
    EXPECT_EQ(VariableDatabase.DataCount(0), 6);
    EXPECT_EQ(Stored(5), 42);
    EXPECT_EQ(Stored(4), 8);  // new entries take the defaults
    // A data number from a variable may be anything: the type never grows past 10,000 entries.
    for (int32_t huge : {kMaxDatabaseEntries, INT_MAX}) {
        data = huge;
        Dispatch capped({Cell(true, 0)});
        capped.Execute();
        EXPECT_EQ(VariableDatabase.DataCount(0), 6) << huge;
    }
    data = kMaxDatabaseEntries - 1;
    Dispatch last({Cell(true, 0)});
    last.Execute();
    EXPECT_EQ(VariableDatabase.DataCount(0), kMaxDatabaseEntries);
    EXPECT_EQ(Stored(kMaxDatabaseEntries - 1), 42);
}

TEST_F(CompiledDatabaseCell, OperatorsAndANegativeDataNumber) {
    struct Case {
        int op;
        int32_t cell, variable, expected;
    } cases[] = {
        {1, 5, 3, 8},   {2, 5, 3, 2},        {3, 5, 3, 15}, {4, 7, 2, 3},         {4, 7, 0, 7},  // /0 keeps
        {5, 7, 4, 3},   {5, 7, 0, 1},        {6, 5, 9, 9},  {7, 5, 9, 5},         {9, 5, 9, 5},  // unknown op
        {5, INT_MIN, -1, 0},                 {4, INT_MIN, -1, INT_MIN},           {1, INT_MAX, 1, INT_MIN},
    };
    for (const Case& c : cases) {
        data = 0;
        Stored(0) = c.cell;
        variable = c.variable;
        Dispatch write({Cell(true, c.op, true)});
        write.Execute();
        EXPECT_EQ(Stored(0), c.expected) << c.op << " " << c.cell << " " << c.variable;
    }
    data = -1;
    Dispatch negative({Cell(true, 0)});
    negative.Execute();
    std::vector<std::string> popups = world.TakePopups();
    ASSERT_EQ(popups.size(), 1u);
    EXPECT_EQ(popups[0].substr(0, popups[0].find('\n')), "DB操作：データ番号がマイナスです！ => データ -1");
    EXPECT_EQ(VariableDatabase.DataCount(0), 3);
}

}  // namespace
