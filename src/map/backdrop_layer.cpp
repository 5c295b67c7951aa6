/*
 * Draws the panorama and the fog as images that wrap around in both directions. Draw picks up
 * changes: it runs ChangeImage when the layer number differs from the one last set up and
 * CheckImage when a file text is pending, then paints the image in four pieces around the wrap
 * point. Update moves that point from the speeds, the parallax and the screen shake. The settings
 * live in CurrentScreenState and the pending flags in ShellState, while the layer object keeps the
 * loaded image and its scroll. Whenever the layer number and shownNumber disagree, the next Draw
 * sets the layer up again.
 */
#include "map/backdrop_layer.h"

#include <algorithm>

#include "catalogue/message_catalogue.h"
#include "core/error_front.h"
#include "core/run_values.h"
#include "data/compiled_text.h"
#include "data/database.h"
#include "data/database_access.h"
#include "data/paths.h"
#include "map/game_map_state.h"
#include "map/map_arithmetic.h"
#include "platform/crt.h"
#include "platform/graphics.h"
#include "services/game_ini.h"
#include "services/image_cache.h"
#include "services/image_failures.h"
#include "state/screen_state.h"
#include "state/shell_state.h"

PanoramaLayer* CurrentPanoramaLayer = nullptr;
FogLayer* CurrentFogLayer = nullptr;

namespace {

ImageFailureReport FailureReportOf(BackdropKind kind) {
    return kind == BackdropKind::Panorama ? ImageFailureReport::Panorama : ImageFailureReport::Fog;
}

// System database type 13 lists the panoramas and fogs: image, speed x, speed y, parallax.
constexpr int kBackdropType = 13;
constexpr int kFieldImage = 0;
constexpr int kFieldSpeedX = 1;
constexpr int kFieldSpeedY = 2;
constexpr int kFieldParallax = 3;
// Layer numbers besides the entries of type 13.
constexpr int32_t kNoLayer = -1;
constexpr int32_t kLayerByText = -2;
// Positions are kept in eighths of a pixel.
constexpr int64_t kEighths = 8;
// A zoomed layer rounds a draw offset of half a pixel or more up to a whole pixel.
constexpr int32_t kRoundUpFrom = 4;
constexpr int32_t kRoundUpTo = 8;
constexpr int kPercent = 100;
// A layer with no image is 2 x 2 for its scroll arithmetic.
constexpr int32_t kNoImageSide = 2;
constexpr int kFullOpacity = 255;
constexpr int kSoftModeOpacity = 254;

// The screen-state settings of one layer kind.
struct LayerSettings {
    // References, so a write reaches the screen state directly and a copy held across ChangeImage
    // or CheckImage shows the new values. SettingsOf fills them by position: keep the member order
    // and its two lists in step.
    int32_t& number;
    int32_t& speedX;
    int32_t& speedY;
    int32_t& parallax;
    std::string& file;
    uint8_t& pending;
};

LayerSettings SettingsOf(BackdropKind kind) {
    ScreenState& s = CurrentScreenState;
    if (kind == BackdropKind::Panorama)
        return {s.panoramaNumber,   s.panoramaSpeedX,    s.panoramaSpeedY,
                s.panoramaParallax, s.panoramaImageName, ShellState.PanoramaFilePending};
    return {s.fogNumber, s.fogSpeedX, s.fogSpeedY, s.fogParallax, s.fogImageName, ShellState.FogFilePending};
}

}  // namespace

BackdropLayer::BackdropLayer(BackdropKind layerKind) : kind(layerKind) {}

FogLayer::FogLayer() : BackdropLayer(BackdropKind::Fog) {
    CurrentScreenState.fogParallax = 0;
}

// Looks the handle up in the cache on each call; a cache entry without handles reads as no image,
// and Update and Draw then skip the layer.
int32_t BackdropLayer::Image() const {
    const std::vector<int32_t>* handles = CachedImageHandles(imageCacheIndex);
    return handles == nullptr || handles->empty() ? -1 : handles->front();
}

void BackdropLayer::ResetScroll() {
    drawOffsetX = drawOffsetY = scrollAccumulatorX = scrollAccumulatorY = 0;
}

bool BackdropLayer::Load(const std::string& name) {
    if (!LoadImageCached(1, 1, kCellCounts, name)) return false;
    // Must be set before the size is asked for, because Image() finds the handle through this
    // index.
    imageCacheIndex = CachedImageIndex(name);
    const platform::ImageSize size = platform::GetImageSize(Image());
    if (size.width < 1 || size.height < 1) {
        imageCacheIndex = -1;
        return false;
    }
    imageWidth = size.width;
    imageHeight = size.height;
    return true;
}

