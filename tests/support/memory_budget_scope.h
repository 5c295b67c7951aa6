// Sets the memory budget of data files or saves for the length of a scope (the budget in force
// comes back when it ends), and measures what the readers charged to it.
#pragma once

#include <cstdint>

#include "data/data_cursor.h"

namespace testsupport {

struct MemoryBudgetScope {
    int64_t old = DataFileMemoryBudget;
    MemoryBudgetScope() = default;
    explicit MemoryBudgetScope(int64_t budget) { DataFileMemoryBudget = budget; }
    ~MemoryBudgetScope() { DataFileMemoryBudget = old; }
    MemoryBudgetScope(const MemoryBudgetScope&) = delete;
    MemoryBudgetScope& operator=(const MemoryBudgetScope&) = delete;
};

// The bytes that `read` has the readers charge to data-file budgets.
template <typename Read>
int64_t BytesChargedBy(Read&& read) {
    const int64_t before = DataFileBytesCharged();
    read();
    return DataFileBytesCharged() - before;
}

// Sets the memory budget of saves for the length of a scope.
struct SaveMemoryBudgetScope {
    int64_t old = SaveMemoryBudget;
    explicit SaveMemoryBudgetScope(int64_t budget) { SaveMemoryBudget = budget; }
    ~SaveMemoryBudgetScope() { SaveMemoryBudget = old; }
    SaveMemoryBudgetScope(const SaveMemoryBudgetScope&) = delete;
    SaveMemoryBudgetScope& operator=(const SaveMemoryBudgetScope&) = delete;
};

// The bytes that `read` has the save part readers charge to the budgets of saves.
template <typename Read>
int64_t SaveBytesChargedBy(Read&& read) {
    const int64_t before = SaveDataBytesCharged();
    read();
    return SaveDataBytesCharged() - before;
}

}  // namespace testsupport
