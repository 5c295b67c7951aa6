// Speed of the event interpreter's dispatcher. Figures are event commands per second (items):
// - a tight compiled loop (an arithmetic form and the endless loop's end), run for one whole
//   frame's command limit, as a busy common event does;
// - the same number of commands going through the command table to their handlers;
// - the argument path that an uncompiled set-variable command takes (two reads and a store
//   through the variable-number scheme), per command.
#include <benchmark/benchmark.h>

#include <vector>

#include "data/event_command.h"
#include "interpreter/command_codes.h"
#include "interpreter/event_interpreter.h"
#include "interpreter/variable_store.h"
#include "shell/shell_state.h"

namespace {

EventCommand Command(int32_t code, std::vector<int32_t> arguments = {}) {
    EventCommand command;
    command.arguments = {code};
    command.arguments.insert(command.arguments.end(), arguments.begin(), arguments.end());
    return command;
}

EventCommand EndCommand() { return Command(kTerminatorCommandCode); }

// A store with room for the normal variables the benchmarks use.
void PrepareVariables() {
    ShellState.SceneState = kSceneRunning;
    Variables.series.assign(10, std::vector<int32_t>(100, 0));
}

void BM_CompiledLoop(benchmark::State& state) {
    PrepareVariables();
    int32_t one = 1, zero = 0;
    int32_t* target = &Variables.series[0][0];
    // 0 the loop start, 1 variable 0 += 1 + 0, 2 back to 1.
    std::vector<EventCommand> list = {Command(170), Command(CompiledCode::Arithmetic + 10), Command(CompiledCode::EndlessLoopEnd),
                                      EndCommand()};
    list[1].operandPointers = {target, &one, &zero};
    list[2].compiledData = {0};
    EventInterpreter interpreter;
    interpreter.Start(list, -1, 0);
    int64_t commands = 0;
    for (auto _ : state) {
        ShellState.FrameCommandCount = 0;
        interpreter.pc = 1;
        interpreter.ExecuteCommands();
        commands += ShellState.FrameCommandCount;
    }
    benchmark::DoNotOptimize(*target);
    state.SetItemsProcessed(commands);
}
BENCHMARK(BM_CompiledLoop)->Unit(benchmark::kMillisecond);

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

}  // namespace
