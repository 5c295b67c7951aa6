// The operations of the screen state that colour, flash, filter and capture the whole screen,
// and the copy of the input-control state that saves carry (declared in screen_state.h).
#include <algorithm>
#include <cstdint>
#include <limits>

#include "core/run_values.h"
#include "pictures/frame_change.h"
#include "platform/graphics.h"
#include "services/input_state.h"
#include "state/screen_state.h"

namespace {

// Tone and flash components run -255..255; the flash stores each one plus 255.
constexpr int kToneLimit = 255;
constexpr int kFlashColourOffset = 255;
// Tone and flash frame counts are 16-bit and count frames + 1.
constexpr int kMaxToneFrames = std::numeric_limits<int16_t>::max() - 1;
// Blur strength is in hundredths; a running change is limited to 16 pixels of strength, and the
// wider kernel serves strengths above 8 pixels.
constexpr int64_t kBlurStrengthUnit = 100;
constexpr int64_t kMaxChangingBlur = 1600;
constexpr int64_t kWideBlurThreshold = 800;
constexpr int kNarrowBlurWidth = 8;
constexpr int kWideBlurWidth = 16;
// Hue ranges: relative hues wrap into -180..180, absolute ones into 0..360.
constexpr int64_t kFullTurn = 360;
constexpr int64_t kHalfTurn = 180;
constexpr int kHueAbsolute = 1;
// The key groups of the saved input-control copy, in its order, as InputState numbers them.
constexpr BasicKey kKeyGroupOrder[kKeyGroupCount] = {kBasicDecide, kBasicCancel, kBasicSub, kBasicDown,
                                                     kBasicLeft,   kBasicRight,  kBasicUp};

// One stage of the screen filters: references to its fields in the record.
struct FilterStage {
    int32_t& hueType;
    std::array<int32_t, 3>& hsbTarget;
    std::array<int32_t, 3>& hsbStart;
    int32_t& hsbLeft;
    int32_t& hsbTotal;
    int32_t& blurTarget;
    int32_t& blurStart;
    int32_t& blurLeft;
    int32_t& blurTotal;
};

FilterStage MapStage(ScreenState& s) {
    return {s.mapStageHueType,       s.mapStageHsbTarget,      s.mapStageHsbStart,
            s.mapStageHsbFramesLeft, s.mapStageHsbFramesTotal, s.mapStageBlurTarget,
            s.mapStageBlurStart,     s.mapStageBlurFramesLeft, s.mapStageBlurFramesTotal};
}

FilterStage PictureStage(ScreenState& s) {
    return {s.pictureStageHueType,       s.pictureStageHsbTarget,      s.pictureStageHsbStart,
            s.pictureStageHsbFramesLeft, s.pictureStageHsbFramesTotal, s.pictureStageBlurTarget,
            s.pictureStageBlurStart,     s.pictureStageBlurFramesLeft, s.pictureStageBlurFramesTotal};
}

// The change of a stage's colour filter toward (a, b, c) over `frames`, from the value shown now.
void RetargetColour(FilterStage stage, int hueType, int a, int b, int c, int frames) {
    for (size_t i = 0; i < 3; ++i)
        stage.hsbStart[i] = Interpolate(stage.hsbTarget[i], stage.hsbStart[i], stage.hsbLeft, stage.hsbTotal);
    stage.hueType = hueType;
    stage.hsbTarget = {a, b, c};
    stage.hsbTotal = stage.hsbLeft = frames;
}

void RetargetBlur(FilterStage stage, int a, int frames) {
    stage.blurStart = Interpolate(stage.blurTarget, stage.blurStart, stage.blurLeft, stage.blurTotal);
    stage.blurTarget = a;
    stage.blurTotal = stage.blurLeft = frames;
}

void ResetStage(FilterStage stage) {
    stage.hsbTarget = stage.hsbStart = {0, 0, 0};
    stage.blurTarget = stage.blurStart = 0;
    stage.hsbLeft = stage.hsbTotal = stage.blurLeft = stage.blurTotal = 0;
}

void CountDownStage(FilterStage stage) {
    for (int32_t* left : {&stage.hsbLeft, &stage.blurLeft}) *left = std::max(0, *left - 1);
}

// Wraps a hue by whole turns into -180..180 (relative) or 0..360 (absolute).
int32_t WrapHue(int64_t hue, bool absolute) {
    const int64_t low = absolute ? 0 : -kHalfTurn;
    const int64_t high = absolute ? kFullTurn : kHalfTurn;
    if (hue < low) hue += kFullTurn * ((low - 1 - hue) / kFullTurn + 1);
    if (hue > high) hue -= kFullTurn * ((hue - high - 1) / kFullTurn + 1);
    return static_cast<int32_t>(hue);
}

void ApplyColourFilter(int image, FilterStage stage) {
    const bool absolute = stage.hueType == kHueAbsolute;
    std::array<int32_t, 3> value{};
    if (stage.hsbLeft != stage.hsbTotal) {
        for (size_t i = 0; i < 3; ++i)
            value[i] = Interpolate(stage.hsbTarget[i], stage.hsbStart[i], stage.hsbLeft, stage.hsbTotal);
    } else {
        // A change just set and not yet advanced shows nothing of itself, unless it is absolute
        // or was set to take effect at once; the all-zero relative filter is no filter.
        const bool anyTarget = stage.hsbTarget != std::array<int32_t, 3>{0, 0, 0};
        if (!absolute && !(stage.hsbLeft <= 0 && anyTarget)) return;
        value = stage.hsbTarget;
    }
    platform::FilterHsb(image, absolute ? 1 : 0, WrapHue(value[0], absolute), value[1], value[2]);
}

void ApplyBlur(int image, FilterStage stage) {
    int64_t strength = 0;
    int width = kNarrowBlurWidth;
    if (stage.blurLeft != stage.blurTotal) {
        strength = stage.blurTarget * kBlurStrengthUnit + (static_cast<int64_t>(stage.blurStart) - stage.blurTarget) *
                                                              stage.blurLeft * kBlurStrengthUnit /
                                                              std::max(stage.blurTotal, 1);
        strength = std::min(strength, kMaxChangingBlur);
        if (strength > kWideBlurThreshold) width = kWideBlurWidth;
    } else {
        if (stage.blurLeft > 0 || stage.blurTarget == 0) return;
        // Set to take effect at once: the full target, without the limit of a running change.
        strength = stage.blurTarget * kBlurStrengthUnit;
        if (stage.blurTarget * kBlurStrengthUnit > kWideBlurThreshold) width = kWideBlurWidth;
    }
    platform::FilterGaussBlur(image, width, SaturateToInt32(strength));
}

// Takes a capture of the draw target when none was made yet, or when one is requested and none
// was taken in this frame: into the soft image (made on first use), and the graph made from it
// again (the previous graph goes). 1 when a capture was taken.
int CaptureIfDue(OwnedSoftImage& image, OwnedImage& graph, int32_t& request, int32_t& capturedThisFrame) {
    if (graph != -1 && !(request == 1 && capturedThisFrame == 0)) return 0;
    if (image == -1) image.Reset(platform::MakeSoftImage(ScreenWidth, ScreenHeight));
    platform::CaptureToSoftImage(image, 0, 0, ScreenWidth, ScreenHeight);
    graph.Reset(platform::MakeImageFromSoftImage(image));
    request = 0;
    capturedThisFrame = 1;
    return 1;
}

int16_t ToneComponent(int value) {
    return static_cast<int16_t>(std::clamp(value, -kToneLimit, kToneLimit));
}

// Tone and flash counts: frames + 1, kept within the 16-bit field (negative frames count as 0).
int16_t ChangeFrames(int frames) {
    return static_cast<int16_t>(std::clamp(frames, 0, kMaxToneFrames) + 1);
}

}  // namespace

