#include "text/window_images.h"

#include <algorithm>

#include "data/database.h"
#include "data/database_access.h"

namespace {

constexpr int kFileField = 0;
constexpr int kPatternField = 1;
// Field kinds of Database::FieldKind.
constexpr int kIntField = 1;
constexpr int kStringField = 2;

}  // namespace

WindowImageSetting ReadWindowImageSetting(int entry) {
    WindowImageSetting setting;
    if (entry < 0 || entry >= SystemDatabase.DataCount(kWindowImageType)) return setting;
    if (SystemDatabase.FieldKind(kWindowImageType, kFileField) == kStringField)
        setting.file = GetDatabaseString(SystemDatabase, kWindowImageType, entry, kFileField);
    if (SystemDatabase.FieldKind(kWindowImageType, kPatternField) == kIntField)
        setting.patterns = std::max(1, GetDatabaseInt(SystemDatabase, kWindowImageType, entry, kPatternField));
    return setting;
}
