// Links from the shell to parts that are not in the tree yet: the save manager, downloads, the
// test-play data reload, the reloads after a window-mode change, what the test-play tools read
// of the pictures, the image cache and the screen state, and two conversions of compiled text.
// Each link goes once its part is built; until then it does what an empty game needs (nothing
// to save, fetch or reload, no pictures).
#pragma once

#include <string>
#include <vector>

struct PictureView;

// Saves, downloads.
void PendingResetSaveManager();
void PendingFlushDirtySaves();
void PendingDownloadPoll();
void PendingDownloadWaitForWorker();

// The test-play data reload of the map (ReloadAllData).
void PendingReloadAllData();
// The image cache and the pictures make their images again after a window-mode change
// (variant 0 after a screen-mode change, 1 after a window-mode change).
void PendingReloadCachedImages(int variant);
void PendingReloadPictures(int variant);

// The pictures as the test-play tools read them, in number order.
std::vector<PictureView> PendingListPictures();
// The file names of the images the pictures have loaded, and of the image cache's entries.
std::vector<std::string> PendingPictureImageNames();
std::vector<std::string> PendingCachedImageNames();
// The window title an event set in the screen state ("" when none).
std::string PendingEventWindowTitle();

// Compiled text with every escaped backslash (0x01 0x02 0x01) turned into "\".
std::string PendingRestoreBackslashes(const std::string& text);
// Compiled text without its control sequences, escaped backslashes turned into "\".
std::string PendingCompiledTextToPlain(const std::string& text);
