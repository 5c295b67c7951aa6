// The two byte cursors that every game-data reader and every save writer and reader work on.
//
// Items are little-endian integers of fixed width, raw byte runs and length-prefixed strings.
// Both cursors know the size of their bytes: a read that would pass the end stores nothing,
// leaves the position where it was and sets the sticky `overrun` flag, so that data from players'
// disks and downloads can never make a reader touch memory outside the buffer. Readers test the
// flag (or the bool results) and report the file as damaged.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// A data file and the records read from it together take at most this many bytes of memory. It
// admits every file within the read limit of data files (128 MiB, game_files.h) at what its records
// really cost on the heap. The costliest records for their stored bytes are the steps of move
// routes, which the editor writes in routes of up to 65,536: a step without arguments or text
// stores 3 bytes and is a record of 64 (an event command of 8 bytes is one of 160, a page of 77
// bytes takes 456 with its shared list). A map at the read limit made of such steps takes about
// 2.75 GiB besides the file; a map that stores no tiles has layers of up to 96 MB as well. Real
// maps cost far less for their size (a 500 x 500 map of 2,000 events with 100 pages each, 37 MB,
// about 300 MB), but their size is what the editor decides: the budget is set by the costliest
// file within the read limit, so that no file the editor writes is refused.
inline constexpr int64_t kDataFileMemoryBudget = int64_t{3} << 30;
// The budget in force (a test lowers it and sets it back).
extern int64_t DataFileMemoryBudget;

// What the heap takes for a block of `bytes` (0 for none): the C library's chunks add 8 bytes of
// their own, come in steps of 16 and hold at least 32.
int64_t HeapBlockBytes(int64_t bytes);
// The heap bytes that a text holds (0 for a short one kept inside the string itself).
int64_t HeapBytesOf(const std::string& text);
int64_t HeapBytesOf(const std::u16string& text);
// Bytes charged to the budgets of data files since the program started: a measure for tests.
int64_t DataFileBytesCharged();
// The message box of a data file (`path`) refused because its records would pass the memory
// budget: it could not be read for want of memory, which is not damage.
void ShowDataFileMemoryShortage(const std::string& path);

// What the parts read from one save may take in memory besides the save's own bytes: the cost of
// the largest picture a game may load. The largest save of a long game (save_file.h: the largest
// map with its tiles, the variables at the largest counts their numbers address, 400 maps' self
// variables) takes about 150 MB of records. Parts cost about their bytes and a few times them for
// small items (an empty self-variable event of one stored byte is a list of 24): without a budget a
// save of 50 MB could ask for gigabytes.
inline constexpr int64_t kSaveMemoryBudget = int64_t{256} << 20;
// The budget in force (a test lowers it and sets it back).
extern int64_t SaveMemoryBudget;
// Bytes charged to the budgets of saves since the program started: a measure for tests.
int64_t SaveDataBytesCharged();

// The cursor over a whole game-data file read into memory.
struct DataCursor {
    std::vector<uint8_t> buffer;
    int32_t position = 0;
    // 1 when the text of the current file is UTF-8, 0 when it is in the game's code page.
    int isUtf8 = 1;
    // Set by a read past the end, or by a reader that found a count the file cannot hold.
    bool overrun = false;
    // Set (with `overrun`) when the records would pass the budget: the file is refused for the
    // memory it asks for, not because it is damaged.
    bool overBudget = false;
    // Bytes of memory that the readers may still take for records of this file: Load sets it to
    // DataFileMemoryBudget less the file's own size.
    int64_t budgetLeft = kDataFileMemoryBudget;

    // Takes the bytes of a file; position 0, flags cleared, the budget renewed (a file beyond the
    // reach of the 32-bit position is refused: nothing to read, flag set).
    void Load(std::vector<uint8_t> bytes);
    // Bytes left after the position.
    size_t Remaining() const;
    // True when `count` items of at least `bytesEach` bytes can still follow; otherwise (a
    // negative or too large count) sets `overrun` and returns false.
    bool FitsCount(int64_t count, int64_t bytesEach);
    // Marks the file as damaged.
    void Fail() { overrun = true; }
    // Charges `bytes` of memory that a reader is about to take for the file's records, before it
    // takes them; false, with the file marked refused (`overrun` and `overBudget`), once the
    // records would pass the budget.
    bool Charge(int64_t bytes);
    // Charges the heap block of `count` items of `bytesEach` bytes (a vector sized from a count in
    // the file); false, with the file marked refused, for a negative count or past the budget.
    bool ChargeBlock(int64_t count, int64_t bytesEach);
    // The UTF-16 copy of a text of the file, charged to the budget (records keep both forms).
    std::u16string WideCopy(const std::string& text);

    int8_t ReadInt8();
    uint8_t ReadUint8();
    int16_t ReadInt16();
    uint16_t ReadUint16();
    int32_t ReadInt32();
    // Copies n bytes; false (and nothing copied) when they are not there.
    bool ReadBytes(void* out, size_t n);
    void Skip(size_t n);
    // int32 L (with the NUL) then L bytes; the text up to the first NUL, converted from the game's
    // code page unless isUtf8. The position moves by 4 + L whatever the converted length. The
    // string readers charge the heap bytes of the text they give to the budget.
    std::string ReadString();
    // The same without conversion (texts that are always stored as they are).
    std::string ReadRawString();
    // ReadString for records that hold a text in a fixed space: the text (after conversion) is
    // cut at a character boundary to at most `maxBytes` bytes, keeping no room for the rest. The
    // position still moves by 4 + L.
    std::string ReadBoundedString(size_t maxBytes);

