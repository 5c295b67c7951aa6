// Links from the shell to parts that are not in the tree yet: the picture reload after a
// window-mode change, and what the test-play tools read of the
// pictures, the image cache and the screen state. Each link goes once its part is built; until
// then it does what an empty game needs (nothing to save or reload, no pictures).
#pragma once

#include <string>
#include <vector>

struct PictureView;

// The pictures make their images again after a window-mode change (variant 0 after a
// screen-mode change, 1 after a window-mode change).
void PendingReloadPictures(int variant);

// The pictures as the test-play tools read them, in number order.
std::vector<PictureView> PendingListPictures();
// The file names of the images the pictures have loaded, and of the image cache's entries.
std::vector<std::string> PendingPictureImageNames();
std::vector<std::string> PendingCachedImageNames();
