// Font handles, family resolution, the fonts a game ships, widths and the glyph cache.
#include "platform/font.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/graphics.h"
#include "support/bitmap_font_writer.h"
#include "support/font_file_writer.h"
#include "support/fresh_graphics.h"
#include "support/temp_folder.h"

namespace {

using platform::kFontTypeAntialiasing8x8;
using platform::kFontTypeAntialiasingEdge8x8;
using platform::kFontTypeEdge;
using platform::kFontTypeNormal;

// Installed by scripts/setup (fonts-vlgothic). DejaVu Sans comes with fontconfig on Debian;
// the tests that need a face without Japanese glyphs skip where it is missing.
const char* const kVlGothicFile = "/usr/share/fonts/truetype/vlgothic/VL-Gothic-Regular.ttf";
const char* const kVlPGothicFile = "/usr/share/fonts/truetype/vlgothic/VL-PGothic-Regular.ttf";
const char* const kDejaVuSansFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

bool HaveDejaVuSans() {
    return platform::IsRegularFile(kDejaVuSansFile);
}

// Every test starts and ends with no fonts, no added fonts and the start settings.
class Fonts : public ::testing::Test {
protected:
    void SetUp() override { Reset(); }
    void TearDown() override { Reset(); }
    static void Reset() {
        platform::DeleteAllFontHandles();
        platform::RemoveAddedFonts();
        platform::ResetDefaultFont();
        platform::SetFontCacheCharCount(platform::kDefaultFontCacheChars);
    }
    testsupport::FreshGraphics graphics_;
};

// Draws a string into a fresh transparent image and returns the pixels.
platform::PixelBuffer Render(int font, const std::string& text, int width = 64, int height = 40) {
    const int image = platform::MakeScreenImage(width, height, true);
    platform::SetDrawTarget(image);
    platform::DrawFontString(font, 2, 2, text, 0xFFFFFF);
    platform::SetDrawTarget(platform::kBackBufferTarget);
    platform::PixelBuffer pixels = platform::ReadImagePixels(image);
    platform::DeleteImage(image);
    return pixels;
}

int CountInked(const platform::PixelBuffer& pixels) {
    int n = 0;
    for (uint32_t p : pixels.pixels) n += (p >> 24) != 0;
    return n;
}

// --- A font file a game ships, made from an installed one by renaming its family -------------

uint16_t Be16(const std::vector<uint8_t>& d, size_t at) {
    return static_cast<uint16_t>(d.at(at) << 8 | d.at(at + 1));
}
uint32_t Be32(const std::vector<uint8_t>& d, size_t at) {
    return uint32_t{Be16(d, at)} << 16 | Be16(d, at + 2);
}
void PutBe16(std::vector<uint8_t>& d, size_t at, uint16_t v) {
    d.at(at) = static_cast<uint8_t>(v >> 8);
    d.at(at + 1) = static_cast<uint8_t>(v);
}

// Rewrites the family names (name ids 1 and 16) of a TrueType file in place: Macintosh records
// become `english` (ASCII), Windows records become `japanese` (UTF-16BE) tagged as Japanese
// (0x0411). The new strings are no longer than the old ones, so only lengths change; the table
// checksums go stale, which font readers do not check.
std::vector<uint8_t> RenameFamily(std::vector<uint8_t> font, const std::string& english,
                                  const std::u16string& japanese) {
    const uint16_t tables = Be16(font, 4);
    for (uint16_t t = 0; t < tables; ++t) {
        const size_t record = 12 + size_t{16} * t;
        if (std::memcmp(&font.at(record), "name", 4) != 0) continue;
        const size_t name = Be32(font, record + 8);
        const uint16_t count = Be16(font, name + 2);
        const size_t strings = name + Be16(font, name + 4);
        for (uint16_t r = 0; r < count; ++r) {
            const size_t entry = name + 6 + size_t{12} * r;
            const uint16_t platformId = Be16(font, entry), nameId = Be16(font, entry + 6);
            const uint16_t length = Be16(font, entry + 8);
            const size_t at = strings + Be16(font, entry + 10);
            if (nameId != 1 && nameId != 16) continue;
            if (platformId == 1 && english.size() <= length) {
                std::memcpy(&font.at(at), english.data(), english.size());
                PutBe16(font, entry + 8, static_cast<uint16_t>(english.size()));
            } else if (platformId == 3 && japanese.size() * 2 <= length) {
                for (size_t i = 0; i < japanese.size(); ++i) PutBe16(font, at + 2 * i, japanese[i]);
                PutBe16(font, entry + 4, 0x0411);
                PutBe16(font, entry + 8, static_cast<uint16_t>(japanese.size() * 2));
            }
        }
    }
    return font;
}

// --- Requests and handles -------------------------------------------------------------------

TEST_F(Fonts, RequestsOutsideTheSizeRangeFail) {
    for (int size : {0, -1, -100, platform::kMaxFontSize + 1})
        EXPECT_EQ(platform::CreateFontHandle("", size), -1) << size;
    EXPECT_EQ(platform::CountFontHandles(), 0);
    const int font = platform::CreateFontHandle("", platform::kMaxFontSize);
    EXPECT_GT(font, 0);
}

TEST_F(Fonts, RequestKeepsItsSettingsWithDefaultsAndLimits) {
    const int plain = platform::CreateFontHandle("MS Gothic", 16, -1, kFontTypeNormal, 7, 5);
    auto info = platform::GetFontInfo(plain);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->family, "MS Gothic");
    EXPECT_EQ(info->size, 16);
    EXPECT_EQ(info->thickness, platform::kDefaultFontThickness);
    EXPECT_EQ(info->charSet, 7);
    EXPECT_EQ(info->edgeSize, 0);  // no edge without an edged type
    EXPECT_EQ(info->cellHeight, 16);

