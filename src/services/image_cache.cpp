#include "services/image_cache.h"

#include <optional>
#include <utility>

#include "catalogue/message_catalogue.h"
#include "core/error_front.h"
#include "core/running_position.h"
#include "data/game_files.h"
#include "data/paths.h"
#include "platform/crt.h"
#include "platform/graphics.h"
#include "services/image_failures.h"

ImageCache TheImageCache;

namespace {

// ReloadCachedImages modes: refill the whole image in place, or make everything anew.
constexpr int kReloadInPlace = 0;
constexpr int kReloadAnew = 1;

// A name written as an absolute Windows path: a drive letter, a colon and a backslash.
bool IsDrivePath(const std::string& name) {
    return name.size() >= 3 && name[1] == ':' && name[2] == '\\';
}

// The bytes of an image file. A drive path names no file on this system: it is reported as
// missing rather than looked up relative to wherever the process happens to run.
std::optional<std::vector<uint8_t>> ReadImageFile(const std::string& path) {
    if (IsDrivePath(path)) return std::nullopt;
    return ReadGameFile(path);
}

struct Division {
    int across = 0;
    int down = 0;
};

// The cell counts that are stored and divided by: a count below 0, or one that would make cells
// narrower or shorter than one pixel, divides that way into nothing, so that an entry always holds
// 1 + across x down handles and a huge count from game data allocates nothing. A division into
// more cells than kMaxImageCells, or than `room`, divides into nothing both ways.
Division UsableDivision(int image, int across, int down, int64_t room) {
    const platform::ImageSize size = platform::GetImageSize(image);
    if (across < 0 || across > size.width) across = 0;
    if (down < 0 || down > size.height) down = 0;
    // Both counts are at most an image side here, so the product fits in 64 bits.
    const int64_t cells = int64_t{across} * down;
    if (cells > kMaxImageCells || cells > room) return {0, 0};
    return {across, down};
}

// The cells the cache can still take.
int64_t CacheRoom() {
    return kMaxCachedImageCells - TheImageCache.cellHandleCount;
}

// Appends the cells of an image divided into across x down cells of (width / across) x
// (height / down) pixels, row by row from the top; the remainder pixels at the right and the
// bottom belong to no cell.
void AppendCells(std::vector<int32_t>& handles, int image, Division division) {
    if (division.across == 0 || division.down == 0) return;
    const platform::ImageSize size = platform::GetImageSize(image);
    const int cellWidth = size.width / division.across;
    const int cellHeight = size.height / division.down;
    // UsableDivision kept the product within kMaxImageCells.
    handles.reserve(handles.size() + static_cast<size_t>(int64_t{division.across} * division.down));
    for (int r = 0; r < division.down; ++r)
        for (int c = 0; c < division.across; ++c)
            handles.push_back(platform::MakeDerivedImage(image, c * cellWidth, r * cellHeight, cellWidth, cellHeight));
}

void ReportMissingImage(const std::string& name, const std::string& path) {
    if (!FirstImageFailure(path)) return;
    ShowErrorPopup(
        true, GetLocalizedText(u"■LoadGraphic error:以下のファイルが見つかりません"),
        platform::FormatText(GetLocalizedText(u"■エラー:「%s」が見つかりません\n"), name.c_str()),
        GetLocalizedText(u"ファイル読み込みエラー\u3000※このままプレイを続行すると強制終了の恐れがあります"));
}

void ReportUnreadableImage(const std::string& name, const std::string& path) {
    if (!FirstImageFailure(path)) return;
    if (IsVideoFileName(name)) {
        ShowErrorPopup(true, GetLocalizedText(u"■LoadGraphic error:動画ファイルは読み込めません"), name, "");
        return;
    }
    ShowErrorPopup(
        true, GetLocalizedText(u"【アクセスエラー】ファイルにアクセスできませんでした。 "),
        GetLocalizedText(u"WindowsVistaの場合「管理者として実行」でゲームを起動することで問題が解消されます。"), path);
}

}  // namespace

bool LoadImageCached(int x, int y, int cellSizeMode, const std::string& name) {
    ImageCache& cache = TheImageCache;
    if (cache.imageIndexByName.count(name) != 0) return true;
    if (name.empty()) return false;
    // A cell size of 0 would divide by zero; below 0 it would make negative counts.
    if (cellSizeMode == kCellSizePixels && (x < 1 || y < 1)) return false;

    const std::string path = IsDrivePath(name) ? name : DataPath + name;
    const std::optional<std::vector<uint8_t>> bytes = ReadImageFile(path);
    if (!bytes) {
        ReportMissingImage(name, path);
        return false;
    }
    const int image = platform::LoadImageFromBytes(bytes->data(), bytes->size());
    if (image == -1) {
        ReportUnreadableImage(name, path);
        return false;
    }

    Division division{x, y};
    if (cellSizeMode == kCellSizePixels) {
        const platform::ImageSize size = platform::GetImageSize(image);
        division = {size.width / x, size.height / y};
    }
    division = UsableDivision(image, division.across, division.down, CacheRoom());
    std::vector<int32_t> handles{image};
    AppendCells(handles, image, division);
    cache.cellHandleCount += static_cast<int64_t>(handles.size()) - 1;

    cache.imageIndexByName[name] = static_cast<int32_t>(cache.imageHandleLists.size());
    cache.imageCellsAcross.push_back(division.across);
    cache.imageCellsDown.push_back(division.down);
    cache.imageHandleLists.push_back(std::move(handles));
    return true;
}