void BackdropLayer::ReportMissingByNumber(int32_t number, const std::string& name) const {
    // An entry without an image names no file; a missing file is reported once per run.
    if (!name.empty() && !FirstImageFailure(DataPath + name, FailureReportOf(kind))) return;
    const char16_t* key = kind == BackdropKind::Panorama ? u"遠景画像%d番に変更されましたが、画像がありません！"
                                                         : u"フォグ画像%d番に変更されましたが、画像がありません！";
    ShowErrorPopup(true, platform::FormatText(GetLocalizedText(key), number), name, "");
}

void BackdropLayer::ReportMissingByText(const std::string& name) const {
    if (!FirstImageFailure(DataPath + name, FailureReportOf(kind))) return;
    const char16_t* key = kind == BackdropKind::Panorama ? u"遠景画像が変更されましたが、以下の画像はありません！"
                                                         : u"フォグ画像が変更されましたが、以下の画像はありません！";
    ShowErrorPopup(true, GetLocalizedText(key), name, "");
}

// Clears the old image and scroll first, so that every early return leaves a layer that shows
// nothing. The failing paths still set shownNumber; otherwise each Draw would try and report the
// same number again.
void BackdropLayer::ChangeImage() {
    LayerSettings settings = SettingsOf(kind);
    const int32_t number = settings.number;
    ResetScroll();
    imageCacheIndex = -1;
    imageWidth = imageHeight = kNoImageSide;
    if (number == kNoLayer) {
        settings.file.clear();
        shownNumber = kNoLayer;
        Update();
        return;
    }
    std::string name;
    if (number == kLayerByText) {
        name = CompiledTextToSource(settings.file);
    } else {
        // The number comes from game data and events: an entry that does not exist is reported
        // as a missing image rather than read.
        const int fields = SystemDatabase.FieldCount(kBackdropType);
        if (number < 0 || number >= SystemDatabase.DataCount(kBackdropType) ||
            SystemDatabase.FieldKind(kBackdropType, kFieldImage) != 2) {
            ReportMissingByNumber(number, "");
            settings.file.clear();
            shownNumber = number;
            return;
        }
        name = GetDatabaseString(SystemDatabase, kBackdropType, number, kFieldImage);
        // A speed or divisor that the type does not hold as an int field keeps its present value.
        if (SystemDatabase.FieldKind(kBackdropType, kFieldSpeedX) == 1)
            settings.speedX = GetDatabaseInt(SystemDatabase, kBackdropType, number, kFieldSpeedX);
        if (SystemDatabase.FieldKind(kBackdropType, kFieldSpeedY) == 1)
            settings.speedY = GetDatabaseInt(SystemDatabase, kBackdropType, number, kFieldSpeedY);
        if (fields > kFieldParallax && SystemDatabase.FieldKind(kBackdropType, kFieldParallax) == 1)
            settings.parallax = GetDatabaseInt(SystemDatabase, kBackdropType, number, kFieldParallax);
    }
    // An empty name is no error: the number stays set, but without an image nothing is drawn.
    if (!name.empty()) {
        if (!Load(name)) {
            ReportMissingByNumber(number, name);
            settings.file.clear();
            shownNumber = number;
            return;
        }
        settings.file = name;
    }
    shownNumber = number;
    // Gives the new image its parallax and shake offset before the Draw that may have asked for
    // the change paints it.
    Update();
}

