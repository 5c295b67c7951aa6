#include "shell/pending_links.h"

void PendingResetSaveManager() {}
void PendingFlushDirtySaves() {}
void PendingDownloadPoll() {}
void PendingDownloadWaitForWorker() {}
void PendingUpdateTitleAndOverlays() {}
