#include "data/data_cursor.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "catalogue/message_catalogue.h"
#include "data/compiled_text.h"
#include "data/text_encoding.h"
#include "platform/message_box.h"

DataCursor DataFileCursor;
SaveCursor SaveDataCursor;
int32_t SaveFormatVersion = 142;
bool DatabaseViaSaveCursor = false;
int64_t DataFileMemoryBudget = kDataFileMemoryBudget;
int64_t SaveMemoryBudget = kSaveMemoryBudget;

namespace {

// The C library's heap: a chunk holds 8 bytes of its own, is a multiple of 16 and at least 32.
constexpr int64_t kHeapChunkOverhead = 8;
constexpr int64_t kHeapChunkAlignment = 16;
constexpr int64_t kHeapChunkMinimum = 32;

int64_t BytesCharged = 0;
int64_t SaveBytesCharged = 0;

template <typename Text>
int64_t HeapBytesOfText(const Text& text) {
    // A short text lives inside the string object (no heap block of its own).
    const auto* chars = reinterpret_cast<const unsigned char*>(text.data());
    const auto* self = reinterpret_cast<const unsigned char*>(&text);
    if (chars >= self && chars < self + sizeof(Text)) return 0;
    return HeapBlockBytes(static_cast<int64_t>((text.capacity() + 1) * sizeof(typename Text::value_type)));
}

template <typename T>
T FromLittleEndian(const uint8_t* bytes) {
    using U = std::make_unsigned_t<T>;
    U value = 0;
    for (size_t i = 0; i < sizeof(T); ++i) value |= static_cast<U>(static_cast<U>(bytes[i]) << (8 * i));
    return static_cast<T>(value);
}

template <typename T>
void ToLittleEndian(T value, uint8_t* bytes) {
    using U = std::make_unsigned_t<T>;
    U u = static_cast<U>(value);
    for (size_t i = 0; i < sizeof(T); ++i) bytes[i] = static_cast<uint8_t>(u >> (8 * i));
}

// The text up to its first NUL.
std::string UpToNul(const uint8_t* bytes, size_t n) {
    if (n == 0) return {};
    const void* nul = std::memchr(bytes, 0, n);
    return std::string(reinterpret_cast<const char*>(bytes), nul ? static_cast<const uint8_t*>(nul) - bytes : n);
}

// The longest prefix of at most `maxBytes` bytes that does not end inside a UTF-8 character.
size_t CutAtCharacter(const std::string& text, size_t maxBytes) {
    if (text.size() <= maxBytes) return text.size();
    size_t cut = maxBytes;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    return cut;
}

// The budget steps that both cursors share: a negative amount marks the data damaged, one past
// what is left marks it refused for its memory (`overBudget` besides `overrun`); `counter` sums
// what was taken.
template <typename Cursor>
bool TakeFromBudget(Cursor& cursor, int64_t bytes, int64_t& counter) {
    if (bytes < 0 || bytes > cursor.budgetLeft) {
        cursor.overrun = true;
        if (bytes >= 0) {
            cursor.overBudget = true;
            cursor.budgetLeft = -1;
        }
        return false;
    }
    cursor.budgetLeft -= bytes;
    counter += bytes;
    return true;
}

// The heap block of `count` items of `bytesEach` bytes, taken from the budget.
template <typename Cursor>
bool TakeBlockFromBudget(Cursor& cursor, int64_t count, int64_t bytesEach, int64_t& counter) {
    if (count < 0) return TakeFromBudget(cursor, -1, counter);
    // Compared before multiplying: the count comes from the data.
    if (bytesEach > 0 && count > cursor.budgetLeft / bytesEach) return TakeFromBudget(cursor, INT64_MAX, counter);
    return TakeFromBudget(cursor, HeapBlockBytes(count * bytesEach), counter);
}

}  // namespace

int64_t HeapBlockBytes(int64_t bytes) {
    if (bytes <= 0) return 0;
    const int64_t chunk = (bytes + kHeapChunkOverhead + kHeapChunkAlignment - 1) / kHeapChunkAlignment * kHeapChunkAlignment;
    return std::max(chunk, kHeapChunkMinimum);
}