void ScreenState::StartTone(int r, int g, int b, int frames) {
    toneFramesLeft = toneFramesTotal = ChangeFrames(frames);
    toneStart = toneCurrent;
    toneTarget = {ToneComponent(r), ToneComponent(g), ToneComponent(b)};
}

void ScreenState::StartFlash(int r, int g, int b, int frames) {
    flashFramesLeft = flashFramesTotal = ChangeFrames(frames);
    screenFlashColor = {static_cast<int16_t>(ToneComponent(r) + kFlashColourOffset),
                        static_cast<int16_t>(ToneComponent(g) + kFlashColourOffset),
                        static_cast<int16_t>(ToneComponent(b) + kFlashColourOffset)};
}

void ScreenState::Update() {
    if (toneFramesLeft >= 0) {
        for (size_t i = 0; i < 3; ++i)
            toneCurrent[i] =
                static_cast<int16_t>(Interpolate(toneTarget[i], toneStart[i], toneFramesLeft, toneFramesTotal));
        toneFramesLeft = toneFramesLeft == 0 ? -1 : static_cast<int16_t>(std::max(0, toneFramesLeft - FrameTimeFactor));
    }
    if (flashFramesLeft > 0) flashFramesLeft = static_cast<int16_t>(flashFramesLeft - FrameTimeFactor);
    if (filtersOn != 0) {
        CountDownStage(MapStage(*this));
        CountDownStage(PictureStage(*this));
    }
    fullCapturedThisFrame = 0;
    mapCapturedThisFrame = 0;
}

