// The mask screen and mask images of graphics.h. The mask screen is kept as what it lets through
// (255 where its value is 0, 0 where it is 1), which BlendRow multiplies into each source pixel.
#include <algorithm>

#include "platform/graphics_internal.h"
#include "platform/window.h"

namespace platform {

using gfx::MaskImage;
using gfx::State;

namespace {

constexpr uint8_t kLetThrough = 255;
constexpr uint8_t kHoldBack = 0;

// Any value other than 0 holds back, negative ones included.
uint8_t AllowFor(int value) {
    return value == 0 ? kLetThrough : kHoldBack;
}

// A pixel at least half bright (its brightest channel over black) marks the mask.
constexpr uint32_t kMarkLevel = 128;

int AddMaskImage(const PixelBuffer& pixels) {
    MaskImage mask;
    mask.width = pixels.width;
    mask.height = pixels.height;
    mask.marked.resize(pixels.pixels.size());
    for (size_t i = 0; i < pixels.pixels.size(); ++i) {
        const uint32_t p = pixels.pixels[i];
        // Only the colour channels are compared; alpha is not read. Grey 128 marks a pixel and
        // grey 127 does not, while pure red at 255 does.
        const uint32_t brightest = std::max({(p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF});
        mask.marked[i] = brightest >= kMarkLevel ? 1 : 0;
    }
    return State().maskImages.Add(std::move(mask));
}

}  // namespace

// Sizes the mask screen to the back buffer as it is now and lets everything through. Calling it
// again discards the old marks but leaves mask use as it was. Without a back buffer it returns
// false and changes nothing.
bool CreateMaskScreen() {
    const PixelBuffer& back = BackBuffer();
    if (back.width < 1 || back.height < 1) return false;
    gfx::GraphicsState& s = State();
    s.maskExists = true;
    s.maskWidth = back.width;
    s.maskHeight = back.height;
    s.maskAllow.assign(static_cast<size_t>(back.width) * back.height, kLetThrough);
    return true;
}

void DeleteMaskScreen() {
    gfx::GraphicsState& s = State();
    s.maskExists = false;
    // Switched off here because SetMaskUse ignores calls while no mask screen exists, and a mask
    // screen created later would otherwise start in use.
    s.maskUse = false;
    s.maskWidth = s.maskHeight = 0;
    s.maskAllow.clear();
}

bool MaskScreenExists() {
    return State().maskExists;
}

void FillMaskScreen(int value) {
    gfx::GraphicsState& s = State();
    if (!s.maskExists) return;
    std::fill(s.maskAllow.begin(), s.maskAllow.end(), AllowFor(value));
}

int LoadMaskImage(const std::string& gamePath) {
    auto bytes = ReadGameFile(gamePath);
    if (!bytes) return -1;
    return LoadMaskImageFromBytes(bytes->data(), bytes->size());
}

int LoadMaskImageFromBytes(const void* data, size_t size) {
    auto pixels = DecodeImage(data, size);
    if (!pixels) return -1;
    return AddMaskImage(*pixels);
}

// Writes the value wherever the mask image is marked, and returns false only for an invalid
// handle.
bool DrawMaskImage(int maskImage, int x, int y, int value) {
    gfx::GraphicsState& s = State();
    const MaskImage* mask = s.maskImages.Get(maskImage);
    if (!mask) return false;
    // With no mask screen there is nothing to write, but the handle was valid, so this still
    // counts as success.
    if (!s.maskExists) return true;
    const uint8_t allow = AllowFor(value);
    // The sums are taken in 64 bits so that a position near the int limits cannot overflow.
    const int64_t left = std::max<int64_t>(x, 0), right = std::min<int64_t>(int64_t{x} + mask->width, s.maskWidth);
    const int64_t top = std::max<int64_t>(y, 0), bottom = std::min<int64_t>(int64_t{y} + mask->height, s.maskHeight);
    for (int64_t ty = top; ty < bottom; ++ty) {
        // Subtracting y gives the row inside the mask image: drawn at y = -5, screen row 0 reads
        // mask row 5.
        const uint8_t* marks = mask->marked.data() + static_cast<size_t>(ty - y) * mask->width;
        uint8_t* row = s.maskAllow.data() + static_cast<size_t>(ty) * s.maskWidth;
        // Unmarked pixels keep the value they had, so several mask images can be drawn over one
        // another.
        for (int64_t tx = left; tx < right; ++tx)
            if (marks[tx - x]) row[tx] = allow;
    }
    return true;
}

ImageSize GetMaskImageSize(int maskImage) {
    const MaskImage* mask = State().maskImages.Get(maskImage);
    if (!mask) return {};
    return {mask->width, mask->height};
}

void DeleteMaskImage(int maskImage) {
    State().maskImages.Remove(maskImage);
}
void DeleteAllMaskImages() {
    State().maskImages.Clear();
}

// Turns the stored bytes back into mask values, 0 for let through and 1 for held back, row by row.
// The result is empty when there is no mask screen.
std::vector<uint8_t> ReadMaskScreen() {
    std::vector<uint8_t> values;
    values.reserve(State().maskAllow.size());
    for (uint8_t allow : State().maskAllow) values.push_back(allow == kLetThrough ? 0 : 1);
    return values;
}

}  // namespace platform
