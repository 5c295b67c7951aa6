// Drawing passes of the text renderer: placing glyphs (alignment, zoom, rotation, culling, drop
// shadow, outline, colour), the ruby item with its feed accounting, icons, and inline images with
// their name forms, loading, cutting and sizing. The walk that calls them is
// text_renderer_layout.cpp.
#include <algorithm>
#include <cmath>
#include <string>

#include "catalogue/message_catalogue.h"
#include "core/error_front.h"
#include "core/run_values.h"
#include "data/compiled_text.h"
#include "data/paths.h"
#include "platform/crt.h"
#include "platform/font.h"
#include "platform/graphics.h"
#include "services/game_ini.h"
#include "services/image_cache.h"
#include "services/image_failures.h"
#include "state/screen_state.h"
#include "text/font_manager.h"
#include "text/text_renderer.h"
#include "text/text_renderer_pass.h"

using namespace text_renderer_detail;

namespace {

// The largest side, in pixels before zoom, an icon or inline image is laid out with: keeps every
// product of the placement arithmetic far inside 64 bits whatever scale a crafted text asks for.
constexpr int64_t kMaxItemSide = int64_t{1} << 20;
// Percent of an image's own size.
constexpr int kFullScale = 100;
// A character whose first byte is 0 (inside a ruby or an image name) stands for a backslash.
constexpr std::string_view kZeroByteText = "\\";
// The least lengths of the inline image name forms.
constexpr size_t kMinCutFormLength = 14;
constexpr size_t kMinAnimeFormLength = 14;
constexpr size_t kMinDivFormLength = 12;
// The numbers of the animation and division forms are read from this many bytes.
constexpr size_t kFormNumberBytes = 4;
// Numbers of the cut form are read up to this value.
constexpr int kMaxFormNumber = 1000000000;

// The decimal digits at `at` (none: 0), read up to `limit` bytes; `at` moves past them.
int FormNumber(std::string_view name, size_t& at, size_t limit) {
    int64_t value = 0;
    const size_t end = std::min(name.size(), at + limit);
    while (at < end && name[at] >= '0' && name[at] <= '9') {
        value = std::min<int64_t>(kMaxFormNumber, value * 10 + (name[at] - '0'));
        ++at;
    }
    return static_cast<int>(value);
}

// The number after the next `marker` at or after `from`, read from at most `limit` bytes; `from`
// moves past the marker. 0 when the marker is missing.
int NumberAfter(std::string_view name, size_t& from, std::string_view marker, size_t limit) {
    const size_t found = name.find(marker, from);
    if (found == std::string_view::npos) return 0;
    from = found + marker.size();
    size_t at = from;
    return FormNumber(name, at, limit);
}

// A cell of an image cut into equal cells: its rectangle.
struct CellRect {
    int x = 0, y = 0, width = 0, height = 0;
};

// The cells of an image of W0 x H0 pixels cut into `across` x `down` cells: cells of at least one
// pixel, as many as fit.
struct CellGrid {
    int cellWidth = 1, cellHeight = 1, columns = 0;
    int64_t cells = 0;

    CellGrid(int imageWidth, int imageHeight, int across, int down)
        : cellWidth(std::max(1, imageWidth / std::max(1, across))),
          cellHeight(std::max(1, imageHeight / std::max(1, down))),
          columns(imageWidth / cellWidth),
          cells(int64_t{columns} * (imageHeight / cellHeight)) {}
    // Cell `index` (0 to cells - 1, row by row).
    CellRect Cell(int64_t index) const {
        return {static_cast<int>(index % columns) * cellWidth, static_cast<int>(index / columns) * cellHeight,
                cellWidth, cellHeight};
    }
};

int64_t ScaledSide(int64_t side, int percent) {
    return std::clamp<int64_t>(side * percent / kFullScale, -kMaxItemSide, kMaxItemSide);
}

// Draws an image stretched between two corners with transparency, at whole pixels.
void DrawStretched(int image, double x1, double y1, double x2, double y2) {
    platform::DrawImageStretched(image, TruncToInt(x1), TruncToInt(y1), TruncToInt(x2), TruncToInt(y2), true);
}

}  // namespace

