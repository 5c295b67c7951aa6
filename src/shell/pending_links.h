// Links from the shell to parts that are being built beside it: fonts and text drawing, the
// common-event and tile-set files, the save manager, downloads, the test-play overlay and the
// music a save restores. Each link goes once its part is in the tree; until then it does what an
// empty game would need (nothing drawn, no common events, nothing to save).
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

// Common events and tile sets.
void PendingResetCommonEvents();
bool PendingLoadCommonEvents();
std::vector<std::string> PendingCommonEventNames();
void PendingReloadCommonEvents();
void PendingLoadTilesets();

// Saves, downloads, the test-play overlay, music after a load.
void PendingResetSaveManager();
void PendingFlushDirtySaves();
void PendingDownloadPoll();
void PendingDownloadWaitForWorker();
void PendingUpdateTitleAndOverlays();
void PendingRestoreMusicAfterLoad();
