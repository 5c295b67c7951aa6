#include "support/font_file_writer.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <map>

namespace testsupport {
namespace {

// Tables are big-endian and start at multiples of four bytes.
class Bytes {
public:
    void U8(uint32_t v) { out.push_back(static_cast<uint8_t>(v)); }
    void U16(uint32_t v) {
        U8(v >> 8);
        U8(v);
    }
    void U32(uint32_t v) {
        U16(v >> 16);
        U16(v);
    }
    void I16(int v) { U16(static_cast<uint16_t>(static_cast<int16_t>(v))); }
    void Zeros(size_t n) { out.insert(out.end(), n, 0); }
    void Text(const std::string& s) { out.insert(out.end(), s.begin(), s.end()); }
    void Pad4() {
        while (out.size() % 4) out.push_back(0);
    }
    void PutU32(size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) out[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (24 - 8 * i));
    }
    std::vector<uint8_t> out;
};

uint32_t CheckSum(const std::vector<uint8_t>& data, size_t offset, size_t length) {
    uint32_t sum = 0;
    for (size_t i = 0; i < length; i += 4) {
        uint32_t word = 0;
        for (size_t k = 0; k < 4; ++k) word = word << 8 | (i + k < length ? data[offset + i + k] : 0);
        sum += word;
    }
    return sum;
}

struct Box {
    int xMin = INT_MAX, yMin = INT_MAX, xMax = INT_MIN, yMax = INT_MIN;
    bool Empty() const { return xMin > xMax; }
    void Add(const Box& b) {
        xMin = std::min(xMin, b.xMin);
        yMin = std::min(yMin, b.yMin);
        xMax = std::max(xMax, b.xMax);
        yMax = std::max(yMax, b.yMax);
    }
};

Box BoxOf(const FontGlyph& glyph) {
    Box box;
    for (const auto& contour : glyph.contours)
        for (const FontPoint& p : contour) box.Add({p.x, p.y, p.x, p.y});
    return box;
}

// One glyph's outline: contour ends, no instructions, a flag and two 16-bit deltas per point.
std::vector<uint8_t> GlyphData(const FontGlyph& glyph) {
    Bytes b;
    if (glyph.contours.empty()) return {};
    const Box box = BoxOf(glyph);
    b.I16(static_cast<int>(glyph.contours.size()));
    b.I16(box.xMin);
    b.I16(box.yMin);
    b.I16(box.xMax);
    b.I16(box.yMax);
    int end = -1;
    for (const auto& contour : glyph.contours) {
        end += static_cast<int>(contour.size());
        b.U16(static_cast<uint32_t>(end));
    }
    b.U16(0);  // instruction length
    for (const auto& contour : glyph.contours)
        for (const FontPoint& p : contour) b.U8(p.onCurve ? 1 : 0);  // on curve; long, signed deltas
    int last = 0;
    for (const auto& contour : glyph.contours)
        for (const FontPoint& p : contour) {
            b.I16(p.x - last);
            last = p.x;
        }
    last = 0;
    for (const auto& contour : glyph.contours)
        for (const FontPoint& p : contour) {
            b.I16(p.y - last);
            last = p.y;
        }
    b.Pad4();
    return b.out;
}

// Format 4, a segment per character and the closing 0xFFFF segment.
std::vector<uint8_t> CmapTable(const std::vector<FontGlyph>& glyphs) {
    std::map<uint16_t, uint16_t> map;  // character -> glyph, sorted
    for (size_t i = 1; i < glyphs.size(); ++i)
        if (glyphs[i].character <= 0xFFFE) map[static_cast<uint16_t>(glyphs[i].character)] = static_cast<uint16_t>(i);
    const uint32_t segments = static_cast<uint32_t>(map.size()) + 1;
    uint32_t searchRange = 2, entrySelector = 0;
    while (searchRange * 2 <= segments * 2) {
        searchRange *= 2;
        ++entrySelector;
    }
    Bytes b;
    b.U16(0);  // version
    b.U16(1);  // one subtable: Windows, Unicode BMP
    b.U16(3);
    b.U16(1);
    b.U32(12);
    b.U16(4);
    b.U16(16 + segments * 8);
    b.U16(0);  // language
    b.U16(segments * 2);
    b.U16(searchRange);
    b.U16(entrySelector);
    b.U16(segments * 2 - searchRange);
    for (const auto& [c, g] : map) b.U16(c);
    b.U16(0xFFFF);
    b.U16(0);  // reserved
    for (const auto& [c, g] : map) b.U16(c);
    b.U16(0xFFFF);
    for (const auto& [c, g] : map) b.U16(static_cast<uint16_t>(g - c));
    b.U16(1);
    for (size_t i = 0; i < segments; ++i) b.U16(0);  // no range offsets: deltas only
    return b.out;
}

// Format 0: family, subfamily, full name and PostScript name, Macintosh (Roman) and Windows
// (UTF-16BE, US English) records.
std::vector<uint8_t> NameTable(const std::string& family) {
    std::string postScript;
    for (char c : family)
        if (c != ' ') postScript += c;
    const std::pair<uint16_t, std::string> names[] = {
        {1, family}, {2, "Regular"}, {4, family}, {6, postScript}, {16, family}};
    struct Record {
        uint16_t platform, encoding, language, id;
        std::string bytes;
    };
    std::vector<Record> records;
    for (const auto& [id, text] : names) records.push_back({1, 0, 0, id, text});
    for (const auto& [id, text] : names) {
        std::string utf16;
        for (char c : text) {
            utf16 += '\0';
            utf16 += c;
        }
        records.push_back({3, 1, 0x0409, id, utf16});
    }
    Bytes b;
    b.U16(0);
    b.U16(static_cast<uint32_t>(records.size()));
    b.U16(static_cast<uint32_t>(6 + 12 * records.size()));
    uint32_t offset = 0;
    for (const Record& r : records) {
        b.U16(r.platform);
        b.U16(r.encoding);
        b.U16(r.language);
        b.U16(r.id);
        b.U16(static_cast<uint32_t>(r.bytes.size()));
        b.U16(offset);
        offset += static_cast<uint32_t>(r.bytes.size());
    }
    for (const Record& r : records) b.Text(r.bytes);
    return b.out;
}

}  // namespace