void BackdropLayer::CheckImage() {
    LayerSettings settings = SettingsOf(kind);
    // Cleared before anything can return, so a text whose image fails is tried once and not on
    // every Draw.
    settings.pending = 0;
    std::string text = settings.file;
    if (text.find('\n') != std::string::npos) {
        text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
        // Line 1 the name, lines 2 and 3 the speeds, everything after the third break the divisor.
        const size_t first = text.find('\n');
        // For "Clouds\n8\n-4\n2" the breaks are at 6, 8 and 11, giving speeds 8 and -4 and divisor
        // 2. Lines that are left out keep the settings they would have changed.
        const size_t second = text.find('\n', first + 1);
        const size_t third = second == std::string::npos ? second : text.find('\n', second + 1);
        auto between = [&](size_t from, size_t to) {
            return text.substr(from + 1, to == std::string::npos ? to : to - from - 1);
        };
        settings.speedX = platform::CrtAtoi(between(first, second));
        if (second != std::string::npos) settings.speedY = platform::CrtAtoi(between(second, third));
        if (third != std::string::npos)
            settings.parallax =
                std::clamp(platform::CrtAtoi(text.substr(third + 1)), -kMaxParallaxDivisor, kMaxParallaxDivisor);
        text.resize(first);
    }
    // From here the file text is the bare name; the values of the other lines now live only in the
    // settings.
    settings.file = CompiledTextToSource(text);
    const std::string name = settings.file;
    if (name.empty()) {
        // shownNumber is left alone: if it differs from -1, the next Draw runs ChangeImage, which
        // drops the old image.
        settings.number = kNoLayer;
        return;
    }
    if (!Load(name)) {
        ReportMissingByText(name);
        // Load can fail without touching the index, which would leave the previous image on
        // screen.
        imageCacheIndex = -1;
        return;
    }
    // The image is measured in unscaled pixels: a screen 640 wide at scale 2 needs an image at
    // least 320 wide. Draw lays down just one image's worth of pieces, so a smaller one cannot
    // cover the screen. It is reported but still used.
    const int scale = std::max(ScreenScale, 1);
    const int gameWidth = ScreenWidth / scale, gameHeight = ScreenHeight / scale;
    if (imageWidth < gameWidth || imageHeight < gameHeight) {
        const char16_t* key =
            kind == BackdropKind::Panorama
                ? u"変更された遠景画像が、１画面以上のサイズになっていません！ > 横%d 縦%d (必須 %dx%d以上)"
                : u"変更されたフォグ画像が、１画面以上のサイズになっていません！ > 横%d 縦%d (必須 %dx%d以上)";
        ShowErrorPopup(
            true, platform::FormatText(GetLocalizedText(key), imageWidth, imageHeight, gameWidth, gameHeight), name,
            GetLocalizedText(u"このままでは正常に表示されません、画像のサイズを１画面分に増やしてください"));
    }
    ResetScroll();
    // Setting both numbers keeps the next Draw from running ChangeImage and loading the image
    // again.
    settings.number = kLayerByText;
    shownNumber = kLayerByText;
}

void BackdropLayer::Update() {
    const LayerSettings settings = SettingsOf(kind);
    if (settings.number == kNoLayer || Image() == -1) return;
    const Game_MapState& map = CurrentMap;
    // At least 1 pixel each way, since both serve as divisors of the remainders below; 64-bit, so
    // that the sums cannot overflow before they are saturated.
    const int64_t w8 = kEighths * std::max(imageWidth, 1), h8 = kEighths * std::max(imageHeight, 1);
    const int64_t factor = std::max(FrameTimeFactor, 1);
    // The panorama's speed counts per game frame, the fog's per drawn frame.
    const int64_t stepX = kind == BackdropKind::Panorama ? settings.speedX * factor : settings.speedX / factor;
    const int64_t stepY = kind == BackdropKind::Panorama ? settings.speedY * factor : settings.speedY / factor;
    int64_t accumulatorX = int64_t{scrollAccumulatorX} + stepX + w8;
    int64_t accumulatorY = int64_t{scrollAccumulatorY} + stepY + h8;
    int64_t px = 0, py = 0;
    if (settings.parallax != 0) {
        // With displayX 100 a divisor of 2 shifts the image by -100 eighths and a divisor of 4 by
        // -50; a negative divisor turns the direction round.
        px = -2 * int64_t{map.displayX} / settings.parallax;
        py = -2 * int64_t{map.displayY} / settings.parallax;
    }
    const int64_t offX = accumulatorX + px + map.shakeOffsetX;
    const int64_t offY = accumulatorY + py + h8 + map.shakeOffsetY;
    // A floor remainder: the offsets stay within the image however far the parallax terms reach.
    const int64_t offsetX = FloorMod(offX + w8, w8);
    // Takes whole image widths off, along with the parallax and shake, which are added afresh each
    // frame. For a 320 pixel image (w8 2560) at speed 8 with neither, the first frame has offX
    // 2568 and offset 8 and stores -2552; the next has offX 16, offset 16 and stores -2544.
    if (offX > 0) accumulatorX -= offX + w8 - offsetX;
    const int64_t offsetY = FloorMod(offY, h8);
    // The same step as for x; the limit is h8 rather than 0 because offY already contains the
    // extra height.
    if (offY > h8) accumulatorY -= offY - offsetY;
    drawOffsetX = static_cast<int32_t>(offsetX);
    drawOffsetY = static_cast<int32_t>(offsetY);
    scrollAccumulatorX = SaturateInt32(accumulatorX);
    scrollAccumulatorY = SaturateInt32(accumulatorY);
}

