#include "support/bitmap_font_writer.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <string_view>
#include <utility>

#include "support/file_bytes.h"

namespace testsupport {
namespace {

// Every table in one format: big-endian numbers, bits most significant first, rows padded to
// whole bytes, metrics uncompressed (16-bit fields).
constexpr uint32_t kPcfFormat = 0x0C;
constexpr uint32_t kPcfProperties = 1 << 0, kPcfAccelerators = 1 << 1, kPcfMetrics = 1 << 2, kPcfBitmaps = 1 << 3,
                   kPcfEncodings = 1 << 5;
// The encoding table's value for a character without a glyph.
constexpr uint32_t kPcfNoGlyph = 0xFFFF;
// A metric field is 16 bits: a wider box starts further left, a taller one reaches further below
// the baseline.
constexpr int kMaxMetric = 32767;

struct Metric {
    int left = 0, right = 0, advance = 0, ascent = 0, descent = 0;
};

Metric MetricOf(const PcfGlyph& glyph) {
    Metric m;
    m.left = std::min(glyph.left, kMaxMetric - glyph.width);
    m.right = m.left + glyph.width;
    m.advance = glyph.advance;
    m.descent = std::max(glyph.descent, glyph.height - kMaxMetric);
    m.ascent = glyph.height - m.descent;
    return m;
}

void PutMetric(FileBytes& b, const Metric& m) {
    for (int v : {m.left, m.right, m.advance, m.ascent, m.descent, 0}) b.I16(v);
}

// The stored rows of a glyph: each row's pixels most significant bit first, in whole bytes.
void PutRows(FileBytes& bits, const PcfGlyph& glyph) {
    const size_t rowBytes = (static_cast<size_t>(glyph.width) + 7) / 8;
    if (glyph.rows.empty()) {
        bits.out.resize(bits.out.size() + rowBytes * static_cast<size_t>(glyph.height), 0);
        return;
    }
    for (int y = 0; y < glyph.height; ++y) {
        const std::string_view row =
            static_cast<size_t>(y) < glyph.rows.size() ? std::string_view(glyph.rows[static_cast<size_t>(y)]) : "";
        for (size_t byte = 0; byte < rowBytes; ++byte) {
            uint32_t v = 0;
            for (size_t bit = 0; bit < 8; ++bit) {
                const size_t x = byte * 8 + bit;
                if (x < row.size() && row[x] == '#') v |= 0x80u >> bit;
            }
            bits.U8(v);
        }
    }
}

// Bits packed from the least significant bit of each byte up, as deflate and LZW streams are.
class BitWriter {
public:
    void Bits(uint32_t value, int count) {
        pending_ |= (value & ((uint64_t{1} << count) - 1)) << pendingBits_;
        pendingBits_ += count;
        for (; pendingBits_ >= 8; pendingBits_ -= 8, pending_ >>= 8) out_.push_back(static_cast<uint8_t>(pending_));
    }
    // A Huffman code goes most significant bit first.
    void Code(uint32_t code, int length) {
        uint32_t reversed = 0;
        for (int i = 0; i < length; ++i) reversed |= ((code >> i) & 1) << (length - 1 - i);
        Bits(reversed, length);
    }
    // The bytes written, the last one completed with zero bits.
    std::vector<uint8_t> Finish() {
        if (pendingBits_ > 0) out_.push_back(static_cast<uint8_t>(pending_));
        pending_ = 0;
        pendingBits_ = 0;
        return std::move(out_);
    }

private:
    std::vector<uint8_t> out_;
    uint64_t pending_ = 0;  // bits not yet in out_, the first in the lowest bit
    int pendingBits_ = 0;
};

// The fixed Huffman code of a literal or length symbol (0..287) of deflate.
void FixedCode(BitWriter& bits, uint32_t symbol) {
    if (symbol < 144)
        bits.Code(0x30 + symbol, 8);
    else if (symbol < 256)
        bits.Code(0x190 + (symbol - 144), 9);
    else if (symbol < 280)
        bits.Code(symbol - 256, 7);
    else
        bits.Code(0xC0 + (symbol - 280), 8);
}

// The CRC-32 of gzip, kept as its register (started at all ones, inverted at the end). A byte's
// step is the register's linear map T, then the byte's own table entry; a run of 258 bytes is
// one step too, the map T^258 (kept as the images of the register's 32 bits) and the run's own
// term, so that long runs cost no more than short ones.
class Crc32 {
public:
    void Byte(uint8_t b) { register_ = Table()[(register_ ^ b) & 0xFF] ^ (register_ >> 8); }
    void Run(uint8_t b, size_t length) {
        if (length != kRunLength) {
            for (size_t i = 0; i < length; ++i) Byte(b);
            return;
        }
        static const std::array<uint32_t, 32> map = [] {
            std::array<uint32_t, 32> images{};
            for (int bit = 0; bit < 32; ++bit) {
                uint32_t r = 1u << bit;
                for (size_t i = 0; i < kRunLength; ++i) r = Table()[r & 0xFF] ^ (r >> 8);
                images[static_cast<size_t>(bit)] = r;
            }
            return images;
        }();
        uint32_t next = RunTerm(b);
        for (int bit = 0; bit < 32; ++bit)
            if ((register_ >> bit) & 1) next ^= map[static_cast<size_t>(bit)];
        register_ = next;
    }
    uint32_t Value() const { return register_ ^ 0xFFFFFFFFu; }
    static constexpr size_t kRunLength = 258;

private:
    static const std::array<uint32_t, 256>& Table() {
        static const std::array<uint32_t, 256> table = [] {
            std::array<uint32_t, 256> t{};
            for (uint32_t i = 0; i < 256; ++i) {
                uint32_t c = i;
                for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
                t[i] = c;
            }
            return t;
        }();
        return table;
    }
    // What a run of kRunLength bytes b adds to a register of zero.
    static uint32_t RunTerm(uint8_t b) {
        static std::array<std::optional<uint32_t>, 256> terms;
        std::optional<uint32_t>& term = terms[b];
        if (!term) {
            uint32_t r = 0;
            for (size_t i = 0; i < kRunLength; ++i) r = Table()[(r ^ b) & 0xFF] ^ (r >> 8);
            term = r;
        }
        return *term;
    }
    uint32_t register_ = 0xFFFFFFFFu;
};

}  // namespace

std::vector<uint8_t> MakeBoxedPcfFile(const PcfFont& font) {
    const int size = font.ascent + font.descent;

    // Properties: name offset, whether a string, value (an offset for strings); then the strings.
    struct Property {
        std::string name;
        bool isString;
        std::string text;
        int value;
    };
    const std::vector<Property> properties = {
        {"FAMILY_NAME", true, font.family, 0},     {"WEIGHT_NAME", true, "Medium", 0},
        {"CHARSET_REGISTRY", true, "ISO10646", 0}, {"CHARSET_ENCODING", true, "1", 0},
        {"PIXEL_SIZE", false, "", size},           {"FONT_ASCENT", false, "", font.ascent},
        {"FONT_DESCENT", false, "", font.descent},
    };
    FileBytes props, strings;
    props.U32Le(kPcfFormat);
    props.U32(static_cast<uint32_t>(properties.size()));
    for (const Property& p : properties) {
        props.U32(static_cast<uint32_t>(strings.out.size()));
        strings.Text(p.name);
        strings.U8(0);
        props.U8(p.isString ? 1 : 0);
        if (p.isString) {
            props.U32(static_cast<uint32_t>(strings.out.size()));
            strings.Text(p.text);
            strings.U8(0);
        } else {
            props.I32(p.value);
        }
    }
    props.Pad4();
    props.U32(static_cast<uint32_t>(strings.out.size()));
    props.Append(strings.out);

    // Metrics and bitmaps; a glyph the file does not hold points at the end of the data.
    FileBytes metrics, bitmaps, bits;
    metrics.U32Le(kPcfFormat);
    metrics.U32(static_cast<uint32_t>(font.glyphs.size()));
    std::vector<uint32_t> offsets;
    for (const PcfGlyph& glyph : font.glyphs) {
        PutMetric(metrics, MetricOf(glyph));
        if (glyph.stored) {
            offsets.push_back(static_cast<uint32_t>(bits.out.size()));
            PutRows(bits, glyph);
        } else {
            offsets.push_back(kPcfNoGlyph);  // patched below
        }
    }
    bitmaps.U32Le(kPcfFormat);
    bitmaps.U32(static_cast<uint32_t>(font.glyphs.size()));
    for (uint32_t offset : offsets)
        bitmaps.U32(offset == kPcfNoGlyph ? static_cast<uint32_t>(bits.out.size()) : offset);
    // The data's size for rows padded to 1, 2, 4 and 8 bytes: only the first is read.
    for (int pad = 0; pad < 4; ++pad) bitmaps.U32(static_cast<uint32_t>(bits.out.size()));
    bitmaps.Append(bits.out);

    // The accelerators give the cell: ascent, descent and the bounds of an ordinary glyph.
    FileBytes accelerators;
    accelerators.U32Le(kPcfFormat);
    for (uint32_t flag : {0, 0, 0, 0, 1, 0, 0, 0}) accelerators.U8(flag);  // only "ink inside" is set
    accelerators.I32(font.ascent);
    accelerators.I32(font.descent);
    accelerators.I32(0);  // overlap
    PutMetric(accelerators, Metric{});
    PutMetric(accelerators, Metric{0, size / 2, size / 2, font.ascent, font.descent});

    // Encodings: the glyph of each character of the rows and columns that the map spans.
    uint32_t firstRow = 0xFF, lastRow = 0, firstCol = 0xFF, lastCol = 0;
    for (const PcfCharacter& c : font.characters) {
        const uint32_t row = (c.character >> 8) & 0xFF, col = c.character & 0xFF;
        firstRow = std::min(firstRow, row);
        lastRow = std::max(lastRow, row);
        firstCol = std::min(firstCol, col);
        lastCol = std::max(lastCol, col);
    }
    if (font.characters.empty()) firstRow = lastRow = firstCol = lastCol = 0;
    const uint32_t cols = lastCol - firstCol + 1;
    std::vector<uint32_t> glyphOf(static_cast<size_t>(lastRow - firstRow + 1) * cols, kPcfNoGlyph);
    for (const PcfCharacter& c : font.characters)
        glyphOf[(((c.character >> 8) & 0xFF) - firstRow) * cols + ((c.character & 0xFF) - firstCol)] = c.glyph;
    FileBytes encodings;
    encodings.U32Le(kPcfFormat);
    for (uint32_t v : {firstCol, lastCol, firstRow, lastRow, firstRow << 8 | firstCol}) encodings.U16(v);
    for (uint32_t glyph : glyphOf) encodings.U16(glyph);

    const std::pair<uint32_t, const FileBytes*> tables[] = {
        {kPcfProperties, &props}, {kPcfAccelerators, &accelerators}, {kPcfMetrics, &metrics},
        {kPcfBitmaps, &bitmaps},  {kPcfEncodings, &encodings},
    };
    FileBytes file;
    size_t total = 8 + 16 * std::size(tables) + font.tableGap;
    for (const auto& [type, table] : tables) total += (table->out.size() + 3) / 4 * 4;
    file.out.reserve(total);
    file.Text("\1fcp");
    file.U32Le(std::size(tables));
    size_t offset = 8 + 16 * std::size(tables) + font.tableGap;
    for (const auto& [type, table] : tables) {
        file.U32Le(type);
        file.U32Le(kPcfFormat);
        file.U32Le(static_cast<uint32_t>(table->out.size()));
        file.U32Le(static_cast<uint32_t>(offset));
        offset += (table->out.size() + 3) / 4 * 4;
    }
    file.out.resize(file.out.size() + font.tableGap, 0);
    for (const auto& [type, table] : tables) {
        file.Append(table->out);
        file.Pad4();
    }
    return file.out;
}

PcfFont OversizedGlyphFont(int width, int height, int characters, bool stored) {
    PcfFont font;
    PcfGlyph glyph;
    glyph.width = width;
    glyph.height = height;
    glyph.advance = font.ascent + font.descent;
    glyph.stored = stored;
    font.glyphs.push_back(glyph);
    for (int c = 0; c < std::min(characters, 0x10000); ++c) font.characters.push_back({static_cast<char32_t>(c), 0});
    return font;
}

PcfFont TerminalFont() {
    PcfFont font;
    font.family = "Fixture Terminal";
    font.ascent = 12;
    font.descent = 4;
    constexpr int kWidth = 8, kHeight = 16;
    const auto add = [&font](char32_t c) {
        PcfGlyph glyph;
        glyph.width = kWidth;
        glyph.height = kHeight;
        glyph.advance = kWidth;
        glyph.descent = font.descent;
        // The blank stays blank; every other glyph is a frame (columns 1 and 6, rows 1 and 14)
        // around four columns of twelve rows holding the code point's sixteen bits in turn.
        for (int y = 0; y < kHeight; ++y) {
            std::string row(kWidth, '.');
            if (c != U' ')
                for (int x = 0; x < kWidth; ++x) {
                    const bool frame =
                        ((x == 1 || x == 6) && y >= 1 && y <= 14) || ((y == 1 || y == 14) && x >= 1 && x <= 6);
                    const bool inside = x >= 2 && x <= 5 && y >= 2 && y <= 13;
                    const int bit = ((y - 2) * 4 + (x - 2)) % 16;
                    if (frame || (inside && ((c >> bit) & 1))) row[static_cast<size_t>(x)] = '#';
                }
            glyph.rows.push_back(row);
        }
        font.characters.push_back({c, static_cast<uint16_t>(font.glyphs.size())});
        font.glyphs.push_back(std::move(glyph));
    };
    for (char32_t c = 0x20; c <= 0x17E; ++c) add(c);
    for (char32_t c = 0x2500; c <= 0x257F; ++c) add(c);
    return font;
}

std::vector<uint8_t> GzipWrap(const std::vector<uint8_t>& bytes) {
    // The longest match of deflate, its length symbol, and the symbols of a distance of 1 and of
    // the block's end.
    constexpr size_t kMaxMatch = Crc32::kRunLength;
    constexpr uint32_t kMaxMatchSymbol = 285, kDistanceOneSymbol = 0, kEndOfBlock = 256;
    FileBytes gz;
    for (uint32_t v : {0x1Fu, 0x8Bu, 8u, 0u, 0u, 0u, 0u, 0u, 0u, 0xFFu}) gz.U8(v);
    BitWriter bits;
    Crc32 crc;
    bits.Bits(1, 1);  // the last block
    bits.Bits(1, 2);  // of fixed codes
    for (size_t at = 0; at < bytes.size();) {
        // 258 bytes equal to the one before: a copy from one byte back.
        if (at > 0 && bytes.size() - at >= kMaxMatch && std::memcmp(&bytes[at - 1], &bytes[at], kMaxMatch) == 0) {
            FixedCode(bits, kMaxMatchSymbol);
            bits.Bits(kDistanceOneSymbol, 5);  // a distance symbol's fixed code is its 5 bits
            crc.Run(bytes[at], kMaxMatch);
            at += kMaxMatch;
        } else {
            crc.Byte(bytes[at]);
            FixedCode(bits, bytes[at++]);
        }
    }
    FixedCode(bits, kEndOfBlock);
    gz.Append(bits.Finish());
    gz.U32Le(crc.Value());
    gz.U32Le(static_cast<uint32_t>(bytes.size()));
    return gz.out;
}

std::vector<uint8_t> LzwWrap(const std::vector<uint8_t>& bytes) {
    // The header: the magic, then block mode (0x80) with codes of up to 16 bits. Every byte is a
    // 9-bit code of its own. The reader makes a table entry of each code after the first and
    // widens its codes once the table passes 511 entries; a clear code (256) after every 255
    // bytes empties the table first. 256 codes of 9 bits fill whole groups of eight codes, where
    // the reader starts reading again after a clear code.
    constexpr int kCodeBits = 9;
    constexpr uint32_t kClear = 256;
    constexpr size_t kBytesPerClear = 255;
    BitWriter bits;
    for (uint32_t v : {0x1Fu, 0x9Du, 0x90u}) bits.Bits(v, 8);
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (i > 0 && i % kBytesPerClear == 0) bits.Bits(kClear, kCodeBits);
        bits.Bits(bytes[i], kCodeBits);
    }
    return bits.Finish();
}

