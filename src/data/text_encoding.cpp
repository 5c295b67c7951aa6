#include "data/text_encoding.h"

#include <cstdio>
#include <cstring>

#include "platform/clipboard.h"
#include "platform/code_page.h"
#include "platform/crt.h"

std::array<std::string, 10> LocaleNameTable = {"jpn_jpn.932", "jpn_jpn.932", "KOR_KOR.949", "cht_hkg.950",
                                               "chs_chn.936", "ENU_USA.1252", "DEU_DEU.1252", "", "", ""};
int CodePageSlot = 1;

namespace {

// Ten results of one function. Every function keeps its own ring per thread: the download
// worker converts text too, and a shared ring would hand it the main thread's slots.
template <typename T>
struct ResultRing {
    std::array<T, 10> slots{};
    int index = 0;
    T& Next() {
        index = (index + 1) % 10;
        return slots[index];
    }
};

// The byte that starts a control sequence of compiled message text.
constexpr char kControlMark = 0x01;
// A length byte this large belongs to no control sequence: the text is plain after all.
constexpr unsigned kFirstImpossibleControlLength = 16;

std::u16string Utf8To16(const char* text) {
    return platform::CodePageToUtf16(platform::kCodePageUtf8, text ? text : "");
}

std::string Utf16To8(std::u16string_view text) { return platform::Utf16ToCodePage(platform::kCodePageUtf8, text); }

unsigned char ByteAt(const std::string& text, size_t i) { return static_cast<unsigned char>(text[i]); }

// A control sequence of the current form: the mark, the length byte L and L - 1 more bytes (the
// byte after the end of the text reads as 0).
size_t CurrentFormRunLength(const std::string& text, size_t at) {
    size_t length = at + 1 < text.size() ? ByteAt(text, at + 1) : 0;
    return length >= kFirstImpossibleControlLength ? kTextIsPlain : length + 1;
}

}  // namespace

std::string CurrentLocaleName() {
    if (CodePageSlot < 0 || CodePageSlot >= static_cast<int>(LocaleNameTable.size())) return {};
    return LocaleNameTable[CodePageSlot];
}

int CodePageOfLocale(const std::string& localeName) {
    size_t dot = localeName.find('.');
    if (dot == std::string::npos) return 0;
    return platform::CrtAtoi(localeName.c_str() + dot + 1);
}

const char16_t* Utf8ToWide(const char* text) {
    thread_local ResultRing<std::u16string> ring;
    std::u16string& slot = ring.Next();
    slot = Utf8To16(text);
    return slot.c_str();
}

const char* WideToUtf8(const char16_t* text) {
    thread_local ResultRing<std::string> ring;
    std::string& slot = ring.Next();
    slot = text ? Utf16To8(text) : std::string();
    return slot.c_str();
}

std::string CodePageToUtf8(const char* text, int* outLength, std::string localeName) {
    if (!text || !*text) {
        if (outLength) *outLength = 0;
        return {};
    }
    thread_local ResultRing<std::string> ring;
    std::string& slot = ring.Next();
    slot = Utf16To8(platform::CodePageToUtf16(CodePageOfLocale(localeName), text));
    if (outLength) *outLength = static_cast<int>(slot.size());
    return slot;
}

const char* Utf8ToCodePage(std::string localeName, const char* text) {
    thread_local ResultRing<std::string> ring;
    std::string& slot = ring.Next();
    slot = platform::Utf16ToCodePage(CodePageOfLocale(localeName), Utf8To16(text));
    return slot.c_str();
}

const char* WideToCodePage(std::string localeName, const char16_t* text) {
    thread_local ResultRing<std::string> ring;
    std::u16string_view view = text ? text : u"";
    // A byte-order mark in front of at least one more character is not part of the text.
    if (view.size() >= 2 && (view[0] == 0xFEFF || view[0] == 0xFFFE)) view.remove_prefix(1);
    std::string& slot = ring.Next();
    slot = platform::Utf16ToCodePage(CodePageOfLocale(localeName), view);
    return slot.c_str();
}

