// The font manager: the default font per language and smoothing setting, the handle lists and
// their reuse, clearing, failures, slot names set by events; and the reviewed golden
// tests/golden/text_fonts_cjk.png of Japanese, Korean, Chinese and Latin text drawn with handles
// from the lists (GAME_UPDATE_GOLDENS=1 writes it anew; look at it before committing).
#include "text/font_manager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/error_front.h"
#include "data/basic_settings.h"
#include "platform/font.h"
#include "platform/graphics.h"
#include "support/fresh_graphics.h"
#include "support/golden.h"

namespace {

// Basic settings the font manager reads.
constexpr size_t kByteSmoothing = 14;
constexpr size_t kByteLanguage = 17;

// Fresh fonts, settings and screen-state slots around every test.
class FontManagerTest : public ::testing::Test {
protected:
    FontManagerTest() { Reset(); }
    ~FontManagerTest() override { Reset(); }
    static void Reset() {
        GameFonts = FontManager();
        TheBasicSettings = BasicSettings();
        const ScreenFontSlots slots = CurrentScreenFontSlots();
        slots.slot4FontName.clear();
        slots.fontSlotNames.assign(kFontSlots, "");
        slots.fontSlotStates.assign(kFontSlots, kFontSlotEmpty);
        platform::DeleteAllFontHandles();
        platform::ResetDefaultFont();
        ErrorPopupHistory().clear();
    }
    // Sets the language and smoothing bytes and the slot font names, then chooses.
    static void Choose(int language, int smoothing, std::vector<std::string> slotNames = {}) {
        TheBasicSettings.byteSettings[kByteLanguage] = static_cast<int8_t>(language);
        TheBasicSettings.byteSettings[kByteSmoothing] = static_cast<int8_t>(smoothing);
        slotNames.resize(kTextFontSlots);
        for (size_t k = 0; k < slotNames.size(); ++k)
            TheBasicSettings.stringSettings[BasicSettings::kStringFirstFontName + k] = slotNames[k];
        GameFonts.ChooseDefaultFont();
    }
    testsupport::FreshGraphics graphics_;
};

TEST_F(FontManagerTest, DefaultFontFollowsTheLanguageSetting) {
    // WenQuanYi Micro Hei (scripts/setup) makes the Korean and Chinese families count as
    // installed; no Western family is, so those lists end in their last name.
    struct Case {
        int language;
        const char* name;
    };
    const Case cases[] = {
        {0, "Yu Gothic UI"},
        {-5, "Yu Gothic UI"},
        {1, "Yu Gothic UI"},
        {2, "Malgun Gothic"},
        {3, "Microsoft JhengHei"},
        {103, "Microsoft JhengHei"},
        {4, "Microsoft YaHei"},
        {5, "Arial"},
        {6, "Arial"},
        {7, "Arial"},
    };
    for (const Case& c : cases) {
        GameFonts.defaultFontName = "before";
        Choose(c.language, 0);
        EXPECT_EQ(GameFonts.defaultFontName, c.name) << c.language;
        EXPECT_EQ(CurrentScreenFontSlots().slot4FontName, c.name) << c.language;
        EXPECT_EQ(platform::DefaultFontInfo().family, c.name) << c.language;
    }
    // 8 to 99 keep the name.
    for (int language : {8, 9, 99}) {
        GameFonts.defaultFontName = "kept";
        Choose(language, 0);
        EXPECT_EQ(GameFonts.defaultFontName, "kept") << language;
    }
}

TEST_F(FontManagerTest, SlotsTakeTheGameNamesOrTheDefault) {
    Choose(0, 0, {"", "MS Mincho", "", "Gulim"});
    EXPECT_EQ(GameFonts.slotFontNames,
              (std::vector<std::string>{"Yu Gothic UI", "MS Mincho", "Yu Gothic UI", "Gulim"}));
    for (int32_t charset : GameFonts.slotCharsets) EXPECT_EQ(charset, platform::kFontCharSetUtf8);
    EXPECT_EQ(GameFonts.charCodeFormat, kCodePageUtf8);
    EXPECT_EQ(platform::DefaultFontInfo().size, 10);
    EXPECT_EQ(platform::DefaultFontInfo().thickness, 5);
    for (const std::vector<int32_t>& list : GameFonts.handleLists) EXPECT_EQ(list, std::vector<int32_t>(200, 0));
}

TEST_F(FontManagerTest, SmoothingChoosesTypesScaleAndDefaultColumn) {
    struct Case {
        int smoothing;
        int plain, edge, antialias, scale;
    };
    const Case cases[] = {
        {0, platform::kFontTypeAntialiasing8x8, platform::kFontTypeAntialiasingEdge8x8, 1, 100},
        {2, platform::kFontTypeNormal, platform::kFontTypeEdge, 1, 200},  // the column stays
        {1, platform::kFontTypeNormal, platform::kFontTypeEdge, 0, 100},
        {2, platform::kFontTypeNormal, platform::kFontTypeEdge, 0, 200},
        {0, platform::kFontTypeAntialiasing8x8, platform::kFontTypeAntialiasingEdge8x8, 1, 100},
        {3, platform::kFontTypeAntialiasing8x8, platform::kFontTypeAntialiasingEdge8x8, 1, 100},  // all stay
    };
    for (const Case& c : cases) {
        Choose(0, c.smoothing);
        EXPECT_EQ(GameFonts.plainFontType, c.plain) << c.smoothing;
        EXPECT_EQ(GameFonts.edgeFontType, c.edge) << c.smoothing;
        EXPECT_EQ(GameFonts.defaultAntialias, c.antialias) << c.smoothing;
        EXPECT_EQ(GameFonts.textScalePercent, c.scale) << c.smoothing;
    }
}

TEST_F(FontManagerTest, HandlesAreMadeOncePerListAndSize) {
    Choose(0, 1, {"", "", "", "MS Mincho"});  // plain by default
    struct Case {
        int slot, outline, mode;
        int list, type;
    };
    const Case cases[] = {
        {0, 0, kAntialiasOn, 1, platform::kFontTypeAntialiasing8x8},
        {0, 2, kAntialiasOn, 5, platform::kFontTypeAntialiasingEdge8x8},
        {3, 9, kAntialiasOff, 78, platform::kFontTypeEdge},
        {1, 0, kAntialiasDefault, 20, platform::kFontTypeNormal},
        {2, 1, kAntialiasDefault, 42, platform::kFontTypeEdge},
    };
    int made = 0;
    for (const Case& c : cases) {
        const int handle = GameFonts.GetFontHandle(c.slot, 22, 5, c.outline, c.mode);
        ++made;
        ASSERT_GT(handle, 0);
        EXPECT_EQ(GameFonts.handleLists[static_cast<size_t>(c.list)][22], handle) << c.list;
        EXPECT_EQ(GameFonts.FontHandleAt(c.slot, 22, c.outline, c.mode), handle) << c.list;
        const auto info = platform::GetFontInfo(handle);
        ASSERT_TRUE(info);
        EXPECT_EQ(info->type, c.type) << c.list;
        EXPECT_EQ(info->size, 22) << c.list;
        EXPECT_EQ(info->edgeSize, c.outline) << c.list;
        EXPECT_EQ(info->family, GameFonts.slotFontNames[static_cast<size_t>(c.slot)]) << c.list;
        // More text of the same kind makes nothing.
        EXPECT_EQ(GameFonts.GetFontHandle(c.slot, 22, 5, c.outline, c.mode), handle);
        EXPECT_EQ(GameFonts.handleCount, made);
        EXPECT_EQ(platform::CountFontHandles(), made);
    }
    // A size beyond the list's 200 entries grows it.
    EXPECT_GT(GameFonts.GetFontHandle(0, 300, 5, 0, kAntialiasOn), 0);
    EXPECT_EQ(GameFonts.handleLists[1].size(), 301u);
}

TEST_F(FontManagerTest, TheRequestAfterTheHundredAndFirstHandleClearsTheCache) {
    Choose(0, 0);
    int first = 0;
    for (int size = 1; size <= 101; ++size) {
        const int handle = GameFonts.GetFontHandle(0, size, 5, 0, kAntialiasOn);
        if (size == 1) first = handle;
    }
    EXPECT_EQ(GameFonts.handleCount, 101);
    EXPECT_TRUE(platform::IsFontHandle(first));
    const int next = GameFonts.GetFontHandle(0, 150, 5, 0, kAntialiasOn);
    EXPECT_FALSE(platform::IsFontHandle(first));
    EXPECT_TRUE(platform::IsFontHandle(next));
    EXPECT_EQ(GameFonts.handleCount, 1);
    EXPECT_EQ(platform::CountFontHandles(), 1);
    EXPECT_EQ(GameFonts.handleLists[1][1], 0);
}

TEST_F(FontManagerTest, ClearCacheDeletesEveryHandle) {
    Choose(0, 0);
    const int handle = GameFonts.GetFontHandle(1, 18, 5, 3, kAntialiasDefault);
    ASSERT_GT(handle, 0);
    GameFonts.ClearCache();
    EXPECT_FALSE(platform::IsFontHandle(handle));
    EXPECT_EQ(GameFonts.handleCount, 0);
    ASSERT_EQ(GameFonts.handleLists.size(), static_cast<size_t>(kHandleListCount));
    for (const std::vector<int32_t>& list : GameFonts.handleLists) EXPECT_EQ(list, std::vector<int32_t>(200, 0));
    // Made again on demand.
    EXPECT_GT(GameFonts.GetFontHandle(1, 18, 5, 3, kAntialiasDefault), 0);
}

TEST_F(FontManagerTest, AFontThatCannotBeMadeIsReportedOnceAndTheSlotFallsBack) {
    Choose(0, 0, {"", "MS Mincho"});
    // No font has pixel size 0: the request fails, fails again after a clear, is reported and
    // made from the default name, which fails too; the failure stays stored.
    const int other = GameFonts.GetFontHandle(0, 20, 5, 0, kAntialiasOn);
    EXPECT_LT(GameFonts.GetFontHandle(1, 0, 5, 0, kAntialiasOn), 1);
    ASSERT_EQ(ErrorPopupHistory().size(), 1u);
    EXPECT_EQ(ErrorPopupHistory()[0], "MS Mincho\nThis font was not generable.\n");
    EXPECT_EQ(GameFonts.slotFontNames[1], "Yu Gothic UI");
    EXPECT_FALSE(platform::IsFontHandle(other));  // the clear before the retry
    EXPECT_EQ(GameFonts.handleCount, 1);
    EXPECT_LT(GameFonts.GetFontHandle(1, 0, 5, 0, kAntialiasOn), 1);
    EXPECT_EQ(ErrorPopupHistory().size(), 1u);
}

TEST_F(FontManagerTest, RequestsOutsideTheListsAreLimited) {
    Choose(0, 0);
    // Sizes a crafted text could give make nothing and grow nothing.
    for (int size : {-1, 513, 2000000000}) EXPECT_EQ(GameFonts.GetFontHandle(0, size, 5, 0, kAntialiasOn), -1) << size;
    for (const std::vector<int32_t>& list : GameFonts.handleLists) EXPECT_EQ(list.size(), 200u);
    EXPECT_EQ(GameFonts.FontHandleAt(0, -1, 0, kAntialiasOn), -1);
    EXPECT_EQ(GameFonts.FontHandleAt(0, 513, 0, kAntialiasOn), 0);
    EXPECT_EQ(GameFonts.handleCount, 0);
    // Slot and outline are limited to 0..3 and 0..9.
    const int handle = GameFonts.GetFontHandle(-2, 16, 5, -4, kAntialiasOff);
    EXPECT_EQ(GameFonts.handleLists[0][16], handle);
    const int wide = GameFonts.GetFontHandle(9, 16, 5, 12, kAntialiasOn);
    EXPECT_EQ(GameFonts.handleLists[static_cast<size_t>(FontManager::HandleListIndex(3, 9, 1))][16], wide);
    EXPECT_EQ(GameFonts.FontHandleAt(5, 16, 0, kAntialiasOn), -1);
}

TEST_F(FontManagerTest, EventsSetSlotNamesWithFallbacks) {
    Choose(0, 0, {"", "Gulim"});
    struct Case {
        int slot;
        std::string name;
        int state;
        std::string inEffect;
    };
    const Case cases[] = {
        {0, "MS Mincho", kFontSlotInstalled, "MS Mincho"},
        {0, "No Such Font", kFontSlotMissing, "Yu Gothic UI"},  // no game name: the default
        {1, "No Such Font", kFontSlotMissing, "Gulim"},         // the game's name
        {1, "", kFontSlotEmpty, "Gulim"},
        {4, "MS Mincho", kFontSlotInstalled, "MS Mincho"},
        {4, "No Such Font", kFontSlotMissing, "Yu Gothic UI"},
        {4, "", kFontSlotEmpty, "Yu Gothic UI"},
    };
    for (const Case& c : cases) {
        const int handle = GameFonts.GetFontHandle(0, 16, 5, 0, kAntialiasOn);
        EXPECT_TRUE(GameFonts.SetSlotFontName(c.slot, c.name));
        const ScreenFontSlots screen = CurrentScreenFontSlots();
        EXPECT_EQ(screen.fontSlotNames[static_cast<size_t>(c.slot)], c.name);
        EXPECT_EQ(screen.fontSlotStates[static_cast<size_t>(c.slot)], c.state) << c.slot << " " << c.name;
        const std::string& inEffect =
            c.slot == 4 ? screen.slot4FontName : GameFonts.slotFontNames[static_cast<size_t>(c.slot)];
        EXPECT_EQ(inEffect, c.inEffect) << c.slot << " " << c.name;
        EXPECT_FALSE(platform::IsFontHandle(handle)) << "the cache is cleared";
    }
    // A save with fewer slot entries grows them.
    CurrentScreenFontSlots().fontSlotNames.clear();
    CurrentScreenFontSlots().fontSlotStates.clear();
    GameFonts.SetSlotFontName(3, "MS Mincho");
    EXPECT_EQ(CurrentScreenFontSlots().fontSlotNames.size(), 4u);
    EXPECT_EQ(CurrentScreenFontSlots().fontSlotStates[3], kFontSlotInstalled);
}

TEST_F(FontManagerTest, JapaneseKoreanChineseAndLatinTextGolden) {
    // The slots name the families games for each system name; text is drawn with the handles of
    // the lists, plain and antialiased, with and without outlines, in three sizes.
    Choose(0, 0, {"ＭＳ ゴシック", "Malgun Gothic", "Microsoft YaHei", "PMingLiU"});
    const int target = platform::MakeScreenImage(360, 300, false);
    ASSERT_TRUE(platform::SetDrawTarget(target));
    platform::DrawBox(0, 0, 360, 300, platform::RgbColour(40, 48, 72), true);
    struct Line {
        int slot, size, outline, mode;
        const char* text;
    };
    const Line lines[] = {
        {0, 16, 0, kAntialiasOn, "日本語のテキスト、カナ。"},
        {0, 22, 2, kAntialiasOn, "Latin text: AaBb 0123"},
        {0, 12, 0, kAntialiasOff, "小さな文字 small text"},
        {1, 22, 0, kAntialiasOn, "한국어 텍스트 표시"},
        {1, 16, 1, kAntialiasOff, "한글과 漢字 and Latin"},
        {2, 22, 0, kAntialiasOn, "简体中文文本显示"},
        {2, 16, 2, kAntialiasDefault, "汉语拼音 Hanyu"},
        {3, 22, 0, kAntialiasOn, "繁體中文字體顯示"},
        {3, 16, 3, kAntialiasOn, "臺灣 正體字"},
    };
    int y = 6;
    for (const Line& line : lines) {
        const int handle = GameFonts.GetFontHandle(line.slot, line.size, 5, line.outline, line.mode);
        ASSERT_GT(handle, 0) << line.text;
        EXPECT_TRUE(platform::DrawFontString(handle, 8, y, line.text, platform::RgbColour(255, 255, 255),
                                             platform::RgbColour(200, 40, 40)));
        y += line.size + 2 * line.outline + 8;
    }
    EXPECT_TRUE(testsupport::MatchesGolden(platform::ReadImagePixels(target), "text_fonts_cjk"));
}

}  // namespace
