#include "shell/pending_links.h"

void KitDeleteImage(int image) { (void)image; }
int KitMakeScreenImage(int width, int height) {
    (void)width;
    (void)height;
    return -1;
}
void KitCopyImage(int from, int to) {
    (void)from;
    (void)to;
}
int KitLoadBlendImage(const std::string& path) {
    (void)path;
    return -1;
}
void KitSetBrightness(int r, int g, int b) {
    (void)r;
    (void)g;
    (void)b;
}
void KitSetAlphaBlend(int alpha) { (void)alpha; }
void KitSetNoBlend() {}
void KitDrawImage(int image, int x, int y, bool transparent) {
    (void)image;
    (void)x;
    (void)y;
    (void)transparent;
}
void KitDrawRuleBlend(int image, int ruleImage, int threshold, int border) {
    (void)image;
    (void)ruleImage;
    (void)threshold;
    (void)border;
}
void KitCaptureDrawTarget(int image, int width, int height) {
    (void)image;
    (void)width;
    (void)height;
}
bool KitWindowActive() { return true; }
void KitConfineMouse(bool confine) { (void)confine; }

void KitCreateMaskScreen() {}

void PendingInputPoll() {}
void PendingInputWaitFrame() {}
bool PendingReplayEnded() { return false; }
void PendingClearReplayEnd() {}
bool PendingReplayPlaying() { return false; }
bool PendingReplayDecideHeld() { return false; }
bool PendingReplaySubHeld() { return false; }
bool PendingReplayCancelPressed() { return false; }
void PendingSetReplayEnded() {}
void PendingMidiStop() {}

bool PendingKeyPressed(int functionKey) {
    (void)functionKey;
    return false;
}
bool PendingHotkeyEnabled(int functionKey) {
    (void)functionKey;
    return true;
}
void KitBlackScreen() {}
void PendingDownloadWaitForWorker() {}

void PendingRestoreMusicAfterLoad() {}
void PendingLinkDatabases() {}
void PendingReloadCommonEvents() {}
void PendingDownloadPoll() {}
void PendingFlushDirtySaves() {}
void PendingUpdateTitleAndOverlays() {}
void KitPresent() {}
void KitClearDrawTarget() {}
void KitSetSmoothSampling(bool smooth) { (void)smooth; }

int KitTextWidth(const std::string& text) { return static_cast<int>(text.size()) * 6; }
void KitDrawText(int x, int y, const std::string& text) {
    (void)x;
    (void)y;
    (void)text;
}
void KitDrawFilledBox(int x1, int y1, int x2, int y2, int r, int g, int b) {
    (void)x1;
    (void)y1;
    (void)x2;
    (void)y2;
    (void)r;
    (void)g;
    (void)b;
}
void KitSetDefaultFont(const std::string& name, int size, int type, int thickness) {
    (void)name;
    (void)size;
    (void)type;
    (void)thickness;
}
void KitSetDefaultFontSize(int size) { (void)size; }
bool KitInputScripted() { return false; }
PopupKeys KitPollPopupKeys() { return {}; }

int KitLoadImage(const std::string& gamePath, int& width, int& height) {
    (void)gamePath;
    width = height = 0;
    return -1;
}
void KitDrawNotice(int x, int y, int fontSize, const std::string& text) {
    (void)x;
    (void)y;
    (void)fontSize;
    (void)text;
}
void KitDrawStretched(int image, int x1, int y1, int x2, int y2) {
    (void)image;
    (void)x1;
    (void)y1;
    (void)x2;
    (void)y2;
}
void KitDrawRegionStretched(int image, int sx, int sy, int sw, int sh, int x1, int y1, int x2, int y2) {
    (void)image;
    (void)sx;
    (void)sy;
    (void)sw;
    (void)sh;
    (void)x1;
    (void)y1;
    (void)x2;
    (void)y2;
}
void KitSetAddBlend(int value) { (void)value; }
void KitDrawBlackVeil(int alpha) { (void)alpha; }
