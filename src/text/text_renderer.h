// The text renderer: one compiled text (compiled_text.h) with everything needed to lay it out
// and to draw it a little more each frame. The message window, the choice window and every
// string picture own one. The owner writes the text it wants shown into `source`, sets the
// origin, measures once (Measure, or LayoutAndDraw without drawing) and then, once per frame,
// calls Advance to move the feed on and LayoutAndDraw to draw everything the feed has reached.
//
// Units. The scale s (`scale`) is 2 x ScreenScale, halved in double-size text mode. Font sizes
// and line height values are size units: a font of size f is made at f x s / 2 pixels. Pen
// positions are layout units relative to the origin (screen pixels at zoom 1 without
// double-size text); unscaled units are layout units x 2 / s. The feed counts characters: one
// unit for a one-byte character, two for a longer one; the bytes of control sequences and the
// extra bytes of long characters are counted in `skippedBytes` instead, so that byte position p
// of the text is reached when p <= (int)shownCount + skippedBytes.
//
// The record is plain data: copies are member-wise, so a copied renderer continues the same feed.
// It holds no kit handles (font handles live in GameFonts, images in TheImageCache and the icon
// list). Main thread only.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Feed units a restart with `instantFeed` shows at once, and where the counter stops.
inline constexpr double kInstantFeedCount = 1000000.0;
inline constexpr double kMaxFeedCount = 50000000.0;
// The feed speed of a new renderer: feed units per 30 frames at 60 frames per second.
inline constexpr double kDefaultFeedSpeed = 240.0;
// Frames a pause code holds the feed.
inline constexpr int kPauseFrames = 16;
// The font size of a new renderer, in size units.
inline constexpr int kDefaultRendererFontSize = 24;
// System database type of the text colours; entry 13 colours ruby text.
inline constexpr int kTextColorType = 12;
inline constexpr int kRubyColorIndex = 13;

class TextRenderer {
public:
    // The compiled text being laid out (copied from `source` by ResetFeed), the text the owner
    // wants shown, and `source` as it was at the last feed restart.
    std::string text;
    std::string source;
    std::string lastSource;
    // Screen position of the text's top-left corner; owners set it.
    float originX = 0.0f;
    float originY = 0.0f;
    // Pen, layout units; penY is the top of the current line.
    int32_t penX = 0;
    int32_t penY = 0;
    int32_t lineIndex = 0;
    // Byte index of the next character of `text`.
    int32_t position = 0;
    // Text colour: index into `colors`.
    int32_t colorIndex = 0;
    // Current font size, size units.
    int32_t fontSize = kDefaultRendererFontSize;
    // Outline width 0 to 9; 0 draws no outline.
    int32_t edgeWidth = 0;
    // Feed speed (feed units per 30 frames at 60 frames per second), the feed counter, and the
    // counter at the start of the latest Advance.
    double speed = kDefaultFeedSpeed;
    double shownCount = 0.0;
    double shownCountBefore = 0.0;
    // When set, a feed restart shows the whole text at once.
    uint8_t instantFeed = 0;
    // Per line: the widest pen x reached (unscaled units), the line's top (unscaled units), its
    // height value (size units), and the widest pen x in layout units (used for alignment). The
    // first three are emptied by every feed restart; the layout widths are not.
    std::vector<int32_t> lineWidths;
    std::vector<int32_t> lineTops;
    std::vector<int32_t> lineHeights;
    std::vector<int32_t> lineLayoutWidths;
    // Font slot 0 to 3 of GameFonts.
    int32_t fontSlot = 0;
    // Set by the choice window for its renderer: empty lines get height 0, key waits do nothing.
    uint8_t choiceMode = 0;
    // The feed stands at a key-wait code; the owner clears it on a key press.
    uint8_t keyWaitActive = 0;
    // An auto-close code was reached while drawing; the message window reads it.
    uint8_t autoCloseRequested = 0;
    // Byte position just after the last pause code that started a pause, plus 1; frames left of
    // the current pause; byte position just after the last key-wait code reached.
    int32_t pausePosition = 0;
    int32_t pauseFrames = 0;
    int32_t keyWaitPosition = 0;
    // The largest lineWidths and lineLayoutWidths entries.
    int32_t maxLineWidth = 0;
    int32_t maxLayoutWidth = 0;
    // Bytes of `text` passed so far that are not feed units.
    int32_t skippedBytes = 0;
    // The scale s (see above), set at the start of every layout pass.
    int32_t scale = 1;
    // The colour table must be reloaded before the next layout pass.
    uint8_t colorsDirty = 1;
    // Outline and shadow colour indexes; -1 (or any index outside the table) gives black.
    int32_t edgeColorIndex = -1;
    int32_t shadowColorIndex = -1;
    // Kit colour values, one per data entry of system database type 12 at the last reload.
    std::vector<int32_t> colors;
    // Font size of ruby text, size units.
    int32_t rubyFontSize = 0;
    // The command that showed the text, named by the missing-image message (-1: none).
    int32_t errorMapEventId = -1;
    int32_t errorCommonEventId = -1;
    int32_t errorLine = -1;

    // Sets the kit's default font to the smoothed type at thickness 5 and takes the ruby font
    // size of the screen state.
    TextRenderer();

