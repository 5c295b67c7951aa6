/*
 * Builds game data files in memory, with hooks for tests that need wrong counts, offsets or
 * checksums. ByteWriter appends little-endian numbers and length-prefixed strings, and its calls
 * chain. WrapDataFile puts a header before a finished body, in a fixed order: checksum over the
 * plain bytes, then the trailer, then scrambling. GameDatFile joins the two; it must know where
 * the body will start before writing it, because the body stores offsets counted from the start of
 * the file.
 */
#include "support/data_file_writer.h"

#include <algorithm>
#include <stdexcept>

#include "data/data_file_header.h"
#include "platform/code_page.h"
#include "platform/crt.h"

namespace testsupport {

// ---- ByteWriter ----

ByteWriter& ByteWriter::Int8(int value) {
    bytes_.push_back(static_cast<uint8_t>(value));
    return *this;
}

ByteWriter& ByteWriter::Int16(int value) {
    // Only the low 16 bits are kept, so signed and unsigned values share one path: -1 and 65535
    // both give FF FF.
    uint16_t u = static_cast<uint16_t>(value);
    bytes_.push_back(static_cast<uint8_t>(u));
    bytes_.push_back(static_cast<uint8_t>(u >> 8));
    return *this;
}

ByteWriter& ByteWriter::Int32(int32_t value) {
    uint32_t u = static_cast<uint32_t>(value);
    for (int i = 0; i < 4; ++i) bytes_.push_back(static_cast<uint8_t>(u >> (8 * i)));
    return *this;
}

ByteWriter& ByteWriter::Bytes(std::string_view bytes) {
    bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
    return *this;
}

ByteWriter& ByteWriter::Bytes(const std::vector<uint8_t>& bytes) {
    bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
    return *this;
}

ByteWriter& ByteWriter::Zeros(size_t count) {
    bytes_.insert(bytes_.end(), count, 0);
    return *this;
}

ByteWriter& ByteWriter::String(std::string_view text) {
    // The length counts the closing NUL: "Game" is stored as 5, its four letters and a zero, 9
    // bytes in all. An empty text has length 1.
    Int32(static_cast<int32_t>(text.size() + 1));
    return Bytes(text).Int8(0);
}

ByteWriter& ByteWriter::String8(std::string_view text) {
    // The stored length is one more than the text, so 254 is the longest that fits a byte; 255
    // would wrap to a length of 0.
    if (text.size() > 254) throw std::length_error("String8: text longer than 254 bytes");
    Int8(static_cast<int>(text.size() + 1));
    return Bytes(text).Int8(0);
}

ByteWriter& ByteWriter::String16(std::string_view text) {
    if (text.size() > 0xFFFE) throw std::length_error("String16: text longer than 65534 bytes");
    Int16(static_cast<int>(text.size() + 1));
    return Bytes(text).Int8(0);
}

// Overwrites four bytes already written, for values known only once later parts are laid out. It
// never lengthens the buffer: a range past the end throws.
ByteWriter& ByteWriter::PatchInt32(size_t offset, int32_t value) {
    if (offset + 4 > bytes_.size()) throw std::out_of_range("PatchInt32 past the end");
    uint32_t u = static_cast<uint32_t>(value);
    for (int i = 0; i < 4; ++i) bytes_[offset + i] = static_cast<uint8_t>(u >> (8 * i));
    return *this;
}

std::string AsText(const std::vector<uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

// Converts by way of UTF-16, so that test sources can spell their text in UTF-8.
std::string CodePageText(int codePage, std::string_view utf8) {
    return platform::Utf16ToCodePage(codePage, platform::CodePageToUtf16(platform::kCodePageUtf8, utf8));
}

// ---- Headers and scrambling ----

void ScrambleRange(std::vector<uint8_t>& bytes, size_t start, size_t end, const std::vector<uint8_t>& seeds) {
    end = std::min(end, bytes.size());
    // Each pass restarts the generator from its own seed and draws one number for each byte it
    // touches, so the result depends on the start as well as the seeds. As the bytes are combined
    // by XOR, a second run with the same arguments restores them.
    for (size_t pass = 0; pass < seeds.size() && pass < kScramblePassStrides.size(); ++pass) {
        platform::CrtSrand(seeds[pass]);
        for (size_t p = start; p < end; p += static_cast<size_t>(kScramblePassStrides[pass]))
            bytes[p] ^= static_cast<uint8_t>(platform::CrtRand() >> kScrambleShift);
    }
}

namespace {

// Positions within the header of the bytes that move from layout to layout; seedAt is in pass
// order, not in file order.
struct LayoutBytes {
    size_t headerSize;
    std::array<size_t, 3> seedAt;
    size_t checksumAt;
    size_t utf8At;
};

LayoutBytes BytesOf(HeaderLayout layout) {
    switch (layout) {
        case HeaderLayout::GameSettings: return {10, {0, 8, 6}, 2, 9};
        case HeaderLayout::Map: return {20, {0, 3, 9}, 2, 16};
        case HeaderLayout::Standard: break;
    }
    // Standard leaves the switch by its break and gets these positions.
    return {10, {0, 3, 9}, 2, 6};
}

}  // namespace

std::vector<uint8_t> WrapDataFile(const std::vector<uint8_t>& body, const DataFileOptions& options) {
    if (options.layout == HeaderLayout::Map && options.form == HeaderForm::Protected)
        throw std::invalid_argument("map files have no protected form");
    LayoutBytes at = BytesOf(options.layout);
    std::vector<uint8_t> file(at.headerSize, 0);
    // The seeds go in before the form's letters. In a plain GameSettings header the second seed
    // and the kind letter share byte 8, and the letter wins; plain files are not scrambled, so
    // that seed is not used here.
    for (size_t k = 0; k < 3; ++k) file[at.seedAt[k]] = options.seeds[k];
    if (options.form == HeaderForm::Plain) {
        if (options.layout == HeaderLayout::Map) {
            const char* letters = "ZELKM";
            for (size_t i = 0; i < 5; ++i) file[10 + i] = static_cast<uint8_t>(letters[i]);
        } else {
            file[1] = 'Z';
            file[4] = 'E';
            file[5] = 'L';
            file[7] = 'K';
            file[8] = static_cast<uint8_t>(options.kindLetter);
        }
    } else if (options.form == HeaderForm::Protected) {
        file[1] = 'P';
        file[5] = 'T';
        file[7] = 'K';
    }
    if (options.utf8) file[at.utf8At] = 'U';

    ByteWriter rest;
    // A protected file carries five zero bytes, the block's length and the block ahead of the
    // body. They count towards the checksum and push the body back.
    if (options.form == HeaderForm::Protected)
        rest.Zeros(5).Int32(static_cast<int32_t>(options.protectedBlock.size())).Bytes(options.protectedBlock);
    rest.Bytes(body);
    // The sum wraps at 256 (200 + 100 gives 44). It is taken before the trailer is added, so the
    // trailer is scrambled with the rest but not summed.
    uint8_t sum = 0;
    for (uint8_t b : rest.Data()) sum = static_cast<uint8_t>(sum + b);
    file[at.checksumAt] = options.checksum.value_or(sum);
    rest.Bytes(options.trailer);
    file.insert(file.end(), rest.Data().begin(), rest.Data().end());

    if (options.form != HeaderForm::Plain) {
        // The seeds as the reader finds them in the finished header.
        std::vector<uint8_t> seeds = {file[at.seedAt[0]], file[at.seedAt[1]], file[at.seedAt[2]]};
        // The header stays readable, since a reader needs its seeds to undo the scrambling. Three
        // zero seeds leave the file unscrambled.
        if (seeds[0] != 0 || seeds[1] != 0 || seeds[2] != 0) ScrambleRange(file, at.headerSize, file.size(), seeds);
    }
    return file;
}

// ---- Game.dat ----

GameDatContents DefaultGameDat(size_t byteCount) {
    static const int8_t kBytes[35] = {32, 8, 8, 1, 60, 1, 0, 3, 0, 0, 0, 6, 6, 0, 0, 4, 4, 1,
                                      0,  1, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0};
    GameDatContents c;
    // A larger count is filled up with zeros, a smaller one cuts the defaults short.
    for (size_t i = 0; i < byteCount; ++i) c.byteSettings.push_back(i < 35 ? kBytes[i] : 0);
    c.stringSettings.assign(13, "");
    c.stringSettings[0] = "Game";
    c.wordSettings = {0, 1, 1, 2, 2, 4, 4, 8, 8, 16, 16, 32, 32, 64, 64, 10000, 640, 480, 325, 0, 0, 0};
    return c;
}

// bodyOffset is the position of the body's first byte in the finished file; the stored offsets are
// wrong if it does not match the wrapping.
std::vector<uint8_t> GameDatBody(const GameDatContents& contents, size_t bodyOffset) {
    ByteWriter w;
    // The count fields can be overridden to state a number other than that of the items that
    // follow.
    w.Int32(contents.byteCountField.value_or(static_cast<int32_t>(contents.byteSettings.size())));
    for (int8_t b : contents.byteSettings) w.Int8(b);
    w.Int32(contents.stringCountField.value_or(static_cast<int32_t>(contents.stringSettings.size())));
    for (const std::string& s : contents.stringSettings) w.String(s);
    size_t versionOffsetAt = w.Size();
    w.Int32(0);  // X, patched below
    w.Int32(contents.extraCount);
    w.Int32(contents.wordCountField.value_or(static_cast<int32_t>(contents.wordSettings.size())));
    for (int16_t v : contents.wordSettings) w.Int16(v);
    // A and B: two tables of Y 16-bit values each, right after the two offsets.
    size_t tableA = bodyOffset + w.Size() + 8;
    // With 100 bytes written, a body at 10 and an extraCount of 3, table A is at 118, past the two
    // offsets, B at 124 and the version byte at 130.
    size_t tableB = tableA + 2 * static_cast<size_t>(contents.extraCount);
    w.Int32(static_cast<int32_t>(tableA)).Int32(static_cast<int32_t>(tableB));
    // One run of numbers fills both tables, so B goes on where A ends: 0, 1, 2 and then 3, 4, 5.
    for (int32_t i = 0; i < 2 * contents.extraCount; ++i) w.Int16(i);
    size_t versionAt = bodyOffset + w.Size();
    w.Int8(contents.versionByte);
    w.PatchInt32(versionOffsetAt, contents.versionOffsetField.value_or(static_cast<int32_t>(versionAt)));
    return w.Data();
}

std::vector<uint8_t> GameDatFile(const GameDatContents& contents, DataFileOptions options) {
    options.layout = HeaderLayout::GameSettings;
    size_t bodyOffset = kDataFileHeaderSize;
    // The same bytes WrapDataFile puts before a protected body: five zeros, a four-byte length and
    // the block. A block of 16 moves the body by 25, and the two places must change together.
    if (options.form == HeaderForm::Protected) bodyOffset += 5 + 4 + options.protectedBlock.size();
    return WrapDataFile(GameDatBody(contents, bodyOffset), options);
}

}  // namespace testsupport
