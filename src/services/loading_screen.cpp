/*
 * Builds the window title and draws the loading picture from strings and numbers in the basic
 * settings. The title path fills tokens into a template and, once a gauge has been asked for,
 * keeps showing it. The picture path is one entry point driven by its argument: load first, then
 * draw with the progress, then release. Image handles, sizes and the random value live in one
 * file-wide record between those calls.
 */
#include "services/loading_screen.h"

#include <algorithm>

#include "catalogue/message_catalogue.h"
#include "core/run_values.h"
#include "data/basic_settings.h"
#include "data/paths.h"
#include "data/text_encoding.h"
#include "platform/clock.h"
#include "platform/crt.h"
#include "platform/graphics.h"
#include "platform/window.h"
#include "services/game_ini.h"
#include "services/kit_text.h"

namespace {

// String settings of the title and the loading picture.
constexpr size_t kStringTitlePlus = 8;
constexpr size_t kStringLoadingBackground = 9;
constexpr size_t kStringLoadingGauge = 10;
constexpr size_t kStringLoadingTitle = 11;
constexpr size_t kStringWindowTitle = 12;
// 16-bit settings of the gauge position, and the byte setting of the fades.
constexpr size_t kWordGaugeX = 19;
constexpr size_t kWordGaugeY = 20;
constexpr size_t kByteLoadingFades = 33;
constexpr int kFadeInBit = 1;
constexpr int kFadeOutBit = 2;
// Where the names of missing images are shown, and in what size.
constexpr int kNoticeX = 10;
constexpr int kNoticeY = 120;
constexpr int kNoticeFontSize = 14;

// State kept between DrawLoadingScreen calls; a handle of -1 means no image and keeps that image
// from being drawn.
struct LoadingScreen {
    int background = -1;
    int backgroundWidth = 0;
    int backgroundHeight = 0;
    int gauge = -1;
    int gaugeWidth = 0;
    int gaugeHeight = 0;
    bool gaugeAdditive = false;
    bool randomDrawn = false;
    int random = 0;
};
LoadingScreen loading;

// Once a loading title shows the gauge, every later stage shows it.
bool titleGaugeOn = false;

int LoadSizedImage(const std::string& path, int& width, int& height) {
    int image = platform::LoadImage(path);
    platform::ImageSize size = platform::GetImageSize(image);
    width = size.width;
    height = size.height;
    return image;
}

// A black box over the whole game screen.
void DrawBlackVeil(int alpha) {
    platform::SetDrawBlendMode(platform::BlendMode::Alpha, alpha);
    platform::DrawBox(0, 0, ScreenWidth, ScreenHeight, platform::RgbColour(0, 0, 0), true);
}

// Draws the number once and keeps it, so a background name gets the same choice on each load until
// a release draws a new one.
int RandomValue() {
    if (!loading.randomDrawn) {
        loading.random = platform::CrtRand();
        loading.randomDrawn = true;
    }
    return loading.random;
}

}  // namespace

std::string SoftModeText() {
    return SoftModeFlag >= 1 ? GetLocalizedText(u"【ソフトウェアモード】") : "";
}

std::string FillTitle(std::string text) {
    // The suffix goes in first, so a "<TITLE>" inside it is still replaced, while a "<TITLE_PLUS>"
    // inside the game title stays as text.
    text = ReplaceAll(text, "<TITLE_PLUS>", TheBasicSettings.String(kStringTitlePlus));
    return ReplaceAll(text, "<TITLE>", TheBasicSettings.GameTitle());
}

const std::string& WindowTitleTemplate() {
    return TheBasicSettings.String(kStringWindowTitle);
}

void UpdateWindowTitle(int stage, bool flag) {
    (void)flag;
    bool utf8 = TheBasicSettings.IsUtf8Data() == 1;
    if (stage == -1) {
        std::string text = WindowTitleTemplate();
        // The game's own template counts only for UTF-8 data; otherwise the built-in one is used.
        if (text.empty() || !utf8) text = GetLocalizedText(u"<TITLE><TITLE_PLUS>　 <SOFT>　 F4:画面変更 / F8:情報変更");
        platform::SetWindowTitle(ReplaceAll(FillTitle(text), "<SOFT>", ""));
        return;
    }
    std::string text = utf8 ? TheBasicSettings.String(kStringLoadingTitle) : "";
    text = ReplaceAll(FillTitle(text), "<SOFT>", SoftModeText());
    if (text.find("<GUAGE>") != std::string::npos) titleGaugeOn = true;
    // Also reached for data that is not UTF-8, and when the game's text was made of tokens that
    // all came out empty.
    if (text.empty()) {
        text = std::string(GetLocalizedText(u"起動中です、初期化処理を行っています")) + " <GUAGE>" + "  <SOFT>";
        titleGaugeOn = true;
    }
    if (!titleGaugeOn) {
        platform::SetWindowTitle(text);
        return;
    }
    std::string gauge;
    // Stage 2 gives two filled and two empty cells; stages outside 0..4 are clamped, so both loops
    // together add four cells.
    int filled = std::clamp(stage, 0, kTitleGaugeCells);
    for (int i = 0; i < filled; ++i) gauge += GetLocalizedText(u"■ ");
    for (int i = filled; i < kTitleGaugeCells; ++i) gauge += GetLocalizedText(u"□ ");
    // "<SOFT>" is replaced again because the built-in text joined after the first replacement.
    text = ReplaceAll(ReplaceAll(text, "<GUAGE>", gauge), "<SOFT>", SoftModeText());
    platform::SetWindowTitle(text);
    platform::PumpMessages();
}