InlineImageName ParseInlineImageName(const std::string& name) {
    InlineImageName parsed;
    parsed.file = name;
    const std::string_view view(name);
    const auto formEnd = [&](size_t from) { return view.find('>', from); };
    if (view.starts_with("<CUT/X") && view.size() >= kMinCutFormLength) {
        size_t at = 6;
        InlineImageName cut;
        cut.form = InlineImageForm::Cut;
        cut.x1 = FormNumber(view, at, view.size());
        cut.x2 = NumberAfter(view, at, "-", view.size());
        cut.y1 = NumberAfter(view, at, "/Y", view.size());
        cut.y2 = NumberAfter(view, at, "-", view.size());
        const size_t end = formEnd(at);
        if (end == std::string_view::npos) return parsed;
        cut.file = name.substr(end + 1);
        return cut;
    }
    const bool anime = view.starts_with("<ANIME/X") && view.size() >= kMinAnimeFormLength;
    const bool div = !anime && view.starts_with("<DIV/X") && view.size() >= kMinDivFormLength;
    if (!anime && !div) return parsed;
    InlineImageName cells;
    cells.form = anime ? InlineImageForm::Anime : InlineImageForm::Div;
    size_t at = anime ? 8 : 6;
    size_t digits = at;
    cells.cellsAcross = std::max(1, FormNumber(view, digits, kFormNumberBytes));
    cells.cellsDown = std::max(1, NumberAfter(view, at, "/Y", kFormNumberBytes));
    const int third = std::max(1, NumberAfter(view, at, "/", kFormNumberBytes));
    if (anime)
        cells.frames = third;
    else
        cells.pattern = third;
    const size_t end = formEnd(at);
    if (end == std::string_view::npos) return parsed;
    cells.file = name.substr(end + 1);
    return cells;
}

int TextRenderer::AlignmentOffset(const Pass& pass) const {
    if (pass.alignment == 0) return 0;
    const size_t i = static_cast<size_t>(lineIndex);
    const int64_t width = i < lineLayoutWidths.size() ? lineLayoutWidths[i] : 0;
    return TruncToInt(pass.alignment * static_cast<double>(maxLayoutWidth - width) * pass.zoomX * 0.5);
}

bool TextRenderer::GlyphOnScreen(const Pass& pass, int alignment) const {
    const double f = fontSize;
    const float y = static_cast<float>(Trunc((static_cast<double>(penY) - f + pass.lineHeight) * pass.zoomY)) + originY;
    const float x = static_cast<float>(alignment) + originX + static_cast<float>(Trunc(penX * pass.zoomX));
    const double right = static_cast<double>(ScreenWidth / ScreenScale) * ScreenScale;
    const double bottom = static_cast<double>(ScreenHeight / ScreenScale) * ScreenScale;
    return y < bottom && y > -(Trunc(f * pass.zoomY) + 2.0 * TileSize) * ScreenScale &&
           x > -(Trunc(f * pass.zoomX) + 2.0 * TileSize) * ScreenScale && x < right;
}

bool TextRenderer::DrawGlyphText(const Pass& pass, int font, std::string_view glyph, int x, int y, int g,
                                 uint32_t colour) {
    const float alignment = static_cast<float>(AlignmentOffset(pass));
    const uint32_t edgeColour = static_cast<uint32_t>(ColorOf(edgeColorIndex));
    // One draw of the glyph, shifted by `shift` pixels right and down (the shadow).
    const auto drawOnce = [&](int shift, uint32_t ink, uint32_t edge) {
        const float sh = static_cast<float>(shift);
        if (pass.angle == 0.0) {
            if (pass.zoomX == 1.0 && pass.zoomY == 1.0)
                return platform::DrawFontString(
                    font, TruncToInt(alignment + originX + static_cast<float>(x) + sh),
                    TruncToInt(static_cast<float>(g) + (static_cast<float>(y) + originY) + sh), glyph, ink, edge);
            const double left = static_cast<double>(alignment + originX) + x * pass.zoomX + sh;
            const double top = (static_cast<double>(g) + y) * pass.zoomY + originY + sh;
            return platform::DrawFontStringScaled(font, static_cast<float>(left), static_cast<float>(top), pass.zoomX,
                                                  pass.zoomY, glyph, ink, edge);
        }
        // Turned about the glyph's top-left corner.
        const double u = alignment + x * pass.zoomX, v = (static_cast<double>(g) + y) * pass.zoomY;
        const int left = TruncToInt(originX + u * pass.cosAngle - v * pass.sinAngle + sh);
        const int top = TruncToInt(originY + u * pass.sinAngle + v * pass.cosAngle + sh);
        return platform::DrawFontStringRotated(font, left, top, 0.0, 0.0, pass.zoomX, pass.zoomY, pass.angle, glyph,
                                               ink, edge);
    };
    if (pass.shadowOffset != 0) {
        const uint32_t shadow = static_cast<uint32_t>(ColorOf(shadowColorIndex));
        drawOnce(pass.shadowOffset, shadow, shadow);
    }
    return drawOnce(0, colour, edgeColour);
}

