#include "text/choice_window.h"

#include <algorithm>
#include <cstdlib>

#include "catalogue/message_catalogue.h"
#include "core/error_front.h"
#include "core/run_values.h"
#include "data/basic_settings.h"
#include "platform/graphics.h"
#include "services/image_cache.h"
#include "services/input_state.h"
#include "services/sound_manager.h"
#include "state/screen_state.h"
#include "state/shell_state.h"
#include "text/window_images.h"

ChoiceWindow* ChoiceWindowPtr = nullptr;

namespace {

// Both images are divided into three columns; the frame into three rows, the cursor into three
// rows per pattern, so that each pattern is a nine-part image of its own.
constexpr int kNineCellSide = 3;
constexpr int kNineCells = 9;
constexpr int kUpdatesPerPattern = 5;
// The cursor's blend value pulses between kPulseLow and kPulseLow + kPulseSpan: the phase runs
// 0 to kPulsePeriod - 1 in steps of kPulseStep.
constexpr int kPulsePeriod = 140;
constexpr int kPulseStep = 3;
constexpr int kPulseSpan = 70;
constexpr int kPulseLow = 185;
// Updates a standalone choice waits before it reacts and its lines are drawn.
constexpr int kStandaloneStartDelay = 4;
// The frame fades in by 64 and out by 60 per update.
constexpr int kFadeInStep = 64;
constexpr int kFadeOutStep = 60;
// Input directions with key repeat.
constexpr int kRepeatUp = 8;
constexpr int kRepeatDown = 2;
// Key option bits of ShellState::choiceKeyOptions.
constexpr int kLeftKeyEnds = 1;
constexpr int kRightKeyEnds = 2;
constexpr int kForcedCloseGives100 = 4;
// From this data version on the window has margins around the text; older games place it by the
// tile size.
constexpr int kMarginVersion = 230;
// Older games: the text is measured 26 pixels larger each way; the version from which tile size
// 40 gets a taller frame.
constexpr int kOldTextExtra = 26;
constexpr int kTallerFrame40Version = 228;
// Default placement: ten tiles across, 170 drawn pixels down.
constexpr int kDefaultCentreTiles = 10;
constexpr int kDefaultCentreY = 170;
// The cursor box reaches up to 4 pixels beside the text, 3 pixels above and below the line.
constexpr int kCursorSideReach = 4;
constexpr int kCursorLineReach = 3;

// a modulo n into 0..n-1 (n >= 1).
int64_t Wrap(int64_t a, int64_t n) {
    return ((a % n) + n) % n;
}

// Older games place the frame and the cursor box by tile size: offsets of the frame's left, right
// (from x + w) and bottom (from y + h), and of the cursor box's left, right, top and bottom.
struct OldLayout {
    int frameLeft, frameRight, frameBottom;
    int cursorLeft, cursorRight, cursorTop, cursorBottom;
};
OldLayout OldLayoutOf(int tileSize, int dataVersion) {
    switch (tileSize) {
        case 16:
            return {-1, -8, -10, 6, -15, 7, 9};
        case 40:
            return {0, 13, dataVersion >= kTallerFrame40Version ? 8 : 2, 16, -3, 16, 19};
        case 48:
            return {0, 16, 12, 15, 2, 19, 22};
        default:
            return {0, 3, 2, 10, -9, 12, 15};  // 32
    }
}

}  // namespace

ChoiceWindow::ChoiceWindow() {
    renderer.choiceMode = 1;
    LoadCursorImage();
}

ChoiceWindow::~ChoiceWindow() {
    ReleaseImages();
}

void ChoiceWindow::ReleaseImages() {
    if (cursorLoaded) platform::DeleteImage(cursorGraph);
    cursorLoaded = 0;
    cursorGraph = -1;
    for (int32_t handle : frameCells) platform::DeleteImage(handle);
    for (int32_t handle : cursorCells) platform::DeleteImage(handle);
    frameCells.clear();
    cursorCells.clear();
    frameLoaded = 0;
}

