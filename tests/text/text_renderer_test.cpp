// The text renderer: layout tables with a fake width source (advances, line feeds, spacing, font
// size clamps, screen scale 1 and 2, the data versions that change the layout), the feed frame by
// frame with pauses, key waits, speed codes and ruby, the control-code limits and walks over
// damaged texts, glyph drawing with its checks, icons and inline images with their forms.
// Reviewed goldens are in text_renderer_golden_test.cpp.
#include "text/text_renderer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "core/error_front.h"
#include "data/basic_settings.h"
#include "data/database.h"
#include "interpreter/event_interpreter.h"
#include "platform/files.h"
#include "platform/font.h"
#include "platform/graphics.h"
#include "services/game_ini.h"
#include "services/image_cache.h"
#include "shell/frame_update.h"
#include "state/screen_state.h"
#include "state/shell_state.h"
#include "support/cell_image_writer.h"
#include "support/compiled_bytes.h"
#include "support/compiled_text_writer.h"
#include "support/data_path_scope.h"
#include "support/exact_glyph_widths.h"
#include "support/fresh_graphics.h"
#include "support/interpreter_world.h"
#include "support/screen_globals_scope.h"
#include "support/temp_folder.h"
#include "text/font_manager.h"

namespace {

using namespace testsupport::compiled;

constexpr size_t kByteCharacterSpacing = 10;
constexpr size_t kByteMessageLineSpacing = 11;
constexpr size_t kByteChoiceLineSpacing = 12;
constexpr size_t kRendererSmoothingByte = 14;

// The widths the fake source was asked for, in order: in a drawing pass, the glyphs laid out.
std::vector<std::string> WidthRequests;

// The exact widths, noting each request.
int FakeWidth(int font, std::string_view text) {
    WidthRequests.emplace_back(text);
    return testsupport::ExactGlyphWidth(font, text);
}

class TextRendererTest : public ::testing::Test {
protected:
    TextRendererTest() {
        ScreenWidth = 640;
        ScreenHeight = 480;
        ScreenScale = 1;
        TileSize = 32;
        FrameTimeFactor = 1;
        SystemLanguage = 0;
        TheBasicSettings = BasicSettings();
        SetByte(kByteMessageLineSpacing, 0);
        SetByte(kByteChoiceLineSpacing, 0);
        ShellState = {};
        GameFonts = FontManager();
        GameFonts.ChooseDefaultFont();
        SetColors(14);
        SetTextWidthSource(FakeWidth);
        WidthRequests.clear();
        ErrorPopupHistory().clear();
    }
    ~TextRendererTest() override {
        SetTextWidthSource(nullptr);
        ReleaseCachedImages();
        GameFonts = FontManager();
        platform::DeleteAllFontHandles();
        SystemDatabase = Database();
        TheBasicSettings = BasicSettings();
        ShellState = {};
        SoftModeFlag = 0;
        DrawSamplingMode = 0;
        ErrorPopupHistory().clear();
    }

    static void SetByte(size_t index, int value) { TheBasicSettings.byteSettings[index] = static_cast<int8_t>(value); }
    static void SetDataVersion(int version) {
        TheBasicSettings.wordSettings[BasicSettings::kWordDataVersion] = static_cast<int16_t>(version);
    }
    // System database type 12 with `count` colours: colour i is (i, 2i, 3i) except where set.
    static void SetColors(int count) {
        std::vector<testsupport::TestDbType> types(13);
        types[12] = {{false, false, false}, count, {}};
        SystemDatabase = testsupport::TestDatabase(2, types);
        for (int i = 0; i < count; ++i)
            for (int f = 0; f < 3; ++f) *SystemDatabase.IntFieldSlot(12, i, f) = i * (f + 1);
    }
    // A renderer of the text, measured.
    static TextRenderer Measured(const std::string& text, uint8_t choiceMode = 0) {
        TextRenderer renderer;
        renderer.choiceMode = choiceMode;
        renderer.source = text;
        int width = 0, height = 0;
        renderer.Measure(width, height);
        return renderer;
    }
    // One frame as an owner runs it: feed, then a drawing pass; the glyphs it laid out.
    static std::string Frame(TextRenderer& renderer, bool advance = true) {
        if (advance) renderer.Advance();
        WidthRequests.clear();
        renderer.LayoutAndDraw(true, 0.0, 1.0, 1.0);
        std::string drawn;
        for (const std::string& glyph : WidthRequests) drawn += glyph;
        return drawn;
    }
    // A renderer of the text fed one unit a frame, after its first (empty) drawing pass.
    static TextRenderer Fed(const std::string& text, double speed = 30.0) {
        TextRenderer renderer;
        renderer.speed = speed;
        renderer.source = text;
        EXPECT_EQ(Frame(renderer, false), "");
        return renderer;
    }

