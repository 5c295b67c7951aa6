// Inside the text renderer only: the values one layout pass keeps while it walks the text (each
// pass starts them afresh), shared by the walk (text_renderer_layout.cpp) and the items it draws
// (text_renderer_draw.cpp), and the arithmetic helpers both use.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>

#include "text/text_renderer.h"

struct TextRenderer::Pass {
    bool draw = false;
    // Bytes of the text walked: its length, limited to what an int32 position can reach.
    int length = 0;
    // The angle (0 for games before data version 230) with its cosine and sine, and the effective
    // zoom: the zoom asked for times the text scale (2 in double-size text mode).
    double angle = 0.0;
    double cosAngle = 1.0;
    double sinAngle = 0.0;
    double zoomX = 1.0;
    double zoomY = 1.0;
    // The tallest size seen on the current line (size units): the line's height value, to whose
    // bottom items are aligned.
    int lineHeight = 0;
    // Items laid out so far (glyphs, icons, images, ruby, speed codes; pen codes only in games up
    // to data version 202).
    int contentCount = 0;
    // Narrowing of each advance (code 7), and per feed unit of a character (basic setting 10).
    int letterSpacing = 0;
    int characterSpacing = 0;
    // Spacing below the following lines set by code 18, replacing the basic setting.
    std::optional<int> lineSpacingOverride;
    // 0 left, 1 centre, 2 right.
    int alignment = 0;
    // Antialias column of the glyphs: 1 smoothed, 0 not.
    int antialias = 0;
    // Between codes 32 and 11 every character passed is shown at once.
    bool instantRun = false;
    // Percent of icons and inline images (code 37).
    int imageScale = 100;
    // Pen x of each new line (code 38), layout units.
    int lineStartX = 0;
    // Drop-shadow distance in pixels; 0 draws no shadow.
    int shadowOffset = 0;

    // Settings read once per pass.
    int dataVersion = 0;
    int textScalePercent = 100;
    bool doubleSize = false;
    int thickness = 0;
    // min(tile-size byte, 32), the factor of the line spacing settings, and those settings.
    int spacingTileFactor = 0;
    int messageLineSpacing = 0;
    int choiceLineSpacing = 0;
};

namespace text_renderer_detail {

// Data versions that change the layout.
inline constexpr int kOldLineFeedVersion = 202;  // up to here: no line height before content
inline constexpr int kPosYResetsLineVersion = 220;
inline constexpr int kTurnedTextVersion = 230;  // also the newer ruby feed

// The width of a glyph text with a font handle from the installed source; an invalid handle
// gives 0 rather than the kit's failure value.
int TextWidth(int font, std::string_view text);

// A value stored in an int32 field of the record: sums of many advances saturate instead of
// overflowing (a text can be megabytes long).
inline int32_t Saturate(int64_t value) {
    return static_cast<int32_t>(
        std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}
// A coordinate truncated toward zero, limited to the int range (NaN gives 0).
inline int TruncToInt(double value) {
    if (!(value == value)) return 0;
    return static_cast<int>(std::clamp(std::trunc(value), static_cast<double>(std::numeric_limits<int>::min()),
                                       static_cast<double>(std::numeric_limits<int>::max())));
}
// Truncation toward zero kept as a double.
inline double Trunc(double value) {
    return std::trunc(value);
}

}  // namespace text_renderer_detail
