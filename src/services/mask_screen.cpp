#include "services/mask_screen.h"

#include <algorithm>
#include <limits>

#include "catalogue/message_catalogue.h"
#include "core/error_front.h"
#include "core/run_values.h"
#include "data/basic_settings.h"
#include "data/paths.h"
#include "platform/graphics.h"
#include "services/image_failures.h"

// Built before the kit starts: there is no mask screen and no mask image to release yet.
MaskScreen ScreenMask;

namespace {

// Mode of ExpandMyGamesPath that replaces the marker.
constexpr int kExpandReplace = 0;
// A name of at least two bytes that begins with "<<" names a path of its own ("<<MYGAMES>>").
constexpr const char* kOwnPathPrefix = "<<";

// v x ScreenScale within the int32 range (positions come from event variables).
int32_t Scaled(int v) {
    const int64_t scaled = static_cast<int64_t>(v) * ScreenScale;
    return static_cast<int32_t>(
        std::clamp<int64_t>(scaled, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

}  // namespace

void MaskScreen::RecordOperation(int kind, int x, int y, int value, const std::string& name) {
    if (maskRecording <= 0) return;
    if (kind == kMaskRecordFill) {
        maskOperations.clear();
        maskOperationNames.clear();
        maskOperations.push_back({kMaskFillMarker, -1, value});
        maskOperationNames.emplace_back();
    } else if (kind == kMaskRecordDraw) {
        maskOperations.push_back({x, y, value});
        maskOperationNames.push_back(name);
    }
}

void MaskScreen::Create() {
    platform::CreateMaskScreen();
    maskScreenState = 1;
    RecordOperation(kMaskRecordFill, 0, 0, 0, "");
}

void MaskScreen::Fill(int value) {
    if (maskScreenState == 0) Create();
    platform::FillMaskScreen(value);
    RecordOperation(kMaskRecordFill, 0, 0, value, "");
}

int32_t MaskScreen::LoadMask(const std::string& name) {
    const std::string path = name.size() >= 2 && name.compare(0, 2, kOwnPathPrefix) == 0
                                 ? ExpandMyGamesPath(name, TheBasicSettings.GameTitle(), kExpandReplace)
                                 : DataPath + name;
    const int32_t handle = platform::LoadMaskImage(path);
    if (handle == -1 && FirstImageFailure(path))
        ShowErrorPopup(
            true, GetLocalizedText(u"■LoadGraphic error:以下のファイルが見つかりません"), name,
            GetLocalizedText(u"ファイル読み込みエラー　※このままプレイを続行すると強制終了の恐れがあります"));
    return handle;
}

int32_t MaskScreen::MaskImage(const std::string& name) {
    auto it = maskHandles.find(name);
    if (it != maskHandles.end()) return it->second;
    const int32_t handle = LoadMask(name);
    maskHandles[name] = handle;
    return handle;
}

void MaskScreen::DrawMask(int x, int y, int mode, int centred, const std::string& name) {
    if (maskScreenState == 0) Create();
    const int32_t image = MaskImage(name);
    int32_t drawX = Scaled(x);
    int32_t drawY = Scaled(y);
    if (centred == 1) {
        const platform::ImageSize size = platform::GetMaskImageSize(image);
        drawX -= size.width / 2;
        drawY -= size.height / 2;
    }
    // Every draw lies right of the fill marker, so that the record can tell the two apart.
    drawX = std::max(drawX, kMaskLeftmostDraw);
    if (mode != 0 && mode != 1) return;
    platform::DrawMaskImage(image, drawX, drawY, mode);
    RecordOperation(kMaskRecordDraw, drawX, drawY, mode, name);
}

void MaskScreen::DeleteAll() {
    for (const auto& [name, handle] : maskHandles) platform::DeleteMaskImage(handle);
    maskHandles.clear();
    if (maskScreenState != 1) return;
    platform::FillMaskScreen(0);
    RecordOperation(kMaskRecordFill, 0, 0, 0, "");
}

void MaskScreen::Replay() {
    maskRecording = 0;
    maskHandles.clear();
    platform::DeleteMaskScreen();
    platform::DeleteAllMaskImages();
    maskScreenState = 0;
    Create();
    for (size_t i = 0; i < maskOperations.size(); ++i) {
        const MaskOperation& op = maskOperations[i];
        if (op.x == kMaskFillMarker) {
            Fill(op.value);
        } else {
            // The recorded position is already the screen position: no scaling, no centring.
            const std::string name = i < maskOperationNames.size() ? maskOperationNames[i] : std::string();
            platform::DrawMaskImage(MaskImage(name), op.x, op.y, op.value);
        }
    }
    maskRecording = 1;
}

void SetMaskScreenUse(int flag) {
    if (ScreenMask.maskScreenState != 1) return;
    if (flag == 0 || flag == -1)
        platform::SetMaskUse(false);
    else if (flag == 1)
        platform::SetMaskUse(true);
}