void ChoiceWindow::LoadCursorImage() {
    ReleaseImages();
    cursorPatterns = WindowImagePatterns(kChoiceCursorEntry);

    const int frameImage =
        LoadDividedImage(WindowImageFile(kChoiceFrameEntry), kNineCellSide, kNineCellSide, &frameCells, false);
    frameLoaded = frameImage != -1 ? 1 : 0;
    const platform::ImageSize frameSize = frameLoaded ? platform::GetImageSize(frameImage) : platform::ImageSize{};
    frameCellWidth = frameSize.width / kNineCellSide;
    frameCellHeight = frameSize.height / kNineCellSide;

    // The pattern count comes from the game's data: the rows are counted in 64 bits, and a count
    // beyond the image's height divides into nothing.
    const int64_t rows = int64_t{kNineCellSide} * cursorPatterns;
    cursorGraph =
        LoadDividedImage(WindowImageFile(kChoiceCursorEntry), kNineCellSide, SaturateWindowValue(rows), &cursorCells, false);
    cursorLoaded = cursorGraph != -1 ? 1 : 0;
    const platform::ImageSize cursorSize = cursorLoaded ? platform::GetImageSize(cursorGraph) : platform::ImageSize{};
    cursorCellWidth = cursorSize.width / kNineCellSide;
    cursorCellHeight = static_cast<int32_t>(cursorSize.height / rows);
    if (cursorLoaded && cursorCellHeight == 0) {
        ShowErrorPopup(
            true, GetLocalizedText(u"システムデータベース タイプ10「ウィンドウ画像」、データ2の"),
            GetLocalizedText(u"選択肢カーソル指定の「縦分割数」が[画像サイズ/3]を超えています！"),
            GetLocalizedText(u"「縦分割数」を減らしてください。一部環境でゲームが強制終了する可能性があります。"));
    }
}

bool ChoiceWindow::HasLine(int i) const {
    if (i < 0) return false;
    const size_t k = static_cast<size_t>(i);
    return k < renderer.lineTops.size() && k < renderer.lineHeights.size();
}

bool ChoiceWindow::LineShown(int i) const {
    return HasLine(i) && renderer.lineHeights[static_cast<size_t>(i)] != 0;
}

void ChoiceWindow::StepCursor(int step) {
    const int64_t n = ShellState.choiceCount;
    const int64_t first = Wrap(int64_t{chosenLine} + step, n);
    int64_t line = first;
    for (int64_t k = 0; k < n && !LineShown(static_cast<int>(line)); ++k) line = Wrap(line + step, n);
    chosenLine = static_cast<int32_t>(LineShown(static_cast<int>(line)) ? line : first);
}

