#include "data/tileset.h"

#include <algorithm>

#include "catalogue/message_catalogue.h"
#include "data/data_cursor.h"
#include "data/data_file_header.h"
#include "data/game_files.h"
#include "data/paths.h"
#include "data/text_encoding.h"
#include "platform/message_box.h"

int TilesetFormat = 4;

namespace {

// The version byte of each format (format 1 first); every format ends with the first of them.
constexpr uint8_t kTilesetVersions[] = {0xCF, 0xD0, 0xD1, 0xD2};
constexpr uint8_t kTilesetTrailer = 0xCF;
constexpr uint8_t kTilesetMarker = 0xFF;
// Image names stored by every format, by formats 3 and 4, and by format 4 only.
constexpr size_t kImagesAllFormats = 8;
constexpr size_t kImagesFromFormat3 = 16;
constexpr int kFirstFormatWithInt32Flags = 2;
// Widening: formats 1 and 2 lack autotiles 8 to 15, formats 1 to 3 autotiles 16 to 31.
constexpr size_t kOldAutotileGapAt = 8;
constexpr size_t kOldAutotileGapSize = 8;
constexpr size_t kLaterAutotileGapAt = 16;
constexpr size_t kLaterAutotileGapSize = 16;
// Flags of formats 1 and 2 that imply the flag 0x200 of the current layout.
constexpr int32_t kOldFlagsImplying200 = 0x10 | 0x100;
constexpr int32_t kFlag200 = 0x200;

size_t StoredImageCount(int format) {
    if (format >= 4) return kTilesetImageCount;
    return format >= 3 ? kImagesFromFormat3 : kImagesAllFormats;
}

// The smallest stored tile set of a format: its texts empty, its tables without entries.
int64_t MinTilesetBytes(int format) { return 4 * (1 + static_cast<int64_t>(StoredImageCount(format))) + 1 + 4 + 4; }

// What a new tile set holds on the heap: its default chip tables. Every tile set a file makes is
// charged this besides the record itself.
int64_t NewTilesetHeapBytes() {
    static const int64_t bytes = [] {
        const TilesetRecord record;
        return HeapBlockBytes(static_cast<int64_t>(record.terrainTags.capacity())) +
               HeapBlockBytes(static_cast<int64_t>(record.chipFlags.capacity() * sizeof(int32_t)));
    }();
    return bytes;
}

// Inserts `count` zeros at `at`, first padding a table shorter than `at` with zeros so that the
// entries after the gap always land at the indexes of the current layout.
template <typename T>
void InsertZeros(std::vector<T>& table, size_t at, size_t count) {
    if (table.size() < at) table.resize(at, 0);
    table.insert(table.begin() + static_cast<std::ptrdiff_t>(at), count, 0);
}

void ShowTilesetMarkerFailure() {
    platform::ShowMessageBox("", GetLocalizedText(u"タイルセットのロードに失敗しました、ファイル破損の可能性があります"));
}

void ShowTilesetFileFailure() {
    platform::ShowMessageBox(GetLocalizedText(u"ファイル読み込みエラー"),
                             GetLocalizedText(u"タイルセットデータの読み込みに失敗しました"),
                             platform::MessageBoxButtons::OkCancel);
}

}  // namespace

TilesetRecord::TilesetRecord() {
    terrainTags.resize(kTilesetAutotileChips);
    for (size_t i = 0; i < terrainTags.size(); ++i) terrainTags[i] = static_cast<uint8_t>(i);
}