void ScreenState::ApplyTone(bool additivePass, bool reset, int* out) {
    if (reset) {
        platform::SetDrawBrightness(kToneLimit, kToneLimit, kToneLimit);
        return;
    }
    const auto& tone = toneCurrent;
    if (!additivePass) {
        if (tone[0] > 0 && tone[1] > 0 && tone[2] > 0) return;
        int brightness[3];
        for (size_t i = 0; i < 3; ++i) brightness[i] = tone[i] > 0 ? kToneLimit : kToneLimit + tone[i];
        platform::SetDrawBrightness(brightness[0], brightness[1], brightness[2]);
        if (out != nullptr) std::copy(brightness, brightness + 3, out);
        return;
    }
    platform::SetDrawBlendMode(platform::BlendMode::Add, kToneLimit);
    platform::SetDrawBrightness(kToneLimit, kToneLimit, kToneLimit);
    if (tone[0] > 0 || tone[1] > 0 || tone[2] > 0) {
        auto lift = [](int16_t v) { return std::clamp<int>(v, 0, kToneLimit); };
        platform::DrawBox(0, 0, ScreenWidth, ScreenHeight,
                          platform::RgbColour(lift(tone[0]), lift(tone[1]), lift(tone[2])), true);
    }
}

void ScreenState::DrawFlash() {
    if (flashFramesLeft <= 0) return;
    const int alpha = flashFramesLeft * kToneLimit / std::max<int>(flashFramesTotal, 1);
    platform::SetDrawBlendMode(platform::BlendMode::Alpha, alpha);
    platform::SetDrawBrightness(kToneLimit, kToneLimit, kToneLimit);
    auto visible = [](int16_t v) { return std::clamp<int>(v, 0, kToneLimit); };
    platform::DrawBox(
        0, 0, ScreenWidth, ScreenHeight,
        platform::RgbColour(visible(screenFlashColor[0]), visible(screenFlashColor[1]), visible(screenFlashColor[2])),
        true);
}

void ScreenState::SetFilter(int kind, int a, int b, int c, int frames) {
    if (kind == kFilterReset) {
        filtersOn = 0;
        ResetStage(MapStage(*this));
        ResetStage(PictureStage(*this));
        return;
    }
    switch (kind) {
        case kFilterMapHsbRelative:
        case kFilterMapHsbAbsolute:
            RetargetColour(MapStage(*this), kind == kFilterMapHsbAbsolute ? kHueAbsolute : 0, a, b, c, frames);
            break;
        case kFilterMapBlur:
            RetargetBlur(MapStage(*this), a, frames);
            break;
        case kFilterPictureHsbRelative:
        case kFilterPictureHsbAbsolute:
            RetargetColour(PictureStage(*this), kind == kFilterPictureHsbAbsolute ? kHueAbsolute : 0, a, b, c, frames);
            break;
        case kFilterPictureBlur:
            RetargetBlur(PictureStage(*this), a, frames);
            break;
        default:
            break;  // switches the filters on and changes nothing else
    }
    EnsureFilterScreen();
    filtersOn = 1;
}