int64_t HeapBytesOf(const std::string& text) { return HeapBytesOfText(text); }
int64_t HeapBytesOf(const std::u16string& text) { return HeapBytesOfText(text); }

int64_t DataFileBytesCharged() { return BytesCharged; }
int64_t SaveDataBytesCharged() { return SaveBytesCharged; }

void ShowDataFileMemoryShortage(const std::string& path) {
    platform::ShowMessageBox(GetLocalizedText(u"読み込みエラー"),
                             path + "\r\n" + GetLocalizedText(u"メモリが確保できませんでした"),
                             platform::MessageBoxButtons::Ok);
}

// ---- DataCursor ----

void DataCursor::Load(std::vector<uint8_t> bytes) {
    buffer = std::move(bytes);
    position = 0;
    overrun = false;
    overBudget = false;
    budgetLeft = DataFileMemoryBudget - static_cast<int64_t>(buffer.size());
    // Positions are 32-bit: a file beyond their reach is refused whole rather than misread.
    if (buffer.size() > static_cast<size_t>(INT32_MAX)) {
        buffer.clear();
        overrun = true;
    }
}

size_t DataCursor::Remaining() const {
    if (position < 0 || static_cast<size_t>(position) > buffer.size()) return 0;
    return buffer.size() - static_cast<size_t>(position);
}

bool DataCursor::FitsCount(int64_t count, int64_t bytesEach) {
    if (count < 0 || (bytesEach > 0 && count > static_cast<int64_t>(Remaining()) / bytesEach)) {
        overrun = true;
        return false;
    }
    return true;
}

bool DataCursor::Charge(int64_t bytes) { return TakeFromBudget(*this, bytes, BytesCharged); }

bool DataCursor::ChargeBlock(int64_t count, int64_t bytesEach) {
    return TakeBlockFromBudget(*this, count, bytesEach, BytesCharged);
}

std::u16string DataCursor::WideCopy(const std::string& text) {
    std::u16string wide = Utf8ToWide(text.c_str());
    if (!Charge(HeapBytesOf(wide))) return {};
    return wide;
}

std::string DataCursor::Charged(std::string text) {
    if (!Charge(HeapBytesOf(text))) return {};
    return text;
}

bool DataCursor::Take(void* out, size_t n) {
    if (n > Remaining()) {
        overrun = true;
        if (out) std::memset(out, 0, n);
        return false;
    }
    if (out && n) std::memcpy(out, buffer.data() + position, n);
    position += static_cast<int32_t>(n);
    return true;
}

int8_t DataCursor::ReadInt8() {
    uint8_t b[1];
    return Take(b, 1) ? static_cast<int8_t>(b[0]) : 0;
}

uint8_t DataCursor::ReadUint8() {
    uint8_t b[1];
    return Take(b, 1) ? b[0] : 0;
}

int16_t DataCursor::ReadInt16() {
    uint8_t b[2];
    return Take(b, 2) ? FromLittleEndian<int16_t>(b) : 0;
}

uint16_t DataCursor::ReadUint16() {
    uint8_t b[2];
    return Take(b, 2) ? FromLittleEndian<uint16_t>(b) : 0;
}

int32_t DataCursor::ReadInt32() {
    uint8_t b[4];
    return Take(b, 4) ? FromLittleEndian<int32_t>(b) : 0;
}

bool DataCursor::ReadBytes(void* out, size_t n) { return Take(out, n); }

void DataCursor::Skip(size_t n) { Take(nullptr, n); }

std::string DataCursor::ReadRawString() { return Charged(TakeRawString()); }

std::string DataCursor::TakeRawString() {
    uint8_t b[4];
    if (!Take(b, 4)) return {};
    int32_t length = FromLittleEndian<int32_t>(b);
    if (!FitsCount(length, 1)) {
        position -= 4;  // a failed read leaves the position where it was
        return {};
    }
    std::string text = UpToNul(buffer.data() + position, static_cast<size_t>(length));
    position += length;
    return text;
}

std::string DataCursor::ReadString() {
    std::string text = TakeRawString();
    if (isUtf8 == 0 && !text.empty()) text = CodePageToUtf8(text.c_str(), nullptr, CurrentLocaleName());
    return Charged(std::move(text));
}