const char16_t* CodePageToWide(std::string localeName, const char* text) {
    thread_local ResultRing<std::u16string> ring;
    std::u16string& slot = ring.Next();
    slot = platform::CodePageToUtf16(CodePageOfLocale(localeName), text ? text : "");
    return slot.c_str();
}

std::string ConvertCompiledTextRuns(const std::string& text, const std::string& localeName, ControlRunLength runLength) {
    // The result is kept as a whole string: payloads of control sequences may hold 0x00 bytes,
    // which a NUL-terminated copy would cut off.
    std::string out;
    out.reserve(text.size() * 4 + 2);
    std::string pending;
    auto flush = [&] {
        if (!pending.empty()) out += CodePageToUtf8(pending.c_str(), nullptr, localeName);
        pending.clear();
    };
    for (size_t i = 0; i < text.size();) {
        if (text[i] != kControlMark) {
            pending += text[i++];
            continue;
        }
        flush();
        size_t length = runLength(text, i);
        if (length == kTextIsPlain) return CodePageToUtf8(text.c_str(), nullptr, localeName);
        // A run that claims more bytes than are left ends with the text: copies stay inside it.
        size_t end = i + std::min(std::max<size_t>(length, 1), text.size() - i);
        out.append(text, i, end - i);
        i = end;
    }
    flush();
    return out;
}

std::string CompiledTextToUtf8(std::string text, std::string localeName) {
    if (text.find(kControlMark) == std::string::npos) return CodePageToUtf8(text.c_str(), nullptr, localeName);
    thread_local ResultRing<std::string> ring;
    std::string& slot = ring.Next();
    slot = ConvertCompiledTextRuns(text, localeName, CurrentFormRunLength);
    return slot;
}

bool IsValidUtf8(const char* text) { return text && IsValidUtf8(std::string_view(text)); }

bool IsValidUtf8(std::string_view text) {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* const end = p + text.size();
    while (p < end) {
        int continuation;
        if (*p < 0x80)
            continuation = 0;
        else if ((*p & 0xE0) == 0xC0)
            continuation = 1;
        else if ((*p & 0xF0) == 0xE0)
            continuation = 2;
        else if ((*p & 0xF8) == 0xF0)
            continuation = 3;
        else
            return false;
        ++p;
        for (int k = 0; k < continuation; ++k, ++p)
            if (p == end || (*p & 0xC0) != 0x80) return false;
    }
    return true;
}

char* IntToText(int value) {
    constexpr size_t kSlotSize = 256;
    thread_local ResultRing<std::array<char, kSlotSize>> ring;
    std::array<char, kSlotSize>& slot = ring.Next();
    std::snprintf(slot.data(), slot.size(), "%d", value);
    return slot.data();
}

namespace {

template <typename String>
String ReplaceAllIn(String text, const String& search, const String& replacement) {
    // Callers never search for nothing; an empty search text would match everywhere for ever.
    if (search.empty()) return text;
    size_t match = text.find(search);
    if (match == String::npos) return text;
    // Built anew rather than replaced in place, so that a long text with many matches (a debug
    // log, a downloaded text) costs one pass instead of one move of its tail per match.
    String out;
    out.reserve(text.size());
    size_t from = 0;
    for (; match != String::npos; match = text.find(search, from)) {
        out.append(text, from, match - from);
        out += replacement;
        from = match + search.size();
    }
    out.append(text, from, String::npos);
    return out;
}

}  // namespace

std::string ReplaceAll(std::string text, std::string search, std::string replacement) {
    return ReplaceAllIn(std::move(text), search, replacement);
}

std::u16string ReplaceAllWide(std::u16string text, std::u16string search, std::u16string replacement) {
    return ReplaceAllIn(std::move(text), search, replacement);
}

