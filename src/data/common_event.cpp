#include "data/common_event.h"

#include <algorithm>

#include "catalogue/message_catalogue.h"
#include "data/data_cursor.h"
#include "data/data_file_header.h"
#include "data/game_files.h"
#include "data/paths.h"
#include "data/text_encoding.h"
#include "platform/crt.h"
#include "platform/message_box.h"

CommonEventTable CommonEventList;

namespace {

// Version bytes of the files the runtime reads, and the bytes that may close a file.
constexpr uint8_t kCommonVersions[] = {0x8F, 0x90, 0xC9};
constexpr uint8_t kCommonTrailers[] = {0x8F, 0x90};

// Section markers inside one event. Each section ends with a marker that either ends the event
// or introduces the next section; 0 is never valid.
constexpr uint8_t kEndAfterSection1 = 0x8E;
constexpr uint8_t kSection2A = 0x8F;
constexpr uint8_t kSection2B = 0x90;
constexpr uint8_t kEndAfterSection2 = 0x8F;
constexpr uint8_t kSection3 = 0x90;
constexpr uint8_t kEndAfterSection3 = 0x90;
constexpr uint8_t kSection4 = 0x91;
constexpr uint8_t kEndAfterSection4 = 0x91;
constexpr uint8_t kSection5 = 0x92;
constexpr uint8_t kEndAfterSection5 = 0x92;

// The smallest stored event (empty name, no commands, no bytes, ended after section 1), by which
// counts are checked against the bytes that remain.
constexpr int64_t kMinCommonEventBytes = 1 + 4 + 1 + 4 + 4 + 1 + 1 + 4 + 4 + 4 + 1;

// The this-common-event self-variable band and where it lands for a given event.
constexpr int32_t kThisCommonSelfFirst = 1600000;
constexpr int32_t kThisCommonSelfLast = 1699999;
constexpr int32_t kCommonSelfBase = 15000000;

template <typename T, size_t N>
bool OneOf(const T (&values)[N], T value) {
    for (T v : values)
        if (v == value) return true;
    return false;
}

void ShowUnexpectedMarker() {
    platform::ShowMessageBox(GetLocalizedText(u"読み込み失敗"),
                             GetLocalizedText(u"コモンイベントファイルの読み込みに失敗しました。\r\n"
                                              u"データのバージョンが違う可能性があります、最新ツールでロードしてください。"));
}

void ShowDamagedFile(const std::string& path) {
    platform::ShowMessageBox("Error",
                             platform::FormatText(GetLocalizedText(u"コモンイベントファイル \"%s\"が破損しています。"),
                                                  path.c_str()));
}

// The heap block of a list as it stands.
template <typename T>
int64_t BlockOf(const std::vector<T>& list) {
    return HeapBlockBytes(static_cast<int64_t>(list.capacity() * sizeof(T)));
}

// What a new record holds on the heap: its default command, bytes, text lists and self-variable
// texts. Every record a file makes is charged this besides the record itself.
int64_t NewRecordHeapBytes() {
    static const int64_t bytes = [] {
        const CommonEventRecord record;
        int64_t sum = BlockOf(record.commands) + BlockOf(record.byteList) + BlockOf(record.textList) +
                      BlockOf(record.wideTextList) + BlockOf(record.kindBytes) + BlockOf(record.textLists) +
                      BlockOf(record.wideTextLists) + BlockOf(record.numberLists) + BlockOf(record.numbers) +
                      BlockOf(record.selfVariableTexts) + BlockOf(record.wideSelfVariableTexts);
        return sum;
    }();
    return bytes;
}

// Charges `count` records made for the file.
bool ChargeRecords(int32_t count) {
    return DataFileCursor.ChargeBlock(count, sizeof(CommonEventRecord)) &&
           DataFileCursor.ChargeBlock(count, NewRecordHeapBytes());
}

// Enlarges the list to `count` entries (never shortens it), charging the larger list to the file's
// budget; false past the budget.
template <typename T>
bool EnlargeTo(std::vector<T>& list, int32_t count) {
    if (list.size() >= static_cast<size_t>(count)) return true;
    if (!DataFileCursor.ChargeBlock(count, sizeof(T))) return false;
    list.resize(static_cast<size_t>(count));
    return true;
}

// A stored count of items of at least `bytesEach` bytes: false (the file damaged) when negative
// or more than the remaining bytes hold.
bool ReadCount(int32_t& count, int64_t bytesEach) {
    count = DataFileCursor.ReadInt32();
    return !DataFileCursor.overrun && DataFileCursor.FitsCount(count, bytesEach);
}

bool ReadStrings(std::vector<std::string>& list, size_t maxBytes) {
    int32_t count = 0;
    if (!ReadCount(count, 4) || !EnlargeTo(list, count)) return false;
    for (int32_t i = 0; i < count; ++i) list[static_cast<size_t>(i)] = DataFileCursor.ReadBoundedString(maxBytes);
    return !DataFileCursor.overrun;
}

bool ReadInts(std::vector<int32_t>& list) {
    int32_t count = 0;
    if (!ReadCount(count, 4) || !EnlargeTo(list, count)) return false;
    for (int32_t i = 0; i < count; ++i) list[static_cast<size_t>(i)] = DataFileCursor.ReadInt32();
    return !DataFileCursor.overrun;
}

bool CopyWide(const std::vector<std::string>& texts, std::vector<std::u16string>& wide) {
    if (!EnlargeTo(wide, static_cast<int32_t>(texts.size()))) return false;
    wide.resize(texts.size());
    for (size_t i = 0; i < texts.size(); ++i) wide[i] = DataFileCursor.WideCopy(texts[i]);
    return !DataFileCursor.overrun;
}

// The sections after the first, each introduced by the marker that ends the one before.
bool ReadSection2(CommonEventRecord& record) {
    if (!ReadStrings(record.textList, kMaxCommonTextBytes) || !CopyWide(record.textList, record.wideTextList))
        return false;
    int32_t count = 0;
    if (!ReadCount(count, 1) || !DataFileCursor.ChargeBlock(count, 1)) return false;
    record.kindBytes.assign(static_cast<size_t>(count), 0);
    if (!DataFileCursor.ReadBytes(record.kindBytes.data(), record.kindBytes.size())) return false;
    if (!ReadCount(count, 4) || !EnlargeTo(record.textLists, count)) return false;
    for (int32_t i = 0; i < count; ++i)
        if (!ReadStrings(record.textLists[static_cast<size_t>(i)], kMaxCommonTextBytes)) return false;
    if (!ReadCount(count, 4) || !EnlargeTo(record.numberLists, count)) return false;
    for (int32_t i = 0; i < count; ++i)
        if (!ReadInts(record.numberLists[static_cast<size_t>(i)])) return false;
    return ReadInts(record.numbers);
}

bool ReadSection3(CommonEventRecord& record) {
    record.extraNumber = DataFileCursor.ReadInt32();
    for (std::string& text : record.selfVariableTexts) text = DataFileCursor.ReadBoundedString(kMaxSelfVariableTextBytes);
    return CopyWide(record.selfVariableTexts, record.wideSelfVariableTexts);
}

bool ReadSection4(CommonEventRecord& record) {
    record.extraText = DataFileCursor.ReadBoundedString(kMaxCommonExtraTextBytes);
    record.wideExtraText = DataFileCursor.WideCopy(record.extraText);
    return !DataFileCursor.overrun;
}

bool ReadSection5(CommonEventRecord& record) {
    record.extraText2 = DataFileCursor.ReadBoundedString(kMaxCommonExtraTextBytes);
    record.wideExtraText2 = DataFileCursor.WideCopy(record.extraText2);
    record.returnSelfVariable = DataFileCursor.ReadInt32();
    return !DataFileCursor.overrun;
}

// What a section marker asks for.
enum class MarkerResult { Fail, End, Next };

MarkerResult ReadMarker(uint8_t endMarker, uint8_t nextA, uint8_t nextB, bool unknownReadsNext) {
    uint8_t marker = DataFileCursor.ReadUint8();
    if (DataFileCursor.overrun || marker == 0) return MarkerResult::Fail;
    if (marker == endMarker) return MarkerResult::End;
    if (marker == nextA || marker == nextB) return MarkerResult::Next;
    ShowUnexpectedMarker();
    return unknownReadsNext ? MarkerResult::Next : MarkerResult::End;
}

// Reads `count` events from the cursor into `records` (which already holds them), numbering them
// from `firstNumber`. The index of the first event that failed, or -1 when all were read.
int ReadEvents(std::vector<CommonEventRecord>& records, size_t firstIndex, int32_t count, int32_t firstNumber) {
    for (int32_t i = 0; i < count; ++i) {
        CommonEventRecord& record = records[firstIndex + static_cast<size_t>(i)];
        bool read = ReadCommonEvent(record);
        record.number = firstNumber + i;
        if (!read) return i;
    }
    return -1;
}

}  // namespace

