// The loads that give a picture its image: from the picture image cache (with the screen captures
// and movies), and as a copy of the file that belongs to the picture alone (declared in
// picture.h).
#include <algorithm>
#include <optional>

#include "catalogue/message_catalogue.h"
#include "core/error_front.h"
#include "core/running_position.h"
#include "data/game_files.h"
#include "data/paths.h"
#include "pictures/frame_change.h"
#include "pictures/picture.h"
#include "pictures/picture_image_cache.h"
#include "pictures/picture_private_images.h"
#include "platform/crt.h"
#include "platform/graphics.h"
#include "platform/movie.h"
#include "services/image_failures.h"
#include "state/screen_state.h"

namespace {

// What a string read that failed gives: no file is looked for and nothing is reported.
constexpr const char* kFailedStringRead = "<<ERROR>>";
// A path holding one of these names a movie that starts again at its end.
constexpr const char* kLoopMarks[] = {"_loop.", "_LOOP."};
// Movie volumes are percentages; 100 plays at full volume.
constexpr int32_t kFullMovieVolume = 100;
constexpr int32_t kNormalMovieSpeed = 100;
// The cube of 100 - V is divided by this to give the kit's 0..10000 scale.
constexpr int64_t kVolumeCubeDivisor = 100;
constexpr int64_t kPercent = 100;

// A name that begins with one "<" (not the "<<" of a folder placeholder) names a screen capture.
bool IsSpecialName(const std::string& name) {
    return name.starts_with("<") && !name.starts_with("<<");
}

// The capture a special name shows (in any letter case, as the cache compares names); nullopt for
// a name that is none of them.
std::optional<int32_t> CaptureOfName(const std::string& name) {
    const std::string key = PictureImageKey(name);
    if (key == PictureImageKey(kScreenshotName)) return CurrentScreenState.fullCaptureGraph;
    if (key == PictureImageKey(kMapScreenshotName)) return CurrentScreenState.mapCaptureGraph;
    return std::nullopt;
}

void ReportMissingFile(const std::string& name, const std::string& path) {
    if (name.empty() || name == kFailedStringRead || !FirstImageFailure(path)) return;
    ShowErrorPopup(true, GetLocalizedText(u"【ピクチャ表示】ファイル読み込みエラー"),
                   platform::FormatText(GetLocalizedText(u"%s が見つかりません"), path.c_str()),
                   ExecutionPositionText());
}

struct CellDivision {
    int32_t across = 1, down = 1;
    int32_t cellWidth = 0, cellHeight = 0;
};

// The division of a width x height image into across x down cells. A division larger than the
// image is reported and becomes one cell.
CellDivision DivisionOf(int32_t width, int32_t height, int32_t across, int32_t down) {
    if (across > width || down > height) {
        ShowErrorPopup(true,
                       platform::FormatText(
                           GetLocalizedText(u"分割数が画像サイズより大きすぎます！ 横%d分割 縦%d分割  サイズX=%d Y=%d"),
                           across, down, width, height),
                       ExecutionPositionText(), "");
        across = down = 1;
    }
    return {across, down, width / across, height / down};
}

// Whether a loaded path's name makes the movie loop.
bool LoopsByName(const std::string& path) {
    return std::any_of(std::begin(kLoopMarks), std::end(kLoopMarks),
                       [&](const char* mark) { return path.find(mark) != std::string::npos; });
}

// Opens an image file (or a movie) of the game; -1 after a reported failure.
int32_t OpenImageFile(const std::string& name, const std::string& path) {
    if (!GameFileExists(path)) {
        ReportMissingFile(name, path);
        return -1;
    }
    const int32_t image = platform::LoadImage(path);
    if (image == -1) ReportUnmadeImage(path);
    return image;
}

// The picture takes an image of width x height divided as `division` into `cells`; the cell size
// it had becomes the start of its change.
void TakeImage(Picture& p, int32_t image, std::vector<int32_t> cells, int32_t width, int32_t height,
               const CellDivision& division) {
    p.graph = image;
    p.cellWidthStart = p.cellWidth;
    p.cellHeightStart = p.cellHeight;
    p.patternGraphs = std::move(cells);
    p.imageWidth = width;
    p.imageHeight = height;
    p.cellWidth = division.cellWidth;
    p.cellHeight = division.cellHeight;
    p.shapeKind = kShapeKindImage;
    p.shapeFilled = 1;
    // The division of the cells, so that divX x divY always counts patternGraphs.
    p.divX = division.across;
    p.divY = division.down;
}

// Starts a movie that was just opened: it plays on by itself and stops at its end (the picture
// update restarts a looping one). Not a movie: only movieLoop is set, to -1.
void StartMovie(Picture& p, int32_t image, const std::string& path) {
    p.movieLoop = -1;
    if (!platform::PlayMovie(image, platform::MovieEnd::Stop)) return;
    platform::SeekMovie(image, 0);
    platform::PlayMovie(image, platform::MovieEnd::Stop);
    platform::SetMovieVolume(image, CorrectedMovieVolume(kFullMovieVolume));
    p.movieLoop = LoopsByName(path) ? 1 : 0;
    p.moviePosition = 0;
    p.moviePlaying = 1;
    p.movieVolume = kFullMovieVolume;
    p.movieSpeed = kNormalMovieSpeed;
}

// A new handle onto the pixels of an image that the cache holds for the same file in another
// division, so that one file is decoded once however many divisions pictures ask of it, and the
// stamp of the file they came from; -1 when it holds none of the file as it stands now (or only a
// movie, which plays in its own handle, or a capture it borrows).
int32_t SharedImageOf(const std::string& key, platform::FileStamp& stamp) {
    const int32_t index = FindCurrentImageOfFile(key);
    if (index < 0) return -1;
    const PictureImageEntry& entry = ThePictureImageCache.entries[static_cast<size_t>(index)];
    stamp = entry.stamp;
    return platform::MakeDerivedImage(entry.graph, 0, 0, entry.width, entry.height);
}

// A new image holding the pixels the cache holds for the file of `key` as it stands now, so that
// a copy of a file for one picture does not decode it again; -1 when the cache holds none (or
// only a movie, which plays in a handle of its own, or a capture it borrows).
int32_t CopyOfCachedFile(const std::string& key) {
    const int32_t index = FindCurrentImageOfFile(key);
    if (index < 0) return -1;
    const PictureImageEntry& entry = ThePictureImageCache.entries[static_cast<size_t>(index)];
    return CopyPictureImage(entry.graph, entry.width, entry.height, true);
}

// Appends the cache entry of an image just opened (borrowed when it is a screen capture); its index.
int32_t AddEntry(const std::string& name, const std::string& key, int32_t image, bool borrowed, int32_t flags,
                 int32_t divX, int32_t divY, const platform::FileStamp& stamp) {
    const platform::ImageSize size = platform::GetImageSize(image);
    CellDivision division = DivisionOf(size.width, size.height, divX, divY);
    // Cells the cache has no more room for are cut 1 x 1, as a division larger than the image is
    // (a division of kPictureCellLimit cells or more cuts none and takes no room). Both counts are
    // at most an image side here, so the product fits in 64 bits.
    const int64_t cells = int64_t{division.across} * division.down;
    if (cells < kPictureCellLimit && !PictureCellsFit(cells)) division = {1, 1, size.width, size.height};
    PictureImageEntry entry;
    entry.name = name;
    entry.key = key;
    entry.divX = divX;
    entry.divY = divY;
    entry.cellDivX = division.across;
    entry.cellDivY = division.down;
    entry.graph = image;
    entry.ownsGraph = !borrowed;
    entry.flags = flags;
    entry.width = size.width;
    entry.height = size.height;
    entry.cellWidth = division.cellWidth;
    entry.cellHeight = division.cellHeight;
    entry.stamp = stamp;
    entry.cellGraphs = CutPictureCells(image, division.across, division.down, division.cellWidth, division.cellHeight);
    return AddPictureImage(std::move(entry));
}

}  // namespace