void BackdropLayer::ApplyBlend() const {
    if (kind == BackdropKind::Panorama) {
        if (SoftModeFlag == 0) platform::SetDrawBlendMode(platform::BlendMode::None, kFullOpacity);
        if (SoftModeFlag == 1) platform::SetDrawBlendMode(platform::BlendMode::Alpha, kSoftModeOpacity);
        return;
    }
    const ScreenState& s = CurrentScreenState;
    // The upper bound is kept from going below 0, as std::clamp needs ordered bounds. With
    // SoftModeFlag 1 the fog reaches at most 254, like the panorama.
    const int opacity = std::clamp(s.fogOpacity, 0, std::max(kFullOpacity - SoftModeFlag, 0));
    platform::BlendMode mode = platform::BlendMode::Alpha;
    if (s.fogBlend == 1) mode = platform::BlendMode::Add;
    if (s.fogBlend == 2) mode = platform::BlendMode::Subtract;
    if (s.fogBlend >= 3) mode = platform::BlendMode::Multiply;
    platform::SetDrawBlendMode(mode, opacity);
}

void BackdropLayer::Draw() {
    const LayerSettings settings = SettingsOf(kind);
    if (shownNumber != settings.number) ChangeImage();
    if (settings.pending != 0) CheckImage();
    const int32_t image = Image();
    if (settings.number == kNoLayer || image == -1) return;
    ApplyBlend();
    const bool transparent = kind == BackdropKind::Fog;
    const int w = imageWidth, h = imageHeight;
    const Game_MapState& map = CurrentMap;
    const int scale = std::max(ScreenScale, 1);
    if (int64_t{map.zoomPercent} * scale == kPercent) {
        const int dx = drawOffsetX / kEighths, dy = drawOffsetY / kEighths;
        // The wrap point (dx, dy) is where the image's top left corner lands. With width 320 and
        // dx 8, columns 0 to 311 are drawn from x 8 on and columns 312 to 319 fill x 0 to 7.
        platform::DrawImageRegion(image, 0, 0, w - dx, h - dy, dx, dy, transparent);
        platform::DrawImageRegion(image, w - dx, h - dy, dx, dy, 0, 0, transparent);
        platform::DrawImageRegion(image, w - dx, 0, dx, h - dy, 0, dy, transparent);
        platform::DrawImageRegion(image, 0, h - dy, w - dx, dy, dx, 0, transparent);
        return;
    }
    // Only 4 to 7 eighths are raised: 5 becomes 8, while 12 stays 12. The next Update that moves
    // the layer computes the offset anew from the accumulator.
    if (drawOffsetX >= kRoundUpFrom && drawOffsetX < kRoundUpTo) drawOffsetX = kRoundUpTo;
    if (drawOffsetY >= kRoundUpFrom && drawOffsetY < kRoundUpTo) drawOffsetY = kRoundUpTo;
    const int dx = drawOffsetX / kEighths, dy = drawOffsetY / kEighths;
    const int64_t zoom = map.zoomPercent;
    // Image coordinate v lands at (v - C) (Z - 100) s / 100 + v s; the offset point's second term
    // keeps the eighths of its offset.
    auto place = [&](int64_t v, int64_t centre, int64_t offsetEighths) {
        const int64_t second = offsetEighths >= 0 ? offsetEighths * scale / kEighths : v * scale;
        return SaturateInt32((v - centre) * (zoom - kPercent) * scale / kPercent + second);
    };
    auto px = [&](int64_t v) { return place(v, map.zoomX, v == dx ? drawOffsetX : -1); };
    auto py = [&](int64_t v) { return place(v, map.zoomY, v == dy ? drawOffsetY : -1); };
    // These calls take destination corners, not sizes. Neighbouring pieces get their common edge
    // from the same px or py value, so rounding opens no gap between them.
    platform::DrawImageRegionStretched(image, 0, 0, w - dx, h - dy, px(dx), py(dy), px(w), py(h), transparent);
    platform::DrawImageRegionStretched(image, w - dx, h - dy, dx, dy, px(0), py(0), px(dx), py(dy), transparent);
    platform::DrawImageRegionStretched(image, w - dx, 0, dx, h - dy, px(0), py(dy), px(dx), py(h), transparent);
    platform::DrawImageRegionStretched(image, 0, h - dy, w - dx, dy, px(dx), py(0), px(w), py(dy), transparent);
}
