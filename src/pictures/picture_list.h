// The numbered pictures sorted by number; one live instance, ActivePictures.
//
// Minimal for now: an empty list; drawing and updating do nothing.
#pragma once

#include <string>

struct PictureList {
    // Removes all pictures; `withCaches` also empties the picture image caches.
    void Clear(bool withCaches);

    // Part E of a save on SaveDataCursor: a 16-bit picture count, then the pictures. The list
    // holds no pictures yet, so it writes the count 0 (the measuring pass included).
    bool WriteSave() const;
    // Reads part E; `reload` loads the pictures' images (a save applied to the live game). Only
    // the empty list can be read for now: a count of pictures is data this list cannot hold, and
    // is refused as damaged (false, the cursor's overrun flag set).
    bool ReadSave(bool reload);
};

extern PictureList ActivePictures;

// One frame of every picture.
void UpdatePictures();
// Draws the pictures of one band, then switches mask use off: -2 numbers -100,000 and below and
// -1 numbers -99,999..-1 (both drawn by the map view), 0 numbers 0..99,999, 1 numbers 100,000
// and above.
void DrawPictures(int band);
// Reloads every cached image and picture image that uses the file (compared in upper case).
void ReloadImagesOfFile(const std::string& fileKey);
