// Links from the shell to parts that are not in the tree yet: the save manager and the test-play
// overlay. Each link goes once its part is built; until then it does what an empty game needs
// (nothing to save, nothing to show).
#pragma once

#include <string>
#include <vector>

// Saves, the test-play overlay.
void PendingResetSaveManager();
void PendingFlushDirtySaves();
void PendingUpdateTitleAndOverlays();
