// Links from the shell to parts that are not in the tree yet: the save manager, the message-text
// compiler and the test-play overlay. Each link goes once its part is built; until then it does
// what an empty game needs (nothing to save, text as it stands).
#pragma once

#include <string>
#include <vector>

// Saves, the test-play overlay.
void PendingResetSaveManager();
void PendingFlushDirtySaves();
void PendingUpdateTitleAndOverlays();
// A downloaded text as it goes into its string variable: the message-text compiler in
// substitution-only mode, for the context of the command that started the download (map-event
// id, common-event id, map id). Until the compiler is built the text is stored as received.
std::string PendingCompileDownloadedText(const std::string& text, int mapEventId, int commonEventId, int mapId);
