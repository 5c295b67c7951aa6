#include "data/record_file.h"

#include "data/data_cursor.h"
#include "data/text_encoding.h"

namespace {

// Byte offsets inside the 10-byte header.
constexpr size_t kSeedOffsets10[3] = {0, 3, 9};
constexpr size_t kCheckSumOffset = 2;
constexpr size_t kUtf8MarkOffset10 = 6;
constexpr size_t kKindLetterOffset = 8;
// Byte offsets inside the 20-byte map header.
constexpr size_t kPlainLettersOffset20 = 10;
constexpr size_t kUtf8MarkOffset20 = 16;

// The protected block: 5 bytes, an int32 length and that many bytes.
constexpr size_t kProtectedBlockLead = 5;

// Makes a scrambled body readable in place. Until the shared scrambler lands a scrambled file
// cannot be read, and the reader reports it as damaged.
// uses the shared header reader once it lands
bool DescrambleRecordFileBody(const RecordFileHeader&) { return false; }

}  // namespace

bool ReadTenByteHeader(const std::vector<uint8_t>& file, char kindLetter, RecordFileHeader& header) {
    if (file.size() < kTenByteHeaderSize) return false;
    header = RecordFileHeader();
    header.bodyStart = kTenByteHeaderSize;
    for (size_t i = 0; i < 3; ++i) header.seeds[i] = file[kSeedOffsets10[i]];
    header.checkSum = file[kCheckSumOffset];
    header.utf8 = file[kUtf8MarkOffset10] == 'U';
    header.plain = file[1] == 'Z' && file[4] == 'E' && file[5] == 'L' && file[7] == 'K' &&
                   file[kKindLetterOffset] == static_cast<uint8_t>(kindLetter);
    header.protectedForm = !header.plain && file[1] == 'P' && file[5] == 'T' && file[7] == 'K';
    return true;
}

bool ReadMapFileHeader(const std::vector<uint8_t>& file, RecordFileHeader& header) {
    if (file.size() < kMapHeaderSize) return false;
    header = RecordFileHeader();
    header.bodyStart = kMapHeaderSize;
    for (size_t i = 0; i < 3; ++i) header.seeds[i] = file[kSeedOffsets10[i]];
    header.checkSum = file[kCheckSumOffset];
    header.utf8 = file[kUtf8MarkOffset20] == 'U';
    const char* letters = "ZELKM";
    header.plain = true;
    for (size_t i = 0; i < 5; ++i)
        if (file[kPlainLettersOffset20 + i] != static_cast<uint8_t>(letters[i])) header.plain = false;
    return true;
}

bool OpenRecordFileBody(std::vector<uint8_t> file, const RecordFileHeader& header) {
    DataFileCursor.Load(std::move(file));
    DataFileCursor.isUtf8 = header.utf8 ? 1 : 0;
    DataFileCursor.position = static_cast<int32_t>(header.bodyStart);
    if (!header.plain && !DescrambleRecordFileBody(header)) return false;
    if (header.protectedForm) {
        DataFileCursor.Skip(kProtectedBlockLead);
        int32_t length = DataFileCursor.ReadInt32();
        if (DataFileCursor.overrun || !DataFileCursor.FitsCount(length, 1)) return false;
        DataFileCursor.Skip(static_cast<size_t>(length));
    }
    return !DataFileCursor.overrun;
}

bool VerifyRecordFileCheckSum(const RecordFileHeader& header) {
    if (header.seeds[0] == 0 && header.seeds[1] == 0 && header.seeds[2] == 0) return true;
    size_t end = static_cast<size_t>(DataFileCursor.position);
    if (end > DataFileCursor.buffer.size()) return false;
    uint8_t sum = 0;
    for (size_t i = header.bodyStart; i < end; ++i) sum = static_cast<uint8_t>(sum + DataFileCursor.buffer[i]);
    return sum == header.checkSum;
}

std::string ReadBoundedString(size_t maxBytes) {
    std::string text = DataFileCursor.ReadString();
    if (text.size() > maxBytes) {
        size_t cut = maxBytes;
        // Never keep the first bytes of a character whose continuation bytes are cut away.
        while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
        text.resize(cut);
    }
    return text;
}

std::u16string WideCopy(const std::string& utf8) {
    // Most record texts are empty or ASCII, which widen byte by byte; only the others need the
    // full conversion. Records hold hundreds of texts, so this keeps loading quick.
    bool ascii = true;
    for (char c : utf8) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
    if (ascii) return std::u16string(utf8.begin(), utf8.end());
    return std::u16string(Utf8ToWide(utf8.c_str()));
}