std::vector<uint8_t> MakeBoxedBdfFile(int glyphs, int width, int height, int bitsPerPixel) {
    const bool grey = bitsPerPixel > 1;
    std::string t = grey ? "STARTFONT 2.2\n" : "STARTFONT 2.1\n";
    t += "FONT -Fixture-Boxed-Medium-R-Normal--16-160-75-75-C-80-ISO10646-1\n";
    t += grey ? "SIZE 16 75 75 " + std::to_string(bitsPerPixel) + "\n" : "SIZE 16 75 75\n";
    t += "FONTBOUNDINGBOX 8 16 0 -2\nSTARTPROPERTIES 5\n";
    t += "FAMILY_NAME \"Fixture Boxed\"\nFONT_ASCENT 14\nFONT_DESCENT 2\n";
    t += "CHARSET_REGISTRY \"ISO10646\"\nCHARSET_ENCODING \"1\"\nENDPROPERTIES\n";
    t += "CHARS " + std::to_string(glyphs) + "\n";
    const std::string box = "BBX " + std::to_string(width) + " " + std::to_string(height) + " 0 0\n";
    for (int i = 0; i < glyphs; ++i) {
        t += "STARTCHAR g" + std::to_string(i) + "\nENCODING " + std::to_string(i) + "\nSWIDTH 500 0\nDWIDTH 8 0\n";
        t += box;
        t += "BITMAP\nENDCHAR\n";
    }
    t += "ENDFONT\n";
    return {t.begin(), t.end()};
}

}  // namespace testsupport
