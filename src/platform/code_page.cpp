#include "platform/code_page.h"

#include <iconv.h>

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace platform {
namespace {

// A table entry without a character (U+FFFF is a noncharacter that no code page maps).
constexpr char16_t kNoChar = 0xFFFF;
// A table entry without bytes (0xFFFF is no valid double-byte code: 0xFF is never a lead byte).
constexpr uint16_t kNoBytes = 0xFFFF;
// What Windows writes for a character that a code page lacks.
constexpr char kDefaultByte = '?';
constexpr char16_t kUtf8Replacement = 0xFFFD;

struct ByteRange {
    uint8_t first;
    uint8_t last;
};

// A range of end-user-defined double-byte codes that Windows maps, in order, onto consecutive
// private-use characters. Only trail bytes inside the two trail ranges are counted.
struct EudcRange {
    uint16_t first;
    uint16_t last;
    char16_t firstChar;
    ByteRange trails[2];
};

// A single byte outside the lead-byte ranges that Windows maps although the code page's own
// table leaves it empty.
struct ExtraByte {
    uint8_t byte;
    char16_t character;
};

// What a Windows code page does beyond the character table that iconv holds.
struct CodePageRules {
    int codePage;
    std::vector<ByteRange> leadBytes;
    char16_t defaultChar;  // replaces an undecodable byte sequence
    std::vector<ExtraByte> extraBytes;
    std::vector<EudcRange> eudc;
};

const std::vector<CodePageRules>& KnownRules() {
    static const std::vector<CodePageRules> rules = {
        {932,
         {{0x81, 0x9F}, {0xE0, 0xFC}},
         0x30FB,
         {{0x80, 0x0080}, {0xA0, 0xF8F0}, {0xFD, 0xF8F1}, {0xFE, 0xF8F2}, {0xFF, 0xF8F3}},
         {{0xF040, 0xF9FC, 0xE000, {{0x40, 0x7E}, {0x80, 0xFC}}}}},
        {936,
         {{0x81, 0xFE}},
         u'?',
         {{0x80, 0x20AC}, {0xFF, 0xF8F5}},
         {{0xAAA1, 0xAFFE, 0xE000, {{0xA1, 0xFE}, {0xA1, 0xFE}}},
          {0xF8A1, 0xFEFE, 0xE234, {{0xA1, 0xFE}, {0xA1, 0xFE}}},
          {0xA140, 0xA7A0, 0xE4C6, {{0x40, 0x7E}, {0x80, 0xA0}}}}},
        {949,
         {{0x81, 0xFE}},
         u'?',
         {{0x80, 0x0080}, {0xFF, 0xF8F7}},
         {{0xC9A1, 0xC9FE, 0xE000, {{0xA1, 0xFE}, {0xA1, 0xFE}}},
          {0xFEA1, 0xFEFE, 0xE05E, {{0xA1, 0xFE}, {0xA1, 0xFE}}}}},
        {950,
         {{0x81, 0xFE}},
         u'?',
         {{0x80, 0x0080}, {0xFF, 0xF8F8}},
         {{0xFA40, 0xFEFE, 0xE000, {{0x40, 0x7E}, {0xA1, 0xFE}}},
          {0x8E40, 0xA0FE, 0xE311, {{0x40, 0x7E}, {0xA1, 0xFE}}},
          {0x8140, 0x8DFE, 0xEEB8, {{0x40, 0x7E}, {0xA1, 0xFE}}},
          {0xC6A1, 0xC8FE, 0xF6B1, {{0x40, 0x7E}, {0xA1, 0xFE}}}}},
        {1252, {}, u'?', {{0x81, 0x0081}, {0x8D, 0x008D}, {0x8F, 0x008F}, {0x90, 0x0090}, {0x9D, 0x009D}}, {}},
    };
    return rules;
}

}  // namespace

// Both directions of one code page, built once from iconv and the rules above.
struct CodePageTable {
    bool known = false;  // false: iconv lacks the code page, bytes are taken as Latin-1
    std::array<bool, 256> lead{};
    char16_t defaultChar = u'?';
    // Single byte b at index b; a lead byte l with trail t at (l << 8) | t.
    std::vector<char16_t> decode;
    // Per UTF-16 unit: a single byte (<= 0xFF), a lead and trail byte, or kNoBytes.
    std::vector<uint16_t> encode;
};

namespace {

iconv_t OpenIconv(const char* to, const char* from) { return iconv_open(to, from); }

bool IsOpen(iconv_t cd) { return cd != reinterpret_cast<iconv_t>(-1); }

// Decodes one byte sequence that must give exactly one UTF-16 unit.
char16_t DecodeOne(iconv_t cd, const uint8_t* bytes, size_t count) {
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    char* src = reinterpret_cast<char*>(const_cast<uint8_t*>(bytes));
    size_t srcLeft = count;
    unsigned char out[8];
    char* dst = reinterpret_cast<char*>(out);
    size_t dstLeft = sizeof out;
    if (iconv(cd, &src, &srcLeft, &dst, &dstLeft) == static_cast<size_t>(-1) || srcLeft != 0) return kNoChar;
    if (sizeof out - dstLeft != 2) return kNoChar;
    return static_cast<char16_t>(out[0] | (out[1] << 8));
}

// Encodes one UTF-16 unit into one or two bytes, or kNoBytes.
uint16_t EncodeOne(iconv_t cd, char16_t unit) {
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    unsigned char in[2] = {static_cast<unsigned char>(unit & 0xFF), static_cast<unsigned char>(unit >> 8)};
    char* src = reinterpret_cast<char*>(in);
    size_t srcLeft = sizeof in;
    unsigned char out[8];
    char* dst = reinterpret_cast<char*>(out);
    size_t dstLeft = sizeof out;
    if (iconv(cd, &src, &srcLeft, &dst, &dstLeft) == static_cast<size_t>(-1) || srcLeft != 0) return kNoBytes;
    size_t written = sizeof out - dstLeft;
    if (written == 1) return out[0];
    if (written == 2) return static_cast<uint16_t>((out[0] << 8) | out[1]);
    return kNoBytes;
}

std::unique_ptr<CodePageTable> BuildTable(int codePage) {
    auto table = std::make_unique<CodePageTable>();
    const std::string names[] = {"CP" + std::to_string(codePage), "WINDOWS-" + std::to_string(codePage)};
    std::string name;
    iconv_t decoder = reinterpret_cast<iconv_t>(-1);
    for (const auto& candidate : names) {
        decoder = OpenIconv("UTF-16LE", candidate.c_str());
        if (IsOpen(decoder)) {
            name = candidate;
            break;
        }
    }
    if (!IsOpen(decoder)) return table;
    iconv_t encoder = OpenIconv(name.c_str(), "UTF-16LE");
    if (!IsOpen(encoder)) {
        iconv_close(decoder);
        return table;
    }
    table->known = true;

    const CodePageRules* rules = nullptr;
    for (const auto& candidate : KnownRules())
        if (candidate.codePage == codePage) rules = &candidate;
    if (rules) {
        table->defaultChar = rules->defaultChar;
        for (ByteRange range : rules->leadBytes)
            for (int b = range.first; b <= range.last; ++b) table->lead[b] = true;
    }

    table->decode.assign(0x10000, kNoChar);
    for (int b = 0; b < 256; ++b) {
        uint8_t bytes[2] = {static_cast<uint8_t>(b), 0};
        if (!table->lead[b]) {
            table->decode[b] = DecodeOne(decoder, bytes, 1);
            continue;
        }
        for (int t = 0; t < 256; ++t) {
            bytes[1] = static_cast<uint8_t>(t);
            table->decode[(b << 8) | t] = DecodeOne(decoder, bytes, 2);
        }
    }
    table->encode.assign(0x10000, kNoBytes);
    for (int unit = 0; unit < 0x10000; ++unit) {
        // Surrogates are halves of characters that no code page here holds.
        if (unit >= 0xD800 && unit <= 0xDFFF) continue;
        table->encode[unit] = EncodeOne(encoder, static_cast<char16_t>(unit));
    }
    iconv_close(decoder);
    iconv_close(encoder);

    if (!rules) return table;
    // What iconv leaves empty but Windows maps, in both directions.
    auto add = [&](uint16_t code, char16_t character) {
        if (table->decode[code] == kNoChar) table->decode[code] = character;
        if (table->encode[character] == kNoBytes) table->encode[character] = code;
    };
    for (ExtraByte extra : rules->extraBytes) add(extra.byte, extra.character);
    for (const EudcRange& range : rules->eudc) {
        char16_t character = range.firstChar;
        for (int l = range.first >> 8; l <= (range.last >> 8); ++l) {
            for (int t = 0; t < 256; ++t) {
                int code = (l << 8) | t;
                if (code < range.first || code > range.last) continue;
                bool inTrails = false;
                for (ByteRange trail : range.trails) inTrails = inTrails || (t >= trail.first && t <= trail.last);
                if (!inTrails) continue;
                add(static_cast<uint16_t>(code), character++);
            }
        }
    }
    return table;
}

const CodePageTable& TableFor(int codePage) {
    static std::mutex mutex;
    static std::map<int, std::unique_ptr<CodePageTable>> tables;
    std::lock_guard lock(mutex);
    std::unique_ptr<CodePageTable>& slot = tables[codePage];
    if (!slot) slot = BuildTable(codePage);
    return *slot;
}

// One character decoded: its code point and the bytes it took. No bytes: the character may go on
// past the end of the bytes given (only when more are to come).
struct DecodedChar {
    uint32_t code;
    uint32_t length;
};

// The UTF-8 character at `i`; a maximal invalid subsequence gives U+FFFD. With `more`, a valid
// beginning cut by the end of the bytes is left for the bytes to come.
inline DecodedChar DecodeUtf8Char(std::string_view bytes, size_t i, bool more) {
    const size_t n = bytes.size();
    auto at = [&](size_t k) { return static_cast<uint8_t>(bytes[k]); };
    const uint8_t b = at(i);
    if (b < 0x80) return {b, 1};
    int need = 0;
    uint32_t code = 0;
    uint8_t low = 0x80, high = 0xBF;  // allowed range of the first continuation byte
    if (b >= 0xC2 && b <= 0xDF) {
        need = 1;
        code = b & 0x1F;
    } else if (b >= 0xE0 && b <= 0xEF) {
        need = 2;
        code = b & 0x0F;
        if (b == 0xE0) low = 0xA0;
        if (b == 0xED) high = 0x9F;  // no encoded surrogates
    } else if (b >= 0xF0 && b <= 0xF4) {
        need = 3;
        code = b & 0x07;
        if (b == 0xF0) low = 0x90;
        if (b == 0xF4) high = 0x8F;  // nothing above U+10FFFF
    } else {
        return {kUtf8Replacement, 1};
    }
    size_t j = i + 1;
    for (int k = 0; k < need; ++k, ++j) {
        if (j >= n) return {kUtf8Replacement, more ? 0u : static_cast<uint32_t>(j - i)};
        const uint8_t lo = k == 0 ? low : 0x80, hi = k == 0 ? high : 0xBF;
        if (at(j) < lo || at(j) > hi) return {kUtf8Replacement, static_cast<uint32_t>(j - i)};
        code = (code << 6) | (at(j) & 0x3F);
    }
    return {code, static_cast<uint32_t>(j - i)};
}

// The character at `i` of a code page that iconv knows. A lead byte takes whatever byte follows
// it; at the end of the text (or before its terminating NUL) it stands alone and gives the default
// character, unless `more` leaves it for the bytes to come.
inline DecodedChar DecodeTableChar(const CodePageTable& table, std::string_view bytes, size_t i, bool more) {
    const uint8_t b = static_cast<uint8_t>(bytes[i]);
    char16_t c = kNoChar;
    uint32_t length = 1;
    if (table.lead[b]) {
        if (i + 1 < bytes.size() && bytes[i + 1] != '\0') {
            c = table.decode[(b << 8) | static_cast<uint8_t>(bytes[i + 1])];
            length = 2;
        } else if (more && i + 1 == bytes.size()) {
            return {0, 0};
        }
    } else {
        c = table.decode[b];
    }
    return {c == kNoChar ? table.defaultChar : c, length};
}

// UTF-8 to UTF-16; each maximal invalid subsequence gives one U+FFFD.
std::u16string DecodeUtf8(std::string_view bytes) {
    std::u16string out;
    out.reserve(bytes.size());
    for (size_t i = 0; i < bytes.size();) {
        const DecodedChar c = DecodeUtf8Char(bytes, i, false);
        i += c.length;
        if (c.code >= 0x10000) {
            const uint32_t code = c.code - 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 | (code >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 | (code & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(c.code));
        }
    }
    return out;
}

// Writes the UTF-8 bytes of a code point to `out` (room for 4); returns how many.
inline size_t PutUtf8(char* out, uint32_t code) {
    if (code < 0x80) {
        out[0] = static_cast<char>(code);
        return 1;
    }
    if (code < 0x800) {
        out[0] = static_cast<char>(0xC0 | (code >> 6));
        out[1] = static_cast<char>(0x80 | (code & 0x3F));
        return 2;
    }
    if (code < 0x10000) {
        out[0] = static_cast<char>(0xE0 | (code >> 12));
        out[1] = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out[2] = static_cast<char>(0x80 | (code & 0x3F));
        return 3;
    }
    out[0] = static_cast<char>(0xF0 | (code >> 18));
    out[1] = static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out[2] = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out[3] = static_cast<char>(0x80 | (code & 0x3F));
    return 4;
}

void AppendUtf8(std::string& out, uint32_t code) {
    char bytes[4];
    out.append(bytes, PutUtf8(bytes, code));
}

// UTF-16 to UTF-8; a surrogate without its partner gives U+FFFD.
std::string EncodeUtf8(std::u16string_view text) {
    std::string out;
    out.reserve(text.size() * 3);
    for (size_t i = 0; i < text.size(); ++i) {
        char16_t c = text[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            AppendUtf8(out, 0x10000 + ((static_cast<uint32_t>(c) - 0xD800) << 10) + (text[i + 1] - 0xDC00));
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            AppendUtf8(out, kUtf8Replacement);
        } else {
            AppendUtf8(out, c);
        }
    }
    return out;
}

int EffectiveCodePage(int codePage) { return codePage == 0 ? kDefaultAnsiCodePage : codePage; }

}  // namespace

std::u16string CodePageToUtf16(int codePage, std::string_view bytes) {
    codePage = EffectiveCodePage(codePage);
    if (codePage == kCodePageUtf8) return DecodeUtf8(bytes);
    const CodePageTable& table = TableFor(codePage);
    std::u16string out;
    if (!table.known) {
        out.reserve(bytes.size());
        for (unsigned char c : bytes) out.push_back(c);
        return out;
    }
    // At most one unit for each byte.
    out.resize(bytes.size());
    char16_t* next = out.data();
    for (size_t i = 0; i < bytes.size();) {
        const DecodedChar c = DecodeTableChar(table, bytes, i, false);
        *next++ = static_cast<char16_t>(c.code);
        i += c.length;
    }
    out.resize(static_cast<size_t>(next - out.data()));
    return out;
}

namespace {

// A run at least this long is measured before it is decoded, so that its text is allocated once
// instead of grown through copies of itself.
constexpr size_t kMeasuredRun = size_t{64} << 10;

// The UTF-8 bytes of a code point.
inline size_t Utf8Length(uint32_t code) { return code < 0x80 ? 1 : code < 0x800 ? 2 : code < 0x10000 ? 3 : 4; }

// Decodes `bytes` from `i` onto the end of `out`, whole characters only; returns where a character
// cut by the end of the bytes begins (their size when none is).
template <typename Decode>
size_t AppendDecoded(Decode decode, std::string_view bytes, size_t i, std::string& out) {
    if (bytes.size() - i >= kMeasuredRun) {
        size_t length = 0;
        for (size_t k = i; k < bytes.size();) {
            const DecodedChar c = decode(bytes, k, true);
            if (c.length == 0) break;
            length += Utf8Length(c.code);
            k += c.length;
        }
        const size_t needed = out.size() + length;
        if (needed > out.capacity()) out.reserve(std::max(needed, 2 * out.capacity()));
    }
    // Written through a buffer of whole characters, appended a block at a time.
    char buffer[4096];
    size_t used = 0;
    while (i < bytes.size()) {
        const DecodedChar c = decode(bytes, i, true);
        if (c.length == 0) break;
        if (used > sizeof buffer - 4) {
            out.append(buffer, used);
            used = 0;
        }
        used += PutUtf8(buffer + used, c.code);
        i += c.length;
    }
    out.append(buffer, used);
    return i;
}

// A byte of a code page that iconv lacks, taken as Latin-1 so that nothing is lost.
inline DecodedChar DecodeLatin1Char(std::string_view bytes, size_t i, bool) { return {static_cast<uint8_t>(bytes[i]), 1}; }

// The character at `i` of a table's code page, or of UTF-8 when there is no table.
DecodedChar DecodeChar(const CodePageTable* table, std::string_view text, size_t i, bool more) {
    if (!table) return DecodeUtf8Char(text, i, more);
    return table->known ? DecodeTableChar(*table, text, i, more) : DecodeLatin1Char(text, i, more);
}

}  // namespace

CodePageToUtf8Stream::CodePageToUtf8Stream(int codePage) {
    codePage = EffectiveCodePage(codePage);
    if (codePage != kCodePageUtf8) table_ = &TableFor(codePage);
}

void CodePageToUtf8Stream::Append(std::string_view bytes, std::string& out) {
    size_t i = 0;
    if (!pending_.empty()) {
        // The characters that began in the last piece, completed by the first bytes of this one.
        const size_t cut = pending_.size();
        const std::string joined = pending_ + std::string(bytes.substr(0, kMaxCharBytes));
        size_t j = 0;
        while (j < cut) {
            const DecodedChar c = DecodeChar(table_, joined, j, true);
            if (c.length == 0) {  // this piece was too short to complete it
                pending_ = joined.substr(j);
                return;
            }
            AppendUtf8(out, c.code);
            j += c.length;
        }
        pending_.clear();
        i = j - cut;
    }
    size_t rest;
    if (!table_) {
        rest = AppendDecoded(DecodeUtf8Char, bytes, i, out);
    } else if (!table_->known) {
        rest = AppendDecoded(DecodeLatin1Char, bytes, i, out);
    } else {
        const CodePageTable& table = *table_;
        rest = AppendDecoded(
            [&table](std::string_view text, size_t k, bool more) { return DecodeTableChar(table, text, k, more); },
            bytes, i, out);
    }
    if (rest < bytes.size()) pending_ = std::string(bytes.substr(rest));
}

void CodePageToUtf8Stream::Finish(std::string& out) {
    const std::string cut = std::move(pending_);
    pending_.clear();
    for (size_t i = 0; i < cut.size();) {
        const DecodedChar c = DecodeChar(table_, cut, i, false);
        AppendUtf8(out, c.code);
        i += c.length;
    }
}

std::string Utf16ToCodePage(int codePage, std::u16string_view text) {
    codePage = EffectiveCodePage(codePage);
    if (codePage == kCodePageUtf8) return EncodeUtf8(text);
    const CodePageTable& table = TableFor(codePage);
    std::string out;
    out.reserve(text.size() * 2);
    for (char16_t c : text) {
        if (!table.known) {
            out.push_back(c < 0x100 ? static_cast<char>(c) : kDefaultByte);
            continue;
        }
        uint16_t bytes = table.encode[c];
        if (bytes == kNoBytes) {
            out.push_back(kDefaultByte);
        } else if (bytes > 0xFF) {
            out.push_back(static_cast<char>(bytes >> 8));
            out.push_back(static_cast<char>(bytes & 0xFF));
        } else {
            out.push_back(static_cast<char>(bytes));
        }
    }
    return out;
}

}  // namespace platform
