// The layout pass: the walk over the compiled text, line feeds, the glyph item's layout and every
// control code. Glyph drawing and the ruby, icon and image items are in text_renderer_draw.cpp.
//
// The walk takes one character at a time (its UTF-8 byte length, at least one byte). In a drawing
// pass it stops at the first character that ends beyond the feed counter, at a running pause and
// after a key wait; a measuring pass walks the whole text and records the line tables. A control
// sequence counts its mark, length byte and code as skipped bytes and each code steps over its own
// payload; a sequence whose payload would run past the text ends the walk.
#include <algorithm>
#include <limits>

#include "core/run_values.h"
#include "data/basic_settings.h"
#include "data/compiled_text.h"
#include "data/database.h"
#include "platform/font.h"
#include "state/screen_state.h"
#include "state/shell_state.h"
#include "text/font_manager.h"
#include "text/text_renderer.h"
#include "text/text_renderer_pass.h"

using namespace text_renderer_detail;

namespace {

// Basic byte settings of text layout: the character spacing and the line spacing of messages and
// of choices (signed).
constexpr size_t kByteCharacterSpacing = 10;
constexpr size_t kByteMessageLineSpacing = 11;
constexpr size_t kByteChoiceLineSpacing = 12;
// The line spacing settings are given for tiles of this size; smaller tiles shrink them.
constexpr int kSpacingTileSize = 32;
// The stored value of a feed-speed code that selects the picture text speed.
constexpr int kDefaultSpeedCode = 65535;
// Image scale of a pass until code 37 changes it, percent.
constexpr int kFullImageScale = 100;
// Shadow offset of code 40 when the screen state's shadow is off.
constexpr int kMinShadowOffset = 1;
// The longest text a pass walks: positions are int32.
constexpr size_t kMaxLayoutBytes = static_cast<size_t>(std::numeric_limits<int32_t>::max() - 16);

}  // namespace

void TextRenderer::LayoutAndDraw(bool draw, double angle, double zoomX, double zoomY) {
    if (source.empty()) return;
    if (source != lastSource || text.empty()) ResetFeed();

    Pass pass;
    pass.draw = draw;
    pass.length = static_cast<int>(std::min(text.size(), kMaxLayoutBytes));
    pass.dataVersion = TheBasicSettings.DataVersion();
    // A font manager that has not chosen its fonts yet counts as normal text scale.
    pass.textScalePercent = GameFonts.textScalePercent > 0 ? GameFonts.textScalePercent : kTextScaleNormal;
    pass.doubleSize = pass.textScalePercent == kTextScaleDouble;
    pass.angle = pass.dataVersion < kTurnedTextVersion ? 0.0 : angle;
    pass.cosAngle = std::cos(pass.angle);
    pass.sinAngle = std::sin(pass.angle);
    pass.zoomX = zoomX * pass.textScalePercent / kTextScaleNormal;
    pass.zoomY = zoomY * pass.textScalePercent / kTextScaleNormal;
    if (colorsDirty) ReloadColors();

    position = 0;
    colorIndex = 0;
    fontSlot = 0;
    edgeWidth = 0;
    fontSize = ClampFontSize(CurrentScreenState.baseFontSize);
    edgeColorIndex = -1;
    shadowColorIndex = -1;
    pass.thickness = FontThickness();
    GameFonts.GetFontHandle(0, fontSize, pass.thickness, 0, kAntialiasDefault);
    penX = 0;
    penY = 0;
    lineIndex = 0;
    skippedBytes = 0;
    scale = 2 * ScreenScale;
    if (pass.doubleSize) scale /= 2;
    scale = std::max(scale, 1);

    pass.characterSpacing = TheBasicSettings.Byte(kByteCharacterSpacing);
    pass.messageLineSpacing = TheBasicSettings.Byte(kByteMessageLineSpacing);
    pass.choiceLineSpacing = TheBasicSettings.Byte(kByteChoiceLineSpacing);
    pass.spacingTileFactor = std::min(TheBasicSettings.TileSizeSetting(), kSpacingTileSize);
    pass.antialias = GameFonts.defaultAntialias;
    pass.imageScale = kFullImageScale;
    pass.shadowOffset = CurrentScreenState.textShadow;

    while (position < pass.length) {
        // A running pause holds the text just after its code.
        if (pauseFrames > 0 && position >= pausePosition - 1) break;
        const int itemStart = position;
        const int n = std::max(1, platform::CharByteLength(text, static_cast<size_t>(position)));
        position += n;
        skippedBytes += std::max(0, n - 2);
        if (draw) {
            if (pass.instantRun)
                shownCount = std::max(shownCount, static_cast<double>(position - skippedBytes));
            else if (position > static_cast<int64_t>(shownCount) + skippedBytes)
                break;  // beyond the feed
        }
        if (keyWaitActive && keyWaitPosition < position) break;

        const char c = text[static_cast<size_t>(itemStart)];
        if (c == kSequenceMark) {
            if (!ApplyControl(pass, itemStart)) break;
        } else if (c == '\n') {
            LineFeed(pass);
        } else if (c != '\r') {
            GlyphItem(pass, std::string_view(text).substr(static_cast<size_t>(itemStart), static_cast<size_t>(n)),
                      itemStart);
        }
    }
}

