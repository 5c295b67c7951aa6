/*
 * Keeps running totals of the pixels and image handles held by pictures' private copies, beside a
 * map from each copy's whole image to its share. PrivateCopyFits only answers whether there is
 * room: noting a copy enforces no limit, so the question must come before the copy is made. Noting
 * adds a share to the totals and deletion takes the same share off, so map and totals have to
 * change together.
 */
#include "pictures/picture_private_images.h"

#include <algorithm>

#include "catalogue/message_catalogue.h"
#include "core/error_front.h"
#include "core/running_position.h"
#include "pictures/picture_image_cache.h"
#include "platform/crt.h"
#include "platform/graphics.h"
#include "services/image_failures.h"

PrivatePictureImages ThePrivatePictureImages;

namespace {

// The handles a copy holds: its own and each cell's (a cell cut beyond the image is none).
int64_t HandlesOf(const std::vector<int32_t>& cells) {
    // Cells {5, -1, 7} count as 3: the whole image and two cells.
    return 1 + std::count_if(cells.begin(), cells.end(), [](int32_t cell) { return cell != -1; });
}

}  // namespace

bool PrivateCopyFits(int64_t pixels, int64_t handles) {
    // A request that exactly fills the room left still fits. With the default limits, 32 copies of
    // 1920 x 1080 leave 753,664 pixels, so a 33rd, needing 2,073,600, does not.
    const PrivatePictureImages& held = ThePrivatePictureImages;
    // Each side stays below 2^63: the sums are of bounded counts and one request.
    return pixels <= held.maxPixels - held.pixels && handles <= held.maxHandles - held.handles;
}

void NotePrivateCopy(int32_t image, const std::vector<int32_t>& cells) {
    PrivatePictureImages& held = ThePrivatePictureImages;
    const platform::ImageSize size = platform::GetImageSize(image);
    PrivatePictureImages::Copy copy{int64_t{size.width} * size.height, cells};
    const auto [it, added] = held.copies.try_emplace(image, std::move(copy));
    // A handle already noted keeps its first entry; adding again would count it twice.
    if (!added) return;
    held.pixels += it->second.pixels;
    held.handles += HandlesOf(it->second.cells);
    ++held.copiesMade;
}

void RefusePrivateCopy(const std::string& name) {
    ++ThePrivatePictureImages.copiesRefused;
    ReportUnmadeImage(PictureImagePath(name));
}

void DeletePrivateCopy(int32_t image, const std::vector<int32_t>& cells) {
    for (int32_t cell : cells) platform::DeleteImage(cell);
    platform::DeleteImage(image);
    PrivatePictureImages& held = ThePrivatePictureImages;
    const auto it = held.copies.find(image);
    if (it == held.copies.end()) return;
    // Subtracts what was noted, not what the caller passed, so the totals return exactly to their
    // earlier values.
    held.pixels -= it->second.pixels;
    held.handles -= HandlesOf(it->second.cells);
    held.copies.erase(it);
}

void ClearPrivateCopies() {
    PrivatePictureImages& held = ThePrivatePictureImages;
    for (const auto& [image, copy] : held.copies) {
        for (int32_t cell : copy.cells) platform::DeleteImage(cell);
        platform::DeleteImage(image);
    }
    held.copies.clear();
    held.pixels = 0;
    held.handles = 0;
}

void ReportUnmadeImage(const std::string& path) {
    if (!FirstImageFailure(path)) return;
    ShowErrorPopup(
        true, GetLocalizedText(u"【ピクチャ表示】ファイル読み込みエラー"),
        platform::FormatText(
            GetLocalizedText(u"%s を読み込みましたが画像データにできませんでした。メモリ不足の疑いがあります。"),
            path.c_str()),
        ExecutionPositionText());
}

int32_t CopyPictureImage(int32_t source, int32_t width, int32_t height, bool withAlpha) {
    const int32_t copy = platform::MakeScreenImage(width, height, withAlpha);
    if (copy == -1) return -1;
    platform::DrawStateGuard guard;
    platform::SetDrawTarget(copy);
    // Mask, blending and brightness are made neutral so that settings from other drawing do not
    // alter the copied pixels.
    platform::SetMaskUse(false);
    platform::SetDrawBlendMode(platform::BlendMode::None, 255);
    platform::SetDrawBrightness(255, 255, 255);
    platform::DrawImage(source, 0, 0, true);
    return copy;
}
