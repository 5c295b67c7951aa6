// Images and soft images of graphics.h: loading, derived images, sizes and deletion.
#include <algorithm>

#include "platform/files.h"
#include "platform/graphics_internal.h"
#include "platform/movie.h"

namespace platform {

using gfx::ImageRecord;
using gfx::State;

namespace {

// Gives the pixels a store of their own and registers a record covering all of it. Returns the new
// handle, or -1 for a size outside the limits.
int AddImage(PixelBuffer pixels, bool hasAlpha) {
    if (!gfx::IsAllowedSize(pixels.width, pixels.height)) return -1;
    ImageRecord record;
    // The sizes are read here because the pixels are moved into the store below.
    record.width = pixels.width;
    record.height = pixels.height;
    record.hasAlpha = hasAlpha;
    record.store = std::make_shared<PixelBuffer>(std::move(pixels));
    return State().images.Add(std::move(record));
}

// Puts new pixels into an existing image. An image that covers its whole store refills that
// store, so the images derived from it show the new pixels; a derived image gets a store of its
// own, leaving its source alone.
bool ReplacePixels(int image, PixelBuffer pixels) {
    ImageRecord* record = State().images.Get(image);
    if (!record || !gfx::IsAllowedSize(pixels.width, pixels.height)) return false;
    // This has to be worked out before the record's rectangle is overwritten below, since it
    // compares the old rectangle with the old store.
    const bool wholeStore = record->x == 0 && record->y == 0 && record->width == record->store->width &&
                            record->height == record->store->height;
    record->width = pixels.width;
    record->height = pixels.height;
    record->x = record->y = 0;
    // Assigning through the pointer changes the pixels for every record on this store. Those
    // records keep their old rectangles, and ViewImage cuts them to the new size: a 64 x 64 cell
    // at (64, 0) shows only 32 x 64 once the store has become 96 x 96.
    if (wholeStore)
        *record->store = std::move(pixels);
    else
        record->store = std::make_shared<PixelBuffer>(std::move(pixels));
    return true;
}

}  // namespace

void SetGameFileReader(GameFileReader reader) {
    State().fileReader = std::move(reader);
}

// When a reader is set its answer is final: a file it does not find is not looked for on disk
// afterwards.
std::optional<std::vector<uint8_t>> ReadGameFile(const std::string& gamePath) {
    if (State().fileReader) return State().fileReader(gamePath);
    return ReadFileBytes(ResolveGamePath(gamePath));
}

int LoadImage(const std::string& gamePath) {
    // The name alone decides this, before anything is read. Reloading through ReloadImage has no
    // such branch and decodes the file as a still image.
    if (IsMovieFileName(gamePath)) return LoadMovie(gamePath);
    auto bytes = ReadGameFile(gamePath);
    if (!bytes) return -1;
    return LoadImageFromBytes(bytes->data(), bytes->size());
}

int LoadImageFromBytes(const void* data, size_t size) {
    auto pixels = DecodeImage(data, size);
    if (!pixels) return -1;
    // Decoded images count as having alpha whatever their pixels hold, so drawing into one treats
    // it as a target with alpha.
    return AddImage(std::move(*pixels), true);
}

int MakeImageFromPixels(const PixelBuffer& pixels) {
    // Negative sides count as 0 so that they cannot turn into huge unsigned numbers. A -4 x 8
    // buffer without pixels therefore passes here, and the size check in AddImage then turns it
    // down with -1.
    if (pixels.pixels.size() != static_cast<size_t>(std::max(pixels.width, 0)) * std::max(pixels.height, 0)) return -1;
    // The caller's buffer is const, so the clamping to valid premultiplied pixels works on a copy.
    PixelBuffer copy = pixels;
    gfx::MakeValidPremultiplied(copy);
    return AddImage(std::move(copy), true);
}

bool ReloadImage(int image, const std::string& gamePath) {
    // Checked before the read so that an invalid handle costs no file access.
    if (!IsImage(image)) return false;
    auto bytes = ReadGameFile(gamePath);
    return bytes && ReloadImageFromBytes(image, bytes->data(), bytes->size());
}

bool ReloadImageFromBytes(int image, const void* data, size_t size) {
    if (!IsImage(image)) return false;
    auto pixels = DecodeImage(data, size);
    // The handle stays the same and so does its hasAlpha flag; only the pixels and the rectangle
    // change. If decoding fails, the old image is left as it was.
    return pixels && ReplacePixels(image, std::move(*pixels));
}

bool ReplaceImagePixels(int image, const PixelBuffer& pixels) {
    if (pixels.pixels.size() != static_cast<size_t>(std::max(pixels.width, 0)) * std::max(pixels.height, 0))
        return false;
    PixelBuffer copy = pixels;
    gfx::MakeValidPremultiplied(copy);
    return ReplacePixels(image, std::move(copy));
}

int MakeScreenImage(int width, int height, bool withAlpha) {
    // AddImage checks the size too, but only after the buffer exists; checking here keeps a bad
    // size from being allocated.
    if (!gfx::IsAllowedSize(width, height)) return -1;
    // An image with alpha starts fully transparent, one without starts opaque black.
    return AddImage(PixelBuffer(width, height, withAlpha ? 0u : 0xFF000000u), withAlpha);
}

// Clears an existing screen image for reuse instead of allocating another. It returns false, with
// nothing changed, unless the image has exactly the requested size and alpha and covers a whole
// store that no other record shares.
bool RenewScreenImage(int image, int width, int height, bool withAlpha) {
    ImageRecord* record = State().images.Get(image);
    // A use count above 1 means derived images show the same store, and filling it would wipe them
    // as well.
    if (!record || record->hasAlpha != withAlpha || record->x != 0 || record->y != 0 || record->width != width ||
        record->height != height || !record->store || record->store.use_count() != 1 ||
        record->store->width != width || record->store->height != height)
        return false;
    // The handle must behave like a freshly made image, so a movie playing in it is dropped and it
    // stops being the draw target, just as DeleteImage would do.
    gfx::ForgetMovie(image);
    if (State().target == image) State().target = kBackBufferTarget;
    record->store->Fill(withAlpha ? 0u : 0xFF000000u);
    return true;
}

int MakeDerivedImage(int source, int x, int y, int width, int height) {
    const ImageRecord* record = State().images.Get(source);
    if (!record) return -1;
    // Cut the rectangle to the source, in 64 bits so that no sum of the given ints can overflow.
    const int64_t x0 = std::max<int64_t>(x, 0), y0 = std::max<int64_t>(y, 0);
    // Beyond the right edge: x 80 and width 50 in a 100 wide source end at min(130, 100), leaving
    // 20 pixels. Before the left edge: x -10 and width 30 run from 0 to 20.
    const int64_t x1 = std::min<int64_t>(int64_t{x} + width, record->width);
    const int64_t y1 = std::min<int64_t>(int64_t{y} + height, record->height);
    if (x1 <= x0 || y1 <= y0) return -1;
    // Copying the record shares the store, so the pixels live until the last handle on them is
    // deleted, even if the source goes first.
    ImageRecord derived = *record;
    // The given position is relative to the source's rectangle, the stored one to the store, so
    // deriving from an already derived image adds up correctly.
    derived.x = record->x + static_cast<int>(x0);
    derived.y = record->y + static_cast<int>(y0);
    derived.width = static_cast<int>(x1 - x0);
    derived.height = static_cast<int>(y1 - y0);
    return State().images.Add(std::move(derived));
}

std::vector<int> DivideImage(int image, int across, int down) {
    std::vector<int> cells;
    const ImageSize size = GetImageSize(image);
    if (across < 1 || down < 1) return cells;
    // Whole-number division leaves the remainder out: 100 pixels across 3 gives cells of 33, and
    // the last column of pixels belongs to no cell.
    const int cellWidth = size.width / across, cellHeight = size.height / down;
    if (cellWidth < 1 || cellHeight < 1) return cells;
    cells.reserve(static_cast<size_t>(across) * down);
    // Cells are listed row by row, so the cell at (column, row) has index row * across + column.
    for (int row = 0; row < down; ++row)
        for (int column = 0; column < across; ++column)
            cells.push_back(MakeDerivedImage(image, column * cellWidth, row * cellHeight, cellWidth, cellHeight));
    return cells;
}

// Reports the handle's own rectangle. After a reload has shrunk the shared store, ViewImage and
// ReadImagePixels may give less than this.
ImageSize GetImageSize(int image) {
    const ImageRecord* record = State().images.Get(image);
    if (!record) return {};
    return {record->width, record->height};
}

bool IsImage(int image) {
    return State().images.Get(image) != nullptr;
}

PixelBuffer ReadImagePixels(int image) {
    auto view = gfx::ViewImage(image);
    if (!view) return {};
    PixelBuffer out(view->width, view->height);
    // Rows are copied one at a time because the view's rows lie a store width apart, while the
    // result is tightly packed.
    for (int y = 0; y < view->height; ++y)
        std::copy_n(view->Row(y), view->width, out.pixels.data() + static_cast<size_t>(y) * view->width);
    return out;
}

void DeleteImage(int image) {
    gfx::ForgetMovie(image);
    // Removing the record frees the pixels only if no other image shares the store. A deleted
    // target hands drawing back to the back buffer.
    if (State().images.Remove(image) && State().target == image) State().target = kBackBufferTarget;
}

void DeleteAllImages() {
    gfx::ForgetAllMovies();
    State().images.Clear();
    State().target = kBackBufferTarget;
}

int CountImages() {
    return State().images.Count();
}

// ---------------------------------------------------------------------------------------------
// Soft images

int MakeSoftImage(int width, int height) {
    if (!gfx::IsAllowedSize(width, height)) return -1;
    return State().softImages.Add(PixelBuffer(width, height, 0xFF000000u));
}

bool CaptureToSoftImage(int softImage, int x1, int y1, int x2, int y2) {
    PixelBuffer* soft = State().softImages.Get(softImage);
    if (!soft) return false;
    // The last argument makes the copied pixels opaque, which matches the hasAlpha value of false
    // that MakeImageFromSoftImage gives its image. Pixels of the soft image that the capture does
    // not reach keep their contents.
    gfx::CopyFromTarget(x1, y1, x2, y2, soft->pixels.data(), soft->width, soft->width, soft->height, true);
    return true;
}

int MakeImageFromSoftImage(int softImage) {
    const PixelBuffer* soft = State().softImages.Get(softImage);
    if (!soft) return -1;
    // The soft image is copied, so later captures into it do not show in the image made here.
    return AddImage(*soft, false);
}

void DeleteSoftImage(int softImage) {
    State().softImages.Remove(softImage);
}
void DeleteAllSoftImages() {
    State().softImages.Clear();
}

ImageSize GetSoftImageSize(int softImage) {
    const PixelBuffer* soft = State().softImages.Get(softImage);
    if (!soft) return {};
    return {soft->width, soft->height};
}

}  // namespace platform