int32_t CachedImageIndex(const std::string& name) {
    const auto it = TheImageCache.imageIndexByName.find(name);
    return it == TheImageCache.imageIndexByName.end() ? -1 : it->second;
}

const std::vector<int32_t>* CachedImageHandles(int32_t index) {
    if (index < 0 || static_cast<size_t>(index) >= TheImageCache.imageHandleLists.size()) return nullptr;
    return &TheImageCache.imageHandleLists[static_cast<size_t>(index)];
}

bool ReloadCachedImages(int mode) {
    ImageCache& cache = TheImageCache;
    for (const auto& [name, index] : cache.imageIndexByName) {
        if (name.empty()) continue;
        const size_t i = static_cast<size_t>(index);
        // Every entry is reloaded from the data folder (a drive path names no file here).
        const std::string path = DataPath + name;
        const std::optional<std::vector<uint8_t>> bytes = ReadImageFile(path);
        if (!bytes) {
            if (FirstImageFailure(path))
                ShowErrorPopup(
                    true,
                    platform::FormatText(GetLocalizedText(u"■ReLoadGraphic error:ファイル %s が見つかりません\n%s"),
                                         path.c_str(), name.c_str()),
                    GetLocalizedText(u"ファイル読み込みエラー"), "");
            return false;
        }
        std::vector<int32_t>& handles = cache.imageHandleLists[i];
        if (mode == kReloadInPlace) {
            // The cells are derived from the whole image and show its new pixels.
            if (!handles.empty()) platform::ReloadImageFromBytes(handles.front(), bytes->data(), bytes->size());
        } else if (mode == kReloadAnew) {
            for (int32_t handle : handles) platform::DeleteImage(handle);
            if (!handles.empty()) cache.cellHandleCount -= static_cast<int64_t>(handles.size()) - 1;
            handles.clear();
            const int image = platform::LoadImageFromBytes(bytes->data(), bytes->size());
            handles.push_back(image);
            // The stored counts were usable for the old image; the new one may be smaller.
            const Division division =
                UsableDivision(image, cache.imageCellsAcross[i], cache.imageCellsDown[i], CacheRoom());
            cache.imageCellsAcross[i] = division.across;
            cache.imageCellsDown[i] = division.down;
            AppendCells(handles, image, division);
            cache.cellHandleCount += static_cast<int64_t>(handles.size()) - 1;
        }
    }
    return true;
}

bool ReleaseCachedImages() {
    ImageCache& cache = TheImageCache;
    for (const std::vector<int32_t>& handles : cache.imageHandleLists)
        for (int32_t handle : handles) platform::DeleteImage(handle);
    cache.imageHandleLists.clear();
    cache.imageIndexByName.clear();
    cache.imageCellsAcross.clear();
    cache.imageCellsDown.clear();
    cache.cellHandleCount = 0;
    cache.missingInlineNames.clear();
    return true;
}

int32_t LoadDividedImage(const std::string& name, int across, int down, std::vector<int32_t>* handles, bool quiet) {
    if (name.empty()) return -1;
    const std::string path = DataPath + name;
    const std::optional<std::vector<uint8_t>> bytes = ReadImageFile(path);
    if (!bytes) {
        if (!quiet && FirstImageFailure(path))
            ShowErrorPopup(true,
                           platform::FormatText(GetLocalizedText(u"■ファイル %s (分割 %d,%d)が見つかりません\n"),
                                                path.c_str(), across, down),
                           GetLocalizedText(u"ファイル読み込みエラー"), "");
        return -1;
    }
    const int image = platform::LoadImageFromBytes(bytes->data(), bytes->size());
    if (image == -1) {
        if (FirstImageFailure(path))
            ShowErrorPopup(
                true,
                platform::FormatText(GetLocalizedText(u"【ERROR】 ファイル[ %s ]が正常に読み込めませんでした。"),
                                     name.c_str()),
                "", ExecutionPositionText());
        return -1;
    }
    if (handles && (across > 1 || down > 1)) {
        handles->clear();
        handles->push_back(image);
        AppendCells(*handles, image, UsableDivision(image, across, down, kMaxImageCells));
    }
    return image;
}
