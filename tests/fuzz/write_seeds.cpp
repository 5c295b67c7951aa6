// Writes the seeds of every target as files: <folder>/<target>/seed-<n>. scripts/fuzz starts
// each fuzzing run from them.
#include <cstdio>
#include <filesystem>
#include <string>

#include "fuzz/fuzz_target.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    fuzz::Initialize();
    for (const fuzz::Target& target : fuzz::Targets()) {
        const std::filesystem::path folder = std::filesystem::path(argv[1]) / target.name;
        std::filesystem::create_directories(folder);
        // Numbering restarts at 0 for each target and follows the order of seeds(), so a rerun
        // overwrites files of the same number, while files left by a longer earlier list stay in
        // the folder.
        int n = 0;
        for (const fuzz::Seed& seed : target.seeds()) {
            const std::string path = (folder / ("seed-" + std::to_string(n++))).string();
            std::FILE* file = std::fopen(path.c_str(), "wb");
            // One file that cannot be opened ends the run with 1, keeping the seeds already
            // written.
            if (!file) return 1;
            std::fwrite(seed.bytes.data(), 1, seed.bytes.size(), file);
            std::fclose(file);
        }
    }
    return 0;
}
