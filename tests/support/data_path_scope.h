// Points DataPath at a folder for the length of a scope, so that loaders read a test's files.
#pragma once

#include <string>

#include "data/paths.h"

namespace testsupport {

struct DataPathScope {
    std::string old = DataPath;
    explicit DataPathScope(const std::string& path) { DataPath = path; }
    ~DataPathScope() { DataPath = old; }
    DataPathScope(const DataPathScope&) = delete;
    DataPathScope& operator=(const DataPathScope&) = delete;
};

}  // namespace testsupport