    testsupport::ScreenGlobalsScope screen_;
    testsupport::FreshGraphics graphics_;
};

// ---------------------------------------------------------------------------------------------
// Layout

TEST_F(TextRendererTest, GlyphAdvancesMakeTheLineWidths) {
    // Base font size 22: at screen scale 1 glyphs are made at 22 pixels (one-byte characters 11
    // wide with the fake source); at screen scale 2 at 44, and layout units are twice unscaled ones.
    struct Case {
        const char* name;
        std::string text;
        int screenScale, characterSpacing, smoothing;
        int layoutWidth, width;
    };
    const Case cases[] = {
        {"latin", "ab", 1, 0, 0, 22, 22},
        {"japanese", "あい", 1, 0, 0, 44, 44},
        {"letter spacing", LetterSpacing(3) + "ab", 1, 0, 0, 16, 16},
        {"character spacing per unit", "aあ", 1, 4, 0, 9 + 18, 27},
        {"outlined space", EdgeOn() + "a b", 1, 0, 0, 13 + 13 + 13, 39},
        {"plain space", "a b", 1, 0, 0, 33, 33},
        {"font size", FontSize(30) + "ab", 1, 0, 0, 30, 30},
        {"move and position", MoveX(10) + "a" + PosX(100) + "b", 1, 0, 0, 111, 111},
        {"screen scale 2", "ab", 2, 0, 0, 44, 22},
        {"screen scale 2 japanese", "あ", 2, 0, 0, 44, 22},
        {"double-size text", "ab", 2, 0, 2, 22, 22},
        {"double-size move", MoveX(10) + "a", 2, 0, 2, 5 + 11, 16},
        {"reserved code", Sequence(8, "") + "a", 1, 4, 0, -4 + 9, 5},
        {"backslash", Backslash() + "a", 1, 0, 0, 22, 22},
    };
    for (const Case& c : cases) {
        ScreenScale = c.screenScale;
        SetByte(kByteCharacterSpacing, c.characterSpacing);
        SetByte(kRendererSmoothingByte, c.smoothing);
        GameFonts.ChooseDefaultFont();
        TextRenderer r = Measured(c.text);
        EXPECT_EQ(r.lineLayoutWidths, std::vector<int32_t>{c.layoutWidth}) << c.name;
        EXPECT_EQ(r.lineWidths, std::vector<int32_t>{c.width}) << c.name;
        EXPECT_EQ(r.maxLineWidth, c.width) << c.name;
        EXPECT_EQ(r.maxLayoutWidth, c.layoutWidth) << c.name;
    }
}

TEST_F(TextRendererTest, LineFeedsStackTheLines) {
    struct Case {
        const char* name;
        std::string text;
        int dataVersion, screenScale, tileSize, lineSpacing;
        std::vector<int32_t> tops, heights;
        int measuredHeight;
    };
    const Case cases[] = {
        {"two lines", "a\nb", 10000, 1, 32, 0, {0, 22}, {22, 22}, 44},
        {"setting spacing", "a\nb", 10000, 1, 32, 6, {0, 28}, {22, 22}, 50},
        {"spacing on small tiles", "a\nb", 10000, 1, 16, 8, {0, 26}, {22, 22}, 48},
        {"spacing override", LineSpacing(10) + "a\nb", 10000, 1, 32, 6, {0, 32}, {22, 22}, 54},
        {"screen scale 2", "a\nb", 10000, 2, 32, 0, {0, 22}, {22, 22}, 44},
        {"leading line feed", "\na", 203, 1, 32, 0, {0, 22}, {0, 22}, 44},
        {"leading line feed, oldest games", "\na", 202, 1, 32, 0, {0, 0}, {0, 22}, 22},
        {"trailing line feed adds nothing", "a\n", 10000, 1, 32, 0, {0}, {22, 22}, 22},
        {"line height code raises the line", LineHeight(40) + "a\nb", 10000, 1, 32, 0, {0, 40}, {40, 22}, 62},
        {"line height code lowers it",
         FontSize(40) + "a" + LineHeight(10) + "\nb",
         10000,
         1,
         32,
         0,
         {0, 10},
         {40, 40},
         50},
        {"position y keeps the height",
         FontSize(24) + "a" + LineHeight(40) + PosY(0) + "\nb",
         219,
         1,
         32,
         0,
         {0, 40},
         {40, 24},
         64},
        {"position y restarts the height",
         FontSize(24) + "a" + LineHeight(40) + PosY(0) + "\nb",
         220,
         1,
         32,
         0,
         {0, 24},
         {0, 24},
         48},
    };
    for (const Case& c : cases) {
        SetDataVersion(c.dataVersion);
        ScreenScale = c.screenScale;
        SetByte(BasicSettings::kByteTileSize, c.tileSize);
        SetByte(kByteMessageLineSpacing, c.lineSpacing);
        TextRenderer r;
        r.source = c.text;
        int width = 0, height = 0;
        r.Measure(width, height);
        EXPECT_EQ(r.lineTops, c.tops) << c.name;
        EXPECT_EQ(r.lineHeights, c.heights) << c.name;
        EXPECT_EQ(height, c.measuredHeight) << c.name;
    }
}

TEST_F(TextRendererTest, ChoiceModeGivesEmptyLinesNoHeight) {
    ShellState.choiceCount = 3;
    SetByte(kByteChoiceLineSpacing, 6);
    TextRenderer r = Measured("a\n\nb\n", 1);
    EXPECT_EQ(r.lineHeights, (std::vector<int32_t>{22, 0, 22}));
    // The empty line takes no room and no spacing; the others are spaced by the choice setting.
    EXPECT_EQ(r.lineTops, (std::vector<int32_t>{0, 0, 28}));
}

TEST_F(TextRendererTest, FontSizesAreClamped) {
    struct Case {
        int screenScale, dataVersion, platformId, size, clamped;
    };
    const Case cases[] = {
        {1, 220, 2, 3, 4},    {1, 219, 2, 3, 7}, {1, 220, 2, 200, 128}, {1, 220, 2, 22, 22},
        {2, 220, 2, 200, 64}, {2, 220, 2, 1, 2}, {2, 219, 2, 90, 64},   {2, 220, 2, 30, 30},
        {1, 220, 1, 22, 21},  {1, 220, 1, 8, 7}, {2, 220, 1, 5, 6},     {2, 220, 1, 11, 10},
    };
    for (const Case& c : cases) {
        ScreenScale = c.screenScale;
        SetDataVersion(c.dataVersion);
        ShellState.osPlatformId = c.platformId;
        EXPECT_EQ(TextRenderer::ClampFontSize(c.size), c.clamped)
            << c.screenScale << " " << c.dataVersion << " " << c.platformId << " " << c.size;
    }
    // Sizes set by the text go through the clamp.
    ShellState.osPlatformId = 2;
    ScreenScale = 1;
    SetDataVersion(219);
    EXPECT_EQ(Measured(FontSize(3) + "a").lineHeights, std::vector<int32_t>{7});
    EXPECT_EQ(Measured(FontSize(100) + FontSizeAdd(100) + "a").lineHeights, std::vector<int32_t>{128});
}

TEST_F(TextRendererTest, MeasureGivesUnscaledExtent) {
    ScreenScale = 2;
    TextRenderer r;
    r.source = "abc\nあ\n";
    int width = 0, height = 0;
    r.Measure(width, height);
    EXPECT_EQ(width, 33);
    EXPECT_EQ(height, 44);
    EXPECT_EQ(r.lineLayoutWidths, (std::vector<int32_t>{66, 44}));
}

// ---------------------------------------------------------------------------------------------
// Control codes

TEST_F(TextRendererTest, ControlCodesStayInTheirRanges) {
    // Outline widths index the font handle lists: a crafted text may ask for any two digits.
    TextRenderer r = Measured(EdgeWidth(12) + "a");
    EXPECT_EQ(r.edgeWidth, 9);
    EXPECT_GT(GameFonts.FontHandleAt(0, 22, 9, kAntialiasDefault), 0);
    EXPECT_EQ(Measured(Sequence(35, "\x02\x02\x01") + "a").edgeWidth, 0);  // digits read as -780
    EXPECT_EQ(Measured(FontSlot(9) + "a").fontSlot, 3);
    EXPECT_EQ(Measured(Sequence(17, "\x05\x01") + "a").fontSlot, 0);
    // Colours beyond the table take the last one; without colours -1, which draws black.
    EXPECT_EQ(Measured(Color(20)).colorIndex, 13);
    EXPECT_EQ(Measured(Color(5)).colorIndex, 5);
    SetColors(0);
    EXPECT_EQ(Measured(Color(5)).colorIndex, -1);
    EXPECT_EQ(Measured(EdgeColor(-1) + ShadowColor(7)).edgeColorIndex, -1);
    EXPECT_EQ(Measured(EdgeColor(-1) + ShadowColor(7)).shadowColorIndex, 7);
}

TEST_F(TextRendererTest, ColorTableIsReadOnceAndBoundsChecked) {
    *SystemDatabase.IntFieldSlot(12, 2, 0) = -40;
    *SystemDatabase.IntFieldSlot(12, 2, 1) = 300;
    TextRenderer r = Measured("a");
    ASSERT_EQ(r.colors.size(), 14u);
    EXPECT_EQ(static_cast<uint32_t>(r.ColorOf(2)), platform::RgbColour(0, 255, 6));
    EXPECT_EQ(static_cast<uint32_t>(r.ColorOf(13)), platform::RgbColour(13, 26, 39));
    const uint32_t black = platform::RgbColour(0, 0, 0);
    EXPECT_EQ(static_cast<uint32_t>(r.ColorOf(-1)), black);
    EXPECT_EQ(static_cast<uint32_t>(r.ColorOf(14)), black);
    // Reloaded only when marked dirty.
    SetColors(3);
    r.LayoutAndDraw(false, 0, 1, 1);
    EXPECT_EQ(r.colors.size(), 14u);
    r.MarkDirty();
    r.LayoutAndDraw(false, 0, 1, 1);
    EXPECT_EQ(r.colors.size(), 3u);
    EXPECT_EQ(static_cast<uint32_t>(TextRenderer().ColorOf(0)), black);
}

TEST_F(TextRendererTest, DamagedTextsEndTheWalkInsideTheText) {
    // Sequences cut short at every byte, stray marks and unknown codes.
    const std::string full = "a" + Color(3) + FontSize(30) + LetterSpacing(2) + Speed(100) + FontSlot(1) +
                             LineSpacing(4) + Icon(2) + MoveX(3) + EdgeColor(1) + Ruby("base", "rb") + "\n" +
                             Image("x.png") + Sequence(200, "") + "z";
    for (size_t cut = 0; cut <= full.size(); ++cut) {
        TextRenderer r;
        r.instantFeed = 1;
        r.source = full.substr(0, cut);
        int width = 0, height = 0;
        r.Measure(width, height);
        r.LayoutAndDraw(true, 0.0, 1.0, 1.0);
        EXPECT_LE(r.position, static_cast<int32_t>(cut)) << cut;
    }
    // Random bytes rich in marks, length bytes and codes: every pass ends.
    std::mt19937 rng(26);
    for (int i = 0; i < 3000; ++i) {
        TextRenderer r;
        r.source = test_support::RandomCompiledBytes(rng, 48);
        int width = 0, height = 0;
        r.Measure(width, height);
        for (int frame = 0; frame < 4; ++frame) {
            r.Advance();
            r.LayoutAndDraw(true, 0.5, 1.5, 0.5);
            r.keyWaitActive = 0;
        }
    }
}

// ---------------------------------------------------------------------------------------------
// The feed

TEST_F(TextRendererTest, AdvanceStepsBySpeedAndFrameTime) {
    TextRenderer r;
    r.Advance();
    EXPECT_EQ(r.shownCount, 8.0);
    FrameTimeFactor = 2;
    r.Advance();
    EXPECT_EQ(r.shownCountBefore, 8.0);
    EXPECT_EQ(r.shownCount, 24.0);
    r.speed = 1e12;
    r.Advance();
    EXPECT_EQ(r.shownCount, 50000000.0);
    // A pause holds the counter and counts down by the frame time.
    FrameTimeFactor = 3;
    r.shownCount = 0;
    r.speed = 30;
    r.pauseFrames = 16;
    std::vector<int32_t> pauses;
    for (int i = 0; i < 7; ++i) {
        r.Advance();
        pauses.push_back(r.pauseFrames);
    }
    EXPECT_EQ(pauses, (std::vector<int32_t>{13, 10, 7, 4, 1, -2, -2}));
    EXPECT_EQ(r.shownCount, 3.0);  // only the last step fed
}

TEST_F(TextRendererTest, RestartCapsTheSpeedBeforeTheFirstSpeedCode) {
    struct Case {
        double speed;
        int frameTime;
        std::string text;
        double capped;
    };
    const Case cases[] = {
        {240, 1, "abcde" + Speed(100), 180},
        {100, 1, "abcde" + Speed(100), 100},
        {240, 2, "abcde" + Speed(100), 90},
        {240, 60, Speed(100), 1},
        {240, 1, "abcde", 240},
    };
    for (const Case& c : cases) {
        FrameTimeFactor = c.frameTime;
        TextRenderer r;
        r.speed = c.speed;
        r.source = c.text;
        r.ResetFeed();
        EXPECT_EQ(r.speed, c.capped) << c.text.size();
    }
}

TEST_F(TextRendererTest, PauseHoldsTheTextSixteenFrames) {
    TextRenderer r = Fed("ab" + Pause() + "cd");
    std::vector<std::string> frames;
    for (int frame = 1; frame <= 20; ++frame) frames.push_back(Frame(r));
    std::vector<std::string> expected = {"a", "ab"};
    expected.insert(expected.end(), 16, "ab");  // frames 3 to 18: the pause starts at 3
    expected.push_back("abc");
    expected.push_back("abcd");
    EXPECT_EQ(frames, expected);
    EXPECT_TRUE(r.IsFullyShown());
}

TEST_F(TextRendererTest, KeyWaitHoldsUntilTheOwnerClearsIt) {
    TextRenderer r = Fed("a" + WaitKey() + "b");
    EXPECT_EQ(Frame(r), "a");
    EXPECT_EQ(Frame(r), "a");
    EXPECT_TRUE(r.keyWaitActive);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(Frame(r), "a");
    EXPECT_EQ(r.shownCount, 2.0);
    r.keyWaitActive = 0;  // the message window's key press
    EXPECT_EQ(Frame(r), "ab");
    EXPECT_FALSE(r.keyWaitActive);  // the same code does not wait again
    EXPECT_TRUE(r.IsFullyShown());

    // The choice window's renderer does not wait.
    TextRenderer choice;
    choice.choiceMode = 1;
    choice.speed = 30;
    choice.source = "a" + WaitKey() + "b";
    Frame(choice, false);
    Frame(choice);
    EXPECT_EQ(Frame(choice), "ab");
    EXPECT_FALSE(choice.keyWaitActive);
}

TEST_F(TextRendererTest, SpeedCodesAndInstantRunsChangeTheFeed) {
    // The default speed code takes the picture text speed: the rest follows in one frame.
    TextRenderer r = Fed("ab" + Speed(65535) + "cdefgh");
    EXPECT_EQ(Frame(r), "a");
    EXPECT_EQ(Frame(r), "ab");
    EXPECT_EQ(Frame(r), "abc");
    EXPECT_EQ(r.speed, 1000000.0);
    EXPECT_EQ(Frame(r), "abcdefgh");

    // An instant run is drawn in the frame that reaches it and the counter stays ahead of it.
    TextRenderer instant = Fed("x" + InstantBegin() + "abc" + InstantEnd() + "de");
    EXPECT_EQ(Frame(instant), "x");
    EXPECT_EQ(Frame(instant), "xabcd");
    EXPECT_GE(instant.shownCount, 5.0);
    EXPECT_EQ(Frame(instant), "xabcde");

    // An instant feed shows everything at the restart.
    TextRenderer all;
    all.instantFeed = 1;
    all.source = "abc\ndef";
    EXPECT_EQ(Frame(all, false), "abcdef");
    EXPECT_TRUE(all.IsFullyShown());
    EXPECT_TRUE(TextRenderer().IsFullyShown());  // an empty text
}

TEST_F(TextRendererTest, AutoCloseIsRequestedWhenDrawn) {
    TextRenderer r = Fed("a" + AutoClose() + "b");
    r.LayoutAndDraw(false, 0, 1, 1);
    EXPECT_FALSE(r.autoCloseRequested);
    Frame(r);
    EXPECT_FALSE(r.autoCloseRequested);
    Frame(r);
    EXPECT_TRUE(r.autoCloseRequested);
}

TEST_F(TextRendererTest, FinishedOneStepAfterFullyShown) {
    TextRenderer r = Fed("abcd", 60.0);
    Frame(r);
    EXPECT_FALSE(r.IsFullyShown());
    Frame(r);
    EXPECT_TRUE(r.IsFullyShown());
    EXPECT_FALSE(r.IsFinished());
    Frame(r);
    EXPECT_TRUE(r.IsFinished());
}

TEST_F(TextRendererTest, NewSourceRestartsTheFeedAndCopiesContinueIt) {
    TextRenderer r = Fed("ab" + Pause() + "cd");
    for (int i = 0; i < 4; ++i) Frame(r);
    ASSERT_GT(r.pauseFrames, 0);
    TextRenderer copy = r;
    for (int i = 0; i < 20; ++i) EXPECT_EQ(Frame(copy), Frame(r)) << i;

    // Writing the same source changes nothing; emptying lastSource restarts it.
    r.LayoutAndDraw(true, 0, 1, 1);
    EXPECT_TRUE(r.IsFullyShown());
    r.lastSource.clear();
    EXPECT_EQ(Frame(r, false), "");
    EXPECT_EQ(r.shownCount, 0.0);
    r.source = "new";  // restarted by the drawing pass, after the feed step
    EXPECT_EQ(Frame(r), "");
    EXPECT_EQ(Frame(r), "n");
    // No source: nothing happens at all.
    TextRenderer none;
    none.LayoutAndDraw(true, 0, 1, 1);
    EXPECT_TRUE(none.text.empty());
    EXPECT_EQ(none.scale, 1);
}

TEST_F(TextRendererTest, RubyFeedsByCharacterFromDataVersion230) {
    const std::string text = "x" + Ruby("abcdef", "r") + "y";
    SetDataVersion(230);
    TextRenderer newer = Fed(text);
    std::vector<std::string> frames;
    for (int i = 0; i < 6; ++i) frames.push_back(Frame(newer));
    // The base comes character by character; the ruby (one width for the run, one per character)
    // once the base and its comma are covered.
    EXPECT_EQ(frames, (std::vector<std::string>{"x", "xabc", "xabcd", "xabcde", "xabcdef", "xabcdefrry"}));

    SetDataVersion(229);
    TextRenderer older = Fed(text);
    EXPECT_EQ(Frame(older), "x");
    EXPECT_EQ(Frame(older), "xabcdefrr");  // the whole item at once
    for (int i = 0; i < 40 && !older.IsFullyShown(); ++i) Frame(older);
    EXPECT_EQ(Frame(older), "xabcdefrry");
}

TEST_F(TextRendererTest, RubyTakesTheBaseWidthAndRecordsTheLine) {
    TextRenderer r = Measured("a" + Ruby("あい", "かんじ") + "b");
    EXPECT_EQ(r.lineLayoutWidths, std::vector<int32_t>{11 + 44 + 11});
    EXPECT_EQ(r.fontSize, 22);   // back from the ruby font
    EXPECT_EQ(r.colorIndex, 0);  // and from the ruby colour
    // A ruby whose text ends inside the base ends the item there.
    EXPECT_EQ(Measured(Ruby("あい", "")).lineLayoutWidths, std::vector<int32_t>{44});
    EXPECT_EQ(Measured("a" + Sequence(9, "") + "あい").lineLayoutWidths, std::vector<int32_t>{11});
}

// ---------------------------------------------------------------------------------------------
// Drawing

// Draws into an image of the screen's size and reads it back.
class TextRendererDrawTest : public TextRendererTest {
protected:
    TextRendererDrawTest() {
        target_ = platform::MakeScreenImage(ScreenWidth, ScreenHeight, false);
        platform::SetDrawTarget(target_);
    }
    platform::PixelBuffer Screen() const { return platform::ReadImagePixels(target_); }
    // Draws a measured text in one frame at the origin with the whole feed.
    platform::PixelBuffer DrawText(const std::string& text, float x, float y, double angle = 0.0, double zoom = 1.0) {
        platform::SetDrawTarget(target_);
        platform::ClearDrawTarget();
        TextRenderer r;
        r.instantFeed = 1;
        r.source = text;
        r.originX = x;
        r.originY = y;
        int width = 0, height = 0;
        r.Measure(width, height);
        r.LayoutAndDraw(true, angle, zoom, zoom);
        last_ = r;
        return Screen();
    }
    // Writes a 64 x 32 image of two 32 x 32 cells into the data folder.
    void WriteGrid(const std::string& name) {
        ASSERT_TRUE(testsupport::WriteCellGridPng(folder_ / name, 64, 32, 32, 32));
        platform::ForgetGamePathCache();
    }
    // An icon image of a size in one colour.
    static int IconImage(int width, int height, uint32_t colour) {
        platform::PixelBuffer pixels(width, height, colour);
        return platform::MakeImageFromPixels(pixels);
    }
    static void SetIcon(int n, int image) {
        IconList& icons = GameFonts.icons;
        if (icons.iconHandles.size() <= static_cast<size_t>(n)) icons.iconHandles.resize(static_cast<size_t>(n) + 1);
        icons.iconWidths.resize(kIconNumberCount);
        icons.iconHeights.resize(kIconNumberCount);
        icons.iconHandles[static_cast<size_t>(n)] = image;
        icons.iconWidths[static_cast<size_t>(n)] = platform::GetImageSize(image).width;
        icons.iconHeights[static_cast<size_t>(n)] = platform::GetImageSize(image).height;
    }