    struct Case {
        int asked, kept;
    };
    for (Case c : {Case{-1, 1}, Case{0, 1}, Case{3, 3}, Case{99, platform::kMaxEdgeSize}}) {
        auto edged = platform::GetFontInfo(platform::CreateFontHandle("", 20, 12, kFontTypeEdge, 7, c.asked));
        ASSERT_TRUE(edged);
        EXPECT_EQ(edged->edgeSize, c.kept) << c.asked;
        EXPECT_EQ(edged->cellHeight, 20 + 2 * c.kept);
        EXPECT_EQ(edged->thickness, platform::kMaxFontThickness);
    }
}

TEST_F(Fonts, DeletedAndStaleHandlesDoNothing) {
    const int a = platform::CreateFontHandle("", 16);
    ASSERT_GT(a, 0);
    EXPECT_TRUE(platform::DeleteFontHandle(a));
    EXPECT_FALSE(platform::DeleteFontHandle(a));
    // The slot is reused by the next font, under a new generation.
    const int b = platform::CreateFontHandle("", 16);
    ASSERT_GT(b, 0);
    EXPECT_NE(a, b);
    EXPECT_FALSE(platform::DeleteFontHandle(a));
    EXPECT_TRUE(platform::IsFontHandle(b));
    EXPECT_EQ(platform::GetStringWidth(a, "A"), -1);
    EXPECT_FALSE(platform::DrawFontString(a, 0, 0, "A", 0xFFFFFF));
    EXPECT_FALSE(platform::DrawFontStringScaled(a, 0, 0, 2, 2, "A", 0xFFFFFF));
    EXPECT_FALSE(platform::DrawFontStringRotated(a, 0, 0, 0, 0, 1, 1, 0.5, "A", 0xFFFFFF));
    for (int invalid : {0, -1, 12345, b + 1}) EXPECT_FALSE(platform::IsFontHandle(invalid)) << invalid;
}

TEST_F(Fonts, DeletingAllFontsInvalidatesEveryHandle) {
    std::vector<int> handles;
    for (int size : {10, 12, 16, 24, 32}) handles.push_back(platform::CreateFontHandle("ＭＳ ゴシック", size));
    for (int h : handles) ASSERT_TRUE(platform::IsFontHandle(h));
    EXPECT_EQ(platform::CountFontHandles(), 5);
    platform::DeleteAllFontHandles();
    EXPECT_EQ(platform::CountFontHandles(), 0);
    const int fresh = platform::CreateFontHandle("ＭＳ ゴシック", 16);
    for (int h : handles) {
        EXPECT_FALSE(platform::IsFontHandle(h));
        EXPECT_EQ(platform::GetStringWidth(h, "A"), -1);
        EXPECT_FALSE(platform::DeleteFontHandle(h));
        EXPECT_NE(h, fresh);
    }
    EXPECT_TRUE(platform::IsFontHandle(fresh));
}

// --- Families ------------------------------------------------------------------------------

TEST_F(Fonts, WindowsFamiliesCountAsInstalledAndUnknownOnesDoNot) {
    // Korean and Chinese families count while a font of their language is installed (scripts/setup
    // installs WenQuanYi Micro Hei, which covers both).
    for (const char* name : {"ＭＳ ゴシック", "ＭＳ Ｐゴシック", "MS Gothic", "MS PGothic", "MS Mincho", "Meiryo",
                             "メイリオ", "Yu Gothic UI", "VL Gothic", "vl  gothic", "VL ゴシック", "VL Pゴシック",
                             "Malgun Gothic", "굴림", "Microsoft JhengHei", "新細明體", "SimSun", "黑体"})
        EXPECT_TRUE(platform::IsFontInstalled(name)) << name;
    for (const char* name : {"", "No Such Family 123", "Segoe UI"})
        EXPECT_FALSE(platform::IsFontInstalled(name)) << name;
}

TEST_F(Fonts, FamiliesResolveToJapaneseFaces) {
    struct Case {
        const char* asked;
        const char* resolved;
    };
    const Case cases[] = {
        {"ＭＳ ゴシック", "VL Gothic"}, {"MS Gothic", "VL Gothic"},          {"ＭＳ Ｐゴシック", "VL PGothic"},
        {"メイリオ", "VL PGothic"},     {"No Such Family 123", "VL Gothic"}, {"", "VL PGothic"},
        {"VL PGothic", "VL PGothic"},
    };
    for (const Case& c : cases) {
        auto info = platform::GetFontInfo(platform::CreateFontHandle(c.asked, 16));
        ASSERT_TRUE(info) << c.asked;
        EXPECT_EQ(info->resolvedFamily, c.resolved) << c.asked;
    }
}

TEST_F(Fonts, MissingFamilyStillDrawsJapanese) {
    const int missing = platform::CreateFontHandle("No Such Family 123", 16, -1, kFontTypeAntialiasing8x8);
    const int real = platform::CreateFontHandle("VL Gothic", 16, -1, kFontTypeAntialiasing8x8);
    const std::string text = "かな漢字ｶﾅ";
    const platform::PixelBuffer a = Render(missing, text, 96), b = Render(real, text, 96);
    EXPECT_GT(CountInked(a), 100);
    EXPECT_EQ(a.pixels, b.pixels);
}

