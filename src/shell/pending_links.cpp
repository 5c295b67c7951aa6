#include "shell/pending_links.h"

void PendingResetSaveManager() {}
void PendingFlushDirtySaves() {}
void PendingUpdateTitleAndOverlays() {}

