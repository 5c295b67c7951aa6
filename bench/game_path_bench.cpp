// The cost of finding the file that a game path names: every read of a game file by name goes
// through it. A path spelt as the disk holds it is looked up name by name; one in another letter
// case is found through the cached folder listings.
#include <benchmark/benchmark.h>

#include <string>

#include "platform/files.h"
#include "support/temp_folder.h"

namespace game_path_bench {

// A game folder below the temporary folder, with a picture four folders down among 500 others.
// Each run makes its own and removes it before it returns: a folder kept in a static would be
// removed at exit, after the path cache that its removal tells has gone.
void WriteGameFolder(const testsupport::TempFolder& folder) {
    for (int i = 0; i < 500; ++i) folder.Write("Data/Picture/Faces/Face" + std::to_string(i) + ".png", "x");
}

void Resolve(benchmark::State& state, const std::string& relative) {
    const testsupport::TempFolder folder;
    WriteGameFolder(folder);
    const std::string path = folder.Path() + "/" + relative;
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

}  // namespace game_path_bench