TEST_F(Fonts, KoreanAndChineseFamiliesDrawTheirScripts) {
    // A Japanese face lacks Hangul; the families of Korean and Chinese systems resolve to faces of
    // their language, and Hangul asked of a Japanese family comes from a fallback face. Each
    // character must draw ink unlike the missing-glyph look (a private-use character no face has).
    const char* const kMissing = "\uE000";
    struct Case {
        const char* family;
        std::vector<const char*> characters;
    };
    const Case cases[] = {
        {"Malgun Gothic", {"한", "국", "어"}},
        {"바탕", {"한", "글"}},
        {"Microsoft JhengHei", {"繁", "體"}},
        {"SimSun", {"简", "体"}},
        {"黑体", {"语", "言"}},
        {"ＭＳ ゴシック", {"한", "국"}},
        {"MS Gothic", {"繁", "简", "语"}},
    };
    for (const Case& c : cases) {
        const int font = platform::CreateFontHandle(c.family, 20, -1, kFontTypeAntialiasing8x8);
        ASSERT_TRUE(platform::IsFontHandle(font)) << c.family;
        const platform::PixelBuffer missing = Render(font, kMissing);
        for (const char* character : c.characters) {
            const platform::PixelBuffer drawn = Render(font, character);
            EXPECT_GT(CountInked(drawn), 30) << c.family << " " << character;
            EXPECT_NE(drawn.pixels, missing.pixels) << c.family << " " << character;
            EXPECT_EQ(platform::GetStringWidth(font, character), 20) << c.family << " " << character;
        }
    }
    // A Korean family is drawn by a face of its own, not by the Japanese default.
    EXPECT_NE(platform::GetFontInfo(platform::CreateFontHandle("Malgun Gothic", 16))->resolvedFamily, "VL PGothic");
}

TEST_F(Fonts, CharactersTheFaceLacksComeFromAJapaneseFace) {
    // DejaVu Sans has Latin letters but no kana or kanji.
    if (!HaveDejaVuSans()) GTEST_SKIP() << kDejaVuSansFile << " is not installed";
    const int dejavu = platform::CreateFontHandle("DejaVu Sans", 16, -1, kFontTypeAntialiasing8x8);
    const int gothic = platform::CreateFontHandle("VL Gothic", 16, -1, kFontTypeAntialiasing8x8);
    EXPECT_EQ(platform::GetStringWidth(dejavu, "漢"), platform::GetStringWidth(gothic, "漢"));
    // The same glyph, on the baseline of the font that asked for it.
    EXPECT_EQ(CountInked(Render(dejavu, "漢")), CountInked(Render(gothic, "漢")));
    EXPECT_GT(CountInked(Render(dejavu, "漢")), 40);
    EXPECT_NE(platform::GetStringWidth(dejavu, "A"), platform::GetStringWidth(gothic, "A"));
}

TEST_F(Fonts, GameFontFileIsFoundByItsFamilyNames) {
    // The game ships a font whose family is "MS Gothic" (English) / "ＭＳ ゴシック" (Japanese),
    // under a file name of its own: a copy of VL PGothic, renamed. Its proportional letters tell
    // it from VL Gothic, which draws "MS Gothic" otherwise.
    auto pgothic = platform::ReadFileBytes(kVlPGothicFile);
    ASSERT_TRUE(pgothic);
    testsupport::TempFolder game;
    const std::vector<uint8_t> renamed = RenameFamily(*pgothic, "MS Gothic", u"ＭＳ ゴシック");
    const std::string path = game.Write("Data/gamefont.ttf", renamed.data(), renamed.size());

    const int before = platform::CreateFontHandle("MS Gothic", 16);
    const int substituteWidth = platform::GetStringWidth(before, "iii");
    EXPECT_EQ(platform::GetFontInfo(before)->resolvedFamily, "VL Gothic");

    EXPECT_EQ(platform::AddFontFile(path), 1);
    const auto families = platform::AddedFontFamilies();
    ASSERT_EQ(families.size(), 1u);
    for (const char* name : {"MS Gothic", "ＭＳ ゴシック", "ms gothic"}) {
        const int font = platform::CreateFontHandle(name, 16);
        auto info = platform::GetFontInfo(font);
        ASSERT_TRUE(info) << name;
        EXPECT_TRUE(info->resolvedFamily == "MS Gothic" || info->resolvedFamily == "ＭＳ ゴシック") << name;
        EXPECT_LT(platform::GetStringWidth(font, "iii"), substituteWidth) << name;
        EXPECT_EQ(platform::GetStringWidth(font, "漢"), 16) << name;
    }
    // A font made before the file was added keeps its face; so does one made from the file
    // after the file is removed again.
    EXPECT_EQ(platform::GetStringWidth(before, "iii"), substituteWidth);
    const int fromFile = platform::CreateFontHandle("MS Gothic", 16);
    platform::RemoveAddedFonts();
    EXPECT_LT(platform::GetStringWidth(fromFile, "iii"), substituteWidth);
    EXPECT_TRUE(platform::DrawFontString(fromFile, 0, 0, "A", 0xFFFFFF));
    EXPECT_EQ(platform::GetFontInfo(platform::CreateFontHandle("MS Gothic", 16))->resolvedFamily, "VL Gothic");
}

TEST_F(Fonts, FilesThatAreNotFontsAddNothing) {
    testsupport::TempFolder game;
    EXPECT_EQ(platform::AddFontFile(game / "missing.ttf"), 0);
    EXPECT_EQ(platform::AddFontFile(game.Write("broken.ttf", std::string("\0\1\0\0garbage", 11))), 0);
    EXPECT_EQ(platform::AddFontFromMemory({}), 0);
    // A font file cut short after its header.
    auto vl = platform::ReadFileBytes(kVlGothicFile);
    ASSERT_TRUE(vl);
    vl->resize(512);
    EXPECT_EQ(platform::AddFontFromMemory(*vl), 0);
    EXPECT_TRUE(platform::AddedFontFamilies().empty());
}

