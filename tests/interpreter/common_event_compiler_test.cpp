// The common-event list compiler: the forms it writes, a corpus of lists that run alike compiled
// and in their editor form, compiling twice, the variable watch that turns it off, names of
// database parts, and what compiled lists keep when databases and lists change under them.
#include "interpreter/common_event_compiler.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/run_values.h"
#include "data/common_event.h"
#include "data/database.h"
#include "data/database_loading.h"
#include "interpreter/command_codes.h"
#include "interpreter/event_interpreter.h"
#include "interpreter/variable_store.h"
#include "platform/clock.h"
#include "state/shell_state.h"
#include "support/interpreter_world.h"
#include "support/records_writer.h"
#include "support/variable_numbers.h"

namespace {

using testsupport::Var;

using testsupport::CommandList;
using testsupport::Plain;

EventCommand Cmd(int32_t code, std::vector<int32_t> arguments = {}, uint8_t indent = 0,
                 std::vector<std::string> strings = {}) {
    return testsupport::Command(code, std::move(arguments), std::move(strings), indent);
}
// Normal variable i += k, in the set-variable command's editor form (T = L + R).
EventCommand Add(int i, int32_t k, uint8_t indent = 0) {
    return Cmd(121, {Var(i), Var(i), k, 0}, indent);
}
// A numeric condition of one comparison: V(i) op k.
EventCommand If(int i, int op, int32_t k, uint8_t indent = 0) {
    return Cmd(111, {1, Var(i), k, op}, indent);
}

bool SameCommand(const EventCommand& a, const EventCommand& b) {
    return a.arguments == b.arguments && a.indent == b.indent && a.strings == b.strings &&
           a.compiledData == b.compiledData && a.operandPointers == b.operandPointers;
}

class Compiler : public ::testing::Test {
protected:
    testsupport::InterpreterWorld world;

    std::vector<int32_t>& Normal() { return Variables.series[0]; }

