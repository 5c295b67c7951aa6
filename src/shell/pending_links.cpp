/*
 * Accepts the picture reload call and ignores its variant.
 */
#include "shell/pending_links.h"

void PendingReloadPictures(int) {}
