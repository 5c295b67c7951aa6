/*
 * Checks the two steps that take a Windows font name to a language for the font search. FamilyKey
 * folds different spellings of a name into one key, and KnownWindowsFamily gives the look of a
 * family it knows, or no value. LanguageOfLook then turns a look into a language tag. The checks
 * are tables of literal names, need no installed font and share no state.
 */
#include "platform/font_names.h"

#include <gtest/gtest.h>

namespace {

using platform::fonts::FamilyKey;
using platform::fonts::FamilyLook;
using platform::fonts::KnownWindowsFamily;
using platform::fonts::LanguageOfLook;

TEST(FontNames, KeysFoldCaseBlanksAndFullWidthForms) {
    struct Case {
        const char* a;
        const char* b;
    };
    // "Meiryo UI" and "meiryoui" must match, so blanks are dropped altogether, not just reduced to
    // one.
    const Case same[] = {
        {"ＭＳ Ｐゴシック", "MS Pゴシック"}, {"ＭＳ　ゴシック", "msゴシック"},  // ideographic space
        {"MS Gothic", "ms  GOTHIC"},         {"Meiryo UI", "meiryoui"},        {"Osaka－等幅", "osaka-等幅"},
    };
    for (const Case& c : same) EXPECT_EQ(FamilyKey(c.a), FamilyKey(c.b)) << c.a;
    // The single P separates the proportional family from the fixed one, so folding must keep it.
    EXPECT_NE(FamilyKey("MS Gothic"), FamilyKey("MS PGothic"));
    EXPECT_NE(FamilyKey("ＭＳ ゴシック"), FamilyKey("ＭＳ 明朝"));
    // A damaged name still has a key of its own and does not read past its end.
    EXPECT_EQ(FamilyKey(std::string("A\xE3\x81", 3)), std::string("a\xE3\x81", 3));
}

TEST(FontNames, WindowsFamiliesMapToTheirLook) {
    struct Case {
        const char* name;
        FamilyLook look;
    };
    const Case cases[] = {
        {"ＭＳ ゴシック", FamilyLook::GothicFixed},
        {"MS Gothic", FamilyLook::GothicFixed},
        {"ＭＳ Ｐゴシック", FamilyLook::GothicProportional},
        {"MS PGothic", FamilyLook::GothicProportional},
        {"Meiryo", FamilyLook::GothicProportional},
        {"メイリオ", FamilyLook::GothicProportional},
        {"Yu Gothic UI", FamilyLook::GothicProportional},
        {"ＭＳ 明朝", FamilyLook::MinchoFixed},
        {"MS Mincho", FamilyLook::MinchoFixed},
        {"ＭＳ Ｐ明朝", FamilyLook::MinchoProportional},
        {"Malgun Gothic", FamilyLook::KoreanGothic},
        {"굴림", FamilyLook::KoreanGothic},
        {"바탕", FamilyLook::KoreanSerif},
        {"Microsoft JhengHei", FamilyLook::TraditionalChineseSans},
        {"新細明體", FamilyLook::TraditionalChineseSerif},
        {"PMingLiu", FamilyLook::TraditionalChineseSerif},
        {"微软雅黑", FamilyLook::SimplifiedChineseSans},
        {"SimSun", FamilyLook::SimplifiedChineseSerif},
        {"楷体", FamilyLook::SimplifiedChineseKai},
    };
    for (const Case& c : cases) {
        auto look = KnownWindowsFamily(c.name);
        // Stops the test at an unknown name, since the next line dereferences the optional.
        ASSERT_TRUE(look.has_value()) << c.name;
        EXPECT_EQ(*look, c.look) << c.name;
    }
    // Each script asks fontconfig for faces of its own language.
    EXPECT_STREQ(LanguageOfLook(FamilyLook::MinchoFixed), "ja");
    EXPECT_STREQ(LanguageOfLook(FamilyLook::KoreanSerif), "ko");
    // No name in the table above has this look, so its language is checked only here.
    EXPECT_STREQ(LanguageOfLook(FamilyLook::TraditionalChineseKai), "zh-tw");
    EXPECT_STREQ(LanguageOfLook(FamilyLook::SimplifiedChineseSans), "zh-cn");
    EXPECT_FALSE(KnownWindowsFamily("Arial").has_value());
    EXPECT_FALSE(KnownWindowsFamily("").has_value());
}

}  // namespace