    // Starts writing: an empty buffer, position 0 (the settings-file writer works this way).
    void StartWriting();
    // Writes for files that are made through this cursor; the buffer grows as needed.
    void WriteInt8(int8_t value);
    void WriteInt16(int16_t value);
    void WriteInt32(int32_t value);
    void WriteBytes(const void* data, size_t n);
    // The bytes of a text, without a length or a NUL.
    void WriteText(std::string_view text) { WriteBytes(text.data(), text.size()); }
    // A data-file string: int32 length including the NUL, the bytes, the NUL.
    void WriteString(std::string_view text);

private:
    bool Take(void* out, size_t n);
    // The text of a data-file string as stored, not charged.
    std::string TakeRawString();
    // Charges the heap bytes of a text given to a reader; the text back, or an empty one past the
    // budget.
    std::string Charged(std::string text);
};

// The cursor over save data: the body of a save being read, or the buffer a save is written into.
struct SaveCursor {
    std::vector<uint8_t> buffer;
    // Number of valid bytes; every read is compared with it first.
    int32_t size = 0;
    int32_t position = 0;
    // 1 while a writer pass only measures: writes move the position and store nothing.
    int countOnly = 0;
    // Set when a read would pass `size`; sticky until the save reader clears it.
    bool overrun = false;
    // Set (with `overrun`) when the parts would pass the memory budget: the save is refused for the
    // memory it asks for, not because it is damaged.
    bool overBudget = false;
    // Bytes of memory that the part readers may still take: LoadForReading sets it to
    // SaveMemoryBudget.
    int64_t budgetLeft = kSaveMemoryBudget;
    int isUtf8 = 1;
    // Width in bytes of the last item written or read (for a string: its stored byte length).
    int32_t lastWidth = 0;

    // Takes save bytes to read: size set, position 0, flags cleared, the budget renewed (bytes
    // beyond the reach of the 32-bit size are refused: nothing to read, flag set).
    void LoadForReading(std::vector<uint8_t> bytes);
    // Gives back the memory of the bytes once they are read; the flags stay as they are.
    void Release();
    // Charges `bytes` of memory that a part reader is about to take, before it takes them; false,
    // with the save marked refused (`overrun` and `overBudget`), once the parts would pass the
    // budget.
    bool Charge(int64_t bytes);
    // Charges the heap block of `count` items of `bytesEach` bytes (a list sized from a count in
    // the save); false, with the save marked damaged for a negative count or refused past the
    // budget.
    bool ChargeBlock(int64_t count, int64_t bytesEach);
    // Bytes left between the position and `size`.
    size_t Remaining() const;
    // True when `count` items of at least `bytesEach` bytes can still follow; otherwise (a
    // negative or too large count) sets `overrun` and returns false. Readers ask it before they
    // size a list from a count in the data.
    bool FitsCount(int64_t count, int64_t bytesEach);
    // Starts a writer pass: count-only when `measure`, else into a zeroed buffer of `bytes`.
    void StartWriting(bool measure, size_t bytes = 0);

    void WriteInt8(int8_t value);
    void WriteUint8(uint8_t value) { WriteInt8(static_cast<int8_t>(value)); }
    void WriteInt16(int16_t value);
    void WriteUint16(uint16_t value) { WriteInt16(static_cast<int16_t>(value)); }
    void WriteInt32(int32_t value);
    void WriteBytes(const void* data, size_t n);
    // The three string forms: a length (with the NUL) of 8, 16 or 32 bits, then the bytes and the
    // NUL. A text too long for its form is cut at a character boundary to what the form can hold,
    // so that the stored length always agrees with the stored bytes.
    void WriteString8(const std::string& text);
    void WriteString16(const std::string& text);
    void WriteString32(const std::string& text);

    // Reads return false (and set `overrun`) when the item passes `size`.
    bool ReadInt8(int8_t& out);
    bool ReadUint8(uint8_t& out);
    bool ReadInt16(int16_t& out);
    bool ReadUint16(uint16_t& out);
    bool ReadInt32(int32_t& out);
    bool ReadBytes(void* out, size_t n);
    // The 16- and 32-bit forms convert non-UTF-8 text with its control sequences kept (in the
    // older form while SaveFormatVersion is below 125: the readers then upgrade it); the 8-bit
    // form (move-command texts) is never converted. The heap bytes of the text are charged to the
    // budget.
    bool ReadString8(std::string& out);
    bool ReadString16(std::string& out);
    bool ReadString32(std::string& out);

private:
    void Put(const void* data, size_t n);
    bool Take(void* out, size_t n);
    bool TakeString(size_t length, bool convert, std::string& out);
    void PutString(const std::string& text, size_t lengthWidth, size_t maxLength);
};

extern DataCursor DataFileCursor;
extern SaveCursor SaveDataCursor;
// The format version of the save data being written (142) or read.
extern int32_t SaveFormatVersion;
// Switches the database readers and writers from DataFileCursor to SaveDataCursor.
extern bool DatabaseViaSaveCursor;
