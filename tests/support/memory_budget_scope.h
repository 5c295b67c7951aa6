// Sets the memory budget of data files for the length of a scope (the budget in force comes back
// when it ends), and measures what the readers charged to it.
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

}  // namespace testsupport
