#include "platform/memory_info.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <utility>

namespace platform {

namespace {

constexpr int64_t kBytesPerKb = 1024;

MemoryReader& Reader() {
    static MemoryReader reader;
    return reader;
}

std::string FileText(const char* path) {
    std::ifstream file(path);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// The number after `key` at the start of a line, or -1 when no line starts with it.
int64_t NumberAfter(const std::string& text, const std::string& key) {
    size_t at = 0;
    while (at < text.size()) {
        if (text.compare(at, key.size(), key) == 0) return std::strtoll(text.c_str() + at + key.size(), nullptr, 10);
        const size_t end = text.find('\n', at);
        if (end == std::string::npos) break;
        at = end + 1;
    }
    return -1;
}

}  // namespace

int64_t ResidentBytesFromStatm(const std::string& statm, int64_t pageBytes) {
    std::istringstream fields(statm);
    int64_t size = 0, resident = 0;
    if (!(fields >> size >> resident) || resident < 0 || pageBytes <= 0) return 0;
    // Far below any overflow: a resident set is counted in pages of a few kB.
    return resident * pageBytes;
}

int64_t AvailableBytesFromMeminfo(const std::string& meminfo) {
    int64_t kb = NumberAfter(meminfo, "MemAvailable:");
    if (kb < 0) kb = NumberAfter(meminfo, "MemFree:");
    return kb > 0 ? kb * kBytesPerKb : 0;
}

MemoryReading ReadMemory() {
    if (Reader()) return Reader()();
    MemoryReading reading;
    reading.residentBytes = ResidentBytesFromStatm(FileText("/proc/self/statm"), ::sysconf(_SC_PAGESIZE));
    reading.availableBytes = AvailableBytesFromMeminfo(FileText("/proc/meminfo"));
    return reading;
}

void SetMemoryReader(MemoryReader reader) {
    Reader() = std::move(reader);
}

}  // namespace platform