TEST_F(Fonts, DamagedFontFileDrawsNoLargerThanItsSizeAllows) {
    // A game's font file damaged as a bad conversion leaves one (MakeDamagedFontFile).
    ASSERT_EQ(platform::AddFontFromMemory(testsupport::MakeDamagedFontFile()), 1);
    const int font = platform::CreateFontHandle("Fixture Sans", 16, -1, kFontTypeAntialiasing8x8);
    ASSERT_TRUE(platform::IsFontHandle(font));
    const std::string text = "Ago漢";
    // The picture that scaled and turned draws compose four characters of 16 pixels into stays
    // small: it took 13072 x 800 pixels, 42 MB.
    const platform::ImageSize picture = platform::ComposedStringSize(font, text);
    EXPECT_LE(int64_t{picture.width} * picture.height * 4, int64_t{1} << 20)
        << picture.width << " x " << picture.height;
    const int target = platform::MakeScreenImage(64, 40, true);
    platform::SetDrawTarget(target);
    const int images = platform::CountImages();
    EXPECT_TRUE(platform::DrawFontStringScaled(font, 0.5f, 0.5f, 2.0, 2.0, text, 0xFFFFFF));
    EXPECT_TRUE(platform::DrawFontStringRotated(font, 10, 10, 0, 0, 1.0, 1.0, 0.5, text, 0xFFFFFF));
    EXPECT_TRUE(platform::DrawFontString(font, 0, 0, text, 0xFFFFFF));
    EXPECT_EQ(platform::CountImages(), images);
}

TEST_F(Fonts, FontFilesOfEveryFormatDrawTheirGlyphs) {
    // FreeType knows a file by its content, so a game may ship any of these under any name. The
    // bitmap fonts have one size of 8 pixels, which every request takes.
    testsupport::FontFileOptions sans, bold, cff;
    bold.family = "Fixture Bold";
    bold.weight = 700;
    cff.family = "Fixture CFF";
    testsupport::BitmapFontOptions bdf, pcf, fnt;
    bdf.family = "Fixture BDF";
    pcf.family = "Fixture PCF";
    fnt.family = "Fixture FNT";
    const struct {
        const char* format;
        std::vector<uint8_t> bytes;
        std::vector<std::string> families;
        int widthOfA;  // at 16 pixels: 600 of 1000 units, or the bitmap's 6 pixels
    } files[] = {
        {"TrueType", testsupport::MakeFontFile(sans), {"Fixture Sans"}, 10},
        {"OpenType CFF", testsupport::MakeCffFontFile(cff), {"Fixture CFF"}, 10},
        {"TrueType collection", testsupport::MakeFontCollection({sans, bold}), {"Fixture Sans", "Fixture Bold"}, 10},
        {"BDF", testsupport::MakeBdfFile(bdf), {"Fixture BDF"}, 6},
        {"PCF", testsupport::MakePcfFile(pcf), {"Fixture PCF"}, 6},
        {"Windows FNT", testsupport::MakeFntFile(fnt), {"Fixture FNT"}, 6},
    };
    for (const auto& file : files) {
        SCOPED_TRACE(file.format);
        ASSERT_EQ(platform::AddFontFromMemory(file.bytes), static_cast<int>(file.families.size()));
        EXPECT_EQ(platform::AddedFontFamilies(), file.families);
        for (const std::string& family : file.families)
            for (int type : {kFontTypeNormal, kFontTypeAntialiasing8x8}) {
                const int font = platform::CreateFontHandle(family, 16, -1, type);
                ASSERT_TRUE(platform::IsFontHandle(font)) << family;
                EXPECT_EQ(platform::GetFontInfo(font)->resolvedFamily, family);
                EXPECT_EQ(platform::GetStringWidth(font, "A"), file.widthOfA) << family;
                EXPECT_GT(CountInked(Render(font, "A")), 8) << family;
                EXPECT_GT(CountInked(Render(font, "g")), 8) << family;
            }
        Reset();
    }
}

TEST_F(Fonts, WindowsFntFontDrawsTheSignsOfItsCodePage) {
    // An FNT font of the ANSI character set keeps its glyphs at code page 1252 bytes, where 0x80
    // is the euro sign and 0x92 the right single quotation mark. Every glyph has a width and an
    // ink count of its own, so that both tell which glyph was drawn.
    testsupport::BitmapFontOptions options;
    options.family = "Fixture FNT 1252";
    options.glyphs = {
        {U' ', 3, 0, 0, {}},
        {U'?', 4, 0, 0, {"###", "..#", ".#.", "...", ".#."}},
        {U'A', 6, 0, 0, {"..#..", ".#.#.", "#...#", "#...#", "#####", "#...#", "#...#"}},
        {0x80, 7, 0, 0, {"..####", ".#....", "#####.", ".#....", "#####.", ".#....", "..####"}},
        {0x92, 2, 0, 5, {"#", "#"}},
        {0xE9, 5, 0, 0, {"..#.", ".#..", "....", ".##.", "####", "#...", ".###"}},
    };
    ASSERT_EQ(platform::AddFontFromMemory(testsupport::MakeFntFile(options)), 1);
    const int font = platform::CreateFontHandle(options.family, 16);
    ASSERT_TRUE(platform::IsFontHandle(font));
    const struct {
        const char* text;
        int width;
        int inked;
    } cases[] = {
        {"A", 6, 16},
        {"\u00E9", 5, 12},  // é: Latin-1, the same byte
        {"\u2019", 2, 2},   // ’ at 0x92
        {"\u20AC", 7, 21},  // € at 0x80
        {"?", 4, 6},        // a real "?", not a character the code page lacks
        {"A\u2019\u20AC", 15, 39},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(platform::GetStringWidth(font, c.text), c.width) << c.text;
        EXPECT_EQ(CountInked(Render(font, c.text)), c.inked) << c.text;
    }
    // U+0080 is a control that the code page lacks, not the euro sign at its byte.
    EXPECT_NE(platform::GetStringWidth(font, "\u0080"), 7);
    EXPECT_NE(Render(font, "\u0080").pixels, Render(font, "\u20AC").pixels);
    // A character the code page lacks comes from a Japanese face, not from this face's "?".
    EXPECT_EQ(platform::GetStringWidth(font, "漢"), 16);
}

