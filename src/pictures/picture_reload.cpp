// The reload of the pictures' images after a screen reset or after a file was written anew
// (ReloadPictures and ReloadImagesOfFile, declared in picture_list.h).
#include <algorithm>
#include <map>

#include "pictures/picture.h"
#include "pictures/picture_image_cache.h"
#include "pictures/picture_list.h"
#include "pictures/picture_private_images.h"
#include "platform/graphics.h"
#include "services/mask_screen.h"
#include "state/screen_state.h"

namespace {

constexpr int kReloadInPlace = 0;
// The cells of a frame picture (its divX and divY are its size in pixels).
constexpr int32_t kFrameCells = 3;
// A cut form: "<CUT/X" x1 "-" x2 "/Y" y1 "-" y2 ">" and the image name; the shortest is 14 bytes.
constexpr const char* kCutPrefix = "<CUT/X";
constexpr size_t kShortestCutForm = 14;
// The end of a cut form's rectangle.
constexpr char kCutEnd = '>';

// The image a picture's name shows: for a cut form, the name after its rectangle.
std::string ImageNameOf(const std::string& name) {
    if (!name.starts_with(kCutPrefix) || name.size() < kShortestCutForm) return name;
    const size_t end = name.find(kCutEnd);
    return end == std::string::npos ? name : name.substr(end + 1);
}

bool IsCaptureName(const std::string& name) {
    const std::string key = PictureImageKey(name);
    return key == PictureImageKey(kScreenshotName) || key == PictureImageKey(kMapScreenshotName);
}

// An image an entry was loaded into anew, and the stamp of the file it was read from.
struct RemadeImage {
    int32_t graph = -1;
    platform::FileStamp stamp;
};

// Loads an entry's file anew into new handles and cuts its cells again, in the division its cells
// were made for (a division larger than the new image, or one the cache has no more room for,
// gives one cell, as a load does). With `shared` (the image just loaded anew for another entry of
// the same file) the entry takes a new handle onto its pixels instead of decoding the file again.
void RecreateEntry(PictureImageEntry& entry, const std::string& path, const RemadeImage& shared) {
    for (int32_t cell : entry.cellGraphs) platform::DeleteImage(cell);
    ThePictureImageCache.cellCount -= static_cast<int64_t>(entry.cellGraphs.size());
    entry.cellGraphs.clear();
    platform::DeleteImage(entry.graph);
    entry.graph = -1;
    if (shared.graph != -1) {
        const platform::ImageSize size = platform::GetImageSize(shared.graph);
        entry.graph = platform::MakeDerivedImage(shared.graph, 0, 0, size.width, size.height);
        entry.stamp = shared.stamp;
    }
    if (entry.graph == -1) {
        entry.stamp = PictureImageStamp(path);
        entry.graph = platform::LoadImage(path);
        if (entry.graph != -1) NoteDecodedPictureImage(entry);
    }
    const platform::ImageSize size = platform::GetImageSize(entry.graph);
    if (entry.cellDivX > size.width || entry.cellDivY > size.height) entry.cellDivX = entry.cellDivY = 1;
    // Both counts are at most an image side here, so the product fits in 64 bits.
    const int64_t cells = int64_t{entry.cellDivX} * entry.cellDivY;
    if (cells < kPictureCellLimit && !PictureCellsFit(cells)) entry.cellDivX = entry.cellDivY = 1;
    entry.width = size.width;
    entry.height = size.height;
    entry.cellWidth = size.width / std::max(entry.cellDivX, 1);
    entry.cellHeight = size.height / std::max(entry.cellDivY, 1);
    if (entry.graph == -1) return;
    entry.cellGraphs = CutPictureCells(entry.graph, entry.cellDivX, entry.cellDivY, entry.cellWidth, entry.cellHeight);
    ThePictureImageCache.cellCount += static_cast<int64_t>(entry.cellGraphs.size());
}

// Reloads an entry's file into its whole-image handle; its cells stay as they are. The entry takes
// the size the file has now, so that a new division of a file that grew shares all of it.
void ReloadEntryInPlace(PictureImageEntry& entry, const std::string& path) {
    const platform::FileStamp stamp = PictureImageStamp(path);
    if (!platform::ReloadImage(entry.graph, path)) return;
    const platform::ImageSize size = platform::GetImageSize(entry.graph);
    entry.width = size.width;
    entry.height = size.height;
    entry.stamp = stamp;
    NoteDecodedPictureImage(entry);
}

// Whether a reload keeps the cell size a picture had (the same file loaded again) or takes the
// size of a file that was written anew.
enum class CellSize { Keep, FromFile };

// A picture takes its image again from where it came from: its file (the same division, for a
// frame its nine cells), the part of it that its cut names, or the remade screen capture; then its
// filters make its private copy again. Its values stay as they were; only its handles change, and
// with CellSize::FromFile its cells take the new file's size, no larger than its cut.
void ReloadPicture(Picture& p, CellSize size) {
    if (p.isString && !p.isShape) return;
    if (p.isShape && p.shapeKind != kShapeKindImage) return;
    const std::string name = ImageNameOf(p.fileName);
    if (name.empty()) return;
    if (name.starts_with("<") && !name.starts_with("<<") && !IsCaptureName(name)) return;

    if (p.privateGraph != -1) {
        DeletePrivateCopy(p.privateGraph, p.patternGraphs);
        p.privateGraph = -1;
        // Hold no handle just deleted, should the load below fail.
        p.graph = p.sharedGraph;
        p.patternGraphs = p.sharedPatternGraphs;
        p.sharedGraph = -1;
    }
    const Picture before = p;
    if (p.isShape) {
        p.LoadImage(kFrameCells, kFrameCells, name);
    } else {
        p.LoadImage(p.divX, p.divY, name);
    }
    // A cut picture's cells are no larger than its cut; a frame's division is its size; a movie
    // resumes where it was.
    if (size == CellSize::Keep) {
        p.cellWidth = before.cellWidth;
        p.cellHeight = before.cellHeight;
        p.cellWidthStart = before.cellWidthStart;
        p.cellHeightStart = before.cellHeightStart;
    } else if (p.cut == 1) {
        p.cellWidth = p.cellWidthStart = std::min(p.cellWidth, p.cutWidth);
        p.cellHeight = p.cellHeightStart = std::min(p.cellHeight, p.cutHeight);
    }
    p.divX = before.divX;
    p.divY = before.divY;
    p.moviePosition = before.moviePosition;
    p.moviePlaying = before.moviePlaying;
    p.movieVolume = before.movieVolume;
    p.movieSpeed = before.movieSpeed;
    p.ReapplyFilters();
}

}  // namespace

