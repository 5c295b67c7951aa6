/*
 * Adds up a text's width from the font's size and edge alone, without measuring glyphs.
 */
#include "support/exact_glyph_widths.h"

#include <algorithm>

#include "platform/font.h"

namespace testsupport {

int ExactGlyphWidth(int font, std::string_view text) {
    const auto info = platform::GetFontInfo(font);
    if (!info) return -1;
    int width = 0;
    for (size_t pos = 0; pos < text.size();) {
        const int n = std::max(1, platform::CharByteLength(text, pos));
        const unsigned char c = static_cast<unsigned char>(text[pos]);
        pos += static_cast<size_t>(n);
        if (c < 0x20) continue;
        // At size 17 and edge 1, 'A' is 8 + 2 = 10 wide, a blank 8 and a longer character 19.
        width += (n == 1 ? info->size / 2 : info->size) + (c == ' ' ? 0 : 2 * info->edgeSize);
    }
    return width;
}

}  // namespace testsupport
