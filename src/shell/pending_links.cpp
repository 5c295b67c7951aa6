#include "shell/pending_links.h"

#include "shell/test_play_tools.h"

void PendingReloadPictures(int) {}

std::vector<PictureView> PendingListPictures() { return {}; }
std::vector<std::string> PendingPictureImageNames() { return {}; }
std::vector<std::string> PendingCachedImageNames() { return {}; }
