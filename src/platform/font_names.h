// Font family names as games write them, and what we draw them with.
//
// Games name the Windows families of a Japanese system, in English ("MS Gothic", "Meiryo") or in
// Japanese, often with full-width letters ("ＭＳ ゴシック", "ＭＳ Ｐゴシック", "メイリオ"). None of
// them exists here, so each known one maps to a list of free Japanese families of the same look
// (fixed or proportional, gothic or mincho), ending in a generic name that fontconfig resolves
// to whatever Japanese font is installed. Names compare the way Windows and fontconfig compare
// them: ignoring letter case and blanks; we also fold full-width ASCII to ASCII, so that
// "ＭＳ Ｐゴシック" and "MS Pゴシック" are one name.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::fonts {

// The look of a known Windows Japanese family.
enum class JapaneseLook { GothicFixed, GothicProportional, MinchoFixed, MinchoProportional };

// The comparison key of a family name: full-width ASCII (U+FF01..U+FF5E) and the ideographic
// space folded to ASCII, ASCII letters in lower case, blanks dropped.
std::string FamilyKey(std::string_view name);

// The look of a family name that is one of the Windows Japanese families games use; nullopt for
// any other name.
std::optional<JapaneseLook> KnownWindowsFamily(std::string_view name);

// The installed-family candidates for a look, best first, ending in a generic family.
const std::vector<std::string>& SubstituteFamilies(JapaneseLook look);

// The families asked for when a game gives no name (the default Japanese font), best first.
const std::vector<std::string>& DefaultFamilies();

}  // namespace platform::fonts
