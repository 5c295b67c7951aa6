// The draw state, the draw target and the shared row blending of graphics.h.
#include <algorithm>
#include <cstring>

#include "platform/graphics_internal.h"
#include "platform/window.h"

namespace platform {
namespace gfx {

// The state is built on the first call, so code that runs during static initialisation in another
// source file can use it too.
GraphicsState& State() {
    static GraphicsState state;
    return state;
}

std::optional<ImageView> ViewImage(int image) {
    const ImageRecord* record = State().images.Get(image);
    if (!record || !record->store) return std::nullopt;
    const PixelBuffer& store = *record->store;
    int x0 = std::max(record->x, 0), y0 = std::max(record->y, 0);
    // The record's rectangle can reach past the store once a reload has put smaller pixels there,
    // so its edges are cut again at each call.
    int x1 = std::min(record->x + record->width, store.width);
    int y1 = std::min(record->y + record->height, store.height);
    if (x1 <= x0 || y1 <= y0) return std::nullopt;
    ImageView view;
    // The view points straight into the store without holding a share of it, so it must not be
    // used after the image is deleted or its pixels are replaced.
    view.pixels = store.pixels.data() + static_cast<size_t>(y0) * store.width + x0;
    view.stride = store.width;
    view.width = x1 - x0;
    view.height = y1 - y0;
    return view;
}

std::optional<Surface> ImageSurface(int image) {
    ImageRecord* record = State().images.Get(image);
    auto view = ViewImage(image);
    if (!record || !view) return std::nullopt;
    Surface surface;
    // The const comes only from the view type; the store itself is writable. What is drawn here
    // shows in every image that shares the store.
    surface.pixels = const_cast<uint32_t*>(view->pixels);
    surface.stride = view->stride;
    surface.width = view->width;
    surface.height = view->height;
    surface.hasAlpha = record->hasAlpha;
    return surface;
}

std::optional<Surface> TargetSurface() {
    GraphicsState& s = State();
    if (s.target != kBackBufferTarget) {
        // A target whose handle is gone, or whose rectangle no longer meets its store, is given up
        // for good: the reset below makes the back buffer the target for later calls as well.
        if (auto surface = ImageSurface(s.target)) return surface;
        s.target = kBackBufferTarget;  // the target image went away
    }
    PixelBuffer& back = BackBuffer();
    // The pixel count is checked along with the sides, so that each row the surface hands out lies
    // inside the buffer.
    if (back.width < 1 || back.height < 1 || back.pixels.size() < static_cast<size_t>(back.width) * back.height)
        return std::nullopt;
    Surface surface;
    surface.pixels = back.pixels.data();
    surface.stride = back.width;
    surface.width = back.width;
    surface.height = back.height;
    surface.hasAlpha = false;
    return surface;
}

// Gathers blend mode, parameter and brightness into one setup. Mask use is not part of it:
// MaskSegment and BlendBlock read that from the state when they draw.
blend::Setup CurrentSetup(bool opaqueSource) {
    const GraphicsState& s = State();
    return blend::MakeSetup(s.blendMode, s.blendParam, s.brightness, opaqueSource);
}

namespace {

// The mask screen's row segment for a span, or null when the mask does not apply to it.
// `scratch` receives the bytes when the span leaves the mask screen or coverage must be merged.
const uint8_t* MaskSegment(int x, int y, int n, const uint8_t* coverage, std::vector<uint8_t>& scratch) {
    const GraphicsState& s = State();
    // Outside the mask screen drawing is not held back, so the coverage is returned as it came,
    // which may be null.
    if (!s.maskUse || !s.maskExists || y < 0 || y >= s.maskHeight || x >= s.maskWidth || x + n <= 0) return coverage;
    const uint8_t* row = s.maskAllow.data() + static_cast<size_t>(y) * s.maskWidth;
    // The usual case needs no copying: with no coverage and the span wholly inside, the stored row
    // serves directly.
    if (!coverage && x >= 0 && x + n <= s.maskWidth) return row + x;
    scratch.resize(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        int mx = x + i;
        // Columns beside the mask screen let everything through. With a mask 640 wide, a span of
        // 20 pixels from x = 630 takes 10 bytes from the row and 10 times 255.
        uint8_t allow = (mx >= 0 && mx < s.maskWidth) ? row[mx] : 255;
        scratch[static_cast<size_t>(i)] = coverage ? static_cast<uint8_t>(blend::Mul255(coverage[i], allow)) : allow;
    }
    return scratch.data();
}

}  // namespace

void BlendRow(const Surface& target, int x, int y, int n, const uint32_t* src, const uint8_t* coverage,
              const blend::Setup& setup) {
    if (n <= 0) return;
    // Kept between calls so that its memory is reused instead of allocated for each row. The
    // segment may point into it, so calls must not overlap in time.
    static std::vector<uint8_t> scratch;
    const uint8_t* allow = MaskSegment(x, y, n, coverage, scratch);
    blend::BlendSpan(target.Row(y) + x, src, allow, n, setup);
}

void BlendBlock(const Surface& target, int x, int y, int n, int rows, const uint32_t* src, size_t srcStride,
                const blend::Setup& setup) {
    if (n <= 0 || rows <= 0) return;
    const GraphicsState& s = State();
    // Each row meets a different part of the mask, so masked blocks go through BlendRow row by
    // row.
    if (s.maskUse && s.maskExists) {
        for (int row = 0; row < rows; ++row) BlendRow(target, x, y + row, n, src + row * srcStride, nullptr, setup);
        return;
    }
    // Without the mask every row runs the same loop: choose it once. Glyphs and small sprites
    // have short rows, where choosing for each row would cost a fair share of the time.
    const blend::SpanFunction blendSpan = blend::SpanFunctionFor(setup, false);
    for (int row = 0; row < rows; ++row) blendSpan(target.Row(y + row) + x, src + row * srcStride, nullptr, n, setup);
}

void BlendSolidRow(const Surface& target, int x, int y, int n, uint32_t src, const blend::Setup& setup) {
    if (n <= 0) return;
    static std::vector<uint8_t> scratch;
    // There is no coverage here, so the result is either null or the mask bytes alone.
    const uint8_t* allow = MaskSegment(x, y, n, nullptr, scratch);
    blend::BlendSolidSpan(target.Row(y) + x, src, allow, n, setup);
}

void BlendCoverageRow(const Surface& target, int x, int y, int n, uint32_t colour, const uint8_t* coverage,
                      const blend::Setup& setup) {
    if (n <= 0) return;
    static std::vector<uint8_t> scratch;
    // The coverage is not merged into the mask here; the span function receives the two
    // separately.
    const uint8_t* allow = MaskSegment(x, y, n, nullptr, scratch);
    blend::BlendCoverageSpan(target.Row(y) + x, colour, coverage, allow, n, setup);
}

void MakeValidPremultiplied(PixelBuffer& pixels) {
    for (uint32_t& p : pixels.pixels) {
        uint32_t a = p >> 24;
        // Only channels above their alpha change: 0x80FF4000 becomes 0x80804000, with red cut from
        // FF to 80 and green left at 40. A pixel with alpha 0 becomes 0 altogether.
        uint32_t r = std::min((p >> 16) & 0xFF, a), g = std::min((p >> 8) & 0xFF, a), b = std::min(p & 0xFF, a);
        p = (a << 24) | (r << 16) | (g << 8) | b;
    }
}

}  // namespace gfx

using gfx::State;

void SetDrawBlendMode(BlendMode mode, int param) {
    State().blendMode = mode;
    // Out-of-range parameters are pulled to the nearest end, so 300 is kept as 255 and -1 as 0.
    State().blendParam = std::clamp(param, 0, 255);
}

BlendMode DrawBlendMode() {
    return State().blendMode;
}
int DrawBlendParam() {
    return State().blendParam;
}

void SetDrawBrightness(int r, int g, int b) {
    State().brightness = RgbColour(std::clamp(r, 0, 255), std::clamp(g, 0, 255), std::clamp(b, 0, 255));
}

uint32_t DrawBrightness() {
    return State().brightness;
}

void SetDrawSampling(SamplingMode mode) {
    State().sampling = mode;
}
SamplingMode DrawSampling() {
    return State().sampling;
}

void SetMaskUse(bool on) {
    // Without a mask screen the call has no effect, so CreateMaskScreen has to come before mask
    // use is turned on.
    if (!State().maskExists) return;
    State().maskUse = on;
}

bool MaskInUse() {
    return State().maskUse && State().maskExists;
}

// Puts back the same values that GraphicsState starts with. The mask screen and its marks stay;
// only its use is turned off.
void ResetDrawState() {
    gfx::GraphicsState& s = State();
    s.blendMode = BlendMode::None;
    s.blendParam = 255;
    s.brightness = 0xFFFFFFFFu;
    s.sampling = SamplingMode::Nearest;
    s.maskUse = false;
    s.target = kBackBufferTarget;
}

bool SetDrawTarget(int image) {
    // An invalid handle is refused and the previous target stays in place.
    if (image != kBackBufferTarget && !State().images.Get(image)) return false;
    State().target = image;
    return true;
}

int DrawTarget() {
    gfx::GraphicsState& s = State();
    // This looks only at whether the handle is still live, whereas TargetSurface also gives up a
    // target that has no pixels left.
    if (s.target != kBackBufferTarget && !s.images.Get(s.target)) s.target = kBackBufferTarget;
    return s.target;
}

ImageSize DrawTargetSize() {
    auto surface = gfx::TargetSurface();
    if (!surface) return {};
    return {surface->width, surface->height};
}

void ClearDrawTarget() {
    auto surface = gfx::TargetSurface();
    if (!surface || surface->height < 1 || surface->width < 1) return;
    // An image with alpha is cleared to transparent, an opaque target to black. The pixels are
    // written directly, so neither the blend mode nor the mask screen affects a clear.
    const uint32_t clear = surface->hasAlpha ? 0u : 0xFF000000u;
    // The first row is filled, the others are copies of it: a screen-sized clear then costs a
    // row of stores and block copies, also where the fill loop is instrumented (fuzzing builds).
    const uint32_t* first = surface->Row(0);
    std::fill_n(surface->Row(0), surface->width, clear);
    const size_t rowBytes = static_cast<size_t>(surface->width) * sizeof(uint32_t);
    // Each row is addressed through the stride, so clearing a derived image leaves the rest of its
    // store untouched.
    for (int y = 1; y < surface->height; ++y) std::memcpy(surface->Row(y), first, rowBytes);
}

}  // namespace platform