void ChoiceWindow::Update() {
    pulsePhase = (pulsePhase + kPulseStep) % kPulsePeriod;
    pulseAlpha = std::abs(pulsePhase - kPulseSpan) + kPulseLow;
    cursorCounter = static_cast<int32_t>((int64_t{cursorCounter} + 1) %
                                         (int64_t{std::max(cursorPatterns, 1)} * kUpdatesPerPattern));

    // A choice that belongs to a message waits until the message window found the text complete;
    // a standalone choice waits while an open message's text is complete.
    if (ShellState.choiceWithMessage != ShellState.messageComplete) {
        ShellState.lastChoice = -1;
        return;
    }
    if (startDelay > 0) {
        --startDelay;
        return;
    }
    renderer.Advance();
    if (placed && fadeMode)
        frameOpacity = std::min(frameOpacity + kFadeInStep, 255);
    else
        frameOpacity = std::max(frameOpacity - kFadeOutStep, 0);

    if (!isOpen) {
        if (!ShellState.choiceText.empty()) {
            isOpen = 1;
            ShellState.windowOpen = 1;
            placed = 1;
            startDelay = kStandaloneStartDelay;
            // A choice without a line closed at once: it is neither placed nor drawn.
            if (StartChoice()) UpdatePlacement();
            return;
        }
        if (placed) {
            placed = 0;
            ShellState.windowOpen = 0;
        }
        ShellState.lastChoice = -1;
        return;
    }
    if (!renderer.IsFullyShown()) return;
    if (ShellState.choiceCloseRequest != 0) {
        if (ShellState.choiceKeyOptions & kForcedCloseGives100) chosenLine = kChoiceForcedLine;
        Close();
        return;
    }

    // Each check runs also after an earlier one closed the window; only the first close delivers.
    const InputState& input = TheInputState;
    const ScreenState& screen = CurrentScreenState;
    const int n = ShellState.choiceCount;
    const bool canCancel = ShellState.choiceCancelResult != -1;
    // A choice of no lines has nowhere to move to (and nothing to take a remainder by).
    if (n >= 1 && input.dir4Repeat == kRepeatUp) {
        StepCursor(-1);
        SoundManager.PlaySeIfSet(screen.choiceCursorSound);
    }
    if (n >= 1 && input.dir4Repeat == kRepeatDown) {
        StepCursor(1);
        SoundManager.PlaySeIfSet(screen.choiceCursorSound);
    }
    if (input.gameKeyPressed[kGameDecide] != 0) {
        Close();
        SoundManager.PlaySeIfSet(screen.choiceDecideSound);
    }
    if (canCancel && input.gameKeyPressed[kGameCancel] != 0) {
        chosenLine = ShellState.choiceCancelResult;
        Close();
        SoundManager.PlaySeIfSet(screen.choiceCancelSound);
    }
    if ((ShellState.choiceKeyOptions & kLeftKeyEnds) && input.dirPressed[kDirLeft] != 0) {
        chosenLine = kChoiceLeftKeyLine;
        Close();
        SoundManager.PlaySeIfSet(screen.choiceCancelSound);
    }
    if ((ShellState.choiceKeyOptions & kRightKeyEnds) && input.dirPressed[kDirRight] != 0) {
        chosenLine = kChoiceRightKeyLine;
        Close();
        SoundManager.PlaySeIfSet(screen.choiceCancelSound);
    }
    if (screen.windowMouseInput == 1) {
        // The mouse position is in game pixels, as the boxes are.
        for (int i = 0; i < n; ++i) {
            if (!LineShown(i)) continue;
            const Box box = CursorBox(i);
            if (input.mouseX > box.left && input.mouseX < box.right && input.mouseY > box.top &&
                input.mouseY < box.bottom) {
                chosenLine = i;
                break;
            }
        }
        if (input.mousePressed[kMouseButtonLeft] != 0) {
            Close();
            SoundManager.PlaySeIfSet(screen.choiceDecideSound);
        }
        if (canCancel && input.mousePressed[kMouseButtonRight] != 0) {
            chosenLine = ShellState.choiceCancelResult;
            Close();
            SoundManager.PlaySeIfSet(screen.choiceCancelSound);
        }
    }
    ShellState.lastChoice = chosenLine;
}

