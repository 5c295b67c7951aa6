// Every picture of the running game by value, sorted by picture number, with a small sample of
// the numbers that lets range operations find their first picture without a full search. One live
// list, ActivePictures; each save snapshot holds another (part E).
//
// Invariants: `pictures` stays sorted by number with every number at most once (numbers may be
// negative). The sample may be stale after pictures were inserted; the search only uses it to skip
// ahead, and every operation that removes pictures rebuilds it.
//
// An erased picture stays in the list until the per-frame update (UpdatePictures) or a load drops
// it; one whose delayed commands are not empty stays until they have run.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "pictures/picture.h"

// Entries of the number sample.
inline constexpr size_t kNumberSampleSize = 32;
// The most pictures part E of a save holds: its count is 16 bits, and a count with the top bit set
// is refused by the reader.
inline constexpr size_t kMaxSavedPictures = 0x7FFF;

struct PictureList {
    std::vector<Picture> pictures;
    // The size of `pictures` when the sample was last rebuilt.
    int32_t sampledCount = 0;
    // After a rebuild with sampledCount above 0, entry i (0..30) holds the number of the picture at
    // index sampledCount x (i + 1) / 32; entry 31 is only ever cleared.
    std::array<int32_t, kNumberSampleSize> numberSample{};
    // The start index found by the last range operation that keeps it here: a working value,
    // copied with the list, never saved and never cleared.
    int32_t walkIndex = 0;

    PictureList() = default;

    // Removes every picture and clears the sample (walkIndex stays). With `alsoImageCache` (the
    // live list) the pictures' private copies and the picture image cache are deleted too.
    void Clear(bool alsoImageCache);
    // The index of the first picture whose number is at least `number` (the count when none is).
    int32_t FindIndex(int32_t number) const;
    // Takes a new sample of the numbers (an empty list keeps the old entries).
    void RebuildIndex();
    // Member-wise copy, the form a save snapshot stores the live list with.
    void Assign(const PictureList& other);

    // Part E of a save on SaveDataCursor: a 16-bit picture count, then each picture's record
    // (Picture::WriteSave) in list order. A count with its top bit set cannot be read back, so a
    // list of more than kMaxSavedPictures is not written: that is reported and the result is false
    // (the save fails whole; nothing is written at the cursor).
    bool WriteSave() const;
    // Reads part E into this list, which the caller has cleared; `reload` is passed to every
    // Picture::ReadSave (a save applied to the live game). The pictures that come back erased are
    // dropped and the sample is rebuilt. False for damaged data: a count with its top bit set, a
    // count the bytes left cannot hold, numbers out of order, or a record cut short (the last
    // three also set the cursor's overrun flag).
    bool ReadSave(bool reload);
};

extern PictureList ActivePictures;

// One frame of every picture: the movies move on, each picture is updated, the erased ones
// without queued commands leave the list, the sample is rebuilt and the images no picture uses
// any more are released.
void UpdatePictures();
// Draws the pictures of one band, then switches mask use off: -2 numbers -100,000 and below and
// -1 numbers -99,999..-1 (both drawn by the map view), 0 numbers 0..99,999, 1 numbers 100,000
// and above.
void DrawPictures(int band);
// Brings the pictures' images back after a screen reset (picture_reload.cpp): `recreate` 0 after a
// screen-mode change reloads the files into the image handles that still exist; 1 after a
// window-mode change loads them anew and cuts their cells again. Then every picture takes its image
// again from where it came from (its file, the part of it its cut names, or its screen capture),
// with its filters, movies resume where they were, and the mask screen is built again.
void ReloadPictures(int recreate);
// Drops the cached images of one image name (compared as PictureImageKey does, so letter case does
// not matter) and loads the pictures that show it again, with their filters. Called after a new
// screen capture and after the file command wrote a file.
void ReloadImagesOfFile(const std::string& fileKey);
