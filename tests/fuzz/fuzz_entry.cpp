// The libFuzzer entry of a program built from one target file.
#include <cstdlib>

#include "fuzz/fuzz_target.h"

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
    fuzz::Initialize();
    fuzz::MarkFuzzingProcess();
    if (fuzz::Targets().size() != 1) std::abort();  // one target per fuzzing program
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Targets().front().run(data, size);
    fuzz::ResetAfterInput();
    return 0;
}