TEST_F(Fonts, BitmapGlyphWithoutRowsDrawsBlank) {
    // A BDF glyph "A" of BBX 4 x 8 whose file leaves out its BITMAP rows: FreeType gives a 4 x 8
    // bitmap with no buffer. It measures its advance and draws nothing, plain, bold (emboldening
    // would copy its rows), smoothed, one-bit and edged, scaled and turned.
    ASSERT_EQ(platform::AddFontFromMemory(testsupport::MakeBdfFileWithoutBitmap("Fixture Empty")), 1);
    const int target = platform::MakeScreenImage(64, 40, true);
    for (int type : {kFontTypeNormal, kFontTypeAntialiasing8x8, kFontTypeAntialiasingEdge8x8})
        for (int thickness : {-1, 9}) {
            SCOPED_TRACE(testing::Message() << "type " << type << ", thickness " << thickness);
            const int font = platform::CreateFontHandle("Fixture Empty", 16, thickness, type);
            ASSERT_TRUE(platform::IsFontHandle(font));
            EXPECT_EQ(platform::GetStringWidth(font, "AA"), 8);
            EXPECT_EQ(CountInked(Render(font, "AA")), 0);
            platform::SetDrawTarget(target);
            EXPECT_TRUE(platform::DrawFontStringScaled(font, 0.5f, 0.5f, 2.0, 2.0, "AA", 0xFFFFFF));
            EXPECT_TRUE(platform::DrawFontStringRotated(font, 10, 10, 0, 0, 1.0, 1.0, 0.5, "AA", 0xFFFFFF));
            platform::SetDrawTarget(platform::kBackBufferTarget);
        }
    EXPECT_EQ(CountInked(platform::ReadImagePixels(target)), 0);
    platform::DeleteImage(target);
}

// --- Bitmap fonts that declare more than they hold ------------------------------------------

// How many bytes more than it held before the font library held at the worst moment of `add`.
template <typename Add>
size_t FontLibraryGrowth(Add add) {
    platform::TakeFontLibraryPeakBytes();
    const size_t before = platform::TakeFontLibraryPeakBytes();  // what it holds now
    add();
    return platform::TakeFontLibraryPeakBytes() - before;
}

// A colour font of one glyph of `width` x `height` pixels, opaque black, mapped from `characters`
// characters (U+4E00 up).
std::vector<uint8_t> ColourGlyphFont(int width, int height, int characters) {
    testsupport::ColourBitmapGlyph glyph;
    glyph.character = 0x4E00;
    for (int i = 1; i < characters; ++i) glyph.alsoMapped.push_back(0x4E00 + static_cast<char32_t>(i));
    glyph.pixels = platform::PixelBuffer(width, height);
    std::fill(glyph.pixels.pixels.begin(), glyph.pixels.pixels.end(), 0xFF000000u);
    glyph.top = 101;
    glyph.advance = width;
    testsupport::ColourBitmapFontOptions font;
    font.glyphs = {glyph};
    return testsupport::MakeColourBitmapFontFile(font);
}

