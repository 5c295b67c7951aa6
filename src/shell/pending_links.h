// Links from the shell to layers that are being built beside it: images and drawing, the settings
// file, and the databases. Each link goes once its layer is in the tree; until then it answers as
// an empty game would (no image, window mode, no entries).
#pragma once

#include <string>

// Images and drawing.
void KitDeleteImage(int image);
int KitMakeScreenImage(int width, int height);
void KitCopyImage(int from, int to);
int KitLoadBlendImage(const std::string& path);
void KitSetBrightness(int r, int g, int b);
void KitSetAlphaBlend(int alpha);
void KitSetNoBlend();
void KitDrawImage(int image, int x, int y, bool transparent);
void KitDrawRuleBlend(int image, int ruleImage, int threshold, int border);
void KitCaptureDrawTarget(int image, int width, int height);
bool KitWindowActive();
void KitCreateMaskScreen();
void KitConfineMouse(bool confine);

// Settings and game data.

// Input, replay and MIDI.
void PendingInputPoll();
void PendingInputWaitFrame();
// A replay plays back and has reached its end (both flags set).
bool PendingReplayEnded();
void PendingClearReplayEnd();
bool PendingReplayPlaying();
bool PendingReplayDecideHeld();
bool PendingReplaySubHeld();
bool PendingReplayCancelPressed();
void PendingSetReplayEnded();
void PendingMidiStop();

// System keys.
inline constexpr int kSystemKeyF5 = 5;
inline constexpr int kSystemKeyF12 = 12;
bool PendingKeyPressed(int functionKey);
// The basic settings and "Game.ini" let the key act.
bool PendingHotkeyEnabled(int functionKey);
void KitBlackScreen();
void PendingDownloadWaitForWorker();

// Frame update.
void PendingRestoreMusicAfterLoad();
void PendingLinkDatabases();
void PendingReloadCommonEvents();
void PendingDownloadPoll();
void PendingFlushDirtySaves();
void PendingUpdateTitleAndOverlays();
void KitPresent();
void KitClearDrawTarget();
void KitSetSmoothSampling(bool smooth);

// Error popup: text, boxes and the keys of its wait.
int KitTextWidth(const std::string& text);
void KitDrawText(int x, int y, const std::string& text);
void KitDrawFilledBox(int x1, int y1, int x2, int y2, int r, int g, int b);
void KitSetDefaultFont(const std::string& name, int size, int type, int thickness);
void KitSetDefaultFontSize(int size);
bool KitInputScripted();
struct PopupKeys {
    bool f11Held = false;
    bool f12Held = false;
    bool decidePressed = false;
    bool decideHeld = false;
    bool leftPressed = false;
    bool leftHeld = false;
};
PopupKeys KitPollPopupKeys();

// Loading screen.
int KitLoadImage(const std::string& gamePath, int& width, int& height);
void KitDrawNotice(int x, int y, int fontSize, const std::string& text);
void KitDrawStretched(int image, int x1, int y1, int x2, int y2);
void KitDrawRegionStretched(int image, int sx, int sy, int sw, int sh, int x1, int y1, int x2, int y2);
void KitSetAddBlend(int value);
// A black box over the whole game screen with the given alpha.
void KitDrawBlackVeil(int alpha);