CommonEventTable::CommonEventTable() { events.emplace_back(); }

bool ReadCommonEvent(CommonEventRecord& record) {
    DataCursor& cursor = DataFileCursor;
    record.textList.assign(kCommonTextListSize, std::string());
    record.wideTextList.assign(kCommonTextListSize, std::u16string());
    record.kindBytes.assign(kCommonKindByteCount, 0);
    record.textLists.assign(kCommonListCount, {});
    record.numberLists.assign(kCommonListCount, {});
    record.numbers.assign(kCommonNumberCount, 0);

    uint8_t start = cursor.ReadUint8();
    if (cursor.overrun || start == 0) return false;
    record.number = cursor.ReadInt32();
    record.trigger = cursor.ReadUint8();
    record.conditionVariable = cursor.ReadInt32();
    record.conditionValue = cursor.ReadInt32();
    record.settingByteA = cursor.ReadUint8();
    record.settingByteB = cursor.ReadUint8();
    record.name = DataFileCursor.ReadBoundedString(kMaxCommonTextBytes);
    record.wideName = DataFileCursor.WideCopy(record.name);
    int32_t commandCount = cursor.ReadInt32();
    if (cursor.overrun || !ReadEventCommandList(record.commands, commandCount)) return false;
    int32_t byteCount = 0;
    if (!ReadCount(byteCount, 1) || !EnlargeTo(record.byteList, byteCount)) return false;
    if (!cursor.ReadBytes(record.byteList.data(), static_cast<size_t>(byteCount))) return false;
    if (byteCount > 0) {
        record.byteListText = DataFileCursor.ReadBoundedString(kMaxCommonTextBytes);
        record.wideByteListText = DataFileCursor.WideCopy(record.byteListText);
    }

    // Marker 1 reads section 2 for any value but 0 and the end marker.
    MarkerResult next = ReadMarker(kEndAfterSection1, kSection2A, kSection2B, true);
    if (next != MarkerResult::Next) return next == MarkerResult::End;
    if (!ReadSection2(record)) return false;
    next = ReadMarker(kEndAfterSection2, kSection3, kSection3, false);
    if (next != MarkerResult::Next) return next == MarkerResult::End;
    if (!ReadSection3(record)) return false;
    next = ReadMarker(kEndAfterSection3, kSection4, kSection4, false);
    if (next != MarkerResult::Next) return next == MarkerResult::End;
    if (!ReadSection4(record)) return false;
    next = ReadMarker(kEndAfterSection4, kSection5, kSection5, false);
    if (next != MarkerResult::Next) return next == MarkerResult::End;
    if (!ReadSection5(record)) return false;
    // The last marker has no section after it: anything but its end value (0 included) is only
    // reported.
    uint8_t marker = cursor.ReadUint8();
    if (cursor.overrun) return false;
    if (marker != kEndAfterSection5) ShowUnexpectedMarker();
    return true;
}