int32_t MovieKitVolume(int64_t percent) {
    // Above 100 the formula would pass the kit's top; below 0 its bottom. Within 0..100 the cube
    // stays below 10^6.
    const int64_t quiet = kFullMovieVolume - std::clamp<int64_t>(percent, 0, kFullMovieVolume);
    return static_cast<int32_t>(platform::kMovieVolumeMax - quiet * quiet * quiet / kVolumeCubeDivisor);
}

int32_t CorrectedMovieVolume(int32_t volume) {
    // 64 bits: the volume and the correction both come from events.
    return MovieKitVolume(int64_t{volume} * CurrentScreenState.bgmVolumeCorrection / kPercent);
}

int64_t PictureCellCount(int32_t across, int32_t down) {
    if (across < 1 || down < 1) return 0;
    const int64_t count = int64_t{across} * down;
    return count < kPictureCellLimit ? count : 0;
}

std::vector<int32_t> CutPictureCells(int32_t image, int32_t across, int32_t down, int32_t cellWidth,
                                     int32_t cellHeight) {
    std::vector<int32_t> cells;
    const int64_t count = PictureCellCount(across, down);
    if (count == 0) return cells;
    cells.reserve(static_cast<size_t>(count));
    for (int32_t r = 0; r < down; ++r)
        for (int32_t c = 0; c < across; ++c)
            // Sizes may come from save data: the corners are formed in 64 bits (a cell beyond the
            // image is cut to nothing and gives -1).
            cells.push_back(platform::MakeDerivedImage(image, SaturateToInt32(int64_t{c} * cellWidth),
                                                       SaturateToInt32(int64_t{r} * cellHeight), cellWidth,
                                                       cellHeight));
    return cells;
}

