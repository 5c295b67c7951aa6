// Writers that build game-data files byte by byte from their layouts, for test fixtures and the
// demo game. They never call the readers they are meant to test.
//
//   ByteWriter body;
//   body.Int32(2).Int8(1).Int8(2).String("Title");
//   DataFileOptions options;                  // plain 10-byte header, UTF-8, no seeds
//   options.form = HeaderForm::Scrambled;
//   options.seeds = {0x11, 0x22, 0x33};
//   folder.Write("Data/BasicData/TileSetData.dat", AsText(WrapDataFile(body.Data(), options)));
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace testsupport {

// Appends little-endian items and strings; every call returns the writer, so calls chain.
class ByteWriter {
public:
    ByteWriter& Int8(int value);
    ByteWriter& Int16(int value);
    ByteWriter& Int32(int32_t value);
    ByteWriter& Bytes(std::string_view bytes);
    ByteWriter& Bytes(const std::vector<uint8_t>& bytes);
    ByteWriter& Zeros(size_t count);
    // Data-file string: int32 length including the NUL, the bytes, the NUL. The bytes go in as
    // given: pass CodePageText(...) for a file without the UTF-8 mark.
    ByteWriter& String(std::string_view text);
    // Save-data strings: a length of 8, 16 or 32 bits (including the NUL), the bytes, the NUL.
    ByteWriter& String8(std::string_view text);
    ByteWriter& String16(std::string_view text);
    ByteWriter& String32(std::string_view text) { return String(text); }
    // Overwrites four bytes written earlier (for offsets known only later).
    ByteWriter& PatchInt32(size_t offset, int32_t value);

    size_t Size() const { return bytes_.size(); }
    const std::vector<uint8_t>& Data() const { return bytes_; }

private:
    std::vector<uint8_t> bytes_;
};

// The bytes as a std::string (for TempFolder::Write).
std::string AsText(const std::vector<uint8_t>& bytes);
// UTF-8 text encoded in a Windows code page (932, 936, 949, 950, 1252).
std::string CodePageText(int codePage, std::string_view utf8);

enum class HeaderLayout {
    Standard,      // 10 bytes: seeds at 0, 3, 9, UTF-8 mark 'U' at 6, kind letter at 8
    GameSettings,  // 10 bytes of Game.dat: seeds at 0, 8, 6, UTF-8 mark at 9
    Map,           // 20 bytes of .mps files: seeds at 0, 3, 9, 'U' at 16, "ZELKM" at 10..14
};
enum class HeaderForm { Plain, Protected, Scrambled };

struct DataFileOptions {
    HeaderLayout layout = HeaderLayout::Standard;
    HeaderForm form = HeaderForm::Plain;
    char kindLetter = 'M';  // 'C' for CommonEvent.dat
    // Seeds 1 to 3. All 0: the body is stored as it is and no reader checks the sum. Note that a
    // plain Game.dat necessarily has seed 2 = 'M' (byte 8 holds both).
    std::array<uint8_t, 3> seeds{};
    bool utf8 = true;
    // Protected form: the block in front of the records is 5 zero bytes, int32 L, these L bytes.
    std::vector<uint8_t> protectedBlock = {0x2A};
    // The header's check sum; by default the 8-bit sum of the body (protected block included,
    // trailer excluded), which is what the readers compute over the bytes they parse.
    std::optional<uint8_t> checksum;
    // Bytes after the body that the readers do not parse (outside the sum, scrambled with it).
    std::vector<uint8_t> trailer;
};

// A finished data file: header, then (protected block +) body + trailer, scrambled with the
// seeds unless the form is plain.
std::vector<uint8_t> WrapDataFile(const std::vector<uint8_t>& body, const DataFileOptions& options);

// XORs bytes[start, end) the way the game's scrambler does, with the given seeds (one pass per
// seed). Applying it twice restores the bytes.
void ScrambleRange(std::vector<uint8_t>& bytes, size_t start, size_t end, const std::vector<uint8_t>& seeds);

// The settings of "Game.dat" as they are stored. Strings are stored bytes (UTF-8, or
// CodePageText for a file without the UTF-8 mark).
struct GameDatContents {
    std::vector<int8_t> byteSettings;
    std::vector<std::string> stringSettings;
    std::vector<int16_t> wordSettings;
    int32_t extraCount = 0;        // Y: entries of each of the two uninterpreted tables
    uint8_t versionByte = 0xC2;    // 0xC2 or 0xC3 are accepted
    // Overrides that build damaged files: counts as stored, and the version offset X.
    std::optional<int32_t> byteCountField;
    std::optional<int32_t> stringCountField;
    std::optional<int32_t> wordCountField;
    std::optional<int32_t> versionOffsetField;
};

// The defaults of a new game with `byteCount` byte settings (20, 35 or 40 ...), the 22 default
// 16-bit settings (DataVersion 10000, 640 x 480, edit version 325) and 13 strings (title "Game").
GameDatContents DefaultGameDat(size_t byteCount = 35);
// The body of "Game.dat" as it follows a header of `bodyOffset` bytes (the version offset X
// counts from the start of the file).
std::vector<uint8_t> GameDatBody(const GameDatContents& contents, size_t bodyOffset);
// A whole "Game.dat" (the layout of `options` is forced to GameSettings; utf8 sets byte 9).
std::vector<uint8_t> GameDatFile(const GameDatContents& contents, DataFileOptions options = {});

}  // namespace testsupport