std::vector<FontGlyph> SampleFontGlyphs() {
    using P = FontPoint;
    // Outer contours run clockwise, holes counter-clockwise (y up).
    return {
        {0, 500, {{P{50, 0}, P{50, 700}, P{450, 700}, P{450, 0}}, {P{100, 50}, P{400, 50}, P{400, 650}, P{100, 650}}}},
        {U' ', 300, {}},
        {U'A', 600, {{P{20, 0}, P{260, 700}, P{340, 700}, P{580, 0}, P{480, 0}, P{300, 560}, P{120, 0}}}},
        {U'g',
         550,
         {{P{50, -200}, P{50, 500}, P{500, 500}, P{500, -200}},
          {P{120, -130}, P{430, -130}, P{430, 430}, P{120, 430}}}},
        {U'o',
         600,
         {{P{300, 0}, P{50, 0, false}, P{50, 250}, P{50, 500, false}, P{300, 500}, P{550, 500, false}, P{550, 250},
           P{550, 0, false}},
          {P{300, 80}, P{470, 80, false}, P{470, 250}, P{470, 420, false}, P{300, 420}, P{130, 420, false}, P{130, 250},
           P{130, 80, false}}}},
        {U'漢',
         1000,
         {{P{50, -100}, P{50, 750}, P{950, 750}, P{950, -100}}, {P{150, 0}, P{850, 0}, P{850, 650}, P{150, 650}}}},
    };
}

