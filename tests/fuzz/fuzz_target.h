// Fuzz targets: one function per parser that takes any bytes and must never crash, hang, leak or
// touch memory outside its buffers, with the seed inputs our fixture writers make for it. Every
// reader of files, saves or downloads has one; a new reader adds its own <name>_fuzz.cpp here.
//
//   FUZZ_TARGET(midi, MidiSeeds) {       // defines the target "midi"
//       return platform::ParseMidiFile(data, size).has_value();
//   }
//
// A target answers whether it read the input as valid data; the replay checks that every seed
// meant to be valid still is, so that a seed the readers came to refuse (and that would seed
// nothing) does not go unnoticed.
//
// Each target file is built three ways: as a libFuzzer program of its own (fuzz_midi, clang
// only; fuzz_entry.cpp), into the replay that the test suite runs over every target's seeds and
// past findings (replay_test.cpp), and into the tool that writes the seeds as a corpus folder
// (write_seeds.cpp), which scripts/fuzz uses.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace fuzz {

using Bytes = std::vector<uint8_t>;

// A seed input; `valid` false for the damaged inputs kept as regression seeds.
struct Seed {
    Seed(Bytes b, bool v = true) : bytes(std::move(b)), valid(v) {}
    Bytes bytes;
    bool valid;
};

using TargetFunction = bool (*)(const uint8_t* data, size_t size);
using SeedFunction = std::vector<Seed> (*)();

struct Target {
    std::string name;
    TargetFunction run;
    SeedFunction seeds;
};

// Every target linked into this program, in the order registered.
std::vector<Target>& Targets();

struct Registration {
    Registration(const char* name, TargetFunction run, SeedFunction seeds) { Targets().push_back({name, run, seeds}); }
};

// Prepares the process once before the first input: a scratch game folder (DataPath and BasePath
// point into it), quiet message boxes and popups, no program-ending paths a parser could reach by
// design (check sums are never tested: see WithoutSeeds).
void Initialize();
// Puts back the global state that one input may leave behind, so that inputs stay independent
// and memory does not pile up over millions of runs.
void ResetAfterInput();
// Whether this is a libFuzzer program, which runs one target for its whole life: a target may
// then keep costly process-wide state (an open sound output) from one input to the next, where
// in the replay it puts such state back after each input.
bool IsFuzzingProcess();
void MarkFuzzingProcess();

// The scratch game folder, ending in "/"; its "Data/" folder is DataPath.
const std::string& Folder();
// Writes `bytes` to the scratch folder's `relative` path (folders made as needed); the absolute
// path.
std::string WriteFile(const std::string& relative, const uint8_t* data, size_t size);
std::string WriteFile(const std::string& relative, const Bytes& bytes);

// Inputs that hold several files: a little-endian uint32 length, that many bytes, then the rest.
// A length beyond the input takes what is there.
std::pair<Bytes, Bytes> SplitInput(const uint8_t* data, size_t size);
Bytes JoinInput(const Bytes& first, const Bytes& second);

// A data file with its seed bytes cleared (at `seedOffsets`), so that readers neither descramble
// nor test its check sum: a failed check ends the program by design, which a fuzzer would report
// as a crash every time. The scrambler and the header forms have their own target.
Bytes WithoutSeeds(Bytes file, std::initializer_list<size_t> seedOffsets);

// A text as bytes.
Bytes AsBytes(const std::string& text);

}  // namespace fuzz

#define FUZZ_TARGET_CONCAT2(a, b) a##b
#define FUZZ_TARGET_CONCAT(a, b) FUZZ_TARGET_CONCAT2(a, b)
// Defines the target `name` (an identifier) with the seed function `seeds`; the body sees `data`
// and `size` and answers whether the input was valid.
#define FUZZ_TARGET(name, seeds)                                                                     \
    static bool FUZZ_TARGET_CONCAT(FuzzTarget_, name)(const uint8_t* data, size_t size);            \
    static const ::fuzz::Registration FUZZ_TARGET_CONCAT(fuzzRegistration_, name)(                  \
        #name, FUZZ_TARGET_CONCAT(FuzzTarget_, name), seeds);                                        \
    static bool FUZZ_TARGET_CONCAT(FuzzTarget_, name)(const uint8_t* data, size_t size)