    // The colour table is reloaded at the next layout pass.
    void MarkDirty() { colorsDirty = 1; }
    // Restarts the feed for the current `source`: `text` becomes `source`, the line tables and the
    // pause, key-wait and auto-close state are cleared, the counter starts at 0 (or shows
    // everything with `instantFeed`), and the speed is capped so that the first feed step cannot
    // run past the text's first speed code.
    void ResetFeed();
    // One frame of feed: unless a key wait or a pause holds it, the counter grows by
    // FrameTimeFactor x speed / 30 (at most to kMaxFeedCount); a pause counts down by
    // FrameTimeFactor.
    void Advance();
    // Whether the feed has reached the end of the text (true for an empty text).
    bool IsFullyShown() const;
    // Whether the text was already complete before the latest feed step.
    bool IsFinished() const;
    // Lays the text out without drawing and gives the widest line and the bottom of the lowest
    // line, both in unscaled units; 0 and 0 for a text with no measured line.
    void Measure(int& width, int& height);
    // One layout pass over the whole text (see text_renderer_layout.cpp): a measuring pass (draw
    // off) records the line tables; a drawing pass draws everything up to the feed counter at the
    // origin, turned by `angle` (radians, clockwise; ignored for games before data version 230)
    // and zoomed by (zoomX, zoomY), and lets pause, key-wait, speed and auto-close codes act on
    // the feed. Does nothing while `source` is empty; restarts the feed when `source` changed.
    void LayoutAndDraw(bool draw, double angle, double zoomX, double zoomY);
    // Stores the current line's metrics (measuring passes): grows the four line tables to the
    // line, keeps the widest pen x, and stores the line's top and height value `height`.
    void RecordLineMetrics(int height);
    // The running command's position, named later by the missing-image message.
    void SetSourcePosition();

    // Limits a font size: at screen scale 1 to 7 (games before data version 220) or 4 up to 128;
    // at screen scale 2 to 2 up to 128 / screen scale (and 80 before 220). Systems of the older
    // platform family replace a few sizes that they draw badly by their neighbours.
    static int ClampFontSize(int size);
    // The font thickness setting of the screen state.
    static int FontThickness();
    // Entry `index` of the colour table, or black outside it.
    int ColorOf(int index) const;

private:
    struct Pass;

    // Rebuilds `colors` from system database type 12.
    void ReloadColors();
    // Applies the control sequence whose mark the walk passed at `mark`; false when the sequence
    // or its item runs past the end of the text, which ends the walk.
    bool ApplyControl(Pass& pass, int mark);
    // Ends the line: pen to the line start, down by the line's height and spacing.
    void LineFeed(Pass& pass);
    // Lays out (and in drawing passes draws) one glyph of `glyph`'s bytes; itemStart is where the
    // item began in `text`.
    void GlyphItem(Pass& pass, std::string_view glyph, int itemStart);
    // Moves past `count` payload bytes, counting them as skipped; false past the text's end.
    bool SkipPayload(Pass& pass, int count);
    // The pen moves of codes 24, 25, 28, 29 and 30 and the line start of code 38, in layout units.
    int PenMoveOf(const Pass& pass, int stored) const;
    // The items of text_renderer_draw.cpp.
    bool RubyItem(Pass& pass);
    bool IconItem(Pass& pass, bool sharp);
    bool ImageItem(Pass& pass, bool sharp);
    // Draws an icon or image of w x h (size units) at the pen and advances past it.
    void PlaceImage(Pass& pass, int image, int w, int h, bool sharp);
    // Draws an ordinary glyph at the pen: culled when off the screen, checked, drawn with its
    // shadow. False when the glyph check failed: the glyph then takes no room.
    bool DrawGlyph(Pass& pass, int font, std::string_view glyph);
    // Draws a glyph text at layout point (x, y) with vertical offset g, with the shadow first;
    // false when the kit could not draw it.
    bool DrawGlyphText(const Pass& pass, int font, std::string_view glyph, int x, int y, int g, uint32_t colour);
    // The alignment offset of the current line.
    int AlignmentOffset(const Pass& pass) const;
    // Whether a glyph of the current font at the pen, shifted by the alignment offset, lies on the
    // screen (checked for unturned text only).
    bool GlyphOnScreen(const Pass& pass, int alignment) const;
    // The missing-image message's position line.
    std::string PositionText() const;
};

// The forms of an inline image name ("\img[" name "]"): a plain file name, a cut rectangle
// "<CUT/X" x1 "-" x2 "/Y" y1 "-" y2 ">" file, an animation "<ANIME/X" across "/Y" down "/" frames
// ">" file (a new cell every `frames` frames), and a divided image "<DIV/X" across "/Y" down "/"
// pattern ">" file (pattern 1 the first cell, row by row). Numbers are decimal digits (none: 0);
// those of the animation and division forms are read from four bytes each and are at least 1.
enum class InlineImageForm { Plain, Cut, Anime, Div };
struct InlineImageName {
    InlineImageForm form = InlineImageForm::Plain;
    std::string file;
    int x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    int cellsAcross = 1, cellsDown = 1;
    int frames = 1;
    int pattern = 1;
};
// Reads a name's form; a name that begins with "<" but is no form, is too short for its form or
// lacks the ">" that ends it is a plain file name.
InlineImageName ParseInlineImageName(const std::string& name);

// Where renderers take the width of a glyph text drawn with a font handle from: the kit's string
// width (pixels) unless a test installs a fake source, so that layouts come out exact. Null puts
// the kit back.
using TextWidthSource = int (*)(int font, std::string_view text);
void SetTextWidthSource(TextWidthSource widthSource);
