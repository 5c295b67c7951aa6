#include "data/move_route.h"

#include <algorithm>

#include "data/data_cursor.h"
#include "data/text_encoding.h"

namespace {

// The smallest stored step: code, argument count and text length.
constexpr int64_t kMinMoveCommandBytes = 3;

bool ReadByte(bool fromSave, uint8_t& out) {
    if (fromSave) return SaveDataCursor.ReadUint8(out);
    out = DataFileCursor.ReadUint8();
    return !DataFileCursor.overrun;
}

bool ReadInt32(bool fromSave, int32_t& out) {
    if (fromSave) return SaveDataCursor.ReadInt32(out);
    out = DataFileCursor.ReadInt32();
    return !DataFileCursor.overrun;
}

// Marks the cursor being read as damaged.
void FailCursor(bool fromSave) {
    if (fromSave)
        SaveDataCursor.overrun = true;
    else
        DataFileCursor.Fail();
}

// Whether `count` items of `bytesEach` bytes still fit in the cursor being read.
bool Fits(bool fromSave, int64_t count, int64_t bytesEach) {
    if (!fromSave) return DataFileCursor.FitsCount(count, bytesEach);
    int64_t remaining = SaveDataCursor.size - static_cast<int64_t>(SaveDataCursor.position);
    if (count < 0 || remaining < 0 || count * bytesEach > remaining) {
        SaveDataCursor.overrun = true;
        return false;
    }
    return true;
}

// Charges a block of `count` items of `bytesEach` bytes to the budget of the cursor being read.
bool ChargeBlock(bool fromSave, int64_t count, int64_t bytesEach) {
    return fromSave ? SaveDataCursor.ChargeBlock(count, bytesEach) : DataFileCursor.ChargeBlock(count, bytesEach);
}

// The part of a step text that the save form can hold. Step texts are kept as the file stored
// them, in UTF-8 or in the game's code page: a UTF-8 text is cut at a character boundary, any
// other at the byte limit (looking for UTF-8 boundaries in code-page bytes could cut it to nothing).
std::string StorableStepText(const std::string& text) {
    std::string body = text.substr(0, text.find('\0'));
    if (body.size() <= kMaxMoveCommandTextBytes) return body;
    size_t keep = kMaxMoveCommandTextBytes;
    if (IsValidUtf8(body.c_str()))
        while (keep > 0 && (static_cast<unsigned char>(body[keep]) & 0xC0) == 0x80) --keep;
    body.resize(keep);
    return body;
}

}  // namespace

void MoveCommand::WriteSave() const {
    SaveDataCursor.WriteUint8(code);
    // The count is one byte: a step never stores more arguments than its count says.
    size_t count = std::min(arguments.size(), kMaxMoveCommandArguments);
    SaveDataCursor.WriteUint8(static_cast<uint8_t>(count));
    for (size_t i = 0; i < count; ++i) SaveDataCursor.WriteInt32(arguments[i]);
    // The 8-bit length counts the NUL, so a longer text keeps its first 254 bytes and the stored
    // length always agrees with the stored bytes.
    SaveDataCursor.WriteString8(StorableStepText(text));
}

bool MoveRoute::WriteSave() const {
    // Stored order: moveType comes fourth.
    SaveDataCursor.WriteUint8(animationSpeed);
    SaveDataCursor.WriteUint8(moveSpeed);
    SaveDataCursor.WriteUint8(moveFrequency);
    SaveDataCursor.WriteUint8(moveType);
    SaveDataCursor.WriteUint8(options);
    SaveDataCursor.WriteUint8(routeFlags);
    SaveDataCursor.WriteInt32(static_cast<int32_t>(commands.size()));
    for (const MoveCommand& command : commands) command.WriteSave();
    return true;
}

bool ReadMoveCommand(MoveCommand& command, bool fromSave) {
    uint8_t count = 0;
    if (!ReadByte(fromSave, command.code) || !ReadByte(fromSave, count)) return false;
    if (!Fits(fromSave, count, 4) || !ChargeBlock(fromSave, count, 4)) return false;
    command.arguments.resize(count);
    for (int32_t& argument : command.arguments)
        if (!ReadInt32(fromSave, argument)) return false;
    if (fromSave) return SaveDataCursor.ReadString8(command.text);
    uint8_t length = DataFileCursor.ReadUint8();
    if (DataFileCursor.overrun || !DataFileCursor.FitsCount(length, 1)) return false;
    std::string bytes(length, '\0');
    DataFileCursor.ReadBytes(bytes.data(), length);
    // The text is the bytes before the first NUL; a length of 0 gives an empty text.
    command.text = bytes.substr(0, bytes.find('\0'));
    return DataFileCursor.Charge(HeapBytesOf(command.text));
}

bool ReadMoveRoute(MoveRoute& route, bool fromSave) {
    uint8_t bytes[6];
    int32_t count = 0;
    for (uint8_t& b : bytes)
        if (!ReadByte(fromSave, b)) return false;
    if (!ReadInt32(fromSave, count)) return false;
    route.animationSpeed = bytes[0];
    route.moveSpeed = bytes[1];
    route.moveFrequency = bytes[2];
    route.moveType = bytes[3];
    route.options = bytes[4];
    route.routeFlags = bytes[5];
    if (count < 0 || count > kMaxMoveRouteCommands) {
        FailCursor(fromSave);
        return false;
    }
    if (!Fits(fromSave, count, kMinMoveCommandBytes) || !ChargeBlock(fromSave, count, sizeof(MoveCommand)))
        return false;
    route.commands.assign(static_cast<size_t>(count), MoveCommand());
    for (MoveCommand& command : route.commands)
        if (!ReadMoveCommand(command, fromSave)) return false;
    return true;
}
