#include "shell/pending_links.h"

void PendingResetSaveManager() {}
void PendingFlushDirtySaves() {}
void PendingUpdateTitleAndOverlays() {}

std::string PendingCompileDownloadedText(const std::string& text, int mapEventId, int commonEventId, int mapId) {
    (void)mapEventId;
    (void)commonEventId;
    (void)mapId;
    return text;
}
