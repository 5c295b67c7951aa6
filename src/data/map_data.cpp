#include "data/map_data.h"

#include <algorithm>

#include "catalogue/message_catalogue.h"
#include "data/data_cursor.h"
#include "data/data_file_header.h"
#include "data/game_files.h"
#include "data/paths.h"
#include "data/text_encoding.h"
#include "platform/crt.h"
#include "platform/message_box.h"

namespace {

// The largest map the reader accepts, with its tiles stored, is a file the data-file read admits.
static_assert(int64_t{kMapLayerCount} * kMaxMapCells * 4 < kDataFileReadLimit);

// Format letters of the map files the runtime reads.
constexpr uint8_t kMapFormatLetters[] = {'e', 'f'};
// The tile word that says the file stores no tiles.
constexpr int32_t kNoStoredTiles = -1;
// Bytes of a stored page condition: start type, four condition bytes, four variables, four values.
constexpr size_t kPageConditionBytes = 37;
// The smallest stored event and page (no pages, no commands, empty texts and byte lists), by
// which counts are checked against the bytes that remain before anything is allocated.
constexpr int64_t kMinMapEventBytes = 1 + 4 + 4 + 4 + 4 + 4 + 4 + 4 + 1;
constexpr int64_t kMinEventPageBytes = 1 + 4 + 4 + 4 + kPageConditionBytes + 6 + 4 + 4 + 4 + 1;
// The control block that make_shared puts beside a shared command list: its two counts and the
// pointer to its functions.
constexpr int64_t kSharedControlBytes = 16;

// What a page holds on the heap before anything is read into it: its shared list with one default
// command and its three page bytes. Charged with every page made, before the page itself.
int64_t NewPageHeapBytes() {
    return HeapBlockBytes(kSharedControlBytes + sizeof(std::vector<EventCommand>)) +
           HeapBlockBytes(sizeof(EventCommand)) + HeapBlockBytes(EventPage().pageBytes.size());
}

// Bands of variable numbers that a page condition rebases to its own event.
constexpr int32_t kThisEventSelfFirst = 1000000;
constexpr int32_t kThisEventSelfLast = 1199999;
constexpr int32_t kThisEventSelfValueFirst = 1100000;
constexpr int32_t kThisEventPropertyFirst = 9190000;
constexpr int32_t kThisEventPropertyLast = 9199999;
constexpr int32_t kEventSelfBase = 1000000;
constexpr int32_t kEventPropertyBase = 9100000;

// Bytes such as extraBytes and pageBytes: enlarged to the stored count, filled from index 0,
// never shortened.
bool ReadByteVector(std::vector<uint8_t>& bytes) {
    int32_t count = DataFileCursor.ReadInt32();
    if (DataFileCursor.overrun || !DataFileCursor.FitsCount(count, 1)) return false;
    if (bytes.size() < static_cast<size_t>(count)) {
        if (!DataFileCursor.ChargeBlock(count, 1)) return false;
        bytes.resize(static_cast<size_t>(count));
    }
    return DataFileCursor.ReadBytes(bytes.data(), static_cast<size_t>(count));
}

// A variable number of this event's band moved to the event's own slots (the event id times 10
// plus the last digit). Computed in 64 bits: the id comes from the file and may be large.
int32_t Rebase(int32_t number, int32_t selfFirst, int32_t eventId) {
    if (number >= selfFirst && number <= kThisEventSelfLast)
        return static_cast<int32_t>(kEventSelfBase + int64_t{eventId} * 10 + number % 10);
    if (number >= kThisEventPropertyFirst && number <= kThisEventPropertyLast)
        return static_cast<int32_t>(kEventPropertyBase + int64_t{eventId} * 10 + number % 10);
    return number;
}

bool ReadTiles(MapData& map) {
    int32_t first = DataFileCursor.ReadInt32();
    if (DataFileCursor.overrun) return false;
    if (first == kNoStoredTiles) return true;
    DataFileCursor.position -= 4;
    int64_t cells = int64_t{kMapLayerCount} * map.header.width * map.header.height;
    if (!DataFileCursor.FitsCount(cells, 4)) return false;
    for (auto& layer : map.tiles)
        for (auto& column : layer)
            for (int32_t& cell : column) cell = DataFileCursor.ReadInt32();
    return !DataFileCursor.overrun;
}

bool ReadMapBody(MapData& map) {
    DataFileCursor.Skip(4);
    uint8_t letter = DataFileCursor.ReadUint8();
    if (DataFileCursor.overrun ||
        std::find(std::begin(kMapFormatLetters), std::end(kMapFormatLetters), letter) == std::end(kMapFormatLetters))
        return false;
    if (!ReadMapHeader(map.header)) return false;
    // The layers are made at the header's size whether or not the file stores their tiles.
    if (!DataFileCursor.Charge(MapLayersHeapBytes(map.header.width, map.header.height))) return false;
    map.ResetLayers();
    if (!ReadTiles(map)) return false;
    int32_t count = map.header.eventCount;
    if (count < 0 || !DataFileCursor.FitsCount(count, kMinMapEventBytes)) return false;
    // Each event comes with one default page.
    if (!DataFileCursor.ChargeBlock(count, sizeof(MapEventData)) ||
        !DataFileCursor.ChargeBlock(count, HeapBlockBytes(sizeof(EventPage)) + NewPageHeapBytes()))
        return false;
    map.events.reserve(static_cast<size_t>(count));
    // Events are read in file order and sorted once at the end; a stable sort keeps events with
    // equal ids in their file order.
    for (int32_t i = 0; i < count; ++i) {
        map.events.emplace_back();
        if (!ReadMapEvent(map.events.back())) return false;
    }
    const auto byId = [](const MapEventData& a, const MapEventData& b) { return a.id < b.id; };
    // The editor writes events in id order; only a map that is not takes the sort's buffer of as
    // many events again for a moment.
    if (!std::is_sorted(map.events.begin(), map.events.end(), byId)) {
        if (!DataFileCursor.ChargeBlock(count, sizeof(MapEventData))) return false;
        std::stable_sort(map.events.begin(), map.events.end(), byId);
        map.events.IdsChanged();
    }
    DataFileCursor.Skip(1);
    return !DataFileCursor.overrun;
}

void ResetMap(MapData& map) {
    map.header = MapHeader();
    map.ResetLayers();
    map.events.clear();
}

}  // namespace