bool TextRenderer::DrawGlyph(Pass& pass, int font, std::string_view glyph) {
    if (pass.angle == 0.0 && !GlyphOnScreen(pass, AlignmentOffset(pass))) return true;  // culled; still advances
    if (SoftModeFlag == 0 && !platform::IsFontHandle(font)) {
        // A font that cannot be made fails every glyph of every frame: each character is named once.
        if (GameFonts.NoteGlyphFailure(GameFonts.glyphCheckFailures, fontSlot, fontSize, glyph)) {
            ShowErrorPopup(true,
                           platform::FormatText(GetLocalizedText(u"次の文字がキャッシュできませんでした。サイズを小さく"
                                                                 u"してください =>\u3000文字「%s」 フォントサイズ %d"),
                                                std::string(glyph).c_str(), fontSize),
                           "", "");
        }
        return false;
    }
    const int g = Saturate((int64_t{pass.lineHeight} - fontSize) * scale / 2);
    if (!DrawGlyphText(pass, font, glyph, penX, penY, g, static_cast<uint32_t>(ColorOf(colorIndex))) &&
        GameFonts.NoteGlyphFailure(GameFonts.glyphDrawFailures, fontSlot, fontSize, glyph))
        ShowErrorPopup(true, "Can't Draw Message.", source, std::string(glyph));
    return true;
}