TEST_F(Fonts, BitmapFontsBeyondTheBoundsOfRealOnesAreNotAdded) {
    // FreeType allocates and clears a bitmap glyph's whole declared box each time it loads it,
    // whether or not the file holds its rows, and fontconfig loads the glyph of each character
    // a face maps: a PCF file of a few hundred bytes cost minutes to add. A BDF glyph's box is
    // allocated while FreeType opens the file. Such a file is passed over as one that does not
    // open, and costs the font library next to nothing; a glyph of exactly 64 KiB is still taken.
    using testsupport::GzipWrap;
    using testsupport::MakeBoxedPcfFile;
    using testsupport::OversizedGlyphFont;
    testsupport::PcfFont gap = testsupport::TerminalFont();
    gap.tableGap = size_t{17} << 20;  // unpacks to over 16 MiB
    const struct {
        const char* file;
        std::vector<uint8_t> bytes;
        int added;
    } cases[] = {
        {"PCF glyph of 600 x 1000 pixels held in the file", MakeBoxedPcfFile(OversizedGlyphFont(600, 1000, 128, true)),
         0},
        {"PCF glyph of 4096 x 4096 pixels only declared, 256 characters",
         MakeBoxedPcfFile(OversizedGlyphFont(4096, 4096, 256)), 0},
        {"the same gzip-wrapped", GzipWrap(MakeBoxedPcfFile(OversizedGlyphFont(4096, 4096, 256))), 0},
        {"PCF glyph of 512 x 1023 pixels for 1100 characters, 69 MiB in all",
         MakeBoxedPcfFile(OversizedGlyphFont(512, 1023, 1100, true)), 0},
        {"BDF of 1100 glyphs of 2040 x 257 pixels without rows", testsupport::MakeBoxedBdfFile(1100, 2040, 257), 0},
        {"BDF of 1100 glyphs of 255 x 257 pixels of 8 bits", testsupport::MakeBoxedBdfFile(1100, 255, 257, 8), 0},
        {"gzip-wrapped PCF that unpacks to 17 MiB", GzipWrap(MakeBoxedPcfFile(gap)), 0},
        {"LZW-wrapped PCF", testsupport::LzwWrap(MakeBoxedPcfFile(testsupport::TerminalFont())), 0},
        {"gzip-wrapped gzip-wrapped PCF", GzipWrap(GzipWrap(MakeBoxedPcfFile(testsupport::TerminalFont()))), 0},
        {"gzip-wrapped BDF", GzipWrap(testsupport::MakeBoxedBdfFile(4, 8, 16)), 0},
        {"PCF glyph of 512 x 1024 pixels, 64 KiB, for 40 characters",
         MakeBoxedPcfFile(OversizedGlyphFont(512, 1024, 40, true)), 1},
        // Colour glyphs take 4 bytes a pixel, decoded from an image at each load.
        {"colour glyph of 255 x 255 pixels for 1100 characters, 273 MiB in all", ColourGlyphFont(255, 255, 1100), 0},
        {"the same for 1000 characters, 248 MiB", ColourGlyphFont(255, 255, 1000), 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        int added = -1;
        const size_t growth = FontLibraryGrowth([&] { added = platform::AddFontFromMemory(c.bytes); });
        EXPECT_EQ(added, c.added);
        EXPECT_EQ(platform::AddedFontFamilies().size(), static_cast<size_t>(c.added));
        EXPECT_LT(growth, size_t{1} << 20);
        platform::RemoveAddedFonts();
    }
}

TEST_F(Fonts, ColourEmojiFontsAreAddedAndDrawTheirGlyphsAsCoverage) {
    // A colour bitmap font as emoji fonts are made (PNG glyphs of 136 x 128 pixels at 109 pixels
    // per em, 69,632 bytes each in BGRA) is added, and draws its glyph at its one strike as
    // coverage in the text colour: opaque where the image is dark, clear where it is light or
    // transparent.
    testsupport::ColourBitmapGlyph glyph;
    glyph.character = U'\u263A';
    glyph.pixels = platform::PixelBuffer(136, 128);
    for (int y = 0; y < 128; ++y)
        for (int x = 0; x < 136; ++x) glyph.pixels.At(x, y) = x < 40 ? 0xFF000000u : y < 64 ? 0x00000000u : 0xFFFFFFFFu;
    glyph.left = 0;
    glyph.top = 101;
    glyph.advance = 136;
    testsupport::ColourBitmapFontOptions options;
    options.family = "Fixture Emoji";
    options.glyphs = {glyph};
    ASSERT_EQ(platform::AddFontFromMemory(testsupport::MakeColourBitmapFontFile(options)), 1);
    EXPECT_EQ(platform::AddedFontFamilies(), std::vector<std::string>{"Fixture Emoji"});
    for (int type : {kFontTypeNormal, kFontTypeAntialiasing8x8}) {
        SCOPED_TRACE(type);
        const int font = platform::CreateFontHandle("Fixture Emoji", 128, -1, type);
        ASSERT_TRUE(platform::IsFontHandle(font));
        EXPECT_EQ(platform::GetStringWidth(font, "\u263A"), 136);
        // Drawn at (2, 2): the glyph's top is the top of the cell, 101 rows above the baseline.
        const platform::PixelBuffer drawn = Render(font, "\u263A", 150, 140);
        int wrong = 0;
        for (int y = 0; y < drawn.height; ++y)
            for (int x = 0; x < drawn.width; ++x) {
                const bool ink = x >= 2 && x < 42 && y >= 2 && y < 130;
                wrong += drawn.At(x, y) != (ink ? 0xFFFFFFFFu : 0u);
            }
        EXPECT_EQ(wrong, 0);
    }
}

TEST_F(Fonts, RealSizedBitmapFontDrawsEachGlyphAsItsFileHoldsIt) {
    // A terminal font of an 8 x 16 cell and 479 characters, as a game would ship an X font,
    // plain and gzip-wrapped: each character draws its own glyph's rows, one-bit and smoothed.
    const testsupport::PcfFont terminal = testsupport::TerminalFont();
    const std::vector<uint8_t> pcf = testsupport::MakeBoxedPcfFile(terminal);
    const struct {
        const char* text;
        char32_t character;
    } characters[] = {{"A", U'A'},       {"g", U'g'},        {"~", U'~'},       {"\u00E9", 0xE9},
                      {"\u017E", 0x17E}, {"\u2500", 0x2500}, {"\u256C", 0x256C}};
    for (const auto& bytes : {pcf, testsupport::GzipWrap(pcf)}) {
        SCOPED_TRACE(bytes.size());
        ASSERT_EQ(platform::AddFontFromMemory(bytes), 1);
        EXPECT_EQ(platform::AddedFontFamilies(), std::vector<std::string>{terminal.family});
        for (int type : {kFontTypeNormal, kFontTypeAntialiasing8x8}) {
            const int font = platform::CreateFontHandle(terminal.family, 16, -1, type);
            ASSERT_TRUE(platform::IsFontHandle(font));
            EXPECT_EQ(platform::GetFontInfo(font)->resolvedFamily, terminal.family);
            for (const auto& [text, character] : characters) {
                SCOPED_TRACE(text);
                const auto mapped =
                    std::find_if(terminal.characters.begin(), terminal.characters.end(),
                                 [&](const testsupport::PcfCharacter& m) { return m.character == character; });
                ASSERT_NE(mapped, terminal.characters.end());
                const std::vector<std::string>& rows = terminal.glyphs[mapped->glyph].rows;
                EXPECT_EQ(platform::GetStringWidth(font, text), 8);
                // Drawn at (2, 2): the cell's 12 rows above the baseline are the glyph's top rows.
                const platform::PixelBuffer drawn = Render(font, text, 12, 20);
                int wrong = 0;
                for (int y = 0; y < drawn.height; ++y)
                    for (int x = 0; x < drawn.width; ++x) {
                        const int gx = x - 2, gy = y - 2;
                        const bool ink = gx >= 0 && gx < 8 && gy >= 0 && gy < 16 &&
                                         rows[static_cast<size_t>(gy)][static_cast<size_t>(gx)] == '#';
                        wrong += drawn.At(x, y) != (ink ? 0xFFFFFFFFu : 0u);
                    }
                EXPECT_EQ(wrong, 0);
            }
        }
        Reset();
    }
}

// --- Widths --------------------------------------------------------------------------------

TEST_F(Fonts, WidthsOfLettersKanaKanjiAndHalfWidthKana) {
    // VL Gothic (the substitute for MS Gothic) is fixed-pitch: half-width forms take half a cell.
    for (int type : {kFontTypeNormal, kFontTypeAntialiasing8x8})
        for (int size : {12, 16, 22, 32}) {
            const int font = platform::CreateFontHandle("ＭＳ ゴシック", size, -1, type);
            struct Case {
                const char* text;
                int width;
            };
            const Case cases[] = {
                {"A", size / 2},      {"Hello", 5 * size / 2}, {"あ", size}, {"ア", size},
                {"漢字", 2 * size},   {"ｱｲｳ", 3 * size / 2},   {"。", size}, {"", 0},
                {"Aあ漢ｱ", 3 * size}, {" ", size / 2},         {"\n", 0},
            };
            for (const Case& c : cases)
                EXPECT_EQ(platform::GetStringWidth(font, c.text), c.width)
                    << c.text << " at " << size << " type " << type;
        }
}

TEST_F(Fonts, EdgedGlyphsAreWiderByTheEdgeExceptBlanks) {
    const int plain = platform::CreateFontHandle("ＭＳ ゴシック", 16, -1, kFontTypeAntialiasing8x8);
    const int edged = platform::CreateFontHandle("ＭＳ ゴシック", 16, -1, kFontTypeAntialiasingEdge8x8, 7, 2);
    EXPECT_EQ(platform::GetStringWidth(edged, "あA"), platform::GetStringWidth(plain, "あA") + 2 * 4);
    EXPECT_EQ(platform::GetStringWidth(edged, " "), platform::GetStringWidth(plain, " "));
}

TEST_F(Fonts, ProportionalFamiliesHaveNarrowLetters) {
    const int fixed = platform::CreateFontHandle("ＭＳ ゴシック", 20);
    const int proportional = platform::CreateFontHandle("ＭＳ Ｐゴシック", 20);
    EXPECT_LT(platform::GetStringWidth(proportional, "iii"), platform::GetStringWidth(fixed, "iii"));
    EXPECT_EQ(platform::GetStringWidth(proportional, "漢"), 20);
}

TEST_F(Fonts, InvalidUtf8MeasuresAsReplacementCharacters) {
    const int font = platform::CreateFontHandle("ＭＳ ゴシック", 16);
    const int replacement = platform::GetStringWidth(font, "\xEF\xBF\xBD");
    // A lone lead byte, a cut sequence, an overlong form and a surrogate: one U+FFFD per byte
    // that cannot start a character.
    EXPECT_EQ(platform::GetStringWidth(font, "\xE3"), replacement);
    EXPECT_EQ(platform::GetStringWidth(font, std::string("\xE3\x81", 2)), 2 * replacement);
    EXPECT_EQ(platform::GetStringWidth(font, "\xC0\xAF"), 2 * replacement);
    EXPECT_EQ(platform::GetStringWidth(font, "\xED\xA0\x80"), 3 * replacement);
}

TEST_F(Fonts, CharByteLengthsFollowUtf8) {
    const std::string text = "Aé漢😀\xE3\x81";
    struct Case {
        size_t pos;
        int length;
    };
    for (Case c : {Case{0, 1}, Case{1, 2}, Case{3, 3}, Case{6, 4}, Case{10, 1}, Case{11, 1}, Case{12, 0}, Case{99, 0}})
        EXPECT_EQ(platform::CharByteLength(text, c.pos), c.length) << c.pos;
    EXPECT_EQ(platform::CharByteLength("\x80", 0), 1);
    EXPECT_EQ(platform::CharByteLength("\xF5\x80\x80\x80", 0), 1);
}

TEST_F(Fonts, BoldThicknessDrawsHeavier) {
    const int regular = platform::CreateFontHandle("ＭＳ ゴシック", 24, 5, kFontTypeAntialiasing8x8);
    const int bold = platform::CreateFontHandle("ＭＳ ゴシック", 24, 8, kFontTypeAntialiasing8x8);
    EXPECT_GT(CountInked(Render(bold, "漢字")), CountInked(Render(regular, "漢字")) * 11 / 10);
}

// --- The glyph cache ----------------------------------------------------------------------

TEST_F(Fonts, DrawingTheSameTextAgainRasterisesNothing) {
    const int font = platform::CreateFontHandle("ＭＳ ゴシック", 24, -1, kFontTypeAntialiasingEdge8x8, 7, 1);
    const std::string line = "今日は良い天気ですね。明日も晴れるでしょう";
    const int target = platform::MakeScreenImage(640, 64, true);
    platform::SetDrawTarget(target);
    platform::DrawFontString(font, 0, 0, line, 0xFFFFFF, 0x000000);
    const int64_t first = platform::FontGlyphsRasterized(font);
    EXPECT_GT(first, 10);
    for (int frame = 0; frame < 3; ++frame) platform::DrawFontString(font, 0, 0, line, 0xFFFFFF, 0x000000);
    EXPECT_EQ(platform::GetStringWidth(font, line), 21 * 24 + 21 * 2);
    EXPECT_EQ(platform::FontGlyphsRasterized(font), first);
}

TEST_F(Fonts, CacheKeepsTheRecentGlyphsWithinItsSize) {
    platform::SetFontCacheCharCount(1);  // clamped up to the minimum
    EXPECT_EQ(platform::FontCacheCharCount(), platform::kMinFontCacheChars);
    const int font = platform::CreateFontHandle("ＭＳ ゴシック", 16);
    std::string many;
    for (char32_t cp = U'あ'; cp < U'あ' + 40; ++cp) {
        many += static_cast<char>(0xE0 | (cp >> 12));
        many += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        many += static_cast<char>(0x80 | (cp & 0x3F));
    }
    platform::GetStringWidth(font, many);
    EXPECT_EQ(platform::FontGlyphsRasterized(font), 40);
    // The last sixteen are still there; the first ones were dropped and come back on demand.
    platform::GetStringWidth(font, many.substr(24 * 3));
    EXPECT_EQ(platform::FontGlyphsRasterized(font), 40);
    platform::GetStringWidth(font, many.substr(0, 3));
    EXPECT_EQ(platform::FontGlyphsRasterized(font), 41);
    // The setting applies to fonts made afterwards.
    platform::SetFontCacheCharCount(1000);
    const int roomy = platform::CreateFontHandle("ＭＳ ゴシック", 16);
    platform::GetStringWidth(roomy, many);
    platform::GetStringWidth(roomy, many);
    EXPECT_EQ(platform::FontGlyphsRasterized(roomy), 40);
}

// --- The default font ---------------------------------------------------------------------

TEST_F(Fonts, DefaultFontFollowsItsSettings) {
    platform::FontInfo start = platform::DefaultFontInfo();
    EXPECT_EQ(start.size, platform::kDefaultFontSize);
    EXPECT_EQ(start.type, kFontTypeNormal);
    EXPECT_EQ(start.resolvedFamily, "VL PGothic");
    EXPECT_EQ(platform::GetDrawStringWidth("漢字"), 2 * platform::kDefaultFontSize);

    platform::ChangeDefaultFont("ＭＳ ゴシック");
    platform::SetDefaultFontSize(11);
    platform::SetDefaultFontType(platform::kFontTypeAntialiasing);
    platform::SetDefaultFontThickness(5);
    platform::SetDefaultFontSize(0);  // ignored
    platform::FontInfo changed = platform::DefaultFontInfo();
    EXPECT_EQ(changed.family, "ＭＳ ゴシック");
    EXPECT_EQ(changed.resolvedFamily, "VL Gothic");
    EXPECT_EQ(changed.size, 11);
    EXPECT_EQ(changed.type, platform::kFontTypeAntialiasing);
    EXPECT_EQ(platform::GetDrawStringWidth("漢字"), 22);

    const int target = platform::MakeScreenImage(64, 32, true);
    platform::SetDrawTarget(target);
    EXPECT_TRUE(platform::DrawString(1, 1, "漢字", 0xFFFFFF));
    EXPECT_GT(CountInked(platform::ReadImagePixels(target)), 30);

    // Deleting every font handle leaves the default font alone.
    platform::DeleteAllFontHandles();
    EXPECT_EQ(platform::GetDrawStringWidth("漢字"), 22);
    platform::ResetDefaultFont();
    EXPECT_EQ(platform::DefaultFontInfo().size, platform::kDefaultFontSize);
}

// The default font is switched for a moment and back (error popups do it), and the fonts made
// for earlier settings are used again: they must still be the ones the settings ask for, also
// once a game font file has changed what a family name resolves to.
TEST_F(Fonts, DefaultFontSwitchedBackIsTheOneItsSettingsAskFor) {
    auto pgothic = platform::ReadFileBytes(kVlPGothicFile);
    ASSERT_TRUE(pgothic);
    platform::ChangeDefaultFont("MS Gothic");
    const int substituteWidth = platform::GetDrawStringWidth("iii");
    EXPECT_EQ(platform::DefaultFontInfo().resolvedFamily, "VL Gothic");
    platform::SetDefaultFontSize(24);
    const int largeWidth = platform::GetDrawStringWidth("iii");
    EXPECT_GT(largeWidth, substituteWidth);
    platform::SetDefaultFontSize(platform::kDefaultFontSize);
    EXPECT_EQ(platform::GetDrawStringWidth("iii"), substituteWidth);

    ASSERT_EQ(platform::AddFontFromMemory(RenameFamily(*pgothic, "MS Gothic", u"ＭＳ ゴシック")), 1);
    EXPECT_NE(platform::DefaultFontInfo().resolvedFamily, "VL Gothic");
    EXPECT_LT(platform::GetDrawStringWidth("iii"), substituteWidth);
    platform::SetDefaultFontSize(24);
    EXPECT_LT(platform::GetDrawStringWidth("iii"), largeWidth);

    platform::RemoveAddedFonts();
    EXPECT_EQ(platform::DefaultFontInfo().resolvedFamily, "VL Gothic");
    EXPECT_EQ(platform::GetDrawStringWidth("iii"), largeWidth);
}

}  // namespace
