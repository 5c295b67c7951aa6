#include "platform/bitmap_font_bounds.h"

#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string_view>
#include <utility>

#include "platform/font_glyphs.h"

namespace platform::fonts {
namespace {

// The first bytes of a gzip stream, of an LZW stream (compress, ".Z") and of a PCF file.
constexpr std::string_view kGzipMagic("\x1F\x8B", 2);
constexpr std::string_view kLzwMagic("\x1F\x9D", 2);
constexpr std::string_view kPcfMagic("\1fcp", 4);
// Unpacked bytes taken at a time.
constexpr size_t kUnpackChunkBytes = size_t{1} << 20;
// A BBX number is 16 bits in FreeType's BDF reader: a larger one counts as this.
constexpr uint64_t kMaxBdfNumber = 65535;
// The most bits per pixel of a BDF font: 1 unless its SIZE line gives 2, 4 or 8 (FreeType rounds
// other values up to one of them).
constexpr uint64_t kMaxBdfBitsPerPixel = 8;

bool StartsWith(const std::vector<uint8_t>& bytes, std::string_view magic) {
    return bytes.size() >= magic.size() && std::memcmp(bytes.data(), magic.data(), magic.size()) == 0;
}

// A gzip stream's first member unpacked: what FreeType would read from it, up to a damaged or
// missing part (it reads no further either); nullopt when it unpacks beyond `limit` bytes or zlib
// cannot start.
std::optional<std::vector<uint8_t>> Gunzip(const std::vector<uint8_t>& packed, size_t limit) {
    z_stream z{};
    // 16: a gzip header and trailer around the deflate stream.
    if (inflateInit2(&z, 16 + MAX_WBITS) != Z_OK) return std::nullopt;
    z.next_in = const_cast<Bytef*>(packed.data());
    z.avail_in = static_cast<uInt>(packed.size());  // at most kMaxFontFileBytes
    std::vector<uint8_t> out;
    bool beyond = false;
    for (;;) {
        if (out.size() == limit) {
            // Full: the stream must end here, with not one byte more.
            Bytef extra = 0;
            z.next_out = &extra;
            z.avail_out = 1;
            beyond = inflate(&z, Z_NO_FLUSH) != Z_STREAM_END || z.avail_out == 0;
            break;
        }
        const size_t at = out.size(), chunk = std::min(kUnpackChunkBytes, limit - at);
        out.resize(at + chunk);
        z.next_out = out.data() + at;
        z.avail_out = static_cast<uInt>(chunk);
        const int result = inflate(&z, Z_NO_FLUSH);
        out.resize(at + chunk - z.avail_out);
        if (result != Z_OK) break;  // the end, damage, or no more input
    }
    inflateEnd(&z);
    if (beyond) return std::nullopt;
    return out;
}

// The rest of a BDF line after its keyword, when the line starts with that keyword as a word
// (followed by a blank or the end of the line).
std::optional<std::string_view> AfterKeyword(std::string_view line, std::string_view keyword) {
    if (line.substr(0, keyword.size()) != keyword) return std::nullopt;
    if (line.size() > keyword.size() && line[keyword.size()] != ' ' && line[keyword.size()] != '\t')
        return std::nullopt;
    return line.substr(keyword.size());
}

// The numbers of a BDF line, as FreeType reads them: fields split at blanks (and '+'), each read
// as the decimal digits it starts with (none: 0), at most kMaxBdfNumber.
std::vector<uint64_t> BdfNumbers(std::string_view rest, size_t count) {
    std::vector<uint64_t> numbers;
    size_t i = 0;
    while (numbers.size() < count) {
        while (i < rest.size() && (rest[i] == ' ' || rest[i] == '\t' || rest[i] == '+')) ++i;
        if (i == rest.size()) break;
        uint64_t v = 0;
        for (; i < rest.size() && rest[i] >= '0' && rest[i] <= '9'; ++i)
            v = std::min(kMaxBdfNumber, v * 10 + (rest[i] - '0'));
        while (i < rest.size() && rest[i] != ' ' && rest[i] != '\t' && rest[i] != '+') ++i;
        numbers.push_back(v);
    }
    numbers.resize(count, 0);
    return numbers;
}

// What a glyph takes at one strike of a face: the bytes of its bitmap's rows as the driver lays
// them out (or as its width needs, if more), read from its metrics alone; a glyph that does not
// load costs nothing. A driver that gives no bitmap size with the metrics counts a byte per pixel
// of the glyph's box.
struct GlyphCost {
    uint64_t bytes = 0;
    bool colour = false;  // BGRA, decoded from an image each time it loads
};

GlyphCost GlyphBytes(FT_Face face, FT_UInt glyph) {
    if (FT_Load_Glyph(face, glyph, FT_LOAD_BITMAP_METRICS_ONLY)) return {};
    const FT_GlyphSlot slot = face->glyph;
    const FT_Bitmap& bitmap = slot->bitmap;
    const uint64_t rowBytes =
        static_cast<uint64_t>(std::max<int64_t>(std::abs(int64_t{bitmap.pitch}), MinimumPitch(bitmap)));
    if (bitmap.width > 0 || bitmap.rows > 0) return {rowBytes * bitmap.rows, bitmap.pixel_mode == FT_PIXEL_MODE_BGRA};
    const auto pixels = [](FT_Pos v) { return static_cast<uint64_t>(std::max<FT_Pos>(v, 0) + 63) >> 6; };
    return {pixels(slot->metrics.width) * pixels(slot->metrics.height)};
}

bool GlyphWithinBounds(const GlyphCost& glyph) {
    return glyph.bytes <= (glyph.colour ? kMaxColourGlyphBytes : kMaxBitmapGlyphBytes);
}

// Counts one metric read against what is left of the check's reads; false when none is left.
bool TakeRead(uint64_t& reads) {
    if (reads == 0) return false;
    --reads;
    return true;
}

// Whether the glyphs of the face at its current strike keep within the bounds, reading at most
// `reads` more metrics (less what it reads).
bool StrikeWithinBounds(FT_Face face, uint64_t& reads) {
    for (FT_Long glyph = 0; glyph < face->num_glyphs; ++glyph)
        if (!TakeRead(reads) || !GlyphWithinBounds(GlyphBytes(face, static_cast<FT_UInt>(glyph)))) return false;
    // fontconfig walks the Unicode map, or else the symbol map, loading the glyph of each
    // character.
    const FT_CharMap before = face->charmap;
    bool within = true;
    if (!FT_Select_Charmap(face, FT_ENCODING_UNICODE) || !FT_Select_Charmap(face, FT_ENCODING_MS_SYMBOL)) {
        uint64_t total = 0, colourTotal = 0;
        FT_UInt glyph = 0;
        for (FT_ULong c = FT_Get_First_Char(face, &glyph); glyph != 0 && within;
             c = FT_Get_Next_Char(face, c, &glyph)) {
            const GlyphCost cost = GlyphBytes(face, glyph);
            (cost.colour ? colourTotal : total) += cost.bytes;
            within = TakeRead(reads) && total <= kMaxBitmapFaceBytes && colourTotal <= kMaxColourFaceBytes;
        }
    }
    if (before) FT_Set_Charmap(face, before);
    return within;
}

}  // namespace

std::shared_ptr<const std::vector<uint8_t>> UnwrapFontFile(std::shared_ptr<const std::vector<uint8_t>> bytes) {
    if (!bytes || StartsWith(*bytes, kLzwMagic)) return nullptr;
    if (!StartsWith(*bytes, kGzipMagic)) return bytes;
    // FreeType unpacks a wrapper for its PCF reader only, and one wrapper deep.
    std::optional<std::vector<uint8_t>> unpacked = Gunzip(*bytes, kMaxUnpackedFontBytes);
    if (!unpacked || !StartsWith(*unpacked, kPcfMagic)) return nullptr;
    return std::make_shared<const std::vector<uint8_t>>(std::move(*unpacked));
}

bool BdfGlyphsWithinBounds(const std::vector<uint8_t>& bytes) {
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    // FreeType's BDF reader takes no file without a STARTFONT line.
    if (text.find("STARTFONT") == std::string_view::npos) return true;
    uint64_t bitsPerPixel = 1, width = 0, height = 0, total = 0;
    // Lines end at a line feed or a carriage return, as FreeType splits them.
    for (size_t start = 0; start < text.size();) {
        size_t end = start;
        while (end < text.size() && text[end] != '\n' && text[end] != '\r') ++end;
        const std::string_view line = text.substr(start, end - start);
        start = end + 1;
        if (auto rest = AfterKeyword(line, "SIZE")) {
            // Point size, resolutions, then the bits per pixel of a greyscale font.
            const uint64_t bits = BdfNumbers(*rest, 4)[3];
            const uint64_t rounded = bits <= 1 ? 1 : bits <= 2 ? 2 : bits <= 4 ? 4 : kMaxBdfBitsPerPixel;
            bitsPerPixel = std::max(bitsPerPixel, rounded);
        } else if (auto box = AfterKeyword(line, "BBX")) {
            const std::vector<uint64_t> numbers = BdfNumbers(*box, 2);
            width = numbers[0];
            height = numbers[1];
        } else if (AfterKeyword(line, "BITMAP")) {
            // FreeType allocates the glyph's rows here, whether or not the file holds them.
            const uint64_t glyphBytes = (width * bitsPerPixel + 7) / 8 * height;
            total += glyphBytes;
            if (glyphBytes > kMaxBitmapGlyphBytes || total > kMaxBitmapFaceBytes) return false;
        }
    }
    return true;
}

bool BitmapGlyphsWithinBounds(FT_Face face) {
    if (FT_IS_SCALABLE(face)) return true;
    uint64_t reads = kMaxBitmapMetricReads;
    if (face->num_fixed_sizes < 1) return StrikeWithinBounds(face, reads);
    bool within = true;
    // A strike that cannot be selected is never drawn from.
    for (int strike = 0; strike < face->num_fixed_sizes && within; ++strike)
        if (!FT_Select_Size(face, strike)) within = StrikeWithinBounds(face, reads);
    FT_Select_Size(face, 0);
    return within;
}

}  // namespace platform::fonts