bool TextRenderer::RubyItem(Pass& pass) {
    const int baseHeight = std::max(fontSize, pass.lineHeight);
    const int baseSize = fontSize;
    const int baseColor = colorIndex;
    if (!pass.draw) RecordLineMetrics(baseHeight);
    const int baseFont =
        GameFonts.GetFontHandle(fontSlot, fontSize * scale / 2, pass.thickness, edgeWidth, pass.antialias);
    // Newer games feed the base character by character and show the ruby once the base is out.
    const bool fedByCharacter = pass.dataVersion >= kTurnedTextVersion;
    if (fedByCharacter) skippedBytes += 3;
    const std::string_view view(text);
    const auto characterAt = [&](int at, int n) {
        return text[static_cast<size_t>(at)] == '\0' ? kZeroByteText
                                                     : view.substr(static_cast<size_t>(at), static_cast<size_t>(n));
    };
    const int64_t advanceNarrowing = int64_t{scale} * pass.letterSpacing / 2;

    // The base text, up to the comma.
    const int baseStartX = penX;
    int baseBytes = 0;
    bool cut = false, ended = true;
    const uint32_t baseColour = static_cast<uint32_t>(ColorOf(colorIndex));
    while (position < pass.length) {
        const int at = position;
        const int n = std::max(1, platform::CharByteLength(view, static_cast<size_t>(at)));
        position += n;
        if (pass.draw && fedByCharacter && position >= static_cast<int64_t>(shownCount) + skippedBytes) {
            cut = true;
            break;
        }
        baseBytes += n;
        if (text[static_cast<size_t>(at)] == ',') {
            ended = false;
            break;
        }
        const std::string_view character = characterAt(at, n);
        if (pass.draw) DrawGlyphText(pass, baseFont, character, penX, penY, baseHeight - fontSize, baseColour);
        const int64_t width = TextWidth(baseFont, character);
        const int64_t units = std::min(2, n);
        penX = Saturate(
            penX + std::max<int64_t>(0, width - advanceNarrowing - int64_t{scale} * units * pass.characterSpacing / 4));
    }
    pass.lineHeight = baseHeight;
    if (ended && !cut) return true;  // the text ended inside the base

    bool rubyRead = false;
    int rubyBytes = 0;
    if (!cut) {
        // The ruby text, up to the closing bracket, in the ruby font and colour above the base.
        fontSize = rubyFontSize;
        const int rubyPixels = Saturate(int64_t{rubyFontSize} * scale / 2);
        const int rubyFont = GameFonts.GetFontHandle(fontSlot, rubyPixels, pass.thickness, edgeWidth, pass.antialias);
        std::string ruby;
        std::vector<std::pair<size_t, size_t>> characters;  // offset and length in `ruby`
        while (position < pass.length) {
            const int at = position;
            const int n = std::max(1, platform::CharByteLength(view, static_cast<size_t>(at)));
            position += n;
            if (text[static_cast<size_t>(at)] == ']') break;
            rubyBytes += n;
            const std::string_view character = characterAt(at, n);
            characters.emplace_back(ruby.size(), character.size());
            ruby += character;
        }
        rubyRead = true;
        colorIndex = kRubyColorIndex;
        if (pass.draw && !characters.empty()) {
            const int64_t count = static_cast<int64_t>(characters.size());
            const int64_t rubyWidth = TextWidth(rubyFont, ruby);
            const int64_t baseWidth = int64_t{penX} - baseStartX;
            const int g = Saturate(int64_t{baseHeight} - baseSize - rubyPixels);
            const uint32_t colour = static_cast<uint32_t>(ColorOf(colorIndex));
            if (rubyWidth > baseWidth) {
                // Wider than the base: centred over it as one run.
                DrawGlyphText(pass, rubyFont, ruby, Saturate((int64_t{penX} + baseStartX) / 2 - rubyWidth / 2), penY, g,
                              colour);
            } else {
                // Spread over the base: each character centred in its share.
                for (int64_t i = 0; i < count; ++i) {
                    const auto [offset, length] = characters[static_cast<size_t>(i)];
                    const std::string_view character = std::string_view(ruby).substr(offset, length);
                    const int64_t width = TextWidth(rubyFont, character);
                    const int64_t x = static_cast<int64_t>(Trunc(static_cast<double>(i) / count * baseWidth)) +
                                      baseStartX + (baseWidth / count - width) / 2;
                    DrawGlyphText(pass, rubyFont, character, Saturate(x), penY, g, colour);
                }
            }
        }
    }

    // Feed accounting: older games show the whole item once its code is reached.
    if (!fedByCharacter) {
        if (pass.draw) shownCount = std::max(shownCount, static_cast<double>(position - baseBytes));
        skippedBytes -= baseBytes;
    } else if (rubyRead) {
        skippedBytes = Saturate(int64_t{skippedBytes} + rubyBytes + 1);
    }
    colorIndex = baseColor;
    fontSize = baseSize;
    ++pass.contentCount;
    if (!pass.draw) RecordLineMetrics(baseHeight);
    pass.lineHeight = baseHeight;
    return true;
}

bool TextRenderer::IconItem(Pass& pass, bool sharp) {
    const size_t line = static_cast<size_t>(lineIndex);
    if (lineLayoutWidths.size() <= line) lineLayoutWidths.resize(line + 1, 0);
    if (int64_t{position} + 3 > pass.length) return false;
    // The three payload bytes are fed like three one-byte characters.
    const int k = DecodeDigits(text, static_cast<size_t>(position), 3);
    position += 3;
    const IconList& icons = GameFonts.icons;
    const int32_t handle = icons.Handle(k);
    if (k < 0 || k >= kIconNumberCount || handle <= 0) return true;
    PlaceImage(pass, handle, static_cast<int>(ScaledSide(icons.Width(k), pass.imageScale)),
               static_cast<int>(ScaledSide(icons.Height(k), pass.imageScale)), sharp);
    return true;
}

