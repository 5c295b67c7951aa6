#include "shell/pending_links.h"

void PendingResetSaveManager() {}
void PendingFlushDirtySaves() {}
void PendingDownloadPoll() {}
void PendingDownloadWaitForWorker() {}
int PendingDownloadProgress(int item) {
    (void)item;
    return 0;
}
void PendingUpdateTitleAndOverlays() {}