void TextRenderer::LineFeed(Pass& pass) {
    penX = pass.lineStartX;
    if (pass.dataVersion > kOldLineFeedVersion || pass.contentCount > 0) {
        if (!choiceMode && pass.lineHeight == 0 && pass.dataVersion > kOldLineFeedVersion) pass.lineHeight = fontSize;
        penY = Saturate(int64_t{penY} + int64_t{scale} * pass.lineHeight / 2);
    }
    // Spacing of a basic setting b is given for 32-pixel tiles; an override o is in size units.
    const int f = pass.spacingTileFactor;
    const auto spacing = [&](int b) -> int64_t {
        if (pass.lineSpacingOverride) return int64_t{scale} * *pass.lineSpacingOverride / 2 * f / kSpacingTileSize;
        return int64_t{b} * f / kSpacingTileSize * scale / 2;
    };
    const size_t i = static_cast<size_t>(lineIndex);
    if (!choiceMode) {
        if (i < lineHeights.size() && lineHeights[i] != 0) penY = Saturate(penY + spacing(pass.messageLineSpacing));
    } else {
        if (lineHeights.size() <= i) lineHeights.resize(i + 1, 0);
        if (lineHeights[i] != 0) penY = Saturate(penY + spacing(pass.choiceLineSpacing));
    }
    lineIndex = Saturate(int64_t{lineIndex} + 1);
    pass.lineHeight = 0;
    if (!choiceMode) {
        pass.lineHeight = fontSize;
        const size_t next = static_cast<size_t>(lineIndex);
        if (lineHeights.size() <= next) lineHeights.resize(next + 1, 0);
        if (!pass.draw) lineHeights[next] = fontSize * scale / 2;
    }
}

void TextRenderer::GlyphItem(Pass& pass, std::string_view glyph, int itemStart) {
    pass.lineHeight = std::max(pass.lineHeight, fontSize);
    const int font = GameFonts.GetFontHandle(fontSlot, fontSize * scale / 2, pass.thickness, edgeWidth, pass.antialias);
    ++pass.contentCount;
    if (pass.draw && !DrawGlyph(pass, font, glyph)) return;  // the glyph check failed
    const int64_t width = TextWidth(font, glyph);
    const int64_t units = std::min(2, position - itemStart);
    const int64_t edgeRoom = edgeWidth != 0 && text[static_cast<size_t>(itemStart)] == ' ' ? 2 : 0;
    penX = Saturate(penX + width - int64_t{scale} * pass.letterSpacing / 2 -
                    int64_t{scale} * units * pass.characterSpacing / 4 + edgeRoom);
    if (!pass.draw) RecordLineMetrics(pass.lineHeight);
    if (choiceMode) lineHeights.resize(static_cast<size_t>(std::max(ShellState.choiceCount, 0)));
}