std::string DataCursor::ReadBoundedString(size_t maxBytes) {
    std::string text = TakeRawString();
    if (isUtf8 == 0 && !text.empty()) text = CodePageToUtf8(text.c_str(), nullptr, CurrentLocaleName());
    const size_t cut = CutAtCharacter(text, maxBytes);
    if (cut < text.size()) {
        // The record keeps the text, not the room the whole stored one took.
        text.resize(cut);
        text.shrink_to_fit();
    }
    return Charged(std::move(text));
}

void DataCursor::StartWriting() {
    buffer.clear();
    position = 0;
    overrun = false;
}

void DataCursor::WriteBytes(const void* data, size_t n) {
    size_t end = static_cast<size_t>(position) + n;
    if (buffer.size() < end) buffer.resize(end);
    if (n) std::memcpy(buffer.data() + position, data, n);
    position = static_cast<int32_t>(end);
}

void DataCursor::WriteInt8(int8_t value) { WriteBytes(&value, 1); }

void DataCursor::WriteInt16(int16_t value) {
    uint8_t b[2];
    ToLittleEndian(value, b);
    WriteBytes(b, 2);
}

void DataCursor::WriteInt32(int32_t value) {
    uint8_t b[4];
    ToLittleEndian(value, b);
    WriteBytes(b, 4);
}

void DataCursor::WriteString(std::string_view text) {
    text = text.substr(0, std::min(text.find('\0'), text.size()));
    WriteInt32(static_cast<int32_t>(text.size() + 1));
    WriteText(text);
    WriteInt8(0);
}

// ---- SaveCursor ----

void SaveCursor::LoadForReading(std::vector<uint8_t> bytes) {
    buffer = std::move(bytes);
    position = 0;
    countOnly = 0;
    overrun = false;
    overBudget = false;
    budgetLeft = SaveMemoryBudget;
    lastWidth = 0;
    // `size` is 32-bit: save data beyond its reach is refused whole rather than misread.
    if (buffer.size() > static_cast<size_t>(INT32_MAX)) {
        buffer.clear();
        overrun = true;
    }
    size = static_cast<int32_t>(buffer.size());
}

void SaveCursor::Release() {
    std::vector<uint8_t>().swap(buffer);
    size = 0;
    position = 0;
}

bool SaveCursor::Charge(int64_t bytes) { return TakeFromBudget(*this, bytes, SaveBytesCharged); }

bool SaveCursor::ChargeBlock(int64_t count, int64_t bytesEach) {
    return TakeBlockFromBudget(*this, count, bytesEach, SaveBytesCharged);
}

size_t SaveCursor::Remaining() const {
    if (position < 0 || position > size || static_cast<size_t>(size) > buffer.size()) return 0;
    return static_cast<size_t>(size - position);
}

bool SaveCursor::FitsCount(int64_t count, int64_t bytesEach) {
    if (count < 0 || (bytesEach > 0 && count > static_cast<int64_t>(Remaining()) / bytesEach)) {
        overrun = true;
        return false;
    }
    return true;
}

void SaveCursor::StartWriting(bool measure, size_t bytes) {
    countOnly = measure ? 1 : 0;
    buffer.assign(measure ? 0 : bytes, 0);
    size = static_cast<int32_t>(buffer.size());
    position = 0;
    lastWidth = 0;
}

void SaveCursor::Put(const void* data, size_t n) {
    if (!countOnly) {
        // The buffer was sized by a measuring pass; grow it rather than write outside it should a
        // writer differ between the passes.
        size_t end = static_cast<size_t>(position) + n;
        if (buffer.size() < end) {
            buffer.resize(end);
            size = static_cast<int32_t>(end);
        }
        if (n) std::memcpy(buffer.data() + position, data, n);
    }
    lastWidth = static_cast<int32_t>(n);
    position += static_cast<int32_t>(n);
}

void SaveCursor::WriteInt8(int8_t value) { Put(&value, 1); }

void SaveCursor::WriteInt16(int16_t value) {
    uint8_t b[2];
    ToLittleEndian(value, b);
    Put(b, 2);
}

