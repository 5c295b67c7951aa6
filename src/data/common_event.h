// Common events: the game's shared command lists, numbered from 0, started by their trigger
// (autorun, or parallel while a condition on a variable holds) or called from other events.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "data/event_command.h"

// The default start condition: trigger kind none, comparison "equal".
constexpr uint8_t kDefaultCommonEventTrigger = 0x20;
// The most common events a file or an import may hold: the variable numbers that address a
// common event's self variables have room for the numbers 0 to 9,999 only.
constexpr int32_t kMaxCommonEventCount = 10000;
// Sizes that every read starts from (and that the stored lists never shrink below).
constexpr size_t kCommonTextListSize = 11;
constexpr size_t kCommonKindByteCount = 10;
constexpr size_t kCommonListCount = 10;
constexpr size_t kCommonNumberCount = 5;
constexpr size_t kCommonSelfVariableCount = 100;
// Text limits in bytes (without the NUL).
constexpr size_t kMaxCommonTextBytes = 511;
constexpr size_t kMaxSelfVariableTextBytes = 255;
constexpr size_t kMaxCommonExtraTextBytes = 2047;
// The magic numbers of an import file: text in the game's code page, or UTF-8.
constexpr int32_t kCommonImportMagicCodePage = 0x030C386C;
constexpr int32_t kCommonImportMagicUtf8 = 0x030C386D;

struct CommonEventRecord {
    // Always the record's index in the list.
    int32_t number = 0;
    std::string name;
    std::u16string wideName;
    // Low nibble: trigger kind (0 none, 1 autorun, 2 parallel while the condition holds, 3
    // parallel always). High nibble: the ConditionComparison of the run condition.
    uint8_t trigger = kDefaultCommonEventTrigger;
    int32_t conditionVariable = 2000000;
    // Compared as stored (never read as a variable number).
    int32_t conditionValue = 0;
    uint8_t settingByteA = 0;
    uint8_t settingByteB = 0;
    std::vector<EventCommand> commands;
    std::vector<uint8_t> byteList{0};
    std::string byteListText;
    std::u16string wideByteListText;
    std::vector<std::string> textList = std::vector<std::string>(kCommonTextListSize);
    std::vector<std::u16string> wideTextList = std::vector<std::u16string>(kCommonTextListSize);
    std::vector<uint8_t> kindBytes = std::vector<uint8_t>(kCommonKindByteCount);
    std::vector<std::vector<std::string>> textLists = std::vector<std::vector<std::string>>(kCommonListCount);
    // Kept empty.
    std::vector<std::vector<std::u16string>> wideTextLists;
    std::vector<std::vector<int32_t>> numberLists = std::vector<std::vector<int32_t>>(kCommonListCount);
    std::vector<int32_t> numbers = std::vector<int32_t>(kCommonNumberCount);
    std::vector<std::string> selfVariableTexts = std::vector<std::string>(kCommonSelfVariableCount);
    std::vector<std::u16string> wideSelfVariableTexts = std::vector<std::u16string>(kCommonSelfVariableCount);
    int32_t extraNumber = 0;
    std::string extraText;
    std::u16string wideExtraText;
    // The self variable (0 to 99) whose value a call returns; -1 none.
    int32_t returnSelfVariable = -1;
    std::string extraText2;
    std::u16string wideExtraText2;

    CommonEventRecord() { AppendEmptyCommand(); }
    // Puts one default command into the command list.
    void AppendEmptyCommand() { commands.emplace_back(); }
    // Whether the run condition holds; the variable is read through `readVariable`, with this
    // common event's own self variables rebased to it.
    bool IsConditionMet(const NumberVariableReader& readVariable) const;
};

// All common events, indexed by number; never left empty by its owners.
struct CommonEventTable {
    std::vector<CommonEventRecord> events;

    // An empty list made non-empty.
    CommonEventTable();
    size_t size() const { return events.size(); }
    bool empty() const { return events.empty(); }
    CommonEventRecord& operator[](size_t i) { return events[i]; }
    const CommonEventRecord& operator[](size_t i) const { return events[i]; }
};

// The game's common events; reset by assigning a fresh CommonEventTable.
extern CommonEventTable CommonEventList;

// Loads DataPath + `name` into CommonEventList (the callers pass "BasicData/CommonEvent.dat"),
// which the events replace whole once all of them were read: a file refused part-way leaves the
// list as it was. A missing or damaged file is shown in a message box, and so is one whose records
// would pass the memory budget (as a memory shortage); a wrong version or trailer byte gives false
// without a message; a failed check sum renames the file and ends the program.
bool LoadCommonEvents(const std::string& name);
// Reads one common event from DataFileCursor; false when the event is damaged. Sections that the
// file does not hold keep the values the record had.
bool ReadCommonEvent(CommonEventRecord& record);
// Reads the events of an import file (a path in the game folder, or absolute) into the records from `firstNumber`
// on, growing the list when it is shorter. The number of events read, or -1 when the file does
// not open, its magic is wrong or it is damaged; the list is then left as it was.
int ImportCommonEvents(const std::string& path, int32_t firstNumber);
// Appends default records until the list holds `count`, or shortens it; numbers every record
// by its index.
void ResizeCommonEventList(int32_t count);
// Gives an empty list one default event numbered 0.
void EnsureCommonEventListNotEmpty();

// The common events inside the data folder.
inline constexpr const char* kCommonEventFile = "BasicData/CommonEvent.dat";
// Common-event name to number; for a name used twice, the higher number.
extern std::map<std::string, int> CommonEventNameIndex;
// Fills CommonEventNameIndex from the non-empty names of CommonEventList.
void RebuildCommonEventNameIndex();