bool TextRenderer::ImageItem(Pass& pass, bool sharp) {
    const size_t line = static_cast<size_t>(lineIndex);
    if (lineLayoutWidths.size() <= line) lineLayoutWidths.resize(line + 1, 0);
    // The name runs to the closing bracket; a character on the text's last byte ends it unread.
    const std::string_view view(text);
    std::string name;
    while (position < pass.length) {
        const int at = position;
        const int n = std::max(1, platform::CharByteLength(view, static_cast<size_t>(at)));
        position += n;
        if (at >= pass.length - 1 || text[static_cast<size_t>(at)] == ']') break;
        name += text[static_cast<size_t>(at)] == '\0' ? kZeroByteText
                                                      : view.substr(static_cast<size_t>(at), static_cast<size_t>(n));
    }
    if (name.empty()) return true;
    const InlineImageName parsed = ParseInlineImageName(CompiledTextToSource(name));

    // A name that failed once is not loaded again until the cache is released, and each file is
    // reported once per run.
    ImageCache& cache = TheImageCache;
    if (cache.missingInlineNames.count(parsed.file) != 0) return true;
    if (!LoadImageCached(1, 1, kCellCounts, parsed.file)) {
        cache.missingInlineNames.insert(parsed.file);
        if (FirstImageFailure(DataPath + parsed.file, ImageFailureReport::InlineText))
            ShowErrorPopup(true,
                           GetLocalizedText(u"【エラー】\\i,\\iS,\\img,\\imgSで指定されたファイルが見つかりません！"),
                           parsed.file, PositionText());
        return true;
    }
    const auto entry = cache.imageIndexByName.find(parsed.file);
    if (entry == cache.imageIndexByName.end() || entry->second < 0 ||
        static_cast<size_t>(entry->second) >= cache.imageHandleLists.size())
        return true;
    const std::vector<int32_t>& handles = cache.imageHandleLists[static_cast<size_t>(entry->second)];
    if (handles.empty() || handles.front() <= 0) return true;
    const int graph = handles.front();
    const platform::ImageSize size = platform::GetImageSize(graph);

    CellRect cell{0, 0, size.width, size.height};
    switch (parsed.form) {
        case InlineImageForm::Plain:
            break;
        case InlineImageForm::Cut: {
            // The rectangle is cut to the image: nothing outside it is drawn or takes room.
            const int x = std::min(parsed.x1, size.width), y = std::min(parsed.y1, size.height);
            cell = {x, y, std::clamp(parsed.x2 - x, 0, size.width - x), std::clamp(parsed.y2 - y, 0, size.height - y)};
            if (cell.width == 0 || cell.height == 0) return true;
            break;
        }
        case InlineImageForm::Anime:
        case InlineImageForm::Div: {
            const CellGrid grid(size.width, size.height, parsed.cellsAcross, parsed.cellsDown);
            if (grid.cells <= 0) return true;
            // An animation shows a new cell every `frames` frames; pattern numbers count from 1, so
            // that every cell can be chosen and none lies outside the image.
            const int64_t index = parsed.form == InlineImageForm::Anime
                                      ? (CurrentScreenState.frameCount / std::max(1, parsed.frames)) % grid.cells
                                      : std::clamp<int64_t>(parsed.pattern, 1, grid.cells) - 1;
            cell = grid.Cell(std::max<int64_t>(index, 0));
            break;
        }
    }
    if (cell.width <= 0 || cell.height <= 0) return true;
    const int w = static_cast<int>(ScaledSide(cell.width, pass.imageScale));
    const int h = static_cast<int>(ScaledSide(cell.height, pass.imageScale));
    // Only drawing passes need the cell as an image of its own.
    int drawn = graph;
    const bool derived = pass.draw && parsed.form != InlineImageForm::Plain;
    if (derived) drawn = platform::MakeDerivedImage(graph, cell.x, cell.y, cell.width, cell.height);
    PlaceImage(pass, drawn, w, h, sharp);
    if (derived) platform::DeleteImage(drawn);
    return true;
}

