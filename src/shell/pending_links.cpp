#include "shell/pending_links.h"

int KitTextWidth(const std::string& text) {
    // Half-width characters of the popup font are about 6 pixels wide.
    constexpr int kApproximateCharWidth = 6;
    return static_cast<int>(text.size()) * kApproximateCharWidth;
}
void KitDrawText(int x, int y, const std::string& text) {
    (void)x;
    (void)y;
    (void)text;
}
void KitSetDefaultFont(const std::string& name, int size, int type, int thickness) {
    (void)name;
    (void)size;
    (void)type;
    (void)thickness;
}
void KitSetDefaultFontSize(int size) {
    (void)size;
}
void KitDrawNotice(int x, int y, int fontSize, const std::string& text) {
    (void)x;
    (void)y;
    (void)fontSize;
    (void)text;
}
bool PendingAddFontFile(const std::string& path) {
    (void)path;
    return false;
}
void PendingRemoveAddedFonts() {}
void PendingDeleteAllFonts() {}

void PendingResetSaveManager() {}
void PendingFlushDirtySaves() {}
void PendingDownloadPoll() {}
void PendingDownloadWaitForWorker() {}
void PendingUpdateTitleAndOverlays() {}
