// What the fuzz targets of a save's parts share. Their input is one byte that chooses the save
// format (counted from the oldest format the target reads), then the part. A part read whole is
// written again as a save writes it, and that is read and written once more: the second writing
// must give the same bytes, so that a save changed through its snapshot keeps everything it held.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <vector>

#include "data/data_cursor.h"
#include "fuzz/fuzz_target.h"
#include "support/map_save_writer.h"

namespace fuzz {

// The seed of a part written in `format`, for a target whose oldest format is `oldest`.
inline Seed SavePartSeed(int oldest, int format, const std::vector<uint8_t>& part, bool valid = true) {
    Bytes bytes{static_cast<uint8_t>(format - oldest)};
    bytes.insert(bytes.end(), part.begin(), part.end());
    return Seed(std::move(bytes), valid);
}

// Sets the save format that the input's first byte chooses among `formats` from `oldest`, and
// points the save cursor at the rest. False for an empty input.
inline bool StartSavePartInput(const uint8_t* data, size_t size, int oldest, int formats) {
    if (size < 1) return false;
    SaveFormatVersion = oldest + data[0] % formats;
    SaveDataCursor.LoadForReading(Bytes(data + 1, data + size));
    return true;
}

// The bytes `write` gives as a save writes them; the writer's passes must agree.
inline Bytes WrittenSavePart(const std::function<void()>& write) {
    Bytes bytes = testsupport::WriteSavePasses(write);
    if (bytes.empty()) std::abort();
    return bytes;
}

// Reads `first` (written in `format`) with `readAgain`, which must take all of it, and writes it
// again with `writeAgain`, which must give `first` back.
inline void ExpectSameRewrite(const Bytes& first, int format, const std::function<bool()>& readAgain,
                              const std::function<Bytes()>& writeAgain) {
    testsupport::StartSaveReading(first, format);
    if (!readAgain() || SaveDataCursor.Remaining() != 0) std::abort();
    if (writeAgain() != first) std::abort();
}

}  // namespace fuzz
