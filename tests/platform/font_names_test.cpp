#include "platform/font_names.h"

#include <gtest/gtest.h>

namespace {

using platform::fonts::FamilyKey;
using platform::fonts::JapaneseLook;
using platform::fonts::KnownWindowsFamily;

TEST(FontNames, KeysFoldCaseBlanksAndFullWidthForms) {
    struct Case {
        const char* a;
        const char* b;
    };
    const Case same[] = {
        {"ＭＳ Ｐゴシック", "MS Pゴシック"}, {"ＭＳ　ゴシック", "msゴシック"},  // ideographic space
        {"MS Gothic", "ms  GOTHIC"},         {"Meiryo UI", "meiryoui"},        {"Osaka－等幅", "osaka-等幅"},
    };
    for (const Case& c : same) EXPECT_EQ(FamilyKey(c.a), FamilyKey(c.b)) << c.a;
    EXPECT_NE(FamilyKey("MS Gothic"), FamilyKey("MS PGothic"));
    EXPECT_NE(FamilyKey("ＭＳ ゴシック"), FamilyKey("ＭＳ 明朝"));
    // A damaged name still has a key of its own and does not read past its end.
    EXPECT_EQ(FamilyKey(std::string("A\xE3\x81", 3)), std::string("a\xE3\x81", 3));
}

TEST(FontNames, WindowsFamiliesMapToTheirLook) {
    struct Case {
        const char* name;
        JapaneseLook look;
    };
    const Case cases[] = {
        {"ＭＳ ゴシック", JapaneseLook::GothicFixed},
        {"MS Gothic", JapaneseLook::GothicFixed},
        {"ＭＳ Ｐゴシック", JapaneseLook::GothicProportional},
        {"MS PGothic", JapaneseLook::GothicProportional},
        {"Meiryo", JapaneseLook::GothicProportional},
        {"メイリオ", JapaneseLook::GothicProportional},
        {"Yu Gothic UI", JapaneseLook::GothicProportional},
        {"ＭＳ 明朝", JapaneseLook::MinchoFixed},
        {"MS Mincho", JapaneseLook::MinchoFixed},
        {"ＭＳ Ｐ明朝", JapaneseLook::MinchoProportional},
    };
    for (const Case& c : cases) {
        auto look = KnownWindowsFamily(c.name);
        ASSERT_TRUE(look.has_value()) << c.name;
        EXPECT_EQ(*look, c.look) << c.name;
    }
    EXPECT_FALSE(KnownWindowsFamily("Arial").has_value());
    EXPECT_FALSE(KnownWindowsFamily("").has_value());
}

}  // namespace
