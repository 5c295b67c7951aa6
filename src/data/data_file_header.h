// TEMPORARY (replaced by the data-file header work when it merges).
#pragma once
#include <cstdint>
#include <string>
void ScrambleDataFile(uint8_t* buffer, int32_t start, int32_t end, int seedCount, const uint8_t* seeds, int mode,
                      uint8_t* checkSum, std::string fileName);