bool CommonEventRecord::IsConditionMet(const NumberVariableReader& readVariable) const {
    int32_t variable = conditionVariable;
    if (variable >= kThisCommonSelfFirst && variable <= kThisCommonSelfLast)
        variable = static_cast<int32_t>(kCommonSelfBase + int64_t{number} * 100 + variable % 100);
    return ComparisonHolds(trigger >> 4, readVariable(variable), conditionValue, conditionValue);
}

void ResizeCommonEventList(int32_t count) {
    CommonEventList.events.resize(static_cast<size_t>(std::max(count, 0)));
    for (size_t i = 0; i < CommonEventList.events.size(); ++i)
        CommonEventList.events[i].number = static_cast<int32_t>(i);
}

void EnsureCommonEventListNotEmpty() {
    if (CommonEventList.events.empty()) CommonEventList.events.emplace_back();
}

bool LoadCommonEvents(const std::string& name) {
    std::string path = DataPath + name;
    std::optional<std::vector<uint8_t>> file = ReadDataFile(path);
    if (!file) {
        platform::ShowMessageBox(GetLocalizedText(u"読み込みエラー"),
                                 GetLocalizedText(u"コモンイベントデータの読み込みに失敗しました"));
        return false;
    }
    DataFileCursor.Load(std::move(*file));
    DataFileHeader header;
    if (!OpenDataFile(DataFileCursor, DataFileLayout::Standard, kDataFileKindCommonEvents, header)) {
        DataFileCursor.Load({});
        ShowDamagedFile(path);
        return false;
    }
    uint8_t version = DataFileCursor.ReadUint8();
    if (!DataFileCursor.overrun && !OneOf(kCommonVersions, version)) {
        DataFileCursor.Load({});
        return false;
    }
    int32_t count = 0;
    bool read = !DataFileCursor.overrun && ReadCount(count, kMinCommonEventBytes) && count <= kMaxCommonEventCount &&
                ChargeRecords(count);
    // The events are read into a list of their own, which replaces the live one only once every
    // event was read: a file refused part-way (damaged, or past the budget on a reload in test play)
    // leaves the game its common events whole. The records that stay keep the fields of sections
    // the file lacks, so they start as copies of the live ones; a read replaces the commands whole,
    // so the copies are made without them.
    std::vector<CommonEventRecord> loaded;
    if (read) {
        loaded.reserve(static_cast<size_t>(count));
        for (int32_t i = 0; i < count; ++i) {
            if (static_cast<size_t>(i) >= CommonEventList.size()) {
                loaded.emplace_back();
                continue;
            }
            CommonEventRecord& existing = CommonEventList[static_cast<size_t>(i)];
            std::vector<EventCommand> commands = std::move(existing.commands);
            existing.commands.clear();
            loaded.push_back(existing);
            existing.commands = std::move(commands);
        }
        read = ReadEvents(loaded, 0, count, 0) < 0;
    }
    uint8_t trailer = read ? DataFileCursor.ReadUint8() : 0;
    read = read && !DataFileCursor.overrun;
    bool trailerValid = OneOf(kCommonTrailers, trailer);
    // A failed check sum renames the file and ends the program.
    if (read && trailerValid) CheckDataFileSum(DataFileCursor, header, path);
    const bool overBudget = DataFileCursor.overBudget;
    DataFileCursor.Load({});
    if (!read) {
        if (overBudget)
            ShowDataFileMemoryShortage(path);
        else
            ShowDamagedFile(path);
        return false;
    }
    CommonEventList.events = std::move(loaded);
    return trailerValid;
}

