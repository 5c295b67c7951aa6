// How much memory the process uses and how much the machine has free, read from /proc. Tests put
// their own reading in place of the machine's.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace platform {

struct MemoryReading {
    // Bytes of the process held in physical memory (its resident set).
    int64_t residentBytes = 0;
    // Bytes of physical memory that new allocations can take without swapping.
    int64_t availableBytes = 0;
};

// The machine's reading now, or the test's; 0 for a value that cannot be read.
MemoryReading ReadMemory();

// The resident bytes in the text of /proc/self/statm (its second field, in pages of
// `pageBytes`); 0 when the text holds none.
int64_t ResidentBytesFromStatm(const std::string& statm, int64_t pageBytes);
// The bytes of "MemAvailable:" (kB) in the text of /proc/meminfo, or of "MemFree:" when the
// kernel gives no estimate; 0 when it holds neither.
int64_t AvailableBytesFromMeminfo(const std::string& meminfo);

// Tests: a function that answers in place of /proc; null puts the machine's reading back.
using MemoryReader = std::function<MemoryReading()>;
void SetMemoryReader(MemoryReader reader);

}  // namespace platform
