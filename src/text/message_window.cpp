/*
 * Runs the message window as a small state machine: Update opens it when ShellState.messageText
 * holds text, counts down an opening delay, advances the renderer and closes it on input or
 * request. Draw paints the wait cursor and the text from the state Update left, and changes none
 * of the window's own fields. ShellState carries the text, requests and flags shared with the rest
 * of the game. Close empties that text, since a closed window with text pending opens again.
 */
#include "text/message_window.h"

#include <algorithm>
#include <cmath>

#include "data/basic_settings.h"
#include "pictures/image_cache.h"
#include "pictures/screen_state.h"
#include "platform/graphics.h"
#include "shell/game_ini.h"
#include "shell/input_state.h"
#include "shell/shell_state.h"
#include "shell/startup.h"
#include "shell/startup_globals.h"
#include "text/window_images.h"

MessageWindow* MessageWindowPtr = nullptr;

namespace {

// Updates each wait-cursor pattern shows.
constexpr int kUpdatesPerPattern = 5;
// From this data version on the opening delay is the message wait as the message command saw it.
constexpr int kCapturedWaitVersion = 315;
// Default placement: the text starts a twentieth of half the screen in from the left, and 9.5
// fifteenths of the screen down.
constexpr int kDefaultLeftDivisor = 20;
constexpr double kDefaultTopFifteenths = 9.5;
// The wait cursor's top: 14.2 fifteenths of the screen down in the default placement; never
// below 14.5 fifteenths once the window is placed by the game.
constexpr double kCursorTopFifteenths = 14.2;
constexpr double kCursorLowestFifteenths = 14.5;
// The software renderer draws the cursor with alpha blending just short of opaque.
constexpr int kSoftModeCursorAlpha = 254;

}  // namespace

MessageWindow::MessageWindow() {
    LoadWaitCursorImage();
}

MessageWindow::~MessageWindow() {
    if (cursorGraph != -1) platform::DeleteImage(cursorGraph);
}

bool MessageWindow::AdvanceInput() {
    const InputState& input = TheInputState;
    return input.gameKeyPressed[kGameDecide] != 0 || input.gameKeyPressed[kGameCancel] != 0 ||
           (CurrentScreenState.windowMouseInput == 1 && input.mousePressed[kMouseButtonLeft] != 0);
}

// Also closes the window without going through Close: ShellState keeps its text, so a message that
// was showing starts afresh at the next Update.
void MessageWindow::LoadWaitCursorImage() {
    if (cursorGraph != -1) platform::DeleteImage(cursorGraph);
    isOpen = 0;
    cursorShown = 0;
    openDelay = 0;
    placed = 0;
    const std::string file = WindowImageFile(kWaitCursorEntry);
    cursorPatterns = WindowImagePatterns(kWaitCursorEntry);
    cursorGraph = LoadDividedImage(file, 1, 1, nullptr, false);
    cursorLoaded = cursorGraph != -1 ? 1 : 0;
    renderer.MarkDirty();
    const platform::ImageSize size = cursorGraph != -1 ? platform::GetImageSize(cursorGraph) : platform::ImageSize{};
    cursorWidth = size.width;
    cursorHeight = size.height;
    cursorCounter = 0;
}

void MessageWindow::StartMessage() {
    renderer.speed = CurrentScreenState.messageSpeed;
    if (!ShellState.messageText.empty()) {
        // Emptying lastSource restarts the feed also for a text equal to the previous one.
        renderer.lastSource.clear();
        renderer.source = ShellState.messageText;
    }
    // Data version 314 reads the current messageWait, 315 the snapshot. While the delay is above
    // 0, Update does not advance the text and Draw leaves it out.
    openDelay = TheBasicSettings.DataVersion() >= kCapturedWaitVersion ? ShellState.messageWaitSnapshot
                                                                       : CurrentScreenState.messageWait;
    renderer.LayoutAndDraw(false, 0.0, 1.0, 1.0);
}

// A coordinate of -1 selects the default, taken from the screen size and so not multiplied by
// ScreenScale. A 640 x 480 screen gives x = 640 / 2 / 20 = 16 and y = 480 x 9.5 / 15 = 304.
void MessageWindow::UpdatePlacement() {
    const ScreenState& screen = CurrentScreenState;
    const int64_t x = screen.messageWindowX == -1 ? ScreenWidth / 2 / kDefaultLeftDivisor
                                                  : int64_t{screen.messageWindowX} * ScreenScale;
    const int64_t y = screen.messageWindowY == -1
                          ? static_cast<int64_t>(std::trunc(ScreenHeight * kDefaultTopFifteenths / 15.0))
                          : int64_t{screen.messageWindowY} * ScreenScale;
    renderer.originX = static_cast<float>(x);
    renderer.originY = static_cast<float>(y);
    placed = 1;
}

