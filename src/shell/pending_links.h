// Links from the shell to parts that are not in the tree yet: the save manager, downloads and the
// test-play overlay. Each link goes once its part is built; until then it does what an empty game
// needs (nothing to save, nothing to fetch).
#pragma once

#include <string>
#include <vector>

// Saves, downloads, the test-play overlay.
void PendingResetSaveManager();
void PendingFlushDirtySaves();
void PendingDownloadPoll();
void PendingDownloadWaitForWorker();
void PendingUpdateTitleAndOverlays();
