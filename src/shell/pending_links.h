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
// The download's progress as the main thread last copied it: 0 bytes received, 1 expected size
// (-1 unknown), 2 bytes per second, 3 seconds connected, 4 seconds left, 5 state (-1 failed, 0
// running, 1 finished).
int PendingDownloadProgress(int item);
void PendingUpdateTitleAndOverlays();
