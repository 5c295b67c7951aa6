// Speed of the event interpreter's dispatcher and of the common-event compiler. Figures are event
// commands per second (items):
// - a tight compiled loop (an arithmetic form and the endless loop's end), run for one whole
//   frame's command limit, as a busy common event does;
// - the same loop with its end in the editor form, whose handler steps back to the loop start;
// - the same number of commands going through the command table to their handlers;
// - the argument path that an uncompiled set-variable command takes (two reads and a store
//   through the variable-number scheme), per command;
// - compiling 100,000 commands of common events (comments, loops, conditions with their cases,
//   set-variable commands, label jumps), as a large game does after every load: 1,000 lists of
//   100 commands, 100 lists of 1,000 or 10 lists of 10,000 (the argument), which should all take
//   the same time;
// - compiling one list of numeric conditions that have no branch end (10,000 and 100,000 commands),
//   which must cost no more per command than the ordinary lists.
// - the string operation replacing "a" by "xyz" in a string variable holding "abab..." of 1, 4 or
//   64 MiB (the argument), as after reading a long text file: bytes of the text per second.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "data/common_event.h"
#include "data/event_command.h"
#include "interpreter/command_codes.h"
#include "interpreter/event_interpreter.h"
#include "interpreter/variable_store.h"
#include "state/shell_state.h"

