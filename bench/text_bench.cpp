// Escape compiler speed: a message as an event shows it (colours, a variable, an icon, centring,
// a pause), compiled once per message command; and a downloaded text of a megabyte with an escape
// every few bytes (Windows paths, escaped quotes), compiled when the download poll stores it in a
// string variable, with its conversion back to source as the string commands do.
#include <benchmark/benchmark.h>

#include <string>

#include "interpreter/escape_sources.h"
#include "text/compiled_text.h"
#include "text/escape_compiler.h"

namespace {

const std::string kMessage = "\\c[2]勇者\\c[0]は \\v[12] ゴールドを手に入れた！\\i[5]\n<C>\\f[28]おめでとう\\.\\!";

std::string LongDownloadedText() {
    std::string text;
    while (text.size() < (1u << 20)) text += "C:\\Games\\save \\\"quote\\\" \\E\\c[1]x";
    return text;
}

void BM_CompileMessage(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(CompileMessageText(1, -1, 1, false, false, nullptr, nullptr, false, kMessage, GameEscapeSources()));
    }
}
BENCHMARK(BM_CompileMessage);

void BM_CompileMegabyteText(benchmark::State& state) {
    const std::string text = LongDownloadedText();
    for (auto _ : state) {
        benchmark::DoNotOptimize(CompileMessageText(1, -1, 1, false, false, nullptr, nullptr, false, text, GameEscapeSources()));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_CompileMegabyteText)->Unit(benchmark::kMillisecond);

void BM_MegabyteTextToSource(benchmark::State& state) {
    const std::string compiled = CompileMessageText(1, -1, 1, false, false, nullptr, nullptr, false, LongDownloadedText(),
                                                     GameEscapeSources());
    for (auto _ : state) benchmark::DoNotOptimize(CompiledTextToSource(compiled));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(compiled.size()));
}
BENCHMARK(BM_MegabyteTextToSource)->Unit(benchmark::kMillisecond);

}  // namespace
