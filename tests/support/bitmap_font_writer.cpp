#include "support/bitmap_font_writer.h"

#include <algorithm>
#include <string_view>
#include <utility>

#include "support/deflate_writer.h"
#include "support/file_bytes.h"

namespace testsupport {
namespace {

// PCF tables hold big-endian numbers after a little-endian format word; the file header and its
// table of contents are little-endian. Every table in one format: big-endian numbers, bits most
// significant first, rows padded to whole bytes, metrics uncompressed (16-bit fields).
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

// The stored rows of a glyph, each as wide as the box.
void PutRows(FileBytes& bits, const PcfGlyph& glyph) {
    const size_t rowBytes = (static_cast<size_t>(glyph.width) + 7) / 8;
    if (glyph.rows.empty()) {
        bits.Zeros(rowBytes * static_cast<size_t>(glyph.height));
        return;
    }
    for (int y = 0; y < glyph.height; ++y) {
        std::vector<uint8_t> row = static_cast<size_t>(y) < glyph.rows.size()
                                       ? BitmapRowBytes(glyph.rows[static_cast<size_t>(y)])
                                       : std::vector<uint8_t>{};
        row.resize(rowBytes, 0);
        bits.Append(row);
    }
}

// Bits packed from the least significant bit of each byte up, as LZW streams are.
class BitWriter {
public:
    void Bits(uint32_t value, int count) {
        pending_ |= (value & ((uint64_t{1} << count) - 1)) << pendingBits_;
        pendingBits_ += count;
        for (; pendingBits_ >= 8; pendingBits_ -= 8, pending_ >>= 8) out_.push_back(static_cast<uint8_t>(pending_));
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

}  // namespace

std::vector<uint8_t> BitmapRowBytes(std::string_view row) {
    std::vector<uint8_t> bytes((row.size() + 7) / 8, 0);
    for (size_t x = 0; x < row.size(); ++x)
        if (row[x] == '#') bytes[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
    return bytes;
}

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
    return Deflate(bytes, DeflateWrapper::Gzip);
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