void ReloadPictures(int recreate) {
    // Per file, the image its first entry was loaded into anew (movies excepted: each plays in a
    // handle of its own).
    std::map<std::string, RemadeImage> remade;
    for (PictureImageEntry& entry : ThePictureImageCache.entries) {
        // A screen capture is no file: its pictures take the remade capture below.
        if (!entry.ownsGraph) continue;
        const std::string path = PictureImagePath(entry.name);
        if (recreate == kReloadInPlace) {
            // A movie keeps playing in its handle.
            if ((entry.flags & kPictureImageMovie) == 0) ReloadEntryInPlace(entry, path);
        } else if ((entry.flags & kPictureImageMovie) != 0) {
            RecreateEntry(entry, path, {});
        } else {
            const auto [it, first] = remade.try_emplace(entry.key);
            RecreateEntry(entry, path, it->second);
            if (first) it->second = {entry.graph, entry.stamp};
        }
    }
    for (Picture& picture : ActivePictures.pictures)
        if (picture.moviePosition >= 0) picture.movieReapply = 1;
    CurrentScreenState.CaptureScreen(kCaptureRebuild);
    for (Picture& picture : ActivePictures.pictures) {
        // The remade captures are new images in either case; files only change handles when
        // they were loaded anew.
        if (recreate != kReloadInPlace || IsCaptureName(ImageNameOf(picture.fileName)))
            ReloadPicture(picture, CellSize::Keep);
    }
    ScreenMask.Replay();
}

void ReloadImagesOfFile(const std::string& fileKey) {
    const std::string key = PictureImageKey(fileKey);
    ReleasePictureImagesOfFile(key);
    // A cut picture shows the file named after its rectangle.
    for (Picture& picture : ActivePictures.pictures) {
        const std::string name = ImageNameOf(picture.fileName);
        if (!name.empty() && PictureImageKey(name) == key) ReloadPicture(picture, CellSize::FromFile);
    }
}
