// Inside the platform layer only: the state behind graphics.h that its source files share (the
// handle tables, the draw state, the mask screen) and the views of images and of the draw target
// that the drawing code works on.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "platform/blend.h"
#include "platform/graphics.h"
#include "platform/handle_table.h"

namespace platform::gfx {

// Largest side and area of any image we make, so that a damaged or hostile file cannot ask for
// gigabytes (16384 x 16384 pixels is 1 GiB of ARGB already).
constexpr int kMaxImageSide = 16384;
constexpr int64_t kMaxImagePixels = int64_t{1} << 26;

// Whether width x height is a size we are willing to allocate.
inline bool IsAllowedSize(int width, int height) {
    return width >= 1 && height >= 1 && width <= kMaxImageSide && height <= kMaxImageSide &&
           int64_t{width} * height <= kMaxImagePixels;
}

// One image handle: a rectangle of a pixel store that derived images share.
struct ImageRecord {
    std::shared_ptr<PixelBuffer> store;
    int x = 0, y = 0, width = 0, height = 0;
    bool hasAlpha = true;  // false: an off-screen target that stays opaque
};

// A mask image: 1 where a pixel is marked.
struct MaskImage {
    int width = 0, height = 0;
    std::vector<uint8_t> marked;
};

struct GraphicsState {
    HandleTable<ImageRecord> images{1};
    HandleTable<PixelBuffer> softImages{2};
    HandleTable<MaskImage> maskImages{3};

    BlendMode blendMode = BlendMode::None;
    int blendParam = 255;
    uint32_t brightness = 0xFFFFFFFFu;
    SamplingMode sampling = SamplingMode::Nearest;
    bool maskUse = false;
    int target = kBackBufferTarget;

    // The mask screen, stored as what it lets through: 255 where the mask value is 0, else 0.
    bool maskExists = false;
    int maskWidth = 0, maskHeight = 0;
    std::vector<uint8_t> maskAllow;

    GameFileReader fileReader;
};

GraphicsState& State();

// A writable rectangle of pixels: the draw target.
struct Surface {
    uint32_t* pixels = nullptr;
    int stride = 0;  // in pixels
    int width = 0, height = 0;
    bool hasAlpha = false;
    uint32_t* Row(int y) const { return pixels + static_cast<size_t>(y) * stride; }
};

// A readable rectangle of pixels: an image being drawn.
struct ImageView {
    const uint32_t* pixels = nullptr;
    int stride = 0;
    int width = 0, height = 0;
    const uint32_t* Row(int y) const { return pixels + static_cast<size_t>(y) * stride; }
};

// The view of a live image, cut to its store (which a reload may have shrunk); nullopt when the
// handle is invalid or nothing is left.
std::optional<ImageView> ViewImage(int image);
// The same rectangle as a writable surface (for filters and drawing into images).
std::optional<Surface> ImageSurface(int image);
// The current draw target; nullopt when it has no pixels (no window opened yet).
std::optional<Surface> TargetSurface();

// The blend setup of the current draw state.
blend::Setup CurrentSetup(bool opaqueSource);

// Blends n source pixels onto target row y from column x (the caller has clipped the span to the
// surface), through the mask screen when mask use is on. `coverage`, when given, scales the
// source pixels first (shape edges, rule images).
void BlendRow(const Surface& target, int x, int y, int n, const uint32_t* src, const uint8_t* coverage,
              const blend::Setup& setup);
// Blends a block of `rows` rows of n source pixels (row stride srcStride pixels) onto the target
// from (x, y), as BlendRow does row by row; the caller has clipped the block to the surface.
void BlendBlock(const Surface& target, int x, int y, int n, int rows, const uint32_t* src, size_t srcStride,
                const blend::Setup& setup);
// The same with one source pixel value for the whole span.
void BlendSolidRow(const Surface& target, int x, int y, int n, uint32_t src, const blend::Setup& setup);

// Copies the rectangle (x1, y1)-(x2, y2) of the draw target, cut to the target, to dst: target
// pixel (x, y) goes to dst (x - x1, y - y1) when that lies within dstWidth x dstHeight. With
// forceOpaque the copies get alpha 255 (the colours as they show over black).
void CopyFromTarget(int x1, int y1, int x2, int y2, uint32_t* dst, int dstStride, int dstWidth, int dstHeight,
                    bool forceOpaque);

// Blends `colour` (0x..RRGGBB, opaque) scaled by the coverage bytes onto the span.
void BlendCoverageRow(const Surface& target, int x, int y, int n, uint32_t colour, const uint8_t* coverage,
                      const blend::Setup& setup);

// Stops and frees the movie that shows in an image, or every movie (movie.cpp); the image
// table calls them as it deletes images.
void ForgetMovie(int image);
void ForgetAllMovies();

// Clamps every colour channel to its alpha, so that pixels from outside keep the premultiplied
// invariant that the blend formulas rely on.
void MakeValidPremultiplied(PixelBuffer& pixels);

}  // namespace platform::gfx