void MessageWindow::Update() {
    ShellState.messageComplete = 0;
    // Taken before any change below, so a message opened or closed in this call shows in
    // messageShown at the next one.
    ShellState.messageShown = isOpen ? 1 : 0;
    // Computed in 64 bits: the pattern count comes from the game's data.
    cursorCounter = static_cast<int32_t>((int64_t{cursorCounter} + 1) %
                                         (int64_t{std::max(cursorPatterns, 1)} * kUpdatesPerPattern));
    // A delay of 3 uses up three calls, and the text first advances in the fourth. Placement is
    // worked out again at the end, so a position changed during the wait takes effect.
    if (openDelay > 0) {
        if (--openDelay == 0) UpdatePlacement();
        return;
    }
    renderer.Advance();
    if (isOpen) {
        const bool withChoice = ShellState.choiceWithMessage != 0;
        // With a choice attached, a close request is passed over here, and only
        // choiceWithMessageDone closes the window.
        if (!withChoice && ShellState.messageCloseRequest != 0) {
            Close();
            return;
        }
        // The press that ends a key wait only clears the flag; returning here keeps it from also
        // closing the window in the same update.
        if (renderer.keyWaitActive) {
            cursorShown = 1;
            if (AdvanceInput()) renderer.keyWaitActive = 0;
            return;
        }
        if (renderer.IsFullyShown()) {
            ShellState.messageComplete = 1;
            cursorShown = 1;
            if (!withChoice) {
                if (AdvanceInput() || renderer.autoCloseRequested) Close();
            } else {
                cursorShown = 0;
                if (ShellState.choiceWithMessageDone != 0) Close();
            }
        }
        return;
    }
    if (!ShellState.messageText.empty()) {
        isOpen = 1;
        ShellState.windowOpen = 1;
        StartMessage();
        UpdatePlacement();
        placed = 1;
    } else if (placed) {
        // Clearing placed makes this branch run once after a message, not at every idle update.
        placed = 0;
        ShellState.windowOpen = 0;
    }
}

void MessageWindow::Close() {
    cursorShown = 0;
    renderer.source.clear();
    isOpen = 0;
    // The waiter is released before SetMessageWaiter replaces it below; the other order would lose
    // whom to release.
    if (ShellState.messageWaitState != -1) ShellState.ReleaseMessageWaiter();
    ShellState.messageCloseRequest = 0;
    ShellState.messageText.clear();
    ShellState.SetMessageWaiter(-1, nullptr);
    ShellState.windowOpen = 0;
    ShellState.choiceWithMessage = 0;
    ShellState.choiceWithMessageDone = 0;
}

void MessageWindow::Draw() {
    const ScreenState& screen = CurrentScreenState;
    if (cursorLoaded && cursorShown && cursorGraph != -1 && cursorPatterns >= 1) {
        if (SoftModeFlag != 0)
            platform::SetDrawBlendMode(platform::BlendMode::Alpha, kSoftModeCursorAlpha);
        else
            platform::SetDrawBlendMode(platform::BlendMode::None, 255);
        // More patterns than pixel rows make the cell 0 high: nothing to draw.
        const int c = cursorHeight / cursorPatterns;
        // With 4 patterns the counter runs from 0 to 19 and p from 0 to 3; for a 64-row image c is
        // 16, and p = 2 reads from row 32.
        const int p = cursorCounter / kUpdatesPerPattern;
        const int w = cursorWidth;
        const int cx = screen.pauseCursorX;
        const int left = cx - w / 2;
        // Taking the rest of the width keeps odd sizes whole: w = 25 spans cx - 12 to cx + 13.
        const int right = cx + (w - w / 2);
        const int s = ScreenScale;
        const int sourceTop = SaturateWindowValue(int64_t{p} * c);
        if (c > 0 && screen.messageWindowY == -1) {
            const int t = static_cast<int>(std::trunc(ScreenHeight * kCursorTopFifteenths / 15.0));
            if (s < 2) {
                platform::DrawImageRegion(cursorGraph, 0, sourceTop, w, c, left, t, true);
            } else {
                // With ScreenHeight 960, TileSize 32, scale 2 and c = 16, the top is 908 and the
                // bottom (16 + 454) x 2 = 940, twice the cell's height.
                const int64_t bottom =
                    (int64_t{c} + static_cast<int64_t>(std::trunc(kCursorTopFifteenths * TileSize))) * s;
                platform::DrawImageRegionStretched(cursorGraph, 0, sourceTop, w, c, left * s, t, right * s,
                                                   SaturateWindowValue(bottom), true);
            }
        } else if (c > 0) {
            const int64_t lowest = static_cast<int64_t>(std::trunc(ScreenHeight * kCursorLowestFifteenths / 15.0));
            int64_t t = std::min(lowest, int64_t{screen.messageWindowY} + screen.pauseCursorY);
            if (t < 0) t = 0;
            if (s < 2) {
                platform::DrawImageRegion(cursorGraph, 0, sourceTop, w, c, left, static_cast<int>(t), true);
            } else {
                const int64_t top = t * s;
                // Multiplying by the scale before dividing keeps the fraction: 50 rows in 4
                // patterns at scale 2 give a height of 25, where doubling the 12-row cell gives
                // 24.
                platform::DrawImageRegionStretched(
                    cursorGraph, 0, sourceTop, w, c, left * s, SaturateWindowValue(top), right * s,
                    SaturateWindowValue(top + int64_t{cursorHeight} * s / cursorPatterns), true);
            }
        }
    }
    // Text comes after the cursor and so lies over it; the blend mode is set again because the
    // cursor may have left alpha blending on.
    if (openDelay <= 0) {
        platform::SetDrawBlendMode(platform::BlendMode::None, 255);
        renderer.LayoutAndDraw(true, 0.0, 1.0, 1.0);
    }
}