    int target_ = -1;
    TextRenderer last_;
    testsupport::TempFolder folder_;
    testsupport::DataPathScope data_{folder_.Path() + "/"};
};

TEST_F(TextRendererDrawTest, InlineImagesAreCutAnimatedAndDivided) {
    WriteGrid("grid.png");
    const uint32_t left = testsupport::CellColour(0, 0), right = testsupport::CellColour(1, 0);
    struct Case {
        const char* name;
        std::string text;
        int frameCount;
        int width, height;     // drawn from (10, 10); 0: nothing drawn, no room taken
        uint32_t first, last;  // colours of the first and the last pixel drawn
    };
    const Case cases[] = {
        {"plain", Image("grid.png"), 0, 64, 32, left, right},
        {"half scale", ImageScale(50) + Image("grid.png"), 0, 32, 16, left, right},
        {"cut", Image("<CUT/X32-64/Y0-32>grid.png"), 0, 32, 32, right, right},
        {"cut beyond the image", Image("<CUT/X32-1000/Y0-900>grid.png"), 0, 32, 32, right, right},
        {"cut outside the image", Image("<CUT/X100-200/Y0-32>grid.png"), 0, 0, 0, 0, 0},
        {"animation frame 15", Image("<ANIME/X2/Y1/10>grid.png"), 15, 32, 32, right, right},
        {"animation frame 25", Image("<ANIME/X2/Y1/10>grid.png"), 25, 32, 32, left, left},
        {"division 2", Image("<DIV/X2/Y1/2>grid.png"), 0, 32, 32, right, right},
        {"division 1", Image("<DIV/X2/Y1/1>grid.png"), 0, 32, 32, left, left},
        {"division beyond the cells", Image("<DIV/X2/Y1/9>grid.png"), 0, 32, 32, right, right},
        {"name cut at the text's end", Sequence(23, "") + "grid.pngX", 0, 64, 32, left, right},
    };
    const uint32_t black = 0xFF000000u;
    for (const Case& c : cases) {
        CurrentScreenState.frameCount = c.frameCount;
        const platform::PixelBuffer screen = DrawText(c.text, 10, 10);
        EXPECT_EQ(last_.penX, c.width) << c.name;
        if (c.width == 0) {
            EXPECT_EQ(screen.At(10, 10), black) << c.name;
            EXPECT_TRUE(last_.lineHeights.empty()) << c.name;
            continue;
        }
        EXPECT_EQ(screen.At(10, 10), c.first) << c.name;
        EXPECT_EQ(screen.At(9 + c.width, 9 + c.height), c.last) << c.name;
        EXPECT_EQ(screen.At(10 + c.width, 9 + c.height), black) << c.name;
        EXPECT_EQ(screen.At(10, 10 + c.height), black) << c.name;
        EXPECT_EQ(last_.lineHeights, std::vector<int32_t>{c.height}) << c.name;
    }
    EXPECT_TRUE(ErrorPopupHistory().empty());
}

TEST_F(TextRendererDrawTest, MissingImageIsReportedOnceWithThePosition) {
    RunningMapEventId = 3;
    RunningCommonEventId = -1;
    RunningLine = 7;
    TextRenderer r;
    r.source = "a" + Image("none.png") + Image("none.png") + "b";
    r.SetSourcePosition();
    RunningMapEventId = RunningLine = -1;
    r.instantFeed = 1;
    int width = 0, height = 0;
    r.Measure(width, height);
    for (int i = 0; i < 3; ++i) r.LayoutAndDraw(true, 0, 1, 1);
    EXPECT_EQ(r.lineLayoutWidths, std::vector<int32_t>{22});  // no room taken
    int renderer = 0;
    for (const std::string& popup : ErrorPopupHistory())
        if (popup.find("\\imgSで指定されたファイルが見つかりません") != std::string::npos) {
            ++renderer;
            EXPECT_EQ(popup,
                      "【エラー】\\i,\\iS,\\img,\\imgSで指定されたファイルが見つかりません！\n"
                      "none.png\n処理地点:【マップEv 3 行 7 】");
        }
    EXPECT_EQ(renderer, 1);
    // Released with the cache: the next text tries the file again, which was reported already.
    ReleaseCachedImages();
    r.MarkDirty();
    r.LayoutAndDraw(true, 0, 1, 1);
    EXPECT_EQ(TheImageCache.missingInlineNames.count("none.png"), 1u);
    EXPECT_EQ(std::count_if(ErrorPopupHistory().begin(), ErrorPopupHistory().end(),
                            [](const std::string& p) { return p.find("処理地点") != std::string::npos; }),
              1);
}

TEST_F(TextRendererDrawTest, IconsAreScaledAndUnknownOnesTakeNoRoom) {
    SetIcon(5, IconImage(24, 20, 0xFF00FF00u));
    platform::PixelBuffer screen = DrawText("a" + Icon(5), 0, 0);
    // The icon stands on the line's bottom after the 11-unit glyph.
    EXPECT_EQ(screen.At(11, 2), 0xFF00FF00u);
    EXPECT_EQ(screen.At(34, 21), 0xFF00FF00u);
    EXPECT_EQ(screen.At(35, 21), 0xFF000000u);
    EXPECT_EQ(last_.lineLayoutWidths, std::vector<int32_t>{11 + 24});
    EXPECT_EQ(Measured(ImageScale(50) + Icon(5)).lineLayoutWidths, std::vector<int32_t>{12});
    EXPECT_EQ(Measured(LetterSpacing(2) + Icon(5)).lineLayoutWidths, std::vector<int32_t>{22});
    // Unknown icons draw nothing and take no room, but their three digits are fed.
    EXPECT_EQ(Measured("a" + Icon(10000) + Icon(6) + "b").lineLayoutWidths, std::vector<int32_t>{22});
    TextRenderer fed = Fed(Icon(10000) + "a");
    for (int i = 0; i < 3; ++i) EXPECT_EQ(Frame(fed), "") << i;
    EXPECT_EQ(Frame(fed), "a");

    // Double-size text at screen scale 2: laid out in game pixels, drawn at twice the zoom.
    ScreenScale = 2;
    SetByte(kRendererSmoothingByte, 2);
    GameFonts.ChooseDefaultFont();
    screen = DrawText(Icon(5), 0, 0);
    EXPECT_EQ(screen.At(0, 0), 0xFF00FF00u);
    EXPECT_EQ(screen.At(47, 39), 0xFF00FF00u);
    EXPECT_EQ(screen.At(48, 39), 0xFF000000u);
    EXPECT_EQ(screen.At(47, 40), 0xFF000000u);
    EXPECT_EQ(last_.lineLayoutWidths, std::vector<int32_t>{24});
}

TEST_F(TextRendererDrawTest, SharpItemsLeaveTheSamplingModeOfTheGame) {
    SetIcon(1, IconImage(8, 8, 0xFFFFFFFFu));
    DrawSamplingMode = 1;
    platform::SetDrawSampling(platform::SamplingMode::Nearest);
    DrawText(Icon(1, true), 0, 0);
    EXPECT_EQ(platform::DrawSampling(), platform::SamplingMode::Bilinear);
}

TEST_F(TextRendererDrawTest, CentredLinesShiftByHalfTheDifference) {
    SetIcon(1, IconImage(100, 10, 0xFFFF0000u));
    SetIcon(2, IconImage(50, 10, 0xFF0000FFu));
    const std::string text = AlignCenter() + Icon(1) + "\n" + Icon(2);
    platform::PixelBuffer screen = DrawText(text, 0, 0);
    // The first line is the icon's 10 high; the second stands on a 22-high line: y 22 to 31.
    EXPECT_EQ(screen.At(24, 25), 0xFF000000u);
    EXPECT_EQ(screen.At(25, 25), 0xFF0000FFu);
    EXPECT_EQ(screen.At(74, 25), 0xFF0000FFu);
    EXPECT_EQ(screen.At(75, 25), 0xFF000000u);
    // At zoom 2 by 50 (y 44 to 63).
    screen = DrawText(text, 0, 0, 0.0, 2.0);
    EXPECT_EQ(screen.At(49, 50), 0xFF000000u);
    EXPECT_EQ(screen.At(50, 50), 0xFF0000FFu);
    EXPECT_EQ(screen.At(149, 50), 0xFF0000FFu);
    EXPECT_EQ(screen.At(150, 50), 0xFF000000u);
}

TEST_F(TextRendererDrawTest, GlyphsAreDrawnWithShadowAndCulledOffScreen) {
    SetTextWidthSource(nullptr);
    for (int f = 0; f < 3; ++f) {
        *SystemDatabase.IntFieldSlot(12, 3, f) = f == 2 ? 0 : 255;
        *SystemDatabase.IntFieldSlot(12, 5, f) = f * 120;
    }
    // With a shadow of 2 each glyph is drawn first in the shadow colour 2 pixels right and down.
    CurrentScreenState.textShadow = 2;
    const platform::PixelBuffer shadowed = DrawText(Color(3) + ShadowColor(5) + "字", 20, 10);
    const int font = GameFonts.FontHandleAt(0, 22, 0, kAntialiasDefault);
    ASSERT_GT(font, 0);
    platform::ClearDrawTarget();
    platform::DrawFontString(font, 22, 12, "字", platform::RgbColour(0, 120, 240), platform::RgbColour(0, 120, 240));
    platform::DrawFontString(font, 20, 10, "字", platform::RgbColour(255, 255, 0), 0);
    EXPECT_TRUE(shadowed.pixels == Screen().pixels);

    // A glyph whose place lies just right of the screen is not drawn, but still moves the pen.
    SetTextWidthSource(FakeWidth);
    CurrentScreenState.textShadow = 0;
    GameFonts.ClearCache();
    DrawText("字", 640, 10);
    EXPECT_EQ(platform::FontGlyphsRasterized(GameFonts.FontHandleAt(0, 22, 0, kAntialiasDefault)), 0);
    EXPECT_GT(last_.penX, 0);
    DrawText("字", 630, 10);
    EXPECT_EQ(platform::FontGlyphsRasterized(GameFonts.FontHandleAt(0, 22, 0, kAntialiasDefault)), 1);
}

TEST_F(TextRendererDrawTest, AngleCountsFromDataVersion230) {
    SetTextWidthSource(nullptr);
    for (int f = 0; f < 3; ++f) *SystemDatabase.IntFieldSlot(12, 0, f) = 255;
    SetDataVersion(229);
    const platform::PixelBuffer unturned = DrawText("Ab字", 50, 50);
    EXPECT_GT(
        std::count_if(unturned.pixels.begin(), unturned.pixels.end(), [](uint32_t p) { return p != 0xFF000000u; }), 50);
    EXPECT_TRUE(DrawText("Ab字", 50, 50, 0.7).pixels == unturned.pixels);
    SetDataVersion(230);
    EXPECT_FALSE(DrawText("Ab字", 50, 50, 0.7).pixels == unturned.pixels);
}

TEST_F(TextRendererDrawTest, AnUnusableGlyphIsReportedOncePerFontSizeAndCharacter) {
    TextRenderer r;
    r.instantFeed = 1;
    r.source = "aba";
    r.LayoutAndDraw(false, 0, 1, 1);
    // Every handle in the lists goes stale, as with a font the kit cannot keep.
    platform::DeleteAllFontHandles();
    for (int i = 0; i < 3; ++i) r.LayoutAndDraw(true, 0, 1, 1);
    const std::vector<std::string> popups = ErrorPopupHistory();
    ASSERT_EQ(popups.size(), 2u) << "one report per character, not per glyph or per frame";
    EXPECT_NE(popups[0].find("文字「a」 フォントサイズ 22"), std::string::npos);
    EXPECT_NE(popups[1].find("文字「b」 フォントサイズ 22"), std::string::npos);
    EXPECT_EQ(r.penX, 0);  // failed glyphs take no room
    // Another size is another report.
    r.source = FontSize(30) + "a";
    r.LayoutAndDraw(false, 0, 1, 1);
    platform::DeleteAllFontHandles();
    r.LayoutAndDraw(true, 0, 1, 1);
    ASSERT_EQ(ErrorPopupHistory().size(), 3u);
    EXPECT_NE(ErrorPopupHistory()[2].find("文字「a」 フォントサイズ 30"), std::string::npos);

    // Without the check (soft mode) each failed draw is reported once and the glyphs advance.
    SoftModeFlag = 1;
    ErrorPopupHistory().clear();
    r.source = "aba";
    for (int i = 0; i < 3; ++i) r.LayoutAndDraw(true, 0, 1, 1);
    ASSERT_EQ(ErrorPopupHistory().size(), 2u);
    EXPECT_EQ(ErrorPopupHistory()[0], "Can't Draw Message.\naba\na");
    EXPECT_EQ(ErrorPopupHistory()[1], "Can't Draw Message.\naba\nb");
    EXPECT_EQ(r.penX, 0);  // the fake source gives stale handles no width
}

// ---------------------------------------------------------------------------------------------
// Inline image names

TEST(InlineImageName, FormsAreRead) {
    struct Case {
        std::string name;
        InlineImageForm form;
        std::string file;
        std::vector<int> numbers;  // x1 x2 y1 y2, or across down frames/pattern
    };
    const Case cases[] = {
        {"a.png", InlineImageForm::Plain, "a.png", {}},
        {"<CUT/X32-64/Y0-32>a.png", InlineImageForm::Cut, "a.png", {32, 64, 0, 32}},
        {"<CUT/X1-2/Y3-4>", InlineImageForm::Cut, "", {1, 2, 3, 4}},
        {"<CUT/X1-2>a", InlineImageForm::Plain, "<CUT/X1-2>a", {}},                // too short
        {"<CUT/X1-2/Y3-4xyzw", InlineImageForm::Plain, "<CUT/X1-2/Y3-4xyzw", {}},  // no ">"
        {"<CUT/Xa-b/Y-9>b.png", InlineImageForm::Cut, "b.png", {0, 0, 0, 9}},
        {"<ANIME/X4/Y1/10>c.png", InlineImageForm::Anime, "c.png", {4, 1, 10}},
        {"<ANIME/X0/Y0/0>c.png", InlineImageForm::Anime, "c.png", {1, 1, 1}},
        {"<ANIME/X12345/Y2/3>c.png", InlineImageForm::Anime, "c.png", {1234, 2, 3}},
        {"<DIV/X3/Y2/5>d.png", InlineImageForm::Div, "d.png", {3, 2, 5}},
        {"<DIV/X3>d", InlineImageForm::Plain, "<DIV/X3>d", {}},  // too short
        {"<OTHER>e.png", InlineImageForm::Plain, "<OTHER>e.png", {}},
    };
    for (const Case& c : cases) {
        const InlineImageName parsed = ParseInlineImageName(c.name);
        EXPECT_EQ(parsed.form, c.form) << c.name;
        EXPECT_EQ(parsed.file, c.file) << c.name;
        std::vector<int> numbers;
        if (c.form == InlineImageForm::Cut) numbers = {parsed.x1, parsed.x2, parsed.y1, parsed.y2};
        if (c.form == InlineImageForm::Anime) numbers = {parsed.cellsAcross, parsed.cellsDown, parsed.frames};
        if (c.form == InlineImageForm::Div) numbers = {parsed.cellsAcross, parsed.cellsDown, parsed.pattern};
        EXPECT_EQ(numbers, c.numbers) << c.name;
    }
}

}  // namespace
