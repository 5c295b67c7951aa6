// Puts the drawing side back to its start state around a test: no images (so no movies), soft
// images or mask images, no mask screen, the default draw state, file reader and movie opener.
#pragma once

#include <cstddef>  // pixel_buffer.h uses size_t without including it
#include <cstdint>
#include <vector>

#include "platform/pixel_buffer.h"

namespace testsupport {

class FreshGraphics {
public:
    FreshGraphics();
    ~FreshGraphics();
    FreshGraphics(const FreshGraphics&) = delete;
    FreshGraphics& operator=(const FreshGraphics&) = delete;
};

// The same start state but for the images, which stay (a caller that keeps a draw target).
void ResetGraphicsKeepingImages();

// Builds a pixel buffer from rows of 0xAARRGGBB premultiplied pixels.
platform::PixelBuffer Pixels(int width, int height, std::vector<uint32_t> values);

}  // namespace testsupport
