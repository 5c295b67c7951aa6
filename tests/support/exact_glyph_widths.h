// A width source for text renderers (SetTextWidthSource) whose layouts come out exact: half the
// font's pixel size for a one-byte character, the size for a longer one, nothing for a control
// character; an edged font's glyphs (not blanks) are 2 x edge wider, as the kit's are. -1 for a
// handle that is no font.
#pragma once

#include <string_view>

namespace testsupport {

int ExactGlyphWidth(int font, std::string_view text);

}  // namespace testsupport