int64_t MapLayersHeapBytes(int32_t width, int32_t height) {
    if (!ValidMapSize(width, height)) return 0;
    // Each layer is a block of columns, and each column a block of its cells.
    const int64_t layer = HeapBlockBytes(int64_t{width} * static_cast<int64_t>(sizeof(std::vector<int32_t>))) +
                          int64_t{width} * HeapBlockBytes(int64_t{height} * 4);
    return kMapLayerCount * layer;
}

bool ValidMapSize(int32_t width, int32_t height) {
    return width >= 1 && height >= 1 && width <= kMaxMapSide && height <= kMaxMapSide &&
           int64_t{width} * height <= kMaxMapCells;
}

void ShowDamagedMap(const std::string& name) {
    platform::ShowMessageBox(GetLocalizedText(u"マップ移動エラー"),
                             platform::FormatText(GetLocalizedText(u"エラー：マップデータ %s が破損しているか、\r\n"
                                                                   u"マップファイル形式ではありません。"),
                                                  name.c_str()),
                             platform::MessageBoxButtons::Ok);
}

MapHeader::MapHeader() : text(GetLocalizedText(u"なし")), wideText(Utf8ToWide(text.c_str())) {}

void MapData::ResetLayers() {
    // A header that did not come through the reader may hold any size: keep the layers empty
    // rather than allocate from it.
    bool valid = ValidMapSize(header.width, header.height);
    size_t width = valid ? static_cast<size_t>(header.width) : 0;
    size_t height = valid ? static_cast<size_t>(header.height) : 0;
    for (auto& layer : tiles) layer.assign(width, std::vector<int32_t>(height, kEmptyTileId));
}

void IdIndex::Clear(size_t count) {
    // Map ids mostly run from 0 with few gaps; the table covers them up to twice the entry count,
    // and only the stray ones go to the hash map.
    table_.assign(count * 2 + 16, -1);
    others_.clear();
}

void IdIndex::Add(int32_t id, int32_t place) {
    if (id >= 0 && static_cast<size_t>(id) < table_.size()) {
        int32_t& slot = table_[static_cast<size_t>(id)];
        if (slot < 0) slot = place;
        return;
    }
    others_.try_emplace(id, place);
}

bool PageCondition::IsMet(int32_t eventId, const NumberVariableReader& readVariable) const {
    for (size_t i = 0; i < conditionBytes.size(); ++i) {
        if ((conditionBytes[i] & 1) == 0) return true;
        // The variable side rebases the whole self band, the value side only its upper part.
        int32_t a = readVariable(Rebase(variables[i], kThisEventSelfFirst, eventId));
        int32_t b = readVariable(Rebase(values[i], kThisEventSelfValueFirst, eventId));
        if (!ComparisonHolds(conditionBytes[i] >> 4, a, b, values[i])) return false;
    }
    return true;
}

bool ReadMapHeader(MapHeader& header) {
    header.text = DataFileCursor.ReadBoundedString(kMaxMapTextBytes);
    header.wideText = DataFileCursor.WideCopy(header.text);
    header.tilesetNumber = DataFileCursor.ReadInt32();
    header.width = DataFileCursor.ReadInt32();
    header.height = DataFileCursor.ReadInt32();
    header.eventCount = DataFileCursor.ReadInt32();
    if (DataFileCursor.overrun) return false;
    if (!ValidMapSize(header.width, header.height)) {
        DataFileCursor.Fail();
        return false;
    }
    return true;
}