bool ChoiceWindow::StartChoice() {
    ScreenState& screen = CurrentScreenState;
    const int n = ShellState.choiceCount;
    chosenLine = screen.initialChoice;
    screen.initialChoice = 0;
    if (chosenLine >= n) chosenLine = n - 1;
    if (chosenLine < 0) chosenLine = 0;
    if (ShellState.choiceWithMessage != 0) startDelay = screen.messageWait;
    if (!ShellState.choiceText.empty()) {
        renderer.lastSource.clear();
        renderer.source = ShellState.choiceText;
    }
    // The measuring pass restarts the feed, which shows every line at once.
    const uint8_t instant = renderer.instantFeed;
    renderer.instantFeed = 1;
    renderer.LayoutAndDraw(false, 0.0, 1.0, 1.0);
    renderer.instantFeed = instant;

    if (renderer.lineTops.empty()) {
        chosenLine = ShellState.choiceCancelResult;
        Close();
        ShellState.lastChoice = chosenLine;
        return false;
    }
    for (int k = 0; k < n; ++k) {
        const int line = static_cast<int>(Wrap(int64_t{chosenLine} + k, n));
        if (LineShown(line)) {
            chosenLine = line;
            break;
        }
    }
    const size_t last = renderer.lineTops.size() - 1;
    int64_t width = 0;
    for (int32_t w : renderer.lineWidths) width = std::max<int64_t>(width, w);
    int64_t height =
        int64_t{renderer.lineTops[last]} + (last < renderer.lineHeights.size() ? renderer.lineHeights[last] : 0);
    if (TheBasicSettings.DataVersion() < kMarginVersion) {
        width += kOldTextExtra;
        height += kOldTextExtra;
    }
    textWidth = SaturateWindowValue(width);
    textHeight = SaturateWindowValue(height);
    return true;
}

void ChoiceWindow::UpdatePlacement() {
    const ScreenState& screen = CurrentScreenState;
    const int s = std::max(ScreenScale, 1);
    if (screen.choiceWindowShown == 0) {
        fadeMode = 0;
        frameOpacity = 0;
    } else if (screen.choiceWindowShown == 1) {
        fadeMode = 1;
    }
    const int64_t centreX = screen.choiceWindowX == -1 ? int64_t{kDefaultCentreTiles} * TileSize : screen.choiceWindowX;
    windowX = SaturateWindowValue(centreX - textWidth / 2);
    windowY = SaturateWindowValue(screen.choiceWindowY == -1 ? int64_t{kDefaultCentreY / s - textHeight / 2}
                                                             : int64_t{screen.choiceWindowY});
    if (TheBasicSettings.DataVersion() >= kMarginVersion) {
        renderer.originX = static_cast<float>(int64_t{windowX} * s);
        renderer.originY = static_cast<float>((int64_t{screen.choiceMarginY} + windowY) * s);
    } else {
        const int64_t m = 4 * TileSize / 10 + 2;
        renderer.originX = static_cast<float>((m + windowX) * s);
        renderer.originY = static_cast<float>((m + windowY) * s);
    }
    placed = 1;
}

ChoiceWindow::Box ChoiceWindow::FrameBox() const {
    const ScreenState& screen = CurrentScreenState;
    const int64_t x = windowX, y = windowY, w = textWidth, h = textHeight;
    const int version = TheBasicSettings.DataVersion();
    if (version >= kMarginVersion) {
        const int64_t mx = screen.choiceMarginX, my = screen.choiceMarginY;
        return {SaturateWindowValue(x - mx), SaturateWindowValue(y), SaturateWindowValue(x + w + mx),
                SaturateWindowValue(y + 2 * my + h)};
    }
    const OldLayout old = OldLayoutOf(TileSize, version);
    return {SaturateWindowValue(x + old.frameLeft), SaturateWindowValue(y), SaturateWindowValue(x + w + old.frameRight),
            SaturateWindowValue(y + h + old.frameBottom)};
}

ChoiceWindow::Box ChoiceWindow::CursorBox(int i) const {
    const ScreenState& screen = CurrentScreenState;
    const int64_t x = windowX, y = windowY, w = textWidth;
    const int64_t top = renderer.lineTops[static_cast<size_t>(i)];
    const int64_t height = renderer.lineHeights[static_cast<size_t>(i)];
    const int version = TheBasicSettings.DataVersion();
    if (version >= kMarginVersion) {
        const int s = std::max(ScreenScale, 1);
        const int64_t p = std::min(screen.choiceMarginX, kCursorSideReach) / s;
        const int64_t t = kCursorLineReach / s;
        const int64_t my = screen.choiceMarginY;
        return {SaturateWindowValue(x - p), SaturateWindowValue(y - t + top + my), SaturateWindowValue(x + w + p),
                SaturateWindowValue(y + top + height + t + my)};
    }
    const OldLayout old = OldLayoutOf(TileSize, version);
    return {SaturateWindowValue(x + old.cursorLeft), SaturateWindowValue(y + top + old.cursorTop),
            SaturateWindowValue(x + w + old.cursorRight), SaturateWindowValue(y + top + height + old.cursorBottom)};
}

