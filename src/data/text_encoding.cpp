#include "data/text_encoding.h"

#include <cstdlib>
#include <cstring>

#include "platform/code_page.h"

std::array<std::string, 10> LocaleNameTable = {"jpn_jpn.932", "jpn_jpn.932", "KOR_KOR.949", "cht_hkg.950",
                                               "chs_chn.936", "ENU_USA.1252", "DEU_DEU.1252", "", "", ""};
int CodePageSlot = 1;

namespace {

// Ten results of one function, per thread.
template <typename T>
struct ResultRing {
    std::array<T, 10> slots;
    int index = 0;
    T& Next() {
        index = (index + 1) % 10;
        return slots[index];
    }
};

std::u16string Utf8To16(const char* text) {
    return platform::CodePageToUtf16(platform::kCodePageUtf8, text ? text : "");
}

std::string Utf16To8(std::u16string_view text) { return platform::Utf16ToCodePage(platform::kCodePageUtf8, text); }

}  // namespace

std::string CurrentLocaleName() {
    if (CodePageSlot < 0 || CodePageSlot >= static_cast<int>(LocaleNameTable.size())) return {};
    return LocaleNameTable[CodePageSlot];
}

int CodePageOfLocale(const std::string& localeName) {
    size_t dot = localeName.find('.');
    if (dot == std::string::npos) return 0;
    return std::atoi(localeName.c_str() + dot + 1);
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

std::string CompiledTextToUtf8(std::string text, std::string localeName) {
    constexpr char kControl = 0x01;
    if (text.find(kControl) == std::string::npos) return CodePageToUtf8(text.c_str(), nullptr, localeName);
    std::string out;
    std::string pending;
    auto flush = [&] {
        if (!pending.empty()) out += CodePageToUtf8(pending.c_str(), nullptr, localeName);
        pending.clear();
    };
    for (size_t i = 0; i < text.size();) {
        if (text[i] != kControl) {
            pending += text[i++];
            continue;
        }
        flush();
        size_t length = i + 1 < text.size() ? static_cast<unsigned char>(text[i + 1]) : 0;
        // A length of 16 or more is no control sequence of ours: the text is plain after all.
        if (length >= 16) return CodePageToUtf8(text.c_str(), nullptr, localeName);
        size_t end = std::min(text.size(), i + length + 1);
        out.append(text, i, end - i);
        i = end;
    }
    flush();
    thread_local ResultRing<std::string> ring;
    std::string& slot = ring.Next();
    slot = out;
    return slot;
}

bool IsValidUtf8(const char* text) {
    if (!text) return false;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
    while (*p) {
        int follow = *p < 0x80 ? 0 : (*p & 0xE0) == 0xC0 ? 1 : (*p & 0xF0) == 0xE0 ? 2 : (*p & 0xF8) == 0xF0 ? 3 : -1;
        if (follow < 0) return false;
        ++p;
        for (int k = 0; k < follow; ++k, ++p)
            if ((*p & 0xC0) != 0x80) return false;
    }
    return true;
}