bool ReadMapEventHead(MapEventData& event) {
    DataFileCursor.Skip(1);
    DataFileCursor.Skip(4);
    event.id = DataFileCursor.ReadInt32();
    event.name = DataFileCursor.ReadBoundedString(kMaxMapTextBytes);
    event.wideName = DataFileCursor.WideCopy(event.name);
    event.x = DataFileCursor.ReadInt32();
    event.y = DataFileCursor.ReadInt32();
    event.pageCount = DataFileCursor.ReadInt32();
    if (DataFileCursor.overrun) return false;
    return ReadByteVector(event.extraBytes);
}

bool ReadMapEvent(MapEventData& event) {
    if (!ReadMapEventHead(event)) return false;
    int32_t count = event.pageCount;
    if (count < 0 || !DataFileCursor.FitsCount(count, kMinEventPageBytes)) {
        DataFileCursor.Fail();
        return false;
    }
    // The pages after the first are new ones, in a list made for all of them.
    if (count > 1 && (!DataFileCursor.ChargeBlock(count, sizeof(EventPage)) ||
                      !DataFileCursor.ChargeBlock(count - 1, NewPageHeapBytes())))
        return false;
    event.pages.reserve(static_cast<size_t>(count));
    if (event.pages.empty()) event.pages.emplace_back();
    // The first page goes into the record's own page, each further one into a new page. Without
    // stored pages the default page stays, ended like every other command list.
    if (count == 0) TerminateCommandList(event.pages.front().commands.Edit());
    for (int32_t i = 0; i < count; ++i) {
        if (i > 0) event.pages.emplace_back();
        if (!ReadEventPage(event.pages[static_cast<size_t>(i)])) return false;
    }
    DataFileCursor.Skip(1);
    return !DataFileCursor.overrun;
}

bool ReadEventPageHead(EventPage& page) {
    DataCursor& cursor = DataFileCursor;
    cursor.Skip(1);
    page.tileGraphicId = cursor.ReadInt32();
    page.graphicFile = DataFileCursor.ReadBoundedString(kMaxMapTextBytes);
    page.wideGraphicFile = DataFileCursor.WideCopy(page.graphicFile);
    page.direction = cursor.ReadUint8();
    page.pattern = cursor.ReadUint8();
    page.opacity = cursor.ReadUint8();
    page.blendMode = cursor.ReadUint8();
    PageCondition& condition = page.condition;
    condition.startType = cursor.ReadUint8();
    for (uint8_t& b : condition.conditionBytes) b = cursor.ReadUint8();
    for (int32_t& v : condition.variables) v = cursor.ReadInt32();
    for (int32_t& v : condition.values) v = cursor.ReadInt32();
    if (cursor.overrun) return false;
    return ReadMoveRoute(page.route, false);
}

bool ReadEventPage(EventPage& page) {
    if (!ReadEventPageHead(page)) return false;
    page.commandCount = DataFileCursor.ReadInt32();
    if (DataFileCursor.overrun || !ReadEventCommandList(page.commands.Edit(), page.commandCount)) return false;
    if (!ReadByteVector(page.pageBytes)) return false;
    DataFileCursor.Skip(1);
    return !DataFileCursor.overrun;
}

bool LoadMapFile(MapData& map, const std::string& name) {
    std::string path = DataPath + name;
    std::optional<std::vector<uint8_t>> file;
    if (!name.empty()) file = ReadDataFile(path);
    if (!file) {
        std::string text = name.empty()
                               ? std::string(GetLocalizedText(u"マップファイル名が設定されていないマップに移動しようとしました。"))
                               : platform::FormatText(GetLocalizedText(u"マップファイル %s がありません"), path.c_str());
        platform::ShowMessageBox(GetLocalizedText(u"読み込みエラー"), text, platform::MessageBoxButtons::OkCancel);
        return false;
    }
    ResetMap(map);
    DataFileCursor.Load(std::move(*file));
    DataFileHeader header;
    bool read = OpenDataFile(DataFileCursor, DataFileLayout::Map, kDataFileKindRecords, header) && ReadMapBody(map);
    // A failed check sum renames the file and ends the program.
    if (read) CheckDataFileSum(DataFileCursor, header, path);
    const bool overBudget = DataFileCursor.overBudget;
    DataFileCursor.Load({});
    if (!read) {
        ResetMap(map);
        if (overBudget)
            ShowDataFileMemoryShortage(path);
        else
            ShowDamagedMap(name);
        return false;
    }
    return true;
}