std::vector<uint8_t> MakeFontFile(const FontFileOptions& options) {
    const std::vector<FontGlyph> glyphs = options.glyphs.empty() ? SampleFontGlyphs() : options.glyphs;
    const uint32_t glyphCount = static_cast<uint32_t>(glyphs.size());
    Box all;
    uint32_t maxPoints = 0, maxContours = 0, maxAdvance = 0;
    for (const FontGlyph& glyph : glyphs) {
        if (!glyph.contours.empty()) all.Add(BoxOf(glyph));
        uint32_t points = 0;
        for (const auto& contour : glyph.contours) points += static_cast<uint32_t>(contour.size());
        maxPoints = std::max(maxPoints, points);
        maxContours = std::max(maxContours, static_cast<uint32_t>(glyph.contours.size()));
        maxAdvance = std::max<uint32_t>(maxAdvance, glyph.advance);
    }
    if (all.Empty()) all = {0, 0, 0, 0};

    std::map<std::string, std::vector<uint8_t>> tables;  // sorted by tag, as the directory wants

    Bytes glyf, loca;
    for (const FontGlyph& glyph : glyphs) {
        loca.U32(static_cast<uint32_t>(glyf.out.size()));
        const std::vector<uint8_t> data = GlyphData(glyph);
        glyf.out.insert(glyf.out.end(), data.begin(), data.end());
    }
    loca.U32(static_cast<uint32_t>(glyf.out.size()));
    tables["glyf"] = glyf.out;
    tables["loca"] = loca.out;

    Bytes head;
    head.U32(0x00010000);
    head.U32(0x00010000);  // font revision
    head.U32(0);           // check sum adjustment, set below
    head.U32(0x5F0F3CF5);
    head.U16(0x000B);  // baseline at y 0, left side bearing at x 0, whole pixels per em
    head.U16(options.unitsPerEm);
    head.Zeros(16);  // created, modified
    head.I16(all.xMin);
    head.I16(all.yMin);
    head.I16(all.xMax);
    head.I16(all.yMax);
    head.U16(options.weight >= 700 ? 1 : 0);  // style: bold
    head.U16(8);                              // smallest readable size
    head.I16(2);
    head.I16(1);  // long loca offsets
    head.I16(0);
    tables["head"] = head.out;

    Bytes hhea;
    hhea.U32(0x00010000);
    hhea.I16(options.ascender);
    hhea.I16(options.descender);
    hhea.I16(0);  // line gap
    hhea.U16(maxAdvance);
    hhea.I16(all.xMin);
    hhea.I16(0);
    hhea.I16(all.xMax);
    hhea.I16(1);  // caret slope: upright
    hhea.I16(0);
    hhea.I16(0);
    hhea.Zeros(8);
    hhea.I16(0);
    hhea.U16(glyphCount);  // every glyph has its own advance
    tables["hhea"] = hhea.out;

    Bytes hmtx;
    for (const FontGlyph& glyph : glyphs) {
        hmtx.U16(glyph.advance);
        hmtx.I16(glyph.contours.empty() ? 0 : BoxOf(glyph).xMin);
    }
    tables["hmtx"] = hmtx.out;

    Bytes maxp;
    maxp.U32(0x00010000);
    maxp.U16(glyphCount);
    maxp.U16(maxPoints);
    maxp.U16(maxContours);
    maxp.U16(0);
    maxp.U16(0);
    maxp.U16(2);     // zones
    maxp.Zeros(16);  // twilight points, storage, definitions, stack, instructions, components
    tables["maxp"] = maxp.out;

    Bytes os2;
    os2.U16(4);  // version
    os2.I16(static_cast<int>(maxAdvance / 2));
    os2.U16(options.weight);
    os2.U16(5);     // normal width
    os2.U16(0);     // installable
    os2.Zeros(22);  // sub- and superscript, strikeout, family class
    os2.Zeros(10);  // PANOSE
    os2.U32(1);     // Basic Latin
    os2.Zeros(12);
    os2.Text("TEST");
    os2.U16(options.weight >= 700 ? 0x20 : 0x40);  // bold or regular
    os2.U16(0x20);
    os2.U16(0xFFFF);
    os2.I16(options.ascender);
    os2.I16(options.descender);
    os2.I16(0);
    os2.U16(static_cast<uint16_t>(options.ascender));
    os2.U16(static_cast<uint16_t>(-options.descender));
    os2.U32(1);  // Latin 1
    os2.U32(0);
    os2.Zeros(8);  // x height, cap height, default and break characters
    os2.U16(0);
    tables["OS/2"] = os2.out;

    Bytes post;
    post.U32(0x00030000);  // no glyph names
    post.Zeros(28);
    tables["post"] = post.out;

    tables["cmap"] = CmapTable(glyphs);
    tables["name"] = NameTable(options.family);

    const uint32_t count = static_cast<uint32_t>(tables.size());
    uint32_t searchRange = 16, entrySelector = 0;
    while (searchRange * 2 <= count * 16) {
        searchRange *= 2;
        ++entrySelector;
    }
    Bytes file;
    file.U32(0x00010000);
    file.U16(count);
    file.U16(searchRange);
    file.U16(entrySelector);
    file.U16(count * 16 - searchRange);
    const size_t directory = file.out.size();
    file.Zeros(size_t{16} * count);
    size_t headOffset = 0, entry = directory;
    for (const auto& [tag, data] : tables) {
        const size_t offset = file.out.size();
        if (tag == "head") headOffset = offset;
        file.out.insert(file.out.end(), data.begin(), data.end());
        file.Pad4();
        std::memcpy(&file.out[entry], tag.data(), 4);
        file.PutU32(entry + 4, CheckSum(file.out, offset, data.size()));
        file.PutU32(entry + 8, static_cast<uint32_t>(offset));
        file.PutU32(entry + 12, static_cast<uint32_t>(data.size()));
        entry += 16;
    }
    file.PutU32(headOffset + 8, 0xB1B0AFBAu - CheckSum(file.out, 0, file.out.size()));
    return file.out;
}