int CountStringWidth(const char* text) {
    if (!text) return 0;
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    int width = 0;
    while (*p) {
        unsigned char lead = *p;
        int length = 0;
        if (lead >= 0x20 && lead <= 0x7E)
            length = 1;
        else if (lead >= 0xC2 && lead <= 0xDF)
            length = 2;
        else if (lead >= 0xE0 && lead <= 0xEF)
            length = 3;
        else if (lead >= 0xF0 && lead <= 0xF4)
            length = 4;
        if (length == 0) {
            ++p;  // starts no character: control byte, stray continuation byte or invalid lead
            continue;
        }
        // Half-width katakana and the other half-width forms U+FF66..U+FFDF.
        bool halfWidth = lead == 0xEF && p[1] != 0 && p[2] != 0 &&
                         ((p[1] == 0xBD && p[2] >= 0xA6 && p[2] <= 0xBF) || (p[1] == 0xBE && p[2] >= 0x80 && p[2] <= 0xBF) ||
                          (p[1] == 0xBF && p[2] >= 0x80 && p[2] <= 0x9F));
        width += (length == 1 || halfWidth) ? 1 : 2;
        // A character cut short by the end of the text still counts, and the walk ends there.
        for (int k = 0; k < length; ++k) {
            if (*p == 0) return width;
            ++p;
        }
    }
    return width;
}

std::string CutStringToWidth(std::string text, unsigned widthLimit, bool markCut) {
    std::string out;
    unsigned width = 0;
    size_t p = 0;
    const size_t size = text.size();
    while (width < widthLimit && p < size) {
        unsigned char lead = ByteAt(text, p);
        size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
        unsigned charWidth;
        if (lead == '\n' || lead == '\r') {
            charWidth = 0;
        } else if (length == 1) {
            charWidth = 1;
        } else if (length == 3 && lead == 0xEF && p + 2 < size &&
                   ((ByteAt(text, p + 1) == 0xBD && ByteAt(text, p + 2) >= 0xA1 && ByteAt(text, p + 2) <= 0xBF) ||
                    (ByteAt(text, p + 1) == 0xBE && ByteAt(text, p + 2) >= 0x80 && ByteAt(text, p + 2) <= 0x9F))) {
            charWidth = 1;  // half-width katakana and punctuation U+FF61..U+FF9F
        } else {
            charWidth = 2;
        }
        // A character cut short by the end of the text contributes the bytes it has.
        length = std::min(length, size - p);
        if (width + charWidth <= widthLimit) out.append(text, p, length);
        p += length;
        width += charWidth;
    }
    if (markCut && p < size) out += "..";
    return out;
}

std::string EncodeBase64(const void* bytes, size_t count) {
    static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    if (!bytes || count == 0) return {};
    const auto* in = static_cast<const unsigned char*>(bytes);
    std::string out;
    out.reserve((count + 2) / 3 * 4);
    for (size_t i = 0; i < count; i += 3) {
        uint32_t group = static_cast<uint32_t>(in[i]) << 16;
        if (i + 1 < count) group |= static_cast<uint32_t>(in[i + 1]) << 8;
        if (i + 2 < count) group |= in[i + 2];
        out += kAlphabet[(group >> 18) & 0x3F];
        out += kAlphabet[(group >> 12) & 0x3F];
        out += i + 1 < count ? kAlphabet[(group >> 6) & 0x3F] : '=';
        out += i + 2 < count ? kAlphabet[group & 0x3F] : '=';
    }
    return out;
}

std::string UrlEncode(std::string text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size() * 3);
    for (char c : text) {
        unsigned char b = static_cast<unsigned char>(c);
        bool keep = (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') ||
                    std::strchr("&*-.=_", b) != nullptr;
        if (b != 0 && keep) {
            out += c;
        } else if (b == ' ') {
            out += '+';
        } else {
            out += '%';
            out += kHex[b >> 4];
            out += kHex[b & 0x0F];
        }
    }
    return out;
}

bool SetClipboardText(std::string text) {
    if (text.empty()) return false;
    // The clipboard holds UTF-16 text on the system this format comes from: the text passes
    // through it, so invalid bytes arrive as U+FFFD and the text ends at its first NUL.
    return platform::SetClipboardUtf8(WideToUtf8(Utf8ToWide(text.c_str())));
}

std::u16string GetClipboardText() {
    std::string text = platform::GetClipboardUtf8();
    return platform::CodePageToUtf16(platform::kCodePageUtf8, text.c_str());
}
