#include "platform/font_names.h"

#include <cstdint>
#include <utility>

namespace platform::fonts {
namespace {

// Full-width ASCII forms: U+FF01..U+FF5E stand for '!'..'~'.
constexpr char32_t kFullWidthFirst = 0xFF01, kFullWidthLast = 0xFF5E, kFullWidthOffset = 0xFEE0;
constexpr char32_t kIdeographicSpace = 0x3000;

// The Windows Japanese families that games name, by look. Written as games write them; they
// are compared through FamilyKey, so each needs only one spelling of letter case and width.
const std::pair<const char*, JapaneseLook> kWindowsFamilies[] = {
    {"MS Gothic", JapaneseLook::GothicFixed},
    {"ＭＳ ゴシック", JapaneseLook::GothicFixed},
    {"BIZ UDGothic", JapaneseLook::GothicFixed},
    {"BIZ UDゴシック", JapaneseLook::GothicFixed},
    {"Osaka－等幅", JapaneseLook::GothicFixed},
    {"MS PGothic", JapaneseLook::GothicProportional},
    {"ＭＳ Ｐゴシック", JapaneseLook::GothicProportional},
    {"MS UI Gothic", JapaneseLook::GothicProportional},
    {"Meiryo", JapaneseLook::GothicProportional},
    {"メイリオ", JapaneseLook::GothicProportional},
    {"Meiryo UI", JapaneseLook::GothicProportional},
    {"Yu Gothic", JapaneseLook::GothicProportional},
    {"游ゴシック", JapaneseLook::GothicProportional},
    {"Yu Gothic UI", JapaneseLook::GothicProportional},
    {"Yu Gothic Medium", JapaneseLook::GothicProportional},
    {"游ゴシック Medium", JapaneseLook::GothicProportional},
    {"Yu Gothic Light", JapaneseLook::GothicProportional},
    {"BIZ UDPGothic", JapaneseLook::GothicProportional},
    {"BIZ UDPゴシック", JapaneseLook::GothicProportional},
    {"Hiragino Kaku Gothic Pro", JapaneseLook::GothicProportional},
    {"ヒラギノ角ゴ Pro W3", JapaneseLook::GothicProportional},
    {"Osaka", JapaneseLook::GothicProportional},
    {"MS Mincho", JapaneseLook::MinchoFixed},
    {"ＭＳ 明朝", JapaneseLook::MinchoFixed},
    {"BIZ UDMincho", JapaneseLook::MinchoFixed},
    {"BIZ UD明朝", JapaneseLook::MinchoFixed},
    {"MS PMincho", JapaneseLook::MinchoProportional},
    {"ＭＳ Ｐ明朝", JapaneseLook::MinchoProportional},
    {"Yu Mincho", JapaneseLook::MinchoProportional},
    {"游明朝", JapaneseLook::MinchoProportional},
    {"BIZ UDPMincho", JapaneseLook::MinchoProportional},
    {"BIZ UDP明朝", JapaneseLook::MinchoProportional},
    {"Hiragino Mincho Pro", JapaneseLook::MinchoProportional},
    {"ヒラギノ明朝 Pro W3", JapaneseLook::MinchoProportional},
};

// Decodes the UTF-8 sequence at text[i], advancing i; an invalid byte decodes as itself (a value
// above 0x10FFFF marks it) so that a damaged name still compares byte for byte.
char32_t Next(std::string_view text, size_t& i) {
    const auto byte = [&](size_t k) { return static_cast<uint8_t>(text[k]); };
    const uint8_t lead = byte(i);
    int length = lead < 0x80 ? 1 : (lead >> 5) == 6 ? 2 : (lead >> 4) == 14 ? 3 : (lead >> 3) == 30 ? 4 : 0;
    if (length == 0 || i + static_cast<size_t>(length) > text.size()) {
        ++i;
        return 0x110000u + lead;
    }
    char32_t cp = length == 1 ? lead : lead & (0x7F >> length);
    for (int k = 1; k < length; ++k) {
        const uint8_t b = byte(i + static_cast<size_t>(k));
        if ((b & 0xC0) != 0x80) {
            ++i;
            return 0x110000u + lead;
        }
        cp = (cp << 6) | (b & 0x3F);
    }
    i += static_cast<size_t>(length);
    return cp;
}

void Append(std::string& out, char32_t cp) {
    if (cp >= 0x110000u) {
        out += static_cast<char>(cp - 0x110000u);
    } else if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

}  // namespace

std::string FamilyKey(std::string_view name) {
    std::string key;
    key.reserve(name.size());
    for (size_t i = 0; i < name.size();) {
        char32_t cp = Next(name, i);
        if (cp >= kFullWidthFirst && cp <= kFullWidthLast) cp -= kFullWidthOffset;
        if (cp == kIdeographicSpace || cp == ' ' || cp == '\t') continue;
        if (cp >= 'A' && cp <= 'Z') cp += 'a' - 'A';
        Append(key, cp);
    }
    return key;
}

std::optional<JapaneseLook> KnownWindowsFamily(std::string_view name) {
    const std::string key = FamilyKey(name);
    for (const auto& [family, look] : kWindowsFamilies)
        if (FamilyKey(family) == key) return look;
    return std::nullopt;
}

const std::vector<std::string>& SubstituteFamilies(JapaneseLook look) {
    // Free families of each look as Debian packages them (fonts-vlgothic, fonts-ipafont,
    // fonts-noto-cjk, fonts-takao); mincho falls back to a gothic of the same spacing when no
    // mincho is installed, since a gothic still shows every character.
    static const std::vector<std::string> gothicFixed = {"VL Gothic", "IPAGothic", "Noto Sans Mono CJK JP",
                                                         "TakaoGothic", "monospace"};
    static const std::vector<std::string> gothicProportional = {"VL PGothic", "IPAPGothic", "Noto Sans CJK JP",
                                                                "TakaoPGothic", "sans-serif"};
    static const std::vector<std::string> minchoFixed = {"IPAMincho", "Noto Serif CJK JP", "TakaoMincho", "VL Gothic",
                                                         "monospace"};
    static const std::vector<std::string> minchoProportional = {"IPAPMincho", "Noto Serif CJK JP", "TakaoPMincho",
                                                                "VL PGothic", "serif"};
    switch (look) {
        case JapaneseLook::GothicFixed:
            return gothicFixed;
        case JapaneseLook::GothicProportional:
            return gothicProportional;
        case JapaneseLook::MinchoFixed:
            return minchoFixed;
        case JapaneseLook::MinchoProportional:
            return minchoProportional;
    }
    return gothicProportional;
}

const std::vector<std::string>& DefaultFamilies() {
    return SubstituteFamilies(JapaneseLook::GothicProportional);
}

}  // namespace platform::fonts
