/*
 * Turns a font family name into a folded key, finds that key among known Windows families, and
 * maps the look it finds to substitute families and a language. A name passes through Next, which
 * decodes one character, then the folding in FamilyKey, then Append, which encodes the result
 * again; KnownWindowsFamily runs both the asked name and the table's names through this path, so
 * both sides fold alike. The look is the link between the two halves: the functions that take one
 * know nothing of names. Nothing here changes after it is built, and the lists are handed out as
 * references to function-local statics, so no call order is needed.
 */
#include "platform/font_names.h"

#include <cstdint>
#include <utility>

namespace platform::fonts {
namespace {

// Full-width ASCII forms: U+FF01..U+FF5E stand for '!'..'~'.
constexpr char32_t kFullWidthFirst = 0xFF01, kFullWidthLast = 0xFF5E, kFullWidthOffset = 0xFEE0;
// Lies outside the full-width range, so subtracting the offset cannot fold it and FamilyKey has to
// test for it separately.
constexpr char32_t kIdeographicSpace = 0x3000;

// The Windows families that games name, by look. Written as games write them; they are
// compared through FamilyKey, so each needs only one spelling of letter case and width.
const std::pair<const char*, FamilyLook> kWindowsFamilies[] = {
    {"MS Gothic", FamilyLook::GothicFixed},
    {"ＭＳ ゴシック", FamilyLook::GothicFixed},
    {"BIZ UDGothic", FamilyLook::GothicFixed},
    {"BIZ UDゴシック", FamilyLook::GothicFixed},
    {"Osaka－等幅", FamilyLook::GothicFixed},
    {"MS PGothic", FamilyLook::GothicProportional},
    {"ＭＳ Ｐゴシック", FamilyLook::GothicProportional},
    {"MS UI Gothic", FamilyLook::GothicProportional},
    {"Meiryo", FamilyLook::GothicProportional},
    {"メイリオ", FamilyLook::GothicProportional},
    {"Meiryo UI", FamilyLook::GothicProportional},
    {"Yu Gothic", FamilyLook::GothicProportional},
    {"游ゴシック", FamilyLook::GothicProportional},
    {"Yu Gothic UI", FamilyLook::GothicProportional},
    {"Yu Gothic Medium", FamilyLook::GothicProportional},
    {"游ゴシック Medium", FamilyLook::GothicProportional},
    {"Yu Gothic Light", FamilyLook::GothicProportional},
    {"BIZ UDPGothic", FamilyLook::GothicProportional},
    {"BIZ UDPゴシック", FamilyLook::GothicProportional},
    {"Hiragino Kaku Gothic Pro", FamilyLook::GothicProportional},
    {"ヒラギノ角ゴ Pro W3", FamilyLook::GothicProportional},
    {"Osaka", FamilyLook::GothicProportional},
    {"MS Mincho", FamilyLook::MinchoFixed},
    {"ＭＳ 明朝", FamilyLook::MinchoFixed},
    {"BIZ UDMincho", FamilyLook::MinchoFixed},
    {"BIZ UD明朝", FamilyLook::MinchoFixed},
    {"MS PMincho", FamilyLook::MinchoProportional},
    {"ＭＳ Ｐ明朝", FamilyLook::MinchoProportional},
    {"Yu Mincho", FamilyLook::MinchoProportional},
    {"游明朝", FamilyLook::MinchoProportional},
    {"BIZ UDPMincho", FamilyLook::MinchoProportional},
    {"BIZ UDP明朝", FamilyLook::MinchoProportional},
    {"Hiragino Mincho Pro", FamilyLook::MinchoProportional},
    {"ヒラギノ明朝 Pro W3", FamilyLook::MinchoProportional},
    // Korean systems.
    {"Malgun Gothic", FamilyLook::KoreanGothic},
    {"맑은 고딕", FamilyLook::KoreanGothic},
    {"Gulim", FamilyLook::KoreanGothic},
    {"굴림", FamilyLook::KoreanGothic},
    {"GulimChe", FamilyLook::KoreanGothic},
    {"굴림체", FamilyLook::KoreanGothic},
    {"Dotum", FamilyLook::KoreanGothic},
    {"돋움", FamilyLook::KoreanGothic},
    {"DotumChe", FamilyLook::KoreanGothic},
    {"돋움체", FamilyLook::KoreanGothic},
    {"Batang", FamilyLook::KoreanSerif},
    {"바탕", FamilyLook::KoreanSerif},
    {"BatangChe", FamilyLook::KoreanSerif},
    {"바탕체", FamilyLook::KoreanSerif},
    {"Gungsuh", FamilyLook::KoreanSerif},
    {"궁서", FamilyLook::KoreanSerif},
    // Traditional Chinese systems.
    {"Microsoft JhengHei", FamilyLook::TraditionalChineseSans},
    {"Microsoft JhengHei UI", FamilyLook::TraditionalChineseSans},
    {"微軟正黑體", FamilyLook::TraditionalChineseSans},
    {"PMingLiU", FamilyLook::TraditionalChineseSerif},
    {"新細明體", FamilyLook::TraditionalChineseSerif},
    {"MingLiU", FamilyLook::TraditionalChineseSerif},
    {"細明體", FamilyLook::TraditionalChineseSerif},
    {"DFKai-SB", FamilyLook::TraditionalChineseKai},
    {"標楷體", FamilyLook::TraditionalChineseKai},
    // Simplified Chinese systems.
    {"Microsoft YaHei", FamilyLook::SimplifiedChineseSans},
    {"Microsoft YaHei UI", FamilyLook::SimplifiedChineseSans},
    {"微软雅黑", FamilyLook::SimplifiedChineseSans},
    {"SimHei", FamilyLook::SimplifiedChineseSans},
    {"黑体", FamilyLook::SimplifiedChineseSans},
    {"DengXian", FamilyLook::SimplifiedChineseSans},
    {"等线", FamilyLook::SimplifiedChineseSans},
    {"SimSun", FamilyLook::SimplifiedChineseSerif},
    {"宋体", FamilyLook::SimplifiedChineseSerif},
    {"NSimSun", FamilyLook::SimplifiedChineseSerif},
    {"新宋体", FamilyLook::SimplifiedChineseSerif},
    {"SimSun-ExtB", FamilyLook::SimplifiedChineseSerif},
    {"中易宋体", FamilyLook::SimplifiedChineseSerif},
    {"KaiTi", FamilyLook::SimplifiedChineseKai},
    {"楷体", FamilyLook::SimplifiedChineseKai},
};

// Decodes the UTF-8 sequence at text[i], advancing i; an invalid byte decodes as itself (a value
// above 0x10FFFF marks it) so that a damaged name still compares byte for byte.
char32_t Next(std::string_view text, size_t& i) {
    // Plain char may be signed; without the cast, bytes from 0x80 up could turn negative and fail
    // the range and shift tests below.
    const auto byte = [&](size_t k) { return static_cast<uint8_t>(text[k]); };
    // Reads without a bounds check, so the caller must pass i < text.size().
    const uint8_t lead = byte(i);
    // The high bits of the lead give the length: 110xxxxx is 2, 1110xxxx is 3, 11110xxx is 4. A
    // stray continuation byte (10xxxxxx) or a lead from 0xF8 up gives 0.
    int length = lead < 0x80 ? 1 : (lead >> 5) == 6 ? 2 : (lead >> 4) == 14 ? 3 : (lead >> 3) == 30 ? 4 : 0;
    // The length test also catches a sequence cut off by the end of the text. Only one byte is
    // consumed, so the rest are tried on their own: a final E3 82 gives 0x1100E3 and then
    // 0x110082, and Append turns both back into the same bytes.
    if (length == 0 || i + static_cast<size_t>(length) > text.size()) {
        ++i;
        return 0x110000u + lead;
    }
    // Keeps the payload bits of the lead: the mask is 0x1F, 0x0F or 0x07 for lengths 2, 3 and 4.
    // For EF BC B0 the value goes 0xF, 0x3FC, 0xFF30, which is the full-width P.
    char32_t cp = length == 1 ? lead : lead & (0x7F >> length);
    for (int k = 1; k < length; ++k) {
        const uint8_t b = byte(i + static_cast<size_t>(k));
        if ((b & 0xC0) != 0x80) {
            // i still points at the lead here, so just that byte is given up and the one that
            // broke the sequence is decoded next: E3 41 yields the marker for E3, then 'A'.
            ++i;
            return 0x110000u + lead;
        }
        cp = (cp << 6) | (b & 0x3F);
    }
    i += static_cast<size_t>(length);
    return cp;
}

// Writes back what Next decoded, so characters that FamilyKey leaves alone keep their place in the
// key in UTF-8.
void Append(std::string& out, char32_t cp) {
    // Must be tested first: a marker from Next would otherwise reach the last branch and come out
    // as four bytes instead of the single raw byte it stands for.
    if (cp >= 0x110000u) {
        out += static_cast<char>(cp - 0x110000u);
    } else if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        // Three bytes hold 4, 6 and 6 bits: U+30B4 becomes E3 82 B4.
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

// Works character by character, so the key of "ＭＳ Ｐゴシック" is "mspゴシック". A name of blanks alone
// gives an empty key.
std::string FamilyKey(std::string_view name) {
    std::string key;
    // Folding never makes a character longer, so the key fits in the length of the name and needs
    // no second allocation.
    key.reserve(name.size());
    // Has no step of its own: Next moves i by at least one byte even on damaged input, which is
    // what ends the loop.
    for (size_t i = 0; i < name.size();) {
        char32_t cp = Next(name, i);
        // Has to come before the lower-casing, so that a full-width capital gets both folds:
        // 0xFF30 becomes 0x50 ('P') here and 0x70 ('p') below.
        if (cp >= kFullWidthFirst && cp <= kFullWidthLast) cp -= kFullWidthOffset;
        if (cp == kIdeographicSpace || cp == ' ' || cp == '\t') continue;
        // Touches ASCII letters only; capitals of other scripts keep their case and so still tell
        // names apart.
        if (cp >= 'A' && cp <= 'Z') cp += 'a' - 'A';
        Append(key, cp);
    }
    return key;
}

// The whole key must match, so "ms  gothic" is found but "MS Gothic Bold" is not. An empty name
// matches no entry and gives nullopt.
std::optional<FamilyLook> KnownWindowsFamily(std::string_view name) {
    const std::string key = FamilyKey(name);
    // A linear scan that builds the key of each entry anew on every call until one matches, so an
    // unknown name costs a pass over the entire table. The first match wins if two entries share a
    // key.
    for (const auto& [family, look] : kWindowsFamilies)
        if (FamilyKey(family) == key) return look;
    return std::nullopt;
}

// All the lists are built on the first call, whichever look is asked, and live until the program
// ends, so callers may keep the reference. Order within a list is preference order, and the
// generic name has to stay last.
const std::vector<std::string>& SubstituteFamilies(FamilyLook look) {
    // Free families of each look as Debian packages them (fonts-vlgothic, fonts-ipafont,
    // fonts-noto-cjk, fonts-takao, fonts-nanum, fonts-unfonts-core, fonts-baekmuk,
    // fonts-arphic-*, fonts-wqy-*); a serif look falls back to a sans of its script when no serif
    // is installed, since that still shows every character. WenQuanYi Micro Hei, which the setup
    // installs, covers Korean and both Chinese scripts.
    static const std::vector<std::string> gothicFixed = {"VL Gothic", "IPAGothic", "Noto Sans Mono CJK JP",
                                                         "TakaoGothic", "monospace"};
    static const std::vector<std::string> gothicProportional = {"VL PGothic", "IPAPGothic", "Noto Sans CJK JP",
                                                                "TakaoPGothic", "sans-serif"};
    // Once the serif faces run out this list prefers fixed width to serifs: it goes on to VL
    // Gothic and ends in "monospace", not "serif".
    static const std::vector<std::string> minchoFixed = {"IPAMincho", "Noto Serif CJK JP", "TakaoMincho", "VL Gothic",
                                                         "monospace"};
    static const std::vector<std::string> minchoProportional = {"IPAPMincho", "Noto Serif CJK JP", "TakaoPMincho",
                                                                "VL PGothic", "serif"};
    static const std::vector<std::string> koreanGothic = {"NanumGothic",   "Noto Sans CJK KR",    "UnDotum",
                                                          "Baekmuk Gulim", "WenQuanYi Micro Hei", "sans-serif"};
    // The serif faces come first, then the sans ones, so a sans is chosen only when none of the
    // three named serifs is found.
    static const std::vector<std::string> koreanSerif = {"NanumMyeongjo",  "Noto Serif CJK KR",   "UnBatang",
                                                         "Baekmuk Batang", "NanumGothic",         "Noto Sans CJK KR",
                                                         "UnDotum",        "WenQuanYi Micro Hei", "serif"};
    // The TC and TW names here, and SC and CN in the simplified lists, pick regional variants of
    // the same families; swapping them would draw many shared characters in the other region's
    // forms.
    static const std::vector<std::string> traditionalSans = {"Noto Sans CJK TC", "WenQuanYi Micro Hei",
                                                             "WenQuanYi Zen Hei", "AR PL UMing TW", "sans-serif"};
    static const std::vector<std::string> traditionalSerif = {"AR PL UMing TW", "Noto Serif CJK TC", "Noto Sans CJK TC",
                                                              "WenQuanYi Micro Hei", "serif"};
    // Only the first name is a Kai face; after it come Ming and other serif faces, then a sans.
    static const std::vector<std::string> traditionalKai = {"AR PL UKai TW", "AR PL UMing TW", "Noto Serif CJK TC",
                                                            "WenQuanYi Micro Hei", "serif"};
    static const std::vector<std::string> simplifiedSans = {"Noto Sans CJK SC", "WenQuanYi Micro Hei",
                                                            "WenQuanYi Zen Hei", "AR PL UMing CN", "sans-serif"};
    static const std::vector<std::string> simplifiedSerif = {"AR PL UMing CN", "Noto Serif CJK SC", "Noto Sans CJK SC",
                                                             "WenQuanYi Micro Hei", "serif"};
    static const std::vector<std::string> simplifiedKai = {"AR PL UKai CN", "AR PL UMing CN", "Noto Serif CJK SC",
                                                           "WenQuanYi Micro Hei", "serif"};
    // Has no default on purpose of coverage: compilers that check enum switches can then report a
    // look added without a list.
    switch (look) {
        case FamilyLook::GothicFixed:
            return gothicFixed;
        case FamilyLook::GothicProportional:
            return gothicProportional;
        case FamilyLook::MinchoFixed:
            return minchoFixed;
        case FamilyLook::MinchoProportional:
            return minchoProportional;
        case FamilyLook::KoreanGothic:
            return koreanGothic;
        case FamilyLook::KoreanSerif:
            return koreanSerif;
        case FamilyLook::TraditionalChineseSans:
            return traditionalSans;
        case FamilyLook::TraditionalChineseSerif:
            return traditionalSerif;
        case FamilyLook::TraditionalChineseKai:
            return traditionalKai;
        case FamilyLook::SimplifiedChineseSans:
            return simplifiedSans;
        case FamilyLook::SimplifiedChineseSerif:
            return simplifiedSerif;
        case FamilyLook::SimplifiedChineseKai:
            return simplifiedKai;
    }
    // Reached only by a value that is none of the enumerators, such as one cast from an integer;
    // it gets the same list as DefaultFamilies.
    return gothicProportional;
}

// Returns string constants, so the pointer stays valid and must not be freed.
const char* LanguageOfLook(FamilyLook look) {
    switch (look) {
        case FamilyLook::KoreanGothic:
        case FamilyLook::KoreanSerif:
            return "ko";
        case FamilyLook::TraditionalChineseSans:
        case FamilyLook::TraditionalChineseSerif:
        case FamilyLook::TraditionalChineseKai:
            return "zh-tw";
        case FamilyLook::SimplifiedChineseSans:
        case FamilyLook::SimplifiedChineseSerif:
        case FamilyLook::SimplifiedChineseKai:
            return "zh-cn";
        // Takes the four Japanese looks. A look added later for another script would also land
        // here and be asked for as Japanese unless it gets its own case.
        default:
            return kDefaultLanguage;
    }
}

const std::vector<std::string>& FallbackLanguages() {
    // Japanese first: games are written for Japanese systems, and the order decides which face
    // draws a kanji that several of them have.
    static const std::vector<std::string> languages = {kDefaultLanguage, "ko", "zh-cn", "zh-tw"};
    return languages;
}

// Returns the very list of the proportional gothic look, so a change to that list also changes
// what is used when no name is given.
const std::vector<std::string>& DefaultFamilies() {
    return SubstituteFamilies(FamilyLook::GothicProportional);
}

}  // namespace platform::fonts
