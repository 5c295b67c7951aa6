// Plumbing that the readers of the game's record files share: the file header in front of each
// body, the check byte after the records, and texts with a fixed length limit.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The header fields a record reader acts on.
struct RecordFileHeader {
    // Length of the header: the records (or the protected block) start here.
    size_t bodyStart = 0;
    // Body stored as it is (the letters of the plain form are in place).
    bool plain = false;
    // Body scrambled and opened by a block of 5 + 4 + L bytes that the readers skip.
    bool protectedForm = false;
    bool utf8 = false;
    std::array<uint8_t, 3> seeds{};
    uint8_t checkSum = 0;
};

// Length of the header of the common-event, tile-set and database files.
constexpr size_t kTenByteHeaderSize = 10;
// Length of the header of a map file.
constexpr size_t kMapHeaderSize = 20;

// Reads the 10-byte header; `kindLetter` is the letter that byte 8 holds in the plain form ('C'
// for the common events, 'M' for the tile sets). False when the file is shorter than a header.
// uses the shared header reader once it lands
bool ReadTenByteHeader(const std::vector<uint8_t>& file, char kindLetter, RecordFileHeader& header);
// Reads the 20-byte header of a map file. False when the file is shorter than a header.
// uses the shared header reader once it lands
bool ReadMapFileHeader(const std::vector<uint8_t>& file, RecordFileHeader& header);

// Points DataFileCursor at the file's records: takes the bytes, takes the text flag from the
// header, moves past the header and, in the protected form, past the protected block. False when
// the body cannot be read (a scrambled body, or a protected block that passes the end).
bool OpenRecordFileBody(std::vector<uint8_t> file, const RecordFileHeader& header);
// After the records: when any seed is not zero, the 8-bit sum of the bytes from the header's end
// up to the cursor's position must equal the check byte. False on a mismatch.
// uses the shared header reader once it lands
bool VerifyRecordFileCheckSum(const RecordFileHeader& header);

// Reads a data-file string from DataFileCursor and keeps at most `maxBytes` bytes of its UTF-8
// text, cut at a character boundary. The records whose texts have a fixed limit read through it;
// the cursor moves by the stored length whatever is kept.
std::string ReadBoundedString(size_t maxBytes);
// The UTF-16 copy that records keep beside each UTF-8 text.
std::u16string WideCopy(const std::string& utf8);