int ImportCommonEvents(const std::string& path, int32_t firstNumber) {
    // Relative to the game folder, not the data folder.
    std::optional<std::vector<uint8_t>> file = ReadDataFile(AbsoluteGamePath(path));
    if (!file) return -1;
    DataFileCursor.Load(std::move(*file));
    int32_t magic = DataFileCursor.ReadInt32();
    int32_t count = DataFileCursor.ReadInt32();
    bool valid = !DataFileCursor.overrun && (magic == kCommonImportMagicCodePage || magic == kCommonImportMagicUtf8) &&
                 firstNumber >= 0 && DataFileCursor.FitsCount(count, kMinCommonEventBytes) &&
                 int64_t{firstNumber} + count <= kMaxCommonEventCount;
    if (!valid) {
        DataFileCursor.Load({});
        return -1;
    }
    DataFileCursor.isUtf8 = magic == kCommonImportMagicUtf8 ? 1 : 0;
    if (!ChargeRecords(count)) {
        DataFileCursor.Load({});
        return -1;
    }
    // The events are read into copies of the records they replace (fields of sections that the
    // file lacks keep their values) and take their places only when every one was read. A read
    // replaces the commands whole, so the copies are made without them.
    std::vector<CommonEventRecord> imported;
    imported.reserve(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) {
        size_t index = static_cast<size_t>(firstNumber + i);
        if (index >= CommonEventList.size()) {
            imported.emplace_back();
            continue;
        }
        CommonEventRecord& existing = CommonEventList[index];
        std::vector<EventCommand> commands = std::move(existing.commands);
        existing.commands.clear();
        imported.push_back(existing);
        existing.commands = std::move(commands);
    }
    bool read = ReadEvents(imported, 0, count, firstNumber) < 0;
    DataFileCursor.Load({});
    if (!read) return -1;
    size_t end = static_cast<size_t>(firstNumber + count);
    if (CommonEventList.size() < end) ResizeCommonEventList(static_cast<int32_t>(end));
    for (int32_t i = 0; i < count; ++i)
        CommonEventList[static_cast<size_t>(firstNumber + i)] = std::move(imported[static_cast<size_t>(i)]);
    return count;
}

std::map<std::string, int> CommonEventNameIndex;

void RebuildCommonEventNameIndex() {
    CommonEventNameIndex.clear();
    for (size_t number = 0; number < CommonEventList.size(); ++number) {
        const std::string& name = CommonEventList[number].name;
        if (!name.empty()) CommonEventNameIndex[name] = static_cast<int>(number);
    }
}
