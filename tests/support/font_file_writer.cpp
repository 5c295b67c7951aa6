#include "support/font_file_writer.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <map>
#include <string_view>
#include <utility>

#include "support/bitmap_font_writer.h"
#include "support/file_bytes.h"
#include "support/png_writer.h"

namespace testsupport {
namespace {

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
    FileBytes b;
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

// Format 4 of a map from characters to glyphs: a segment per character and the closing 0xFFFF
// segment.
std::vector<uint8_t> CmapTable(const std::map<uint16_t, uint16_t>& map) {
    const uint32_t segments = static_cast<uint32_t>(map.size()) + 1;
    uint32_t searchRange = 2, entrySelector = 0;
    while (searchRange * 2 <= segments * 2) {
        searchRange *= 2;
        ++entrySelector;
    }
    FileBytes b;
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

// The same for glyphs each mapped from their character.
std::vector<uint8_t> CmapTable(const std::vector<FontGlyph>& glyphs) {
    std::map<uint16_t, uint16_t> map;  // character -> glyph, sorted
    for (size_t i = 1; i < glyphs.size(); ++i)
        if (glyphs[i].character <= 0xFFFE) map[static_cast<uint16_t>(glyphs[i].character)] = static_cast<uint16_t>(i);
    return CmapTable(map);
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
    FileBytes b;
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

// --- CFF outlines ---------------------------------------------------------------------------

// A CFF number as charstrings and DICTs both write it: one byte up to 107 either way, two up to
// 1131, else a 16-bit integer (operator 28).
void CffNumber(FileBytes& b, int v) {
    if (v >= -107 && v <= 107) {
        b.U8(static_cast<uint32_t>(v + 139));
    } else if (v >= 108 && v <= 1131) {
        b.U8(static_cast<uint32_t>(((v - 108) >> 8) + 247));
        b.U8(static_cast<uint32_t>((v - 108) & 0xFF));
    } else if (v >= -1131 && v <= -108) {
        b.U8(static_cast<uint32_t>(((-v - 108) >> 8) + 251));
        b.U8(static_cast<uint32_t>((-v - 108) & 0xFF));
    } else {
        b.U8(28);
        b.I16(v);
    }
}

// An INDEX: a count, 4-byte offsets from 1, the items.
std::vector<uint8_t> CffIndex(const std::vector<std::vector<uint8_t>>& items) {
    FileBytes b;
    b.U16(static_cast<uint32_t>(items.size()));
    if (items.empty()) return b.out;
    b.U8(4);
    uint32_t offset = 1;
    b.U32(offset);
    for (const auto& item : items) b.U32(offset += static_cast<uint32_t>(item.size()));
    for (const auto& item : items) b.out.insert(b.out.end(), item.begin(), item.end());
    return b.out;
}

// A Type 2 charstring of a glyph's contours: each quadratic arc becomes the cubic of the same
// curve (controls two thirds of the way to the quadratic control), the width is the default.
std::vector<uint8_t> CharString(const FontGlyph& glyph) {
    constexpr int kRmoveto = 21, kRlineto = 5, kRrcurveto = 8, kEndchar = 14;
    FileBytes b;
    int x = 0, y = 0;  // the current point
    const auto to = [&](int px, int py) {
        CffNumber(b, px - x);
        CffNumber(b, py - y);
        x = px;
        y = py;
    };
    for (const auto& contour : glyph.contours) {
        const size_t n = contour.size();
        const auto first = std::find_if(contour.begin(), contour.end(), [](const FontPoint& p) { return p.onCurve; });
        if (n < 2 || first == contour.end()) continue;
        const size_t start = static_cast<size_t>(first - contour.begin());
        const auto at = [&](size_t k) { return contour[(start + k) % n]; };
        to(at(0).x, at(0).y);
        b.U8(kRmoveto);
        for (size_t k = 1; k <= n; ++k) {
            const FontPoint p = at(k);
            if (p.onCurve) {
                if (k < n) {  // the line back to the start closes by itself
                    to(p.x, p.y);
                    b.U8(kRlineto);
                }
                continue;
            }
            // Two controls in a row have an on-curve point between them.
            const FontPoint next = at(k + 1);
            int ex = next.x, ey = next.y;
            if (!next.onCurve) {
                ex = (p.x + next.x) / 2;
                ey = (p.y + next.y) / 2;
            } else {
                ++k;
            }
            const int x0 = x, y0 = y;
            to(x0 + (p.x - x0) * 2 / 3, y0 + (p.y - y0) * 2 / 3);
            to(ex + (p.x - ex) * 2 / 3, ey + (p.y - ey) * 2 / 3);
            to(ex, ey);
            b.U8(kRrcurveto);
        }
    }
    b.U8(kEndchar);
    return b.out;
}

// A CFF table of one font: header, Name, Top DICT, String and global subroutine INDEXes, the
// charstrings and a Private DICT. The default charset (ISOAdobe) and encoding stand, which an
// OpenType font's cmap makes moot.
std::vector<uint8_t> CffTable(const std::string& family, const std::vector<FontGlyph>& glyphs) {
    constexpr int kCharStringsOp = 17, kPrivateOp = 18, kDefaultWidthOp = 20, kNominalWidthOp = 21;
    std::string postScript;
    for (char c : family)
        if (c != ' ') postScript += c;
    std::vector<std::vector<uint8_t>> charStrings;
    for (const FontGlyph& glyph : glyphs) charStrings.push_back(CharString(glyph));
    FileBytes privateDict;
    CffNumber(privateDict, 0);
    privateDict.U8(kDefaultWidthOp);
    CffNumber(privateDict, 0);
    privateDict.U8(kNominalWidthOp);

    const std::vector<uint8_t> header = {1, 0, 4, 4};
    const std::vector<uint8_t> names = CffIndex({std::vector<uint8_t>(postScript.begin(), postScript.end())});
    const std::vector<uint8_t> strings = CffIndex({}), globalSubrs = CffIndex({});
    const std::vector<uint8_t> charStringIndex = CffIndex(charStrings);
    // Offsets in the Top DICT take five bytes (operator 29) whatever their value, so that its
    // size is known before they are.
    const auto topDict = [&](uint32_t charStringsAt, uint32_t privateAt) {
        FileBytes d;
        d.U8(29);
        d.U32(charStringsAt);
        d.U8(kCharStringsOp);
        d.U8(29);
        d.U32(static_cast<uint32_t>(privateDict.out.size()));
        d.U8(29);
        d.U32(privateAt);
        d.U8(kPrivateOp);
        return CffIndex({d.out});
    };
    const size_t before = header.size() + names.size() + topDict(0, 0).size() + strings.size() + globalSubrs.size();
    const uint32_t charStringsAt = static_cast<uint32_t>(before);
    const uint32_t privateAt = static_cast<uint32_t>(before + charStringIndex.size());
    const std::vector<uint8_t> top = topDict(charStringsAt, privateAt);
    std::vector<uint8_t> table;
    for (const std::vector<uint8_t>* part : {&header, &names, &top, &strings, &globalSubrs, &charStringIndex,
                                             static_cast<const std::vector<uint8_t>*>(&privateDict.out)})
        table.insert(table.end(), part->begin(), part->end());
    return table;
}

using FontTables = std::map<std::string, std::vector<uint8_t>>;  // sorted by tag, as the directory wants

constexpr uint32_t kTrueTypeVersion = 0x00010000;
constexpr uint32_t kCffVersion = 0x4F54544F;  // "OTTO"
constexpr size_t kSfntHeaderBytes = 12;

// The tables that TrueType and CFF outlines share: head, hhea, hmtx, maxp, OS/2, post, cmap and name.
FontTables CommonTables(const FontFileOptions& options, const std::vector<FontGlyph>& glyphs, bool cff) {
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

    FontTables tables;
    FileBytes head;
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

    FileBytes hhea;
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

    FileBytes hmtx;
    for (const FontGlyph& glyph : glyphs) {
        hmtx.U16(glyph.advance);
        hmtx.I16(glyph.contours.empty() ? 0 : BoxOf(glyph).xMin);
    }
    tables["hmtx"] = hmtx.out;

    FileBytes maxp;
    maxp.U32(cff ? 0x00005000 : 0x00010000);  // CFF outlines: version 0.5, the glyph count only
    maxp.U16(glyphCount);
    maxp.U16(maxPoints);
    maxp.U16(maxContours);
    maxp.U16(0);
    maxp.U16(0);
    maxp.U16(2);     // zones
    maxp.Zeros(16);  // twilight points, storage, definitions, stack, instructions, components
    if (cff) maxp.out.resize(6);
    tables["maxp"] = maxp.out;

    FileBytes os2;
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

    FileBytes post;
    post.U32(0x00030000);  // no glyph names
    post.Zeros(28);
    tables["post"] = post.out;

    tables["cmap"] = CmapTable(glyphs);
    tables["name"] = NameTable(options.family);

    return tables;
}

// The table directory and the tables, with correct check sums.
std::vector<uint8_t> AssembleSfnt(const FontTables& tables, uint32_t version) {
    const uint32_t count = static_cast<uint32_t>(tables.size());
    uint32_t searchRange = 16, entrySelector = 0;
    while (searchRange * 2 <= count * 16) {
        searchRange *= 2;
        ++entrySelector;
    }
    FileBytes file;
    file.U32(version);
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
    FontTables tables = CommonTables(options, glyphs, false);
    FileBytes glyf, loca;
    for (const FontGlyph& glyph : glyphs) {
        loca.U32(static_cast<uint32_t>(glyf.out.size()));
        const std::vector<uint8_t> data = GlyphData(glyph);
        glyf.out.insert(glyf.out.end(), data.begin(), data.end());
    }
    loca.U32(static_cast<uint32_t>(glyf.out.size()));
    tables["glyf"] = glyf.out;
    tables["loca"] = loca.out;
    return AssembleSfnt(tables, kTrueTypeVersion);
}

std::vector<uint8_t> MakeCffFontFile(const FontFileOptions& options) {
    const std::vector<FontGlyph> glyphs = options.glyphs.empty() ? SampleFontGlyphs() : options.glyphs;
    FontTables tables = CommonTables(options, glyphs, true);
    tables["CFF "] = CffTable(options.family, glyphs);
    return AssembleSfnt(tables, kCffVersion);
}

std::vector<uint8_t> MakeFontCollection(const std::vector<FontFileOptions>& faces) {
    FileBytes file;
    file.Text("ttcf");
    file.U32(0x00010000);
    file.U32(static_cast<uint32_t>(faces.size()));
    const size_t offsets = file.out.size();
    file.Zeros(4 * faces.size());
    for (size_t i = 0; i < faces.size(); ++i) {
        const std::vector<uint8_t> font = MakeFontFile(faces[i]);
        const size_t base = file.out.size();
        file.PutU32(offsets + 4 * i, static_cast<uint32_t>(base));
        // Table offsets in a collection count from the start of the collection file.
        const size_t count = size_t{font[4]} << 8 | font[5];
        file.out.insert(file.out.end(), font.begin(), font.end());
        for (size_t t = 0; t < count; ++t) {
            const size_t at = kSfntHeaderBytes + 16 * t + 8;  // the table's offset in its directory entry
            const uint32_t offset =
                uint32_t{font[at]} << 24 | uint32_t{font[at + 1]} << 16 | uint32_t{font[at + 2]} << 8 | font[at + 3];
            file.PutU32(base + at, offset + static_cast<uint32_t>(base));
        }
        file.Pad4();
    }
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

// --- Colour bitmap fonts ------------------------------------------------------------------------

namespace {

// The CBLC and CBDT tables' version, 3.0.
constexpr uint32_t kColourBitmapVersion = 0x00030000;
// The bytes of a strike's record in CBLC, and of a table's header.
constexpr uint32_t kBitmapSizeRecordBytes = 48;
constexpr uint32_t kColourTableHeaderBytes = 8;
// Index subtable format 1 (an offset per glyph) of image format 17 (small metrics and a PNG).
constexpr uint32_t kIndexFormatOffsets = 1;
constexpr uint32_t kImageFormatSmallPng = 17;
// Bits per pixel of a colour strike, and its flags: horizontal metrics.
constexpr uint32_t kColourBitDepth = 32;
constexpr uint32_t kHorizontalMetrics = 1;

// A strike's line metrics (SbitLineMetrics), 12 bytes.
void LineMetrics(FileBytes& b, const ColourBitmapFontOptions& options, int widthMax) {
    b.U8(static_cast<uint32_t>(options.ascent));
    b.U8(static_cast<uint32_t>(-options.descent));
    b.U8(static_cast<uint32_t>(widthMax));
    b.U8(1);  // caret slope: upright
    b.U8(0);
    b.Zeros(7);  // caret offset, side bearings, extents, padding
}

}  // namespace

std::vector<uint8_t> MakeColourBitmapFontFile(const ColourBitmapFontOptions& options) {
    FontFileOptions common;
    common.family = options.family;
    common.unitsPerEm = static_cast<uint16_t>(options.ppem);  // a unit is a pixel of the strike
    common.ascender = static_cast<int16_t>(options.ascent);
    common.descender = static_cast<int16_t>(-options.descent);
    std::vector<FontGlyph> glyphs = {{0, static_cast<uint16_t>(options.ppem / 2), {}}};
    std::map<uint16_t, uint16_t> characters;
    int widthMax = 0;
    for (const ColourBitmapGlyph& g : options.glyphs) {
        const auto index = static_cast<uint16_t>(glyphs.size());
        glyphs.push_back({g.character, static_cast<uint16_t>(g.advance), {}});
        widthMax = std::max(widthMax, g.pixels.width);
        characters[static_cast<uint16_t>(g.character)] = index;
        for (char32_t c : g.alsoMapped) characters[static_cast<uint16_t>(c)] = index;
    }
    // No outlines: the glyph count alone in maxp, as with CFF outlines.
    FontTables tables = CommonTables(common, glyphs, true);
    tables["cmap"] = CmapTable(characters);

    FileBytes cbdt;
    cbdt.U32(kColourBitmapVersion);
    std::vector<uint32_t> offsets;  // from the first glyph's data
    for (const ColourBitmapGlyph& g : options.glyphs) {
        offsets.push_back(static_cast<uint32_t>(cbdt.out.size()) - 4);
        const std::vector<uint8_t> png = PngFile(g.pixels);
        cbdt.U8(static_cast<uint32_t>(g.pixels.height));
        cbdt.U8(static_cast<uint32_t>(g.pixels.width));
        cbdt.U8(static_cast<uint32_t>(g.left));
        cbdt.U8(static_cast<uint32_t>(g.top));
        cbdt.U8(static_cast<uint32_t>(g.advance));
        cbdt.U32(static_cast<uint32_t>(png.size()));
        cbdt.Append(png);
    }
    offsets.push_back(static_cast<uint32_t>(cbdt.out.size()) - 4);

    const uint32_t first = 1, last = static_cast<uint32_t>(options.glyphs.size());
    FileBytes subtable;  // the index subtable array of one subtable, then the subtable
    subtable.U16(first);
    subtable.U16(last);
    subtable.U32(8);  // the subtable, after this array
    subtable.U16(kIndexFormatOffsets);
    subtable.U16(kImageFormatSmallPng);
    subtable.U32(4);  // the first glyph's data in CBDT, after its version
    for (uint32_t offset : offsets) subtable.U32(offset);

    FileBytes cblc;
    cblc.U32(kColourBitmapVersion);
    cblc.U32(1);  // one strike
    cblc.U32(kColourTableHeaderBytes + kBitmapSizeRecordBytes);
    cblc.U32(static_cast<uint32_t>(subtable.out.size()));
    cblc.U32(1);  // index subtables
    cblc.U32(0);  // colour reference
    LineMetrics(cblc, options, widthMax);
    LineMetrics(cblc, options, widthMax);
    cblc.U16(first);
    cblc.U16(last);
    cblc.U8(static_cast<uint32_t>(options.ppem));
    cblc.U8(static_cast<uint32_t>(options.ppem));
    cblc.U8(kColourBitDepth);
    cblc.U8(kHorizontalMetrics);
    cblc.Append(subtable.out);

    tables["CBDT"] = cbdt.out;
    tables["CBLC"] = cblc.out;
    return AssembleSfnt(tables, kTrueTypeVersion);
}

// --- Bitmap fonts ---------------------------------------------------------------------------

std::vector<BitmapFontGlyph> SampleBitmapGlyphs() {
    return {
        {U' ', 4, 0, 0, {}},
        {U'A', 6, 0, 0, {"..#..", ".#.#.", "#...#", "#...#", "#####", "#...#", "#...#"}},
        {U'g', 6, 0, -2, {".####", "#...#", "#...#", ".####", "....#", "###.."}},
        {U'o', 6, 0, 0, {".###.", "#...#", "#...#", "#...#", ".###."}},
        {U'漢', 8, 0, -1, {"########", "#......#", "#......#", "#......#", "#......#", "#......#", "########"}},
    };
}

namespace {

int BitmapWidth(const BitmapFontGlyph& glyph) {
    return glyph.rows.empty() ? 0 : static_cast<int>(glyph.rows.front().size());
}
int BitmapHeight(const BitmapFontGlyph& glyph) {
    return static_cast<int>(glyph.rows.size());
}

std::vector<BitmapFontGlyph> GlyphsOf(const BitmapFontOptions& options, char32_t last = 0x10FFFF) {
    std::vector<BitmapFontGlyph> glyphs;
    for (const BitmapFontGlyph& glyph : options.glyphs.empty() ? SampleBitmapGlyphs() : options.glyphs)
        if (glyph.character <= last) glyphs.push_back(glyph);
    return glyphs;
}

std::vector<uint8_t> TextBytes(const std::string& text) {
    return {text.begin(), text.end()};
}

}  // namespace

std::vector<uint8_t> MakeBdfFile(const BitmapFontOptions& options) {
    const std::vector<BitmapFontGlyph> glyphs = GlyphsOf(options);
    const int size = options.ascent + options.descent;
    int maxWidth = 1;
    for (const BitmapFontGlyph& glyph : glyphs) maxWidth = std::max({maxWidth, glyph.advance, BitmapWidth(glyph)});
    std::string t = "STARTFONT 2.1\n";
    t += "FONT -Fixture-" + options.family + "-Medium-R-Normal--" + std::to_string(size) + "-" +
         std::to_string(size * 10) + "-75-75-P-" + std::to_string(maxWidth * 10) + "-ISO10646-1\n";
    t += "SIZE " + std::to_string(size) + " 75 75\n";
    t += "FONTBOUNDINGBOX " + std::to_string(maxWidth) + " " + std::to_string(size) + " 0 " +
         std::to_string(-options.descent) + "\n";
    t += "STARTPROPERTIES 7\n";
    t += "FAMILY_NAME \"" + options.family + "\"\n";
    t += "WEIGHT_NAME \"Medium\"\n";
    t += "PIXEL_SIZE " + std::to_string(size) + "\n";
    t += "FONT_ASCENT " + std::to_string(options.ascent) + "\n";
    t += "FONT_DESCENT " + std::to_string(options.descent) + "\n";
    t += "CHARSET_REGISTRY \"ISO10646\"\n";
    t += "CHARSET_ENCODING \"1\"\n";
    t += "ENDPROPERTIES\n";
    t += "CHARS " + std::to_string(glyphs.size()) + "\n";
    static const char* const kHex = "0123456789ABCDEF";
    for (const BitmapFontGlyph& glyph : glyphs) {
        t += "STARTCHAR U+" + std::to_string(static_cast<uint32_t>(glyph.character)) + "\n";
        t += "ENCODING " + std::to_string(static_cast<uint32_t>(glyph.character)) + "\n";
        t += "SWIDTH " + std::to_string(glyph.advance * 1000 / std::max(size, 1)) + " 0\n";
        t += "DWIDTH " + std::to_string(glyph.advance) + " 0\n";
        t += "BBX " + std::to_string(BitmapWidth(glyph)) + " " + std::to_string(BitmapHeight(glyph)) + " " +
             std::to_string(glyph.left) + " " + std::to_string(glyph.bottom) + "\n";
        t += "BITMAP\n";
        for (const std::string& row : glyph.rows) {
            for (uint8_t byte : BitmapRowBytes(row)) {
                t += kHex[byte >> 4];
                t += kHex[byte & 15];
            }
            t += "\n";
        }
        t += "ENDCHAR\n";
    }
    t += "ENDFONT\n";
    return TextBytes(t);
}

std::vector<uint8_t> MakeBdfFileWithoutBitmap(const std::string& family) {
    return TextBytes("STARTFONT 2.1\nFONT 6\nSIZE 8 75 75\nFONTBOUNDINGBOX 4 8 0 0\nSTARTPROPERTIES 1\nFAMILY_NAME \"" +
                     family + "\"\nENDPROPERTIES\nCHARS 1\nSTARTCHAR A\nENCODING 65\nBBX 4 8 0 0\nENDCHAR\nENDFONT\n");
}

std::vector<uint8_t> MakePcfFile(const BitmapFontOptions& options) {
    PcfFont font;
    font.family = options.family;
    font.ascent = options.ascent;
    font.descent = options.descent;
    for (const BitmapFontGlyph& glyph : GlyphsOf(options, 0xFF)) {
        PcfGlyph pcf;
        pcf.width = BitmapWidth(glyph);
        pcf.height = BitmapHeight(glyph);
        pcf.advance = glyph.advance;
        pcf.left = glyph.left;
        pcf.descent = -glyph.bottom;
        pcf.rows = glyph.rows;
        font.characters.push_back({glyph.character, static_cast<uint16_t>(font.glyphs.size())});
        font.glyphs.push_back(std::move(pcf));
    }
    return MakeBoxedPcfFile(font);
}

std::vector<uint8_t> MakeFntFile(const BitmapFontOptions& options) {
    // Version 3: a header of 148 bytes, then a 6-byte entry (width, offset of the bits) for each
    // character from the first to the last and one past it; a glyph's bits go column by column of
    // 8 pixels, each column a byte for every row of the cell; the face name ends the file.
    constexpr size_t kHeaderBytes = 148, kEntryBytes = 6;
    const std::vector<BitmapFontGlyph> glyphs = GlyphsOf(options, 0xFF);
    const int height = options.ascent + options.descent;
    char32_t first = 0xFF, last = 0x20;
    for (const BitmapFontGlyph& glyph : glyphs) {
        first = std::min(first, std::max<char32_t>(glyph.character, 0x20));
        last = std::max(last, glyph.character);
    }
    first = std::min(first, last);
    const auto glyphFor = [&](char32_t c) -> const BitmapFontGlyph* {
        for (const BitmapFontGlyph& glyph : glyphs)
            if (glyph.character == c) return &glyph;
        return nullptr;
    };
    // A character the font lacks takes the first glyph's place, as wide as a blank of two pixels.
    const size_t entries = last - first + 2;
    FileBytes table, bits;
    const size_t bitsAt = kHeaderBytes + kEntryBytes * entries;
    int maxWidth = 1, sumWidth = 0;
    for (char32_t c = first; c <= last + 1; ++c) {
        const BitmapFontGlyph* glyph = glyphFor(c);
        const int width = glyph ? std::max(glyph->advance, 1) : 2;
        maxWidth = std::max(maxWidth, width);
        sumWidth += width;
        table.U16Le(static_cast<uint32_t>(width));
        table.U32Le(static_cast<uint32_t>(bitsAt + bits.out.size()));
        for (int column = 0; column < (width + 7) / 8; ++column)
            for (int row = 0; row < height; ++row) {
                uint8_t byte = 0;
                // The cell's row as the glyph's row: rows count down from the top of the cell.
                const int glyphRow = glyph ? row - (options.ascent - glyph->bottom - BitmapHeight(*glyph)) : -1;
                if (glyph && glyphRow >= 0 && glyphRow < BitmapHeight(*glyph))
                    for (int bit = 0; bit < 8; ++bit) {
                        const int x = column * 8 + bit - glyph->left;
                        if (x >= 0 && x < BitmapWidth(*glyph) && glyph->rows[static_cast<size_t>(glyphRow)][static_cast<size_t>(x)] == '#')
                            byte |= static_cast<uint8_t>(0x80 >> bit);
                    }
                bits.U8(byte);
            }
    }
    const size_t nameAt = bitsAt + bits.out.size();
    const size_t fileSize = nameAt + options.family.size() + 1;

    FileBytes h;
    h.U16Le(0x0300);
    h.U32Le(static_cast<uint32_t>(fileSize));
    std::string copyright = "Fixture";
    copyright.resize(60, '\0');
    h.Text(copyright);
    h.U16Le(0);  // a raster font
    h.U16Le(static_cast<uint32_t>(height));  // nominal point size: at 72 dpi, the pixel height
    h.U16Le(72);
    h.U16Le(72);
    h.U16Le(static_cast<uint32_t>(options.ascent));
    h.U16Le(0);  // internal and external leading
    h.U16Le(0);
    h.U8(0);  // italic, underline, strike out
    h.U8(0);
    h.U8(0);
    h.U16Le(400);  // weight
    h.U8(0);       // the ANSI character set
    h.U16Le(0);    // pixel width: 0 for a proportional font
    h.U16Le(static_cast<uint32_t>(height));
    h.U8(0x21);  // variable pitch, Swiss
    h.U16Le(static_cast<uint32_t>(sumWidth / static_cast<int>(entries)));
    h.U16Le(static_cast<uint32_t>(maxWidth));
    h.U8(first);
    h.U8(last);
    h.U8(0);                    // default character: first + 0
    h.U8(first <= ' ' ? ' ' - first : 0);  // break character
    h.U16Le(static_cast<uint32_t>((maxWidth + 7) / 8));  // bytes per row
    h.U32Le(0);                 // device name
    h.U32Le(static_cast<uint32_t>(nameAt));
    h.U32Le(0);  // bits pointer
    h.U32Le(static_cast<uint32_t>(bitsAt));
    h.U8(0);
    h.U32Le(0x0002);  // flags: proportional
    h.Zeros(6);       // A, B and C spaces
    h.U32Le(0);       // colour table
    h.Zeros(16);
    h.out.insert(h.out.end(), table.out.begin(), table.out.end());
    h.out.insert(h.out.end(), bits.out.begin(), bits.out.end());
    h.Text(options.family);
    h.U8(0);
    return h.out;
}

}  // namespace testsupport
