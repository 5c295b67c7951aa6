/*
 * Clears the drawing layer's global state, with one reset shared by the guard's constructor and
 * destructor, so a test neither inherits images nor leaves its own behind.
 */
#include "support/fresh_graphics.h"

#include "platform/graphics.h"
#include "platform/movie.h"

namespace testsupport {
namespace {

void Reset() {
    platform::DeleteAllImages();
    ResetGraphicsKeepingImages();
}

}  // namespace

void ResetGraphicsKeepingImages() {
    platform::DeleteAllSoftImages();
    platform::DeleteAllMaskImages();
    platform::DeleteMaskScreen();
    platform::ResetDrawState();
    platform::SetGameFileReader({});
    platform::SetMovieFileOpener({});
}

FreshGraphics::FreshGraphics() {
    Reset();
}
FreshGraphics::~FreshGraphics() {
    Reset();
}

platform::PixelBuffer Pixels(int width, int height, std::vector<uint32_t> values) {
    platform::PixelBuffer buffer(width, height);
    buffer.pixels = std::move(values);
    // Missing pixels become 0 and surplus ones are dropped: three values for a 2 x 2 buffer give a
    // fourth of 0.
    buffer.pixels.resize(static_cast<size_t>(width) * height);
    return buffer;
}

}  // namespace testsupport