namespace interpreter_bench {

EventCommand Command(int32_t code, std::vector<int32_t> arguments = {}) {
    EventCommand command;
    command.arguments = {code};
    command.arguments.insert(command.arguments.end(), arguments.begin(), arguments.end());
    return command;
}

EventCommand EndCommand() {
    return Command(kTerminatorCommandCode);
}

// A store with room for the normal variables the benchmarks use.
void PrepareVariables() {
    ShellState.SceneState = kSceneRunning;
    Variables.series.assign(10, std::vector<int32_t>(100, 0));
}

// An endless loop around one arithmetic form (variable 0 += 1 + 0) for a frame's command limit,
// its end compiled or in the editor form.
void RunLoop(benchmark::State& state, bool compiledEnd) {
    PrepareVariables();
    int32_t one = 1, zero = 0;
    int32_t* target = &Variables.series[0][0];
    // 0 the loop start, 1 the body, 2 the loop end.
    std::vector<EventCommand> list = {Command(170), Command(CompiledCode::Arithmetic + 10),
                                      Command(compiledEnd ? CompiledCode::EndlessLoopEnd : 498), EndCommand()};
    list[1].operandPointers = {target, &one, &zero};
    list[2].compiledData = {0};
    EventInterpreter interpreter;
    interpreter.Start(list, -1, 0);
    int64_t commands = 0;
    for (auto _ : state) {
        ShellState.FrameCommandCount = 0;
        interpreter.loopIndents = {0};
        interpreter.loopCounts = {kEndlessLoopCount};
        interpreter.pc = 1;
        interpreter.ExecuteCommands();
        commands += ShellState.FrameCommandCount;
    }
    benchmark::DoNotOptimize(*target);
    state.SetItemsProcessed(commands);
}

void BM_CompiledLoop(benchmark::State& state) {
    RunLoop(state, true);
}
BENCHMARK(BM_CompiledLoop)->Unit(benchmark::kMillisecond);

void BM_UncompiledLoop(benchmark::State& state) {
    RunLoop(state, false);
}
BENCHMARK(BM_UncompiledLoop)->Unit(benchmark::kMillisecond);

void BM_TableDispatch(benchmark::State& state) {
    PrepareVariables();
    // Set-variable commands (target, left, right, options), then the end.
    std::vector<EventCommand> list(1000, Command(121, {2000000, 2000001, 1, 0x100}));
    list.push_back(EndCommand());
    EventInterpreter interpreter;
    int64_t commands = 0;
    for (auto _ : state) {
        ShellState.FrameCommandCount = 0;
        interpreter.Start(list, -1, 0);
        interpreter.ExecuteCommands();
        commands += ShellState.FrameCommandCount;
    }
    state.SetItemsProcessed(commands);
}
BENCHMARK(BM_TableDispatch);

void BM_ResolveAndStore(benchmark::State& state) {
    PrepareVariables();
    std::vector<EventCommand> list = {EndCommand()};
    EventInterpreter interpreter;
    interpreter.Start(list, -1, 0);
    for (auto _ : state) {
        int left = interpreter.ResolveNumberArg(2000001);
        int right = interpreter.ResolveNumberArg(1);
        interpreter.StoreNumber(2000000, left + right);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ResolveAndStore);

// One common event of `length` commands, made of blocks of a comment run, a count loop around a
// condition with two cases and an else, set-variable commands, a continue and a break, and a jump
// to a label (every block's label has the same name, so that each jump goes to the first).
std::vector<EventCommand> CompilerWorkload(size_t length) {
    auto at = [](EventCommand command, uint8_t indent) {
        command.indent = indent;
        return command;
    };
    auto named = [](EventCommand command) {
        command.strings = {"next"};
        return command;
    };
    const std::vector<EventCommand> block = {
        Command(103),
        Command(103),
        Command(103),
        Command(179, {10}),
        at(Command(121, {2000001, 2000001, 1, 0}), 1),
        at(Command(111, {2, 2000001, 5, 1, 2000002, 3, 2}), 1),
        at(Command(401, {1}), 1),
        at(Command(121, {2000003, 2000003, 2000001, 0x1000}), 2),
        at(Command(176), 2),
        at(Command(401, {2}), 1),
        at(Command(171), 2),
        at(Command(420, {0}), 1),
        at(Command(121, {2000004, 2000004, 2, 0x200}), 2),
        at(Command(499), 1),
        Command(498),
        named(Command(213)),
        named(Command(212)),
    };
    std::vector<EventCommand> list;
    while (list.size() + block.size() < length) list.insert(list.end(), block.begin(), block.end());
    list.resize(length - 1, Command(0));
    list.push_back(EndCommand());
    return list;
}

void BM_CompileCommonEvents(benchmark::State& state) {
    PrepareVariables();
    constexpr size_t kTotalCommands = 100000;
    const size_t length = static_cast<size_t>(state.range(0));
    const size_t lists = kTotalCommands / length;
    const std::vector<EventCommand> workload = CompilerWorkload(length);
    CommonEventList.events.assign(lists, CommonEventRecord());
    for (CommonEventRecord& event : CommonEventList.events) event.commands = workload;
    Variables.commonSelf.assign(lists, std::vector<int32_t>(100, 0));
    const int64_t commands = static_cast<int64_t>(lists * workload.size());
    for (auto _ : state) Variables.CompileCommonEventLists();
    state.SetItemsProcessed(state.iterations() * commands);
    CommonEventList = CommonEventTable();
}
BENCHMARK(BM_CompileCommonEvents)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// A damaged or hand-made list: numeric conditions of no comparison one after another, none with a
// branch end (12 bytes each in the file). Each one's branch runs to the end of the list, so a
// compile that walks every branch whole takes time that grows with the square of the list.
void BM_CompileOpenConditions(benchmark::State& state) {
    PrepareVariables();
    const size_t length = static_cast<size_t>(state.range(0));
    std::vector<EventCommand> list(length - 1, Command(111, {0}));
    list.push_back(EndCommand());
    CommonEventList.events.assign(1, CommonEventRecord());
    CommonEventList.events[0].commands = list;
    Variables.commonSelf.assign(1, std::vector<int32_t>(100, 0));
    for (auto _ : state) Variables.CompileCommonEventLists();
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(length));
    CommonEventList = CommonEventTable();
}
BENCHMARK(BM_CompileOpenConditions)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
void BM_ReplaceInLongText(benchmark::State& state) {
    PrepareVariables();
    constexpr int32_t kStringVariable0 = 3000000;
    constexpr int32_t kReplaceFromLiteral = 0x900;
    const size_t size = static_cast<size_t>(state.range(0)) << 20;
    std::string text;
    text.reserve(size);
    while (text.size() < size) text += "ab";
    EventCommand replace =
        Command(static_cast<int32_t>(CommandCode::StringOperation), {kStringVariable0, kReplaceFromLiteral, 0});
    replace.strings = {"a", "xyz"};
    const std::vector<EventCommand> list = {replace, EndCommand()};
    EventInterpreter interpreter;
    for (auto _ : state) {
        state.PauseTiming();
        Variables.strings.assign(1, text);
        ShellState.FrameCommandCount = 0;
        interpreter.Start(list, -1, 0);
        state.ResumeTiming();
        interpreter.ExecuteCommands();
    }
    benchmark::DoNotOptimize(Variables.strings[0].size());
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(size));
    Variables.strings.clear();
}
BENCHMARK(BM_ReplaceInLongText)->Arg(1)->Arg(4)->Arg(64)->Unit(benchmark::kMillisecond);

}  // namespace interpreter_bench
