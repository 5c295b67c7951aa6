// Counts, through a copy of the game-file operations in force, the files opened and the bytes
// copied out of them by reads, for tests that check how much of a file a reader takes; the
// operations in force come back when it ends.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "data/archive_layer.h"

namespace testsupport {

class CountedFileOperations {
public:
    CountedFileOperations() {
        original = CurrentStreamFunctions();
        opens = 0;
        bytesRead = 0;
        StreamFunctionTable table = original;
        table.open = [](const std::string& path, bool async) {
            ++opens;
            return original.open(path, async);
        };
        table.read = [](void* destination, size_t elementSize, size_t elementCount, int handle) {
            const int64_t elements = original.read(destination, elementSize, elementCount, handle);
            if (elements > 0) bytesRead += elements * static_cast<int64_t>(elementSize);
            return elements;
        };
        InstallStreamFunctions(&table);
    }
    ~CountedFileOperations() { InstallStreamFunctions(nullptr); }
    CountedFileOperations(const CountedFileOperations&) = delete;
    CountedFileOperations& operator=(const CountedFileOperations&) = delete;

    static inline StreamFunctionTable original{};
    static inline int opens = 0;
    static inline int64_t bytesRead = 0;
};

}  // namespace testsupport