// Works from left to right with the same r for each token: with r = 7, "<RAND3>" becomes 7 % 3 + 1
// = 2. An opening without a closing '>' ends the search.
std::string ExpandRandTokens(std::string path, int r) {
    static const std::string kOpen = "<RAND";
    size_t from = 0;
    for (;;) {
        size_t at = path.find(kOpen, from);
        if (at == std::string::npos) return path;
        size_t close = path.find('>', at + kOpen.size());
        if (close == std::string::npos) return path;
        // A token whose number is not a number leaves the path as it is from here on.
        std::string number = path.substr(at + kOpen.size(), close - at - kOpen.size());
        bool digits = !number.empty() && std::all_of(number.begin() + (number[0] == '-' ? 1 : 0), number.end(),
                                                     [](char c) { return c >= '0' && c <= '9'; });
        if (!digits || number == "-") {
            // Only this opening is passed over; the search goes on behind it and can still expand
            // a later token.
            from = at + kOpen.size();
            continue;
        }
        // The game may write 0 or a negative number; a remainder by it would be undefined.
        int n = std::max(1, platform::CrtAtoi(number));
        std::string value = std::to_string(r % n + 1);
        path.replace(at, close + 1 - at, value);
        from = at + value.size();
    }
}

void DrawLoadingScreen(int value) {
    if (value == kLoadingScreenRelease) {
        // Draws the next random value now, so the load after this release can pick another
        // background.
        platform::CrtSrand(static_cast<uint32_t>(platform::GetTickMs()));
        loading.random = platform::CrtRand();
        loading.randomDrawn = true;
        platform::DeleteImage(loading.background);
        platform::DeleteImage(loading.gauge);
        loading.background = loading.gauge = -1;
        loading.backgroundWidth = loading.backgroundHeight = loading.gaugeWidth = loading.gaugeHeight = 0;
        return;
    }
    // The handles are assigned without deleting earlier ones, so a release has to come between two
    // loads.
    if (value == kLoadingScreenLoad) {
        std::string missing;
        const std::string& backgroundName = TheBasicSettings.String(kStringLoadingBackground);
        if (!backgroundName.empty()) {
            std::string path = ExpandRandTokens(DataFolder + backgroundName, RandomValue());
            loading.background = LoadSizedImage(path, loading.backgroundWidth, loading.backgroundHeight);
            if (loading.background == -1) {
                missing += platform::FormatText(GetLocalizedText(u"%s が見つかりません"), backgroundName.c_str());
                missing += "\r\n\r\n";
            }
        }
        const std::string& gaugeName = TheBasicSettings.String(kStringLoadingGauge);
        if (!gaugeName.empty()) {
            std::string path = DataFolder + gaugeName;
            // "<LIGHT>" in the name is a switch for additive drawing and is cut out before the
            // file is opened.
            loading.gaugeAdditive = path.find("<LIGHT>") != std::string::npos;
            path = ReplaceAll(path, "<LIGHT>", "");
            loading.gauge = LoadSizedImage(path, loading.gaugeWidth, loading.gaugeHeight);
            if (loading.gauge == -1) {
                missing += platform::FormatText(GetLocalizedText(u"%s が見つかりません"), gaugeName.c_str());
                missing += "\r\n\r\n";
            }
        }
        // The pause holds up the caller; the load then ends normally, and drawing skips an image
        // whose handle is -1.
        if (!missing.empty()) {
            KitDrawNotice(kNoticeX, kNoticeY, kNoticeFontSize, missing);
            platform::PresentBackBuffer();
            platform::WaitMs(kMissingImageNoticeMs);
        }
        return;
    }
    if (value < -100 || value > 199) return;
    int scale = std::max(1, ScreenScale);
    platform::ClearDrawTarget();
    platform::SetDrawBlendMode(platform::BlendMode::Alpha, 255);
    if (loading.background != -1) {
        platform::DrawImageStretched(loading.background, 0, 0, loading.backgroundWidth * scale,
                                     loading.backgroundHeight * scale, true);
    }
    if (loading.gauge != -1 && value >= 0) {
        // Past 100 the picture fades out with the gauge full.
        int shown = loading.gaugeWidth * std::min(value, 100) / 100;
        int x = TheBasicSettings.Word(kWordGaugeX);
        int y = TheBasicSettings.Word(kWordGaugeY);
        if (loading.gaugeAdditive) platform::SetDrawBlendMode(platform::BlendMode::Add, 255);
        if (shown > 0) {
            // The source region stays in image pixels and only the target is scaled: x 20, shown
            // 74 and scale 2 span 40 to 188.
            platform::DrawImageRegionStretched(loading.gauge, 0, 0, shown, loading.gaugeHeight, x * scale, y * scale,
                                               (x + shown) * scale, (y + loading.gaugeHeight) * scale, true);
        }
        platform::SetDrawBlendMode(platform::BlendMode::Alpha, 255);
    }
    int fades = TheBasicSettings.Byte(kByteLoadingFades);
    // The veil comes last so that it covers both images. At -100 it is opaque (255), at -50 it has
    // 127, and at 199 it reaches 252.
    if (value < 0 && (fades & kFadeInBit) != 0) DrawBlackVeil(-value * 255 / 100);
    if (value > 100 && (fades & kFadeOutBit) != 0) DrawBlackVeil((value - 100) * 255 / 100);
    platform::SetDrawBlendMode(platform::BlendMode::None, 255);
    platform::PresentBackBuffer();
}
