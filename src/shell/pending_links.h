// Links from the shell to parts that are not in the tree yet: the picture reload after a
// window-mode change. Each link goes once its part is built; until then it does what an empty
// game needs (nothing to reload).
#pragma once

// The pictures make their images again after a window-mode change (variant 0 after a
// screen-mode change, 1 after a window-mode change).
void PendingReloadPictures(int variant);
