// The picture part of a save as the save writer makes it, for the benchmarks that load saves of
// many pictures.
#pragma once

#include <cstdint>
#include <vector>

#include "data/data_cursor.h"
#include "data/save_file.h"
#include "pictures/picture_list.h"

namespace bench_support {

// The bytes of `list`'s save part: a measuring pass, then the writing pass.
inline std::vector<uint8_t> PictureSavePart(const PictureList& list) {
    SaveFormatVersion = kSaveFormatVersion;
    SaveDataCursor.StartWriting(true);
    list.WriteSave();
    SaveDataCursor.StartWriting(false, static_cast<size_t>(SaveDataCursor.position));
    list.WriteSave();
    return SaveDataCursor.buffer;
}

}  // namespace bench_support
