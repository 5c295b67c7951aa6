// Font family names as games write them, and what we draw them with.
//
// Games name the Windows families of a Japanese system, in English ("MS Gothic", "Meiryo") or in
// Japanese, often with full-width letters ("ＭＳ ゴシック", "ＭＳ Ｐゴシック", "メイリオ"); games
// made for Korean and Chinese systems name those systems' families ("Malgun Gothic", "굴림",
// "Microsoft JhengHei", "新細明體", "SimSun", "黑体"). None of them exists here, so each known one
// maps to a list of free families of the same script and look (fixed or proportional, gothic or
// serif), ending in a generic name that fontconfig resolves to whatever font of that language
// is installed. Names compare the way Windows and fontconfig compare
// them: ignoring letter case and blanks; we also fold full-width ASCII to ASCII, so that
// "ＭＳ Ｐゴシック" and "MS Pゴシック" are one name.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::fonts {

// The language every other family is asked with: games are written for Japanese systems, and a
// face that covers Japanese covers the Latin letters they use too.
inline constexpr const char* kDefaultLanguage = "ja";

// The script and look of a known Windows family.
enum class FamilyLook {
    GothicFixed,  // Japanese
    GothicProportional,
    MinchoFixed,
    MinchoProportional,
    KoreanGothic,
    KoreanSerif,
    TraditionalChineseSans,
    TraditionalChineseSerif,
    SimplifiedChineseSans,
    SimplifiedChineseSerif,
    TraditionalChineseKai,
    SimplifiedChineseKai,
};

// The comparison key of a family name: full-width ASCII (U+FF01..U+FF5E) and the ideographic
// space folded to ASCII, ASCII letters in lower case, blanks dropped.
std::string FamilyKey(std::string_view name);

// The look of a family name that is one of the Windows families games use; nullopt for any
// other name.
std::optional<FamilyLook> KnownWindowsFamily(std::string_view name);

// The installed-family candidates for a look, best first, ending in a generic family.
const std::vector<std::string>& SubstituteFamilies(FamilyLook look);

// The fontconfig language that a look's faces must cover: "ja", "ko", "zh-tw" or "zh-cn".
const char* LanguageOfLook(FamilyLook look);

// The languages whose faces serve characters that a font lacks, in the order they are asked.
const std::vector<std::string>& FallbackLanguages();

// The families asked for when a game gives no name (the default Japanese font), best first.
const std::vector<std::string>& DefaultFamilies();

}  // namespace platform::fonts
