#include "pictures/picture_list.h"

PictureList ActivePictures;

void PictureList::Clear(bool withCaches) {
    (void)withCaches;
}

void UpdatePictures() {}

void DrawPictures(int band) {
    (void)band;
}

void ReloadImagesOfFile(const std::string& fileKey) {
    (void)fileKey;
}