void TextRenderer::PlaceImage(Pass& pass, int image, int w, int h, bool sharp) {
    pass.lineHeight = std::max(pass.lineHeight, h);
    const double px = penX, py = penY, lineHeight = pass.lineHeight;
    const double zx = pass.zoomX, zy = pass.zoomY;
    const double ox = originX, oy = originY;
    if (pass.draw) {
        if (sharp) platform::SetDrawSampling(platform::SamplingMode::Nearest);
        bool visible = true;
        if (pass.angle == 0.0) {
            const float x = static_cast<float>(Trunc(px * zx)) + originX;
            const float y = static_cast<float>(Trunc((py - h + lineHeight) * zy)) + originY;
            visible = x > -(Trunc(w * zx) + 2.0 * TileSize) * ScreenScale &&
                      x < static_cast<double>(ScreenWidth / ScreenScale) * ScreenScale &&
                      y < static_cast<double>(ScreenHeight / ScreenScale) * ScreenScale &&
                      y > -(Trunc(h * zy) + 2.0 * TileSize) * ScreenScale;
        }
        if (visible) {
            const double a = AlignmentOffset(pass);
            const int64_t si = scale;
            if (!pass.doubleSize) {
                if (pass.angle == 0.0) {
                    const float left = static_cast<float>(a) + originX;
                    DrawStretched(image, left + static_cast<float>(Trunc(px * zx)),
                                  static_cast<float>(Trunc((py - h + lineHeight) * zy)) + originY,
                                  left + static_cast<float>(Trunc(static_cast<double>(si * w / 2 + penX) * zx)),
                                  (static_cast<double>((si - 2) * h / 2) + py + lineHeight) * zy + oy);
                } else {
                    const double u = a + px * zx, v = (py - h + lineHeight) * zy;
                    platform::DrawImageRotatedAbout(image, TruncToInt(ox + u * pass.cosAngle - v * pass.sinAngle),
                                                    TruncToInt(oy + u * pass.sinAngle + v * pass.cosAngle), 0.0, 0.0,
                                                    ScreenScale * zx * pass.imageScale / kFullScale,
                                                    ScreenScale * zy * pass.imageScale / kFullScale, pass.angle, true);
                }
            } else {
                // Double-size text: the image stands on the line's bottom in layout units drawn at
                // twice the zoom.
                const double top = static_cast<double>((int64_t{pass.lineHeight} - 2 * int64_t{h} / si) * si / 2) + py;
                if (pass.angle == 0.0) {
                    const double left = a + ox;
                    DrawStretched(image, left + px * zx, top * zy + oy,
                                  left + (static_cast<double>(int64_t{w} * si / ScreenScale) + px) * zx,
                                  (static_cast<double>(int64_t{pass.lineHeight} * si / 2) + py) * zy + oy);
                } else {
                    const double u = a + px * zx, v = top * zy;
                    platform::DrawImageRotatedAbout(image, TruncToInt(ox + u * pass.cosAngle - v * pass.sinAngle),
                                                    TruncToInt(oy + u * pass.sinAngle + v * pass.cosAngle), 0.0, 0.0,
                                                    ScreenScale * zx * pass.imageScale / kFullScale,
                                                    ScreenScale * zy * pass.imageScale / kFullScale, pass.angle, true);
                }
            }
        }
        if (sharp) platform::SetDrawSampling(static_cast<platform::SamplingMode>(DrawSamplingMode));
    }
    // Advance: in double-size text the image's own pixels are layout units at screen scale 1.
    const int64_t shown = pass.doubleSize ? int64_t{2 / ScreenScale} * w : w;
    penX = Saturate(penX + int64_t{scale} * shown / 2 - int64_t{scale} * pass.letterSpacing / 2);
    ++pass.contentCount;
    if (!pass.draw) RecordLineMetrics(pass.lineHeight);
}

std::string TextRenderer::PositionText() const {
    std::string position = GetLocalizedText(u"処理地点:【");
    if (errorMapEventId != -1) position += platform::FormatText(GetLocalizedText(u"マップEv %d "), errorMapEventId);
    if (errorCommonEventId != -1)
        position += platform::FormatText(GetLocalizedText(u"コモンEv %d "), errorCommonEventId);
    position += platform::FormatText(GetLocalizedText(u"行 %d 】"), errorLine);
    return position;
}