    // The list compiled as common event 0.
    std::vector<EventCommand> Compiled(std::vector<EventCommand> commands) {
        std::vector<EventCommand> list = CommandList(std::move(commands));
        CompileCommandList(list, 0, Variables);
        return list;
    }
};

TEST_F(Compiler, WritesTheCompiledFormsWhereTheyApply) {
    const std::vector<EventCommand> list = Compiled({
        Cmd(103),
        Cmd(103),
        Cmd(103),                                        // 0-2 a comment run
        Cmd(103),                                        // 3 ... that goes on to here
        Add(0, 1),                                       // 4
        Cmd(103),                                        // 5 a single comment
        Cmd(179, {0}),                                   // 6 a loop of a literal 0
        Add(1, 1, 1),                                    // 7
        Cmd(498),                                        // 8
        Cmd(179, {Var(2)}),                              // 9 a loop of a variable count
        Cmd(176, {}, 1),                                 // 10
        Cmd(498),                                        // 11
        Cmd(170),                                        // 12
        Cmd(171, {}, 1),                                 // 13
        Cmd(498),                                        // 14
        Cmd(111, {2, Var(0), 1, 0, Var(1), Var(2), 4}),  // 15 two comparisons
        Cmd(401, {1}),
        Cmd(401, {2}),
        Cmd(420, {0}),  // 16-18
        Cmd(499),       // 19
        If(0, 2, 7),    // 20 one comparison
        Cmd(401, {1}),
        Cmd(499),                          // 21-22
        Cmd(121, {Var(3), 4, -4, 0x400}),  // 23 T /= 4 + -4: never compiled to a division
        Cmd(121, {Var(3), 4, 3, 0x1400}),  // 24 T /= 4 - 3
        Cmd(213, {}, 0, {"a\\v[0]"}),      // 25 a name known only when it runs
        Cmd(213, {}, 0, {"end"}),          // 26
        Cmd(212, {}, 0, {"end"}),          // 27
    });
    auto code = [&](size_t j) { return list[j].Code(); };
    EXPECT_EQ(code(0), CompiledCode::SkipComments);
    EXPECT_EQ(list[0].compiledData, std::vector<int32_t>{3});
    EXPECT_EQ(code(5), 103);
    EXPECT_EQ(code(6), CompiledCode::SkipLoop);
    EXPECT_EQ(list[6].compiledData, std::vector<int32_t>{8});
    EXPECT_EQ(code(8), CompiledCode::CountLoopEnd);
    EXPECT_EQ(code(9), 179);
    EXPECT_EQ(code(10), CompiledCode::ContinueJump);
    EXPECT_EQ(list[10].compiledData, (std::vector<int32_t>{9, 11}));
    EXPECT_EQ(code(11), CompiledCode::CountLoopEnd);
    EXPECT_EQ(list[11].compiledData, std::vector<int32_t>{9});
    EXPECT_EQ(code(13), CompiledCode::BreakJump);
    EXPECT_EQ(code(14), CompiledCode::EndlessLoopEnd);
    EXPECT_EQ(list[14].compiledData, std::vector<int32_t>{12});
    // Two comparisons keep their code with the pre-resolved form; the cases learn the end.
    EXPECT_EQ(code(15), 111);
    ASSERT_EQ(list[15].compiledData.size(), 12u);
    EXPECT_EQ(list[15].operandPointers.size(), 4u);
    EXPECT_EQ(list[15].compiledData[6], 16);
    EXPECT_EQ(list[15].compiledData[7], 17);
    EXPECT_EQ(list[15].compiledData[10], 18);
    EXPECT_EQ(list[16].compiledData, (std::vector<int32_t>{2, 19}));
    EXPECT_EQ(code(18), CompiledCode::CaseJump);
    EXPECT_EQ(code(20), CompiledCode::CompareSingle + 2);
    EXPECT_EQ(code(23), 121);
    EXPECT_FALSE(list[23].compiledData.empty());
    EXPECT_EQ(code(24), CompiledCode::Arithmetic + 41);
    EXPECT_EQ(code(25), 213);
    EXPECT_TRUE(list[25].compiledData.empty());
    EXPECT_EQ(list[26].compiledData, (std::vector<int32_t>{1, 27, 0}));
}

TEST_F(Compiler, FindsEachBranchsCasesAndEndWithinItsIndent) {
    const std::vector<EventCommand> list = Compiled({
        If(0, 2, 7, 1),    // 0 its cases lie past a deeper branch
        If(0, 2, 8, 2),    // 1
        Cmd(401, {1}, 2),  // 2
        Cmd(499, {}, 2),   // 3
        Cmd(401, {1}, 1),  // 4
        Cmd(499, {}, 1),   // 5
        If(0, 2, 9, 1),    // 6 a command of a lower indent cuts its branch short
        Cmd(401, {1}, 1),  // 7
        Cmd(0, {}, 0),     // 8
        Cmd(499, {}, 1),   // 9 no end of the branch at 6
    });
    EXPECT_EQ(list[0].Code(), CompiledCode::CompareSingle + 2);
    ASSERT_EQ(list[0].compiledData.size(), 12u);
    EXPECT_EQ(list[0].compiledData[6], 4);
    EXPECT_EQ(list[0].compiledData[10], 5);
    EXPECT_EQ(list[4].compiledData, (std::vector<int32_t>{2, 5}));
    ASSERT_EQ(list[1].compiledData.size(), 12u);
    EXPECT_EQ(list[1].compiledData[6], 2);
    EXPECT_EQ(list[2].compiledData, (std::vector<int32_t>{2, 3}));
    EXPECT_EQ(list[6].Code(), 111);
    EXPECT_TRUE(list[6].compiledData.empty());
    EXPECT_EQ(list[7].compiledData, (std::vector<int32_t>{1, 9}));
}

TEST_F(Compiler, ConditionsWithoutBranchEndsCostNoMoreThanTheirList) {
    // Each branch runs to the end of the list: read command by command, they would cost the
    // square of its length.
    constexpr size_t kConditions = 3000;
    const uint64_t before = CompilerBranchCommandsVisited();
    const std::vector<EventCommand> list = Compiled(std::vector<EventCommand>(kConditions, If(0, 2, 7)));
    const uint64_t visited = CompilerBranchCommandsVisited() - before;
    EXPECT_LE(visited, 2 * list.size());
    for (size_t j = 0; j < kConditions; ++j) {
        EXPECT_EQ(list[j].Code(), 111) << j;
        EXPECT_TRUE(list[j].compiledData.empty()) << j;
    }
}

TEST_F(Compiler, ACorpusRunsAlikeCompiledAndInItsEditorForm) {
    struct Case {
        const char* name;
        std::vector<int32_t> start;  // normal variables 0.. before the run
        std::vector<EventCommand> commands;
    };
    const std::vector<Case> corpus = {
        {"comment runs and debug texts",
         {},
         {Cmd(103), Cmd(103), Add(0, 1), Cmd(106, {}, 0, {"note"}), Cmd(107), Cmd(103), Add(1, 1), Cmd(103),
          Add(2, 1)}},
        {"count loops of 3, 0, -2 and a variable",
         {0, 0, 0, 4},
         {Cmd(179, {3}), Add(0, 1, 1), Cmd(498), Cmd(179, {0}), Add(1, 1, 1), Cmd(498), Cmd(179, {-2}), Add(1, 1, 1),
          Cmd(498), Cmd(179, {Var(3)}), Add(2, 1, 1), Cmd(498)}},
        {"nested loops with break and continue",
         {},
         {Cmd(179, {3}), Add(0, 1, 1), Cmd(170, {}, 1), Add(1, 1, 2), If(1, 1, 4, 2), Cmd(401, {1}, 2), Cmd(171, {}, 3),
          Cmd(499, {}, 2), If(1, 1, 2, 2), Cmd(401, {1}, 2), Cmd(176, {}, 3), Cmd(499, {}, 2), Add(2, 1, 2),
          Cmd(498, {}, 1), Cmd(176, {}, 1), Add(3, 1, 1), Cmd(498)}},
        {"labels outside and inside loops",
         {},
         {Cmd(212, {}, 0, {"top"}), Add(0, 1), Cmd(170), If(0, 1, 3, 1), Cmd(401, {1}, 1), Cmd(213, {}, 2, {"out"}),
          Cmd(499, {}, 1), Cmd(213, {}, 1, {"top"}), Cmd(498), Cmd(212, {}, 0, {"out"}), Cmd(213, {}, 0, {"in"}),
          Cmd(179, {4}), Add(1, 1, 1), Cmd(212, {}, 1, {"in"}), Add(2, 1, 1), Cmd(498), Add(3, 1)}},
        {"a jump inside a loop body skips part of each pass",
         {},
         {Cmd(179, {3}), Cmd(213, {}, 1, {"skip"}), Add(0, 1, 1), Cmd(212, {}, 1, {"skip"}), Add(1, 1, 1), Cmd(498)}},
        {"conditions of one and two comparisons with their cases (an else that stores no number)",
         {3, 5},
         {If(0, 2, 3), Cmd(401, {1}), Add(2, 1, 1), Cmd(420), Add(3, 1, 1), Cmd(499),                   //
          If(0, 2, 4), Cmd(401, {1}), Add(4, 1, 1), Cmd(420, {0}), Add(5, 1, 1), Cmd(499),              //
          Cmd(111, {2, Var(0), 9, 0, Var(1), Var(0), 0}), Cmd(401, {1}), Add(6, 1, 1), Cmd(401, {2}),  //
          Add(7, 1, 1), Cmd(420, {0}), Add(8, 1, 1), Cmd(499)}},
        {"five comparisons with their five cases and the else",
         {4},
         {Cmd(111, {5, Var(0), 0, 2, Var(0), 1, 2, Var(0), 2, 2, Var(0), 3, 2, Var(0), 4, 2}), Cmd(401, {1}),
          Add(1, 1, 1), Cmd(401, {2}), Add(1, 2, 1), Cmd(401, {3}), Add(1, 3, 1), Cmd(401, {4}), Add(1, 4, 1),
          Cmd(401, {5}), Add(1, 5, 1), Cmd(420, {0}), Add(1, 6, 1), Cmd(499)}},
        {"six cases without an else, and a comparison without its case",
         {2},
         {Cmd(111, {4, Var(0), 0, 2, Var(0), 1, 2, Var(0), 2, 2, Var(0), 3, 2}), Cmd(401, {1}), Add(1, 1, 1),
          Cmd(401, {2}), Add(1, 2, 1), Cmd(401, {3}), Add(1, 3, 1), Cmd(401, {4}), Add(1, 4, 1), Cmd(401, {5}),
          Add(1, 5, 1), Cmd(401, {6}), Add(1, 6, 1), Cmd(499), Cmd(111, {2, Var(0), 0, 2, Var(0), 2, 2}), Cmd(401, {1}),
          Add(2, 1, 1), Cmd(499), Add(3, 1)}},
        {"an operator that never holds runs the else",
         {},
         {If(0, 9, 0), Cmd(401, {1}), Add(1, 1, 1), Cmd(420, {0}), Add(2, 1, 1), Cmd(499)}},
        {"loop commands outside any loop", {}, {Cmd(171), Cmd(176), Cmd(498), Add(0, 1), Cmd(179, {0}), Add(1, 1, 1)}},
    };
    for (const Case& c : corpus) {
        // Runs the case from fresh variables. In the editor form only the set-variable commands
        // are compiled (their handler belongs to another command family).
        auto run = [&](bool compile) {
            world.SetCommonEvents({testsupport::Common(c.commands)});
            for (size_t i = 0; i < c.start.size(); ++i) Normal()[i] = c.start[i];
            std::vector<EventCommand>& list = CommonEventList[0].commands;
            if (compile) {
                Variables.CompileCommonEventLists();
            } else {
                for (EventCommand& command : list) {
                    if (command.Code() != static_cast<int32_t>(CommandCode::SetVariable)) continue;
                    std::vector<EventCommand> one = {command};
                    CompileCommandList(one, 0, Variables);
                    command = one[0];
                }
            }
            EventInterpreter interpreter;
            interpreter.Start(list, -1, 0);
            for (int frame = 0; frame < 50 && interpreter.IsRunning(); ++frame) world.RunFrame(interpreter);
            EXPECT_FALSE(interpreter.IsRunning()) << c.name;
            return Normal();
        };
        const std::vector<int32_t> editorForm = run(false);
        const std::vector<int32_t> compiled = run(true);
        EXPECT_EQ(editorForm, compiled) << c.name;
        // The corpus does something: every case changes a variable.
        EXPECT_NE(editorForm, std::vector<int32_t>(editorForm.size(), 0)) << c.name;
        // Compiling again changes nothing.
        const std::vector<EventCommand> once = CommonEventList[0].commands;
        Variables.CompileCommonEventLists();
        const std::vector<EventCommand>& twice = CommonEventList[0].commands;
        ASSERT_EQ(once.size(), twice.size());
        for (size_t j = 0; j < once.size(); ++j) EXPECT_TRUE(SameCommand(once[j], twice[j])) << c.name << " " << j;
    }
}

TEST_F(Compiler, AVariableWatchInTestPlayTurnsCompilingOff) {
    platform::SetClock(std::make_shared<platform::VirtualClock>());
    world.SetCommonEvents({testsupport::Common({Cmd(103), Cmd(103), Add(0, 1)}),
                           testsupport::Common({Cmd(106, {}, 0, {"ValWatch:ON=2000000"})})});
    const std::vector<EventCommand> before = CommonEventList[0].commands;
    TestPlay = 1;
    Variables.CompileCommonEventLists();
    for (size_t j = 0; j < before.size(); ++j) EXPECT_TRUE(SameCommand(before[j], CommonEventList[0].commands[j])) << j;
    EXPECT_EQ(CommonEventList[1].commands[0].Code(), 106);
    // Outside test play the watch is a comment like any other debug text.
    TestPlay = 0;
    Variables.CompileCommonEventLists();
    EXPECT_EQ(CommonEventList[0].commands[0].Code(), CompiledCode::SkipComments);
    EXPECT_EQ(CommonEventList[1].commands[0].Code(), 103);
}

class CompiledDatabaseNames : public Compiler {
protected:
    CompiledDatabaseNames() {
        // The user database (index 2): type "Items" 0 with the entry "Potion" 1 and the field
        // "Price" 1.
        DatabaseTypeIndexByName[2] = {{"Items", 0}};
        DatabaseDataIndexByName[2] = {{{"Potion", 1}}, {}};
        DatabaseFieldIndexByName[2] = {{{"Price", 1}}, {}};
    }
    ~CompiledDatabaseNames() override {
        for (int db = 0; db < 3; ++db) {
            DatabaseTypeIndexByName[db].clear();
            DatabaseDataIndexByName[db].clear();
            DatabaseFieldIndexByName[db].clear();
        }
    }
    // A database command: kind (0 variable, 1 system, 2 user), direction (0 write, 1 read),
    // operator, by-name bits, the type, data and field numbers, the variable.
    static EventCommand Database(int kind, int direction, int op, int32_t names, int32_t t, int32_t d, int32_t f,
                                 int32_t variable, std::vector<std::string> strings = {}) {
        return Cmd(250, {t, d, f, (direction << 12) | (kind << 8) | (op << 4) | names, variable}, 0,
                   std::move(strings));
    }
};

TEST_F(CompiledDatabaseNames, NamesBecomeNumbersAndTheCellFormRunsOnTheChosenDatabase) {
    std::vector<EventCommand> list =
        Compiled({Database(2, 1, 0, 0x70000, 0, 0, 0, Var(3), {"", "Items", "Potion", "Price"}),
                  Database(2, 0, 1, 0, 0, 2, 0, Var(4)), Database(2, 1, 0, 0, 0, 0, 2, Var(5))});
    EXPECT_EQ(list[0].arguments,
              (std::vector<int32_t>{CompiledCode::DatabaseCellRead, 0, 1, 1, (1 << 12) | (2 << 8), Var(3)}));
    EXPECT_EQ(list[1].Code(), CompiledCode::DatabaseCellWrite);
    // Field 2 of type 0 is a string field: no cell form.
    EXPECT_EQ(list[2].Code(), 250);
    Normal()[4] = 9;
    EventInterpreter interpreter;
    interpreter.Start(list, -1, 0);
    world.RunFrame(interpreter);
    EXPECT_EQ(Normal()[3], 101);
    // The write went to the chosen (user) database, not the variable database.
    EXPECT_EQ(UserDatabase.tables[0].entries[2].ints[0], 200 + 9);
    EXPECT_EQ(VariableDatabase.tables[0].entries[2].ints[0], 200);
}

TEST_F(CompiledDatabaseNames, CompiledFormsFindTheirCellsInTheDatabaseAsItIsNow) {
    std::vector<EventCommand> list =
        Compiled({Database(0, 1, 0, 0, 0, 2, 1, Var(3)), If(0, 2, 0), Cmd(111, {1, 1100000101, 0, 2}), Cmd(499)});
    ASSERT_EQ(list[0].Code(), CompiledCode::DatabaseCellRead);
    // A condition on a database cell stays in its editor form.
    EXPECT_EQ(list[2].Code(), 111);
    EXPECT_TRUE(list[2].compiledData.empty());
    EventInterpreter interpreter;
    auto run = [&] {
        interpreter.Start(list, -1, 0);
        world.RunFrame(interpreter);
    };
    run();
    EXPECT_EQ(Normal()[3], 201);
    // Entries removed under the compiled list: the entry is gone, its field's default is read.
    VariableDatabase.SetDataCount(0, 1);
    run();
    EXPECT_EQ(Normal()[3], 8);
    // A database replaced whose field 1 is now a text: the editor form's handler takes over.
    VariableDatabase = testsupport::TestDatabase(1, {testsupport::TestDbType{{false, true, true}, 3, {}}});
    Normal()[3] = 55;
    run();
    EXPECT_EQ(Normal()[3], 55);
    // After the change is announced the next frame's compile leaves the command in its editor form.
    CommonEventList[0].commands = list;
    CommonEventListsShapeChanged();
    CompileChangedCommonEventLists();
    EXPECT_EQ(CommonEventList[0].commands[0].Code(), 250);
}

TEST_F(Compiler, ACopyOfACompiledListRunsAfterTheOriginalIsGone) {
    std::vector<EventCommand> copy;
    {
        std::vector<EventCommand> original = Compiled({Add(0, 7), Cmd(179, {2}), Add(1, 5, 1), Cmd(498)});
        ASSERT_EQ(original[1].Code(), 179);
        copy = original;
    }
    EventInterpreter interpreter;
    interpreter.Start(copy, -1, 0);
    world.RunFrame(interpreter);
    EXPECT_EQ(Normal()[0], 7);
    EXPECT_EQ(Normal()[1], 10);
}

}  // namespace