std::optional<FontTableSpan> FindFontTable(const std::vector<uint8_t>& font, const std::string& tag) {
    const auto be = [&font](size_t at, int bytes) {
        uint32_t v = 0;
        for (int i = 0; i < bytes; ++i) v = v << 8 | font.at(at + static_cast<size_t>(i));
        return v;
    };
    if (font.size() < 12 || tag.size() != 4) return std::nullopt;
    const uint32_t count = be(4, 2);
    for (uint32_t t = 0; t < count; ++t) {
        const size_t record = 12 + size_t{16} * t;
        if (record + 16 > font.size()) break;
        if (std::memcmp(&font[record], tag.data(), 4) == 0) return FontTableSpan{be(record + 8, 4), be(record + 12, 4)};
    }
    return std::nullopt;
}

std::vector<uint8_t> MakeDamagedFontFile() {
    std::vector<uint8_t> font = MakeFontFile();
    const auto put = [&font](size_t at, uint16_t value) {
        font.at(at) = static_cast<uint8_t>(value >> 8);
        font.at(at + 1) = static_cast<uint8_t>(value);
    };
    constexpr size_t kUnitsPerEmAt = 18;
    constexpr uint16_t kDamagedUnitsPerEm = 19;
    constexpr uint16_t kDamagedAdvance = 0xFFF0;
    const std::optional<FontTableSpan> head = FindFontTable(font, "head");
    const std::optional<FontTableSpan> hmtx = FindFontTable(font, "hmtx");
    if (head) put(head->offset + kUnitsPerEmAt, kDamagedUnitsPerEm);
    // hmtx holds pairs of an advance and a side bearing.
    if (hmtx)
        for (size_t at = hmtx->offset; at + 4 <= hmtx->offset + hmtx->length; at += 4) put(at, kDamagedAdvance);
    return font;
}

}  // namespace testsupport