bool Picture::LoadImage(int32_t wantedDivX, int32_t wantedDivY, const std::string& name) {
    // The callers give at least 1; a lower count would divide by zero.
    wantedDivX = std::max(wantedDivX, 1);
    wantedDivY = std::max(wantedDivY, 1);
    const std::string key = PictureImageKey(name);
    int32_t index = FindPictureImage(key, wantedDivX, wantedDivY);
    // An entry that borrows a capture the screen state has replaced since holds a stale image.
    if (index >= 0) {
        const PictureImageEntry& entry = ThePictureImageCache.entries[static_cast<size_t>(index)];
        if (!entry.ownsGraph && CaptureOfName(name) != entry.graph) {
            ReleasePictureImage(static_cast<size_t>(index));
            index = -1;
        }
    }
    if (index < 0) {
        const std::string path = PictureImagePath(name);
        int32_t image = -1;
        platform::FileStamp stamp;
        bool decoded = false;
        const bool special = IsSpecialName(name);
        if (special) {
            const std::optional<int32_t> capture = CaptureOfName(name);
            if (!capture) {
                ReportMissingFile(name, path);
                return false;
            }
            if (!platform::IsImage(*capture)) {
                // No capture was taken yet: the picture shows nothing until the capture is made
                // and reloads it (ReloadImagesOfFile), and the cache keeps no entry meanwhile.
                TakeImage(*this, *capture, {}, 0, 0, {wantedDivX, wantedDivY, 0, 0});
                isMovie = 0;
                movieLoop = 0;
                return true;
            }
            image = *capture;
        } else {
            image = SharedImageOf(key, stamp);
            if (image == -1) {
                // Taken before the file is read: a file written while it is read is read again
                // for the next division.
                stamp = PictureImageStamp(path);
                image = OpenImageFile(name, path);
                decoded = true;
            }
            if (image == -1) return false;
        }
        isMovie = IsVideoFileName(path) ? 1 : 0;
        StartMovie(*this, image, path);
        const int32_t flags = (isMovie == 1 ? kPictureImageMovie : 0) | (movieLoop == 1 ? kPictureImageLoops : 0);
        // The screen state owns its captures and deletes them when it takes the next one.
        index = AddEntry(name, key, image, special, flags, wantedDivX, wantedDivY, stamp);
        if (decoded) NoteDecodedPictureImage(ThePictureImageCache.entries[static_cast<size_t>(index)]);
    }
    const PictureImageEntry& entry = ThePictureImageCache.entries[static_cast<size_t>(index)];
    TakeImage(*this, entry.graph, entry.cellGraphs, entry.width, entry.height,
              {entry.cellDivX, entry.cellDivY, entry.cellWidth, entry.cellHeight});
    isMovie = (entry.flags & kPictureImageMovie) != 0 ? 1 : 0;
    movieLoop = (entry.flags & kPictureImageLoops) != 0 ? 1 : 0;
    return true;
}

bool Picture::LoadPrivateImage(int32_t wantedDivX, int32_t wantedDivY, const std::string& name) {
    const std::string path = PictureImagePath(name);
    int32_t image = CopyOfCachedFile(PictureImageKey(name));
    if (image == -1) image = OpenImageFile(name, path);
    if (image == -1) return false;
    const platform::ImageSize size = platform::GetImageSize(image);
    const CellDivision division = DivisionOf(size.width, size.height, std::max(wantedDivX, 1), std::max(wantedDivY, 1));
    // A file decoded here may have grown since the caller measured the copy by the shared image.
    // Nothing is reported: the caller then copies the shared image, which it measured to fit.
    const int64_t pixels = int64_t{size.width} * size.height;
    if (!PrivateCopyFits(pixels, 1 + PictureCellCount(division.across, division.down))) {
        platform::DeleteImage(image);
        return false;
    }
    TakeImage(*this, image,
              CutPictureCells(image, division.across, division.down, division.cellWidth, division.cellHeight),
              size.width, size.height, division);
    isMovie = IsVideoFileName(path) ? 1 : 0;
    return true;
}