bool TextRenderer::SkipPayload(Pass& pass, int count) {
    if (int64_t{position} + count > pass.length) return false;
    position += count;
    skippedBytes += count;
    return true;
}

int TextRenderer::PenMoveOf(const Pass& pass, int stored) const {
    // In screen pixels at zoom 1 also in double-size text mode, whose layout units are drawn at twice
    // the zoom.
    return Saturate(int64_t{stored - kPenOffset} * kTextScaleNormal / pass.textScalePercent);
}

bool TextRenderer::ApplyControl(Pass& pass, int mark) {
    // The length byte and the code follow the mark.
    if (int64_t{mark} + 2 >= pass.length) return false;
    const int lengthByte = static_cast<uint8_t>(text[static_cast<size_t>(mark) + 1]);
    const int code = static_cast<uint8_t>(text[static_cast<size_t>(mark) + 2]);
    position += 2;
    skippedBytes += 3;
    const std::string_view view(text);
    // The payload's digits, once the payload is known to lie inside the text.
    const auto has = [&](int count) { return int64_t{position} + count <= pass.length; };
    const auto digits = [&](int count) { return DecodeDigits(view, static_cast<size_t>(position), count); };
    // The pen codes count as content only in the oldest games, and record the line in measuring
    // passes.
    const auto penCode = [&] {
        if (pass.dataVersion <= kOldLineFeedVersion) ++pass.contentCount;
        if (!pass.draw) RecordLineMetrics(pass.lineHeight);
    };

    switch (static_cast<TextControlCode>(code)) {
        case TextControlCode::Backslash:
            GlyphItem(pass, "\\", mark + 1);
            return true;
        case TextControlCode::Color: {
            if (!has(4)) return false;
            // Beyond the last colour the last one; without colours -1, which draws black.
            colorIndex = std::min(digits(3), SystemDatabase.DataCount(kTextColorType) - 1);
            return SkipPayload(pass, 4);
        }
        case TextControlCode::FontSize: {
            const int rest = std::max(0, lengthByte - 2);
            if (!has(rest)) return false;
            if (lengthByte == 5)
                fontSize = ClampFontSize(digits(2));
            else if (lengthByte == 4)
                fontSize = ClampFontSize(digits(1));
            pass.lineHeight = std::max(pass.lineHeight, fontSize);
            return SkipPayload(pass, rest);
        }
        case TextControlCode::LineHeight:
            if (!has(3)) return false;
            pass.lineHeight = digits(2);
            return SkipPayload(pass, 3);
        case TextControlCode::EdgeOn:
            edgeWidth = 1;
            return true;
        case TextControlCode::EdgeOff:
            edgeWidth = 0;
            return true;
        case TextControlCode::LetterSpacing:
            if (!has(1)) return false;
            pass.letterSpacing = static_cast<uint8_t>(text[static_cast<size_t>(position)]) - kLetterSpacingOffset;
            return SkipPayload(pass, 1);
        case TextControlCode::Ruby:
            return RubyItem(pass);
        case TextControlCode::InstantEnd:
            pass.instantRun = false;
            return true;
        case TextControlCode::Speed: {
            if (!has(4)) return false;
            int value = digits(3);
            if (value == 0 || value == kDefaultSpeedCode) value = CurrentScreenState.pictureTextSpeed;
            if (pass.draw) speed = std::max(1, value);
            ++pass.contentCount;
            return SkipPayload(pass, 4);
        }
        case TextControlCode::Pause:
            if (pass.draw && pausePosition < position) {
                pauseFrames = kPauseFrames;
                pausePosition = position + 1;
            }
            return true;
        case TextControlCode::WaitKey:
            if (pass.draw && !choiceMode && keyWaitPosition < position) {
                keyWaitPosition = position;
                keyWaitActive = 1;
            }
            return true;
        case TextControlCode::AutoClose:
            if (pass.draw) autoCloseRequested = 1;
            return true;
        case TextControlCode::FontSlot:
            if (!has(2)) return false;
            fontSlot = std::clamp(digits(1), 0, kTextFontSlots - 1);
            return SkipPayload(pass, 2);
        case TextControlCode::LineSpacing:
            if (!has(2)) return false;
            pass.lineSpacingOverride = digits(2) - kLineSpacingOffset;
            return SkipPayload(pass, 2);
        case TextControlCode::AlignLeft:
            pass.alignment = 0;
            return true;
        case TextControlCode::AlignCenter:
            pass.alignment = 1;
            return true;
        case TextControlCode::AlignRight:
            pass.alignment = 2;
            return true;
        case TextControlCode::Icon:
            return IconItem(pass, false);
        case TextControlCode::Image:
            return ImageItem(pass, false);
        case TextControlCode::MoveX:
            if (!has(3)) return false;
            penX = Saturate(int64_t{penX} + PenMoveOf(pass, digits(2)));
            penCode();
            return SkipPayload(pass, 3);
        case TextControlCode::MoveY:
            if (!has(3)) return false;
            penY = Saturate(int64_t{penY} + PenMoveOf(pass, digits(2)));
            penCode();
            return SkipPayload(pass, 3);
        case TextControlCode::AntialiasOn:
            pass.antialias = 1;
            return true;
        case TextControlCode::AntialiasOff:
            pass.antialias = 0;
            return true;
        case TextControlCode::Reserved28:  // read as a pen x position
        case TextControlCode::PosX:
            if (!has(3)) return false;
            penX = PenMoveOf(pass, digits(2));
            penCode();
            return SkipPayload(pass, 3);
        case TextControlCode::PosY:
            if (!has(3)) return false;
            penY = PenMoveOf(pass, digits(2));
            if (pass.dataVersion >= kPosYResetsLineVersion) pass.lineHeight = 0;
            penCode();
            return SkipPayload(pass, 3);
        case TextControlCode::IconSharp:
            return IconItem(pass, true);
        case TextControlCode::InstantBegin:
            pass.instantRun = true;
            return true;
        case TextControlCode::EdgeColor:
            if (!has(3)) return false;
            edgeColorIndex = digits(3) - kColorIndexOffset;
            return SkipPayload(pass, 3);
        case TextControlCode::ImageSharp:
            return ImageItem(pass, true);
        case TextControlCode::EdgeWidth:
            if (!has(3)) return false;
            // The width picks a font handle list: a crafted text must not reach outside them.
            edgeWidth = std::clamp(digits(2), 0, kMaxOutlineWidth);
            return SkipPayload(pass, 3);
        case TextControlCode::ShadowColor:
            if (!has(3)) return false;
            shadowColorIndex = digits(3) - kColorIndexOffset;
            return SkipPayload(pass, 3);
        case TextControlCode::ImageScale:
            if (!has(3)) return false;
            pass.imageScale = digits(3);
            return SkipPayload(pass, 3);
        case TextControlCode::LineStartX:
            if (!has(3)) return false;
            pass.lineStartX = PenMoveOf(pass, digits(2));
            return SkipPayload(pass, 3);
        case TextControlCode::FontSizeAdd:
            if (!has(3)) return false;
            fontSize = ClampFontSize(Saturate(int64_t{fontSize} + digits(2) - kPenOffset));
            pass.lineHeight = std::max(pass.lineHeight, fontSize);
            return SkipPayload(pass, 3);
        case TextControlCode::ShadowOn:
            pass.shadowOffset = std::max(kMinShadowOffset, CurrentScreenState.textShadow);
            return true;
        case TextControlCode::ShadowOff:
            pass.shadowOffset = 0;
            return true;
        default:
            // The reserved codes and codes outside 1 to 41 have no effect of their own: their
            // length byte and code are laid out as a glyph and what follows them as text.
            GlyphItem(pass, view.substr(static_cast<size_t>(mark) + 1, 2), mark + 1);
            return true;
    }
}
