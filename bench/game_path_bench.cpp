// The cost of finding the file that a game path names: every read of a game file by name goes
// through it. A path spelt as the disk holds it is looked up name by name; one in another letter
// case is found through the cached folder listings.
#include <benchmark/benchmark.h>

#include <string>

#include "platform/files.h"
#include "support/temp_folder.h"

namespace {

// A game folder below the temporary folder, with a picture four folders down among 500 others.
const testsupport::TempFolder& GameFolder() {
    static const testsupport::TempFolder folder;
    static const bool written = [] {
        for (int i = 0; i < 500; ++i) folder.Write("Data/Picture/Faces/Face" + std::to_string(i) + ".png", "x");
        return true;
    }();
    (void)written;
    return folder;
}

void Resolve(benchmark::State& state, const std::string& relative) {
    const std::string path = GameFolder().Path() + "/" + relative;
    for (auto _ : state) benchmark::DoNotOptimize(platform::ResolveGamePath(path));
}

void BM_ResolveGamePathAsHeld(benchmark::State& state) {
    Resolve(state, "Data/Picture/Faces/Face250.png");
}
BENCHMARK(BM_ResolveGamePathAsHeld);

void BM_ResolveGamePathOtherCase(benchmark::State& state) {
    Resolve(state, "data\\picture\\faces\\FACE250.PNG");
}
BENCHMARK(BM_ResolveGamePathOtherCase);

}  // namespace