void ScreenState::ApplyFilters(int stage) {
    // Any value other than 0 counts as on at every stage: a stage 0 that drew into the filter
    // screen must be matched by a stage 2 that brings it to the back buffer.
    switch (stage) {
        case kFilterStageTarget:
            // A record that came from a save without being applied may lack its filter screen.
            if (filtersOn != 0) EnsureFilterScreen();
            platform::SetDrawTarget(filtersOn != 0 ? static_cast<int>(filterScreen) : platform::kBackBufferTarget);
            break;
        case kFilterStageMap:
            if (filtersOn == 0) return;
            ApplyColourFilter(filterScreen, MapStage(*this));
            ApplyBlur(filterScreen, MapStage(*this));
            break;
        case kFilterStagePicture:
            if (filtersOn == 0) return;
            ApplyColourFilter(filterScreen, PictureStage(*this));
            ApplyBlur(filterScreen, PictureStage(*this));
            platform::SetDrawTarget(platform::kBackBufferTarget);
            // Whatever the frame's last draw left set (the flash leaves its alpha), the filtered
            // frame replaces the back buffer whole.
            platform::SetDrawBlendMode(platform::BlendMode::None, kToneLimit);
            platform::SetDrawBrightness(kToneLimit, kToneLimit, kToneLimit);
            platform::DrawImage(filterScreen, 0, 0, false);
            break;
        default:
            break;
    }
}

int ScreenState::CaptureScreen(int kind) {
    switch (kind) {
        case kCaptureMap:
            return CaptureIfDue(mapCaptureImage, mapCaptureGraph, mapCaptureRequest, mapCapturedThisFrame);
        case kCaptureFull:
            return CaptureIfDue(fullCaptureImage, fullCaptureGraph, fullCaptureRequest, fullCapturedThisFrame);
        case kCaptureRebuild:
            // The soft images outlived the screen reset; the graphs are made from them again.
            if (mapCaptureImage != -1) mapCaptureGraph.Reset(platform::MakeImageFromSoftImage(mapCaptureImage));
            if (fullCaptureImage != -1) fullCaptureGraph.Reset(platform::MakeImageFromSoftImage(fullCaptureImage));
            return 0;
        default:
            return 0;
    }
}

void ScreenState::StoreKeyEnables() {
    for (int g = 0; g < kKeyGroupCount; ++g) {
        const size_t key = static_cast<size_t>(kKeyGroupOrder[g]);
        keyGroupEnables[static_cast<size_t>(2 * g)] = TheInputState.deviceEnable[key];
        keyGroupEnables[static_cast<size_t>(2 * g + 1)] = TheInputState.playerEnable[key];
    }
    std::copy(TheInputState.keyEnable.begin(), TheInputState.keyEnable.end(), keyEnableTable.begin());
    deviceEnables = {TheInputState.mouseEnable, TheInputState.padEnable};
}

void ScreenState::RestoreKeyEnables() const {
    for (int g = 0; g < kKeyGroupCount; ++g) {
        const size_t key = static_cast<size_t>(kKeyGroupOrder[g]);
        TheInputState.deviceEnable[key] = keyGroupEnables[static_cast<size_t>(2 * g)];
        TheInputState.playerEnable[key] = keyGroupEnables[static_cast<size_t>(2 * g + 1)];
    }
    std::copy(keyEnableTable.begin(), keyEnableTable.end(), TheInputState.keyEnable.begin());
    TheInputState.mouseEnable = deviceEnables[0];
    TheInputState.padEnable = deviceEnables[1];
}
