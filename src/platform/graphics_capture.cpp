// Captures of the draw target into images, and screenshots as PNG and JPEG files.
#include <algorithm>

#include "platform/graphics_internal.h"
#include "platform/png_file.h"

namespace platform {

namespace gfx {

// Copies through a separate buffer from ReadDrawTarget, which cuts the rectangle to the target;
// the offsets below put the cut part back in its place, and destination pixels outside that part
// keep their old values.
void CopyFromTarget(int x1, int y1, int x2, int y2, uint32_t* dst, int dstStride, int dstWidth, int dstHeight,
                    bool forceOpaque) {
    // Read first, then write: the destination may share pixels with the target.
    PixelBuffer part = ReadDrawTarget(x1, y1, x2, y2);
    const int left = std::min(x1, x2), top = std::min(y1, y2);
    // How far the cut moved the top-left corner: with left = -10, offsetX is 10, so target column
    // 0 lands in destination column 10. Neither offset can be negative, so the loops check only
    // the far edges.
    const int64_t offsetX = int64_t{std::max(left, 0)} - left, offsetY = int64_t{std::max(top, 0)} - top;
    // Pixels are premultiplied, so setting alpha to 255 leaves the colours as they show over
    // black.
    const uint32_t force = forceOpaque ? 0xFF000000u : 0u;
    for (int y = 0; y < part.height; ++y) {
        const int64_t ty = y + offsetY;
        if (ty >= dstHeight) break;
        for (int x = 0; x < part.width; ++x) {
            const int64_t tx = x + offsetX;
            if (tx >= dstWidth) break;
            dst[static_cast<size_t>(ty) * dstStride + static_cast<size_t>(tx)] = part.At(x, y) | force;
        }
    }
}

}  // namespace gfx

PixelBuffer ReadDrawTarget(int x1, int y1, int x2, int y2) {
    auto target = gfx::TargetSurface();
    if (!target) return {};
    // The corners may come in either order; both are clamped, so a rectangle wholly outside
    // collapses to zero width or height.
    const int left = std::clamp(std::min(x1, x2), 0, target->width),
              right = std::clamp(std::max(x1, x2), 0, target->width);
    const int top = std::clamp(std::min(y1, y2), 0, target->height),
              bottom = std::clamp(std::max(y1, y2), 0, target->height);
    if (right <= left || bottom <= top) return {};
    PixelBuffer out(right - left, bottom - top);
    for (int y = top; y < bottom; ++y)
        std::copy_n(target->Row(y) + left, right - left, out.pixels.data() + static_cast<size_t>(y - top) * out.width);
    return out;
}

bool CaptureDrawTarget(int image, int x1, int y1, int x2, int y2) {
    auto surface = gfx::ImageSurface(image);
    if (!surface) return false;
    // Succeeds for any valid image, even when the rectangle misses the target and nothing is
    // copied.
    gfx::CopyFromTarget(x1, y1, x2, y2, surface->pixels, surface->stride, surface->width, surface->height,
                        !surface->hasAlpha);
    return true;
}

bool SaveDrawTargetPng(const std::string& path, int x1, int y1, int x2, int y2) {
    PixelBuffer pixels = ReadDrawTarget(x1, y1, x2, y2);
    // With no pixels left after the cut, no file is written and the result is false.
    return pixels.width > 0 && SavePng(path, pixels);
}

bool SaveDrawTargetJpeg(const std::string& path, int x1, int y1, int x2, int y2, int quality, JpegChroma chroma) {
    PixelBuffer pixels = ReadDrawTarget(x1, y1, x2, y2);
    return pixels.width > 0 && SaveJpeg(path, pixels, quality, chroma);
}

}  // namespace platform