void SaveCursor::WriteInt32(int32_t value) {
    uint8_t b[4];
    ToLittleEndian(value, b);
    Put(b, 4);
}

void SaveCursor::WriteBytes(const void* data, size_t n) { Put(data, n); }

void SaveCursor::PutString(const std::string& text, size_t lengthWidth, size_t maxLength) {
    // Only the text up to a NUL is a string; the stored length counts the NUL.
    std::string body = UpToNul(reinterpret_cast<const uint8_t*>(text.data()), text.size());
    body.resize(CutAtCharacter(body, maxLength - 1));
    uint32_t length = static_cast<uint32_t>(body.size() + 1);
    uint8_t b[4];
    ToLittleEndian(length, b);
    Put(b, lengthWidth);
    body.push_back('\0');
    Put(body.data(), body.size());
}

void SaveCursor::WriteString8(const std::string& text) { PutString(text, 1, 0xFF); }
void SaveCursor::WriteString16(const std::string& text) { PutString(text, 2, 0xFFFF); }
void SaveCursor::WriteString32(const std::string& text) { PutString(text, 4, 0x7FFFFFFF); }

bool SaveCursor::Take(void* out, size_t n) {
    if (n > Remaining()) {
        overrun = true;
        return false;
    }
    if (n) std::memcpy(out, buffer.data() + position, n);
    lastWidth = static_cast<int32_t>(n);
    position += static_cast<int32_t>(n);
    return true;
}

bool SaveCursor::ReadInt8(int8_t& out) { return Take(&out, 1); }
bool SaveCursor::ReadUint8(uint8_t& out) { return Take(&out, 1); }

bool SaveCursor::ReadInt16(int16_t& out) {
    uint8_t b[2];
    if (!Take(b, 2)) return false;
    out = FromLittleEndian<int16_t>(b);
    return true;
}

bool SaveCursor::ReadUint16(uint16_t& out) {
    uint8_t b[2];
    if (!Take(b, 2)) return false;
    out = FromLittleEndian<uint16_t>(b);
    return true;
}

bool SaveCursor::ReadInt32(int32_t& out) {
    uint8_t b[4];
    if (!Take(b, 4)) return false;
    out = FromLittleEndian<int32_t>(b);
    return true;
}

bool SaveCursor::ReadBytes(void* out, size_t n) { return Take(out, n); }

bool SaveCursor::TakeString(size_t length, bool convert, std::string& out) {
    if (length > Remaining()) {
        overrun = true;
        return false;
    }
    // A text longer than the budget leaves is refused before it is copied.
    if (static_cast<int64_t>(length) > budgetLeft) return Charge(static_cast<int64_t>(length));
    std::string text = UpToNul(buffer.data() + position, length);
    lastWidth = static_cast<int32_t>(length);
    position += static_cast<int32_t>(length);
    if (!convert || isUtf8 != 0 || text.empty()) {
        out = std::move(text);
    } else if (SaveFormatVersion < kLengthByteSaveFormat) {
        // Older saves hold sequences without a length byte: walked as current ones, their codes
        // would pass for lengths and payload bytes would be converted as text. The save readers
        // upgrade the converted text to the current form.
        out = OlderCompiledTextToUtf8(text, CurrentLocaleName());
    } else {
        out = CompiledTextToUtf8(text, CurrentLocaleName());
    }
    return Charge(HeapBytesOf(out));
}

bool SaveCursor::ReadString8(std::string& out) {
    int32_t start = position;
    uint8_t length = 0;
    if (ReadUint8(length) && TakeString(length, false, out)) return true;
    position = start;  // a failed read leaves the position where it was
    return false;
}

bool SaveCursor::ReadString16(std::string& out) {
    int32_t start = position;
    uint16_t length = 0;
    if (ReadUint16(length) && TakeString(length, true, out)) return true;
    position = start;
    return false;
}

bool SaveCursor::ReadString32(std::string& out) {
    int32_t start = position;
    int32_t length = 0;
    if (ReadInt32(length) && FitsCount(length, 1) && TakeString(static_cast<size_t>(length), true, out)) return true;
    position = start;
    return false;
}
