#include "pictures/picture_list.h"

#include "data/data_cursor.h"

PictureList ActivePictures;

void PictureList::Clear(bool withCaches) {
    (void)withCaches;
}

// Part E until the pictures are built: the form of an empty list, so that saves are whole and
// their later parts stand where every reader expects them.
bool PictureList::WriteSave() const {
    SaveDataCursor.WriteUint16(0);
    return true;
}

bool PictureList::ReadSave(bool reload) {
    (void)reload;
    uint16_t count = 0;
    if (!SaveDataCursor.ReadUint16(count)) return false;
    if (count == 0) return true;
    SaveDataCursor.overrun = true;
    return false;
}

void UpdatePictures() {}

void DrawPictures(int band) {
    (void)band;
}

void ReloadImagesOfFile(const std::string& fileKey) {
    (void)fileKey;
}
