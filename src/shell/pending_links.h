// Links from the shell to parts that are being built beside it: fonts and text drawing, the save
// manager, downloads and the test-play overlay. Each link goes once
// its part is in the tree; until then it does what an empty game needs (no text, nothing to save).
#pragma once

#include <string>
#include <vector>

// Fonts and text.
int KitTextWidth(const std::string& text);
void KitDrawText(int x, int y, const std::string& text);
void KitSetDefaultFont(const std::string& name, int size, int type, int thickness);
void KitSetDefaultFontSize(int size);
void KitDrawNotice(int x, int y, int fontSize, const std::string& text);
bool PendingAddFontFile(const std::string& path);
void PendingRemoveAddedFonts();
void PendingDeleteAllFonts();

// Saves, downloads, the test-play overlay.
void PendingResetSaveManager();
void PendingFlushDirtySaves();
void PendingDownloadPoll();
void PendingDownloadWaitForWorker();
void PendingUpdateTitleAndOverlays();
