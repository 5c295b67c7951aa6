// TEMPORARY (replaced by the data-file header work when it merges).
#include <cstdlib>
#include "data/data_file_header.h"
#include "platform/crt.h"
// XORs the range in place with one random stream per seed, so a second run with the same seeds
// restores it.
void ScrambleDataFile(uint8_t* buffer, int32_t start, int32_t end, int seedCount, const uint8_t* seeds, int mode,
                      uint8_t* checkSum, std::string) {
    bool allZero = seedCount > 0;
    for (int k = 0; k < seedCount; ++k) allZero = allZero && seeds[k] == 0;
    // This also skips the sum: checkSum is neither written nor compared.
    if (allZero) return;
    auto sum = [&] { uint8_t s = 0; for (int32_t p = start; p < end; ++p) s = static_cast<uint8_t>(s + buffer[p]); return s; };
    // Summed before the XOR, to match the check made after the bytes are restored.
    if (mode < 0 && checkSum) *checkSum = sum();
    const int strides[3] = {1, 2, 5};
    for (int k = 0; k < seedCount; ++k) {
        platform::CrtSrand(seeds[k]);
        for (int32_t p = start; p < end; p += strides[k]) buffer[p] ^= static_cast<uint8_t>(platform::CrtRand() >> 12);
    }
    if (mode > 0 && checkSum && sum() != *checkSum) std::exit(1);
}
