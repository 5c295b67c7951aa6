// Escape compiler speed: a message as an event shows it (colours, a variable, an icon, centring,
// a pause), compiled once per message command; and a downloaded text of a megabyte with an escape
// every few bytes (Windows paths, escaped quotes), compiled when the download poll stores it in a
// string variable, with its conversion back to source as the string commands do. Last, a hostile
// text of 10 KB whose every substitution inserts 10 KB of further substitutions, which a database
// cell's text makes the compiler expand once more, in both orders: with the cell first, the first
// pass stops at the re-expansion bound before it reaches the cell, and no second pass follows;
// with the cell last, the cell is applied first and asks for the second pass, which then goes
// through every escape that the first let in, the expensive order. The bound keeps both to a
// few tenths of a second at most. And a hostile text whose every colour escape takes out again
// the 2 MiB that a substitution inserted inside its brackets, until what the compilation inserted
// reaches its budget.
#include <benchmark/benchmark.h>

#include <string>

#include "data/compiled_text.h"
#include "interpreter/escape_sources.h"
#include "text/escape_compiler.h"

namespace text_bench {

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

// 2,000 "\s[0]" and a database cell; the string variable and the cell both hold 2,000 "\s[0]".
// Escapes are applied from the last to the first. cell_last:0 puts the cell first: 750 of the
// substitutions after it insert the million and a half escapes that the re-expansion bound lets
// in, the next one goes past it, and the rest and the cell are removed unread: no second pass.
// cell_last:1 puts the cell last: it inserts its text and asks for the second pass before the
// substitutions reach the same bound, and that pass tokenizes the 7.5 MB the first made and
// removes each of its million and a half substitutions unread, as every substitution after a
// refused insertion is: the text comes out empty.
void BM_CompileSelfExpandingText(benchmark::State& state) {
    std::string substitutions;
    for (int i = 0; i < 2000; ++i) substitutions += "\\s[0]";
    const std::string cell = "\\udb[0:0:0]";
    const std::string text = state.range(0) == 0 ? cell + substitutions : substitutions + cell;
    EscapeSources sources = GameEscapeSources();
    sources.readString = [&substitutions](int) { return substitutions; };
    size_t compiledSize = 0;
    for (auto _ : state) {
        const std::string compiled = CompileMessageText(1, -1, 1, false, false, nullptr, nullptr, false, text, sources);
        compiledSize = compiled.size();
        benchmark::DoNotOptimize(compiled.data());
    }
    state.counters["compiled_MB"] = static_cast<double>(compiledSize) / (1 << 20);
}
BENCHMARK(BM_CompileSelfExpandingText)->ArgName("cell_last")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// 770 groups of "\c[", a substitution of 2 MiB and one of "]", in 10 KB: each colour escape's
// brackets hold the 2 MiB, which it takes out again, so the text stays short while the copying
// runs to what one compilation may insert in all.
void BM_CompileTakenOutInsertions(benchmark::State& state) {
    const std::string taken(size_t{2} << 20, 'a');
    std::string text;
    while (text.size() < 10000) text += "\\c[\\s[1]\\s[2]";
    EscapeSources sources = GameEscapeSources();
    sources.readString = [&taken](int n) { return n == 3000001 ? taken : std::string("]"); };
    for (auto _ : state) {
        const std::string compiled = CompileMessageText(1, -1, 1, false, false, nullptr, nullptr, false, text, sources);
        benchmark::DoNotOptimize(compiled.data());
    }
}
BENCHMARK(BM_CompileTakenOutInsertions)->Unit(benchmark::kMillisecond);

}  // namespace text_bench
