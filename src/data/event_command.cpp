#include "data/event_command.h"

#include <algorithm>

#include "data/data_cursor.h"

bool ReadEventCommand(EventCommand& command) {
    DataCursor& cursor = DataFileCursor;
    int8_t argumentCount = cursor.ReadInt8();
    // Every command holds at least its code.
    if (cursor.overrun || argumentCount < 1) {
        cursor.Fail();
        return false;
    }
    if (!cursor.FitsCount(argumentCount, 4)) return false;
    // Arguments beyond those the command holds in itself take a block of their own.
    if (static_cast<size_t>(argumentCount) > ArgumentList::kInline && !cursor.ChargeBlock(argumentCount, 4))
        return false;
    command.arguments.resize(static_cast<size_t>(argumentCount));
    for (int32_t& argument : command.arguments) argument = cursor.ReadInt32();
    command.indent = cursor.ReadUint8();
    int8_t stringCount = cursor.ReadInt8();
    if (cursor.overrun || stringCount < 0) {
        cursor.Fail();
        return false;
    }
    // Each string takes at least its length word.
    if (!cursor.FitsCount(stringCount, 4) || !cursor.ChargeBlock(stringCount, sizeof(std::string))) return false;
    command.strings.resize(static_cast<size_t>(stringCount));
    for (std::string& text : command.strings) {
        text = cursor.ReadString();
        if (cursor.overrun) return false;
    }
    int8_t routeFlag = cursor.ReadInt8();
    if (cursor.overrun || routeFlag < 0) {
        cursor.Fail();
        return false;
    }
    if (routeFlag > 0) {
        if (!cursor.ChargeBlock(1, sizeof(MoveRoute))) return false;
        command.routes.emplace_back();
        if (!ReadMoveRoute(command.routes.back(), false)) return false;
    }
    return !cursor.overrun;
}

bool ReadEventCommandList(std::vector<EventCommand>& list, int32_t count) {
    if (count < 0) {
        DataFileCursor.Fail();
        return false;
    }
    // The list holds its terminator even when the file stores no command.
    if (!DataFileCursor.FitsCount(count, kMinEventCommandBytes) ||
        !DataFileCursor.ChargeBlock(std::max(count, 1), sizeof(EventCommand)))
        return false;
    // Made in place rather than copied from a blank command: lists of thousands are read on
    // every map set-up.
    list.clear();
    list.resize(static_cast<size_t>(count));
    for (EventCommand& command : list)
        if (!ReadEventCommand(command)) return false;
    TerminateCommandList(list);
    return true;
}

void TerminateCommandList(std::vector<EventCommand>& list) {
    if (list.empty()) list.emplace_back();
    EventCommand& last = list.back();
    if (last.arguments.empty()) last.arguments.push_back(0);
    last.arguments[0] = kTerminatorCommandCode;
}

bool ComparisonHolds(int comparison, int32_t a, int32_t b, int32_t bitsTarget) {
    switch (static_cast<ConditionComparison>(comparison)) {
        case ConditionComparison::Greater: return a > b;
        case ConditionComparison::GreaterOrEqual: return a >= b;
        case ConditionComparison::Equal: return a == b;
        case ConditionComparison::LessOrEqual: return a <= b;
        case ConditionComparison::Less: return a < b;
        case ConditionComparison::NotEqual: return a != b;
        case ConditionComparison::AllBitsSet: return (a & b) == bitsTarget;
    }
    return false;
}
