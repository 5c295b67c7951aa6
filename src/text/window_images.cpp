/*
 * Reads a window image's file name and pattern count from the system database, raising a count of
 * 0 or less to 1.
 */
#include "text/window_images.h"

#include <algorithm>

#include "data/database.h"
#include "data/database_access.h"

namespace {

constexpr int kFileField = 0;
constexpr int kPatternField = 1;

}  // namespace

std::string WindowImageFile(int entry) {
    return GetDatabaseString(SystemDatabase, kWindowImageType, entry, kFileField);
}

int WindowImagePatterns(int entry) {
    return std::max(1, GetDatabaseInt(SystemDatabase, kWindowImageType, entry, kPatternField));
}