void ChoiceWindow::DrawNineCells(const std::vector<int32_t>& cells, int64_t first, int cellWidth, int cellHeight,
                                 const Box& box) {
    if (first < 1 || first + kNineCells > static_cast<int64_t>(cells.size())) return;
    const int s = std::max(ScreenScale, 1);
    const int64_t l = box.left, t = box.top, r = box.right, b = box.bottom, cw = cellWidth, ch = cellHeight;
    const auto cell = [&](int k, int64_t x1, int64_t y1, int64_t x2, int64_t y2) {
        platform::DrawImageStretched(cells[static_cast<size_t>(first + k)], SaturateWindowValue(x1 * s),
                                     SaturateWindowValue(y1 * s), SaturateWindowValue(x2 * s),
                                     SaturateWindowValue(y2 * s), true);
    };
    // Corners and edges are drawn in this order: the top row, the middle row, the bottom row, each
    // with its corners before its edge.
    cell(0, l, t, l + cw, t + ch);
    cell(2, r - cw, t, r, t + ch);
    cell(1, l + cw, t, r - cw, t + ch);
    cell(3, l, t + ch, l + cw, b - ch);
    cell(5, r - cw, t + ch, r, b - ch);
    cell(4, l + cw, t + ch, r - cw, b - ch);
    cell(6, l, b - ch, l + cw, b);
    cell(8, r - cw, b - ch, r, b);
    cell(7, l + cw, b - ch, r - cw, b);
}

void ChoiceWindow::Draw() {
    if (!placed) return;
    if (frameOpacity != 0 && frameLoaded) {
        if (frameOpacity == 255)
            platform::SetDrawBlendMode(platform::BlendMode::None, 255);
        else
            platform::SetDrawBlendMode(platform::BlendMode::Alpha, frameOpacity);
        DrawNineCells(frameCells, 1, frameCellWidth, frameCellHeight, FrameBox());
    }
    if ((fadeMode == 0 || frameOpacity == 255) && chosenLine >= 0 && cursorLoaded && HasLine(chosenLine)) {
        // Blend mode numbers: 1 alpha, 2 additive; any number the kit does not know draws as alpha.
        const int64_t mode = int64_t{CurrentScreenState.choiceCursorBlend} + 1;
        platform::SetDrawBlendMode(
            mode >= 0 && mode <= 255 ? static_cast<platform::BlendMode>(mode) : platform::BlendMode::Alpha, pulseAlpha);
        const int64_t q = std::min(cursorPatterns, cursorCounter / kUpdatesPerPattern);
        DrawNineCells(cursorCells, q * kNineCells + 1, cursorCellWidth, cursorCellHeight, CursorBox(chosenLine));
    }
    platform::SetDrawBlendMode(platform::BlendMode::None, 255);
    if (startDelay <= 0) renderer.LayoutAndDraw(true, 0.0, 1.0, 1.0);
}

void ChoiceWindow::Close() {
    renderer.source.clear();
    isOpen = 0;
    placed = 0;
    if (ShellState.choiceIndent != -1) ShellState.DeliverChoice(chosenLine + 2);
    ShellState.choiceText.clear();
    ShellState.SetChoiceWaiter(-1, nullptr);
    ShellState.windowOpen = 0;
    ShellState.choiceCloseRequest = 0;
    ShellState.messageCloseRequest = 0;
    frameOpacity = 0;
    ShellState.choiceWithMessageDone = ShellState.choiceWithMessage != 0 ? 1 : 0;
}