bool ReadTileset(TilesetRecord& record, bool& badMarker) {
    DataCursor& cursor = DataFileCursor;
    record.name = DataFileCursor.ReadBoundedString(kMaxTilesetTextBytes);
    record.wideName = DataFileCursor.WideCopy(record.name);
    size_t stored = StoredImageCount(TilesetFormat);
    for (size_t i = 0; i < kTilesetImageCount; ++i) {
        record.imageFiles[i] = i < stored ? DataFileCursor.ReadBoundedString(kMaxTilesetTextBytes) : std::string();
        record.wideImageFiles[i] = DataFileCursor.WideCopy(record.imageFiles[i]);
    }
    uint8_t marker = cursor.ReadUint8();
    if (cursor.overrun) return false;
    badMarker = marker != kTilesetMarker;

    // The tables of older formats are widened by the autotiles they lack, and an insertion may
    // give a table room for twice its entries.
    const int64_t widening =
        TilesetFormat <= 3 ? kOldAutotileGapAt + kOldAutotileGapSize + kLaterAutotileGapAt + kLaterAutotileGapSize : 0;
    const int64_t room = TilesetFormat <= 3 ? 2 : 1;
    int32_t tagCount = cursor.ReadInt32();
    if (cursor.overrun || !cursor.FitsCount(tagCount, 1) || !cursor.ChargeBlock(room * (tagCount + widening), 1))
        return false;
    record.terrainTags.resize(static_cast<size_t>(tagCount));
    if (!cursor.ReadBytes(record.terrainTags.data(), record.terrainTags.size())) return false;
    int32_t flagCount = cursor.ReadInt32();
    bool int32Flags = TilesetFormat >= kFirstFormatWithInt32Flags;
    if (cursor.overrun || !cursor.FitsCount(flagCount, int32Flags ? 4 : 1) ||
        !cursor.ChargeBlock(room * (flagCount + widening), sizeof(int32_t)))
        return false;
    record.chipFlags.resize(static_cast<size_t>(flagCount));
    for (int32_t& flags : record.chipFlags) flags = int32Flags ? cursor.ReadInt32() : cursor.ReadUint8();
    if (cursor.overrun) return false;

    if (TilesetFormat <= 2) {
        InsertZeros(record.terrainTags, kOldAutotileGapAt, kOldAutotileGapSize);
        InsertZeros(record.chipFlags, kOldAutotileGapAt, kOldAutotileGapSize);
        for (int32_t& flags : record.chipFlags)
            if (flags & kOldFlagsImplying200) flags |= kFlag200;
    }
    if (TilesetFormat <= 3) {
        InsertZeros(record.terrainTags, kLaterAutotileGapAt, kLaterAutotileGapSize);
        InsertZeros(record.chipFlags, kLaterAutotileGapAt, kLaterAutotileGapSize);
    }
    return true;
}

bool LoadTilesets(TilesetList& list) {
    std::string path = DataPath + kTilesetFileName;
    std::optional<std::vector<uint8_t>> file = ReadDataFile(path);
    if (!file) return false;
    DataFileCursor.Load(std::move(*file));
    DataFileHeader header;
    if (!OpenDataFile(DataFileCursor, DataFileLayout::Standard, kDataFileKindRecords, header)) {
        DataFileCursor.Load({});
        ShowTilesetFileFailure();
        return false;
    }
    uint8_t version = DataFileCursor.ReadUint8();
    const uint8_t* known = std::find(std::begin(kTilesetVersions), std::end(kTilesetVersions), version);
    if (!DataFileCursor.overrun && known == std::end(kTilesetVersions)) {
        DataFileCursor.Load({});
        return false;
    }
    // Tile sets are read into a list of their own, charged to the file's budget first.
    TilesetList loaded;
    loaded.tilesets.clear();
    bool read = !DataFileCursor.overrun;
    if (read) {
        TilesetFormat = static_cast<int>(known - std::begin(kTilesetVersions)) + 1;
        int32_t count = DataFileCursor.ReadInt32();
        read = !DataFileCursor.overrun && DataFileCursor.FitsCount(count, MinTilesetBytes(TilesetFormat)) &&
               DataFileCursor.ChargeBlock(count, sizeof(TilesetRecord)) &&
               DataFileCursor.ChargeBlock(count, NewTilesetHeapBytes());
        if (read) loaded.tilesets.reserve(static_cast<size_t>(count));
        // A damaged marker is shown once for the file, at the first tile set that has one: each
        // box waits for the player, and a file may hold any number of tile sets.
        bool markerShown = false;
        for (int32_t i = 0; read && i < count; ++i) {
            loaded.tilesets.emplace_back();
            bool badMarker = false;
            read = ReadTileset(loaded.tilesets.back(), badMarker);
            if (badMarker && !markerShown) {
                ShowTilesetMarkerFailure();
                markerShown = true;
            }
        }
    }
    uint8_t trailer = DataFileCursor.ReadUint8();
    read = read && !DataFileCursor.overrun && trailer == kTilesetTrailer;
    // A failed check sum renames the file and ends the program.
    if (read) CheckDataFileSum(DataFileCursor, header, path);
    DataFileCursor.Load({});
    if (!read) {
        ShowTilesetFileFailure();
        return false;
    }
    list = std::move(loaded);
    return true;
}
