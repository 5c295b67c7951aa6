// The text renderer drawn with the installed fonts, compared with reviewed goldens:
// tests/golden/text_renderer_message.png (a message in Japanese and Latin with colours, sizes,
// three font slots, ruby, an icon, an inline image, outlines and a shadow) and
// tests/golden/text_renderer_turned.png (a string picture's text zoomed, and turned and zoomed).
// GAME_UPDATE_GOLDENS=1 writes them anew; look at both before committing.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "core/error_front.h"
#include "data/basic_settings.h"
#include "data/database.h"
#include "platform/files.h"
#include "platform/font.h"
#include "platform/graphics.h"
#include "platform/png_file.h"
#include "services/image_cache.h"
#include "state/screen_state.h"
#include "support/compiled_text_writer.h"
#include "support/data_path_scope.h"
#include "support/fresh_graphics.h"
#include "support/golden.h"
#include "support/interpreter_world.h"
#include "support/screen_globals_scope.h"
#include "support/temp_folder.h"
#include "text/font_manager.h"
#include "text/text_renderer.h"

namespace {

using namespace testsupport::compiled;

constexpr uint32_t kBackground = 0xFF4A5C78u;

// A round gem on transparency: a light centre, a green body and a dark rim.
platform::PixelBuffer Gem(int size) {
    platform::PixelBuffer pixels(size, size, 0u);
    const double r = size / 2.0;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            const double d = std::hypot(x + 0.5 - r, y + 0.5 - r);
            if (d < r * 0.35)
                pixels.At(x, y) = platform::RgbColour(220, 255, 220);
            else if (d < r * 0.8)
                pixels.At(x, y) = platform::RgbColour(40, 200, 90);
            else if (d < r)
                pixels.At(x, y) = platform::RgbColour(10, 80, 30);
        }
    return pixels;
}

// A 40 x 20 picture: a sky-blue half and an orange half in a white frame.
platform::PixelBuffer Banner() {
    platform::PixelBuffer pixels(40, 20, platform::RgbColour(255, 255, 255));
    for (int y = 2; y < 18; ++y)
        for (int x = 2; x < 38; ++x)
            pixels.At(x, y) = x < 20 ? platform::RgbColour(90, 170, 255) : platform::RgbColour(255, 140, 40);
    return pixels;
}

class TextRendererGolden : public ::testing::Test {
protected:
    TextRendererGolden() {
        ScreenWidth = 640;
        ScreenHeight = 480;
        ScreenScale = 1;
        TileSize = 32;
        TheBasicSettings = BasicSettings();
        const char* slots[] = {"", "DejaVu Serif", "WenQuanYi Micro Hei", ""};
        for (size_t k = 0; k < 4; ++k)
            TheBasicSettings.stringSettings[BasicSettings::kStringFirstFontName + k] = slots[k];
        GameFonts = FontManager();
        GameFonts.ChooseDefaultFont();
        // Colours 0 white, 1 dark red (outlines), 2 gold, 3 near black (shadows), 4 sky blue, 13
        // pink (ruby).
        std::vector<testsupport::TestDbType> types(13);
        types[12] = {{false, false, false}, 14, {}};
        SystemDatabase = testsupport::TestDatabase(2, types);
        const int colours[14][3] = {{255, 255, 255}, {140, 20, 30}, {255, 210, 60}, {10, 10, 30},   {120, 200, 255},
                                    {0, 0, 0},       {0, 0, 0},     {0, 0, 0},      {0, 0, 0},      {0, 0, 0},
                                    {0, 0, 0},       {0, 0, 0},     {0, 0, 0},      {255, 150, 200}};
        for (int i = 0; i < 14; ++i)
            for (int f = 0; f < 3; ++f) *SystemDatabase.IntFieldSlot(12, i, f) = colours[i][f];
        // Icon 1 and the inline image.
        const int icon = platform::MakeImageFromPixels(Gem(24));
        GameFonts.icons.iconHandles = {0, icon};
        GameFonts.icons.iconWidths.assign(kIconNumberCount, 0);
        GameFonts.icons.iconHeights.assign(kIconNumberCount, 0);
        GameFonts.icons.iconWidths[1] = GameFonts.icons.iconHeights[1] = 24;
        EXPECT_TRUE(platform::SavePng(folder_ / "banner.png", Banner()));
        platform::ForgetGamePathCache();
        ErrorPopupHistory().clear();
    }
    ~TextRendererGolden() override {
        ReleaseCachedImages();
        GameFonts = FontManager();
        platform::DeleteAllFontHandles();
        SystemDatabase = Database();
        TheBasicSettings = BasicSettings();
    }
    // A target of a size filled with the background.
    static int Target(int width, int height) {
        const int target = platform::MakeScreenImage(width, height, false);
        platform::SetDrawTarget(target);
        platform::DrawBox(0, 0, width, height, kBackground, true);
        platform::SetDrawBlendMode(platform::BlendMode::Alpha, 255);
        return target;
    }
    // Measures the text and draws all of it at the origin.
    static void Draw(const std::string& text, float x, float y, double angle, double zoom) {
        TextRenderer r;
        r.instantFeed = 1;
        r.source = text;
        r.originX = x;
        r.originY = y;
        int width = 0, height = 0;
        r.Measure(width, height);
        r.LayoutAndDraw(true, angle, zoom, zoom);
    }

    testsupport::ScreenGlobalsScope screen_;
    testsupport::FreshGraphics graphics_;
    testsupport::TempFolder folder_;
    testsupport::DataPathScope data_{folder_.Path() + "/"};
};

TEST_F(TextRendererGolden, Message) {
    CurrentScreenState.textShadow = 2;
    // The screen state's shadow is on; the text turns it off until its shadowed stretch.
    const std::string text = ShadowOff() + Color(2) + "勇者" + Color(0) + "は" + Ruby("魔王", "まおう") + "を倒した！" +
                             Icon(1) + " The hero won.\n" + FontSize(30) + "Big " + FontSize(14) + "small " +
                             FontSize(22) + FontSlot(1) + "Serif Über " + FontSlot(2) + "黑体字 " + FontSlot(0) +
                             Color(4) + "色付き" + Color(0) + "\n" + EdgeOn() + EdgeColor(1) + "縁取り Outline " +
                             EdgeWidth(3) + "太い縁" + EdgeOff() + ShadowOn() + ShadowColor(3) + " 影付き Shadow" +
                             ShadowOff() + "\n" + AlignCenter() + "中央 Centre " + Image("banner.png") +
                             LetterSpacing(4) + " 詰めた字間";
    const int target = Target(480, 150);
    Draw(text, 8, 12, 0.0, 1.0);
    EXPECT_TRUE(ErrorPopupHistory().empty());
    EXPECT_TRUE(testsupport::MatchesGolden(platform::ReadImagePixels(target), "text_renderer_message"));
}

TEST_F(TextRendererGolden, TurnedAndZoomed) {
    platform::SetDrawSampling(platform::SamplingMode::Bilinear);
    const std::string text = Color(2) + "回転" + Color(0) + " Turn " + Ruby("文字", "もじ") + Icon(1) + "\n" +
                             EdgeOn() + EdgeColor(1) + "Zoom ズーム " + Image("banner.png");
    const int target = Target(480, 240);
    Draw(text, 10, 22, 0.0, 1.5);
    Draw(text, 220, 110, 0.35, 1.2);
    EXPECT_TRUE(ErrorPopupHistory().empty());
    EXPECT_TRUE(testsupport::MatchesGolden(platform::ReadImagePixels(target), "text_renderer_turned"));
}

}  // namespace
