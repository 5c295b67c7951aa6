// The images of pictures, held once for every picture that shows the same file with the same
// division: Picture::LoadImage (picture_images.cpp) fills the cache, the show and erase operations
// note the names that pictures stop using, and the per-frame pass releases those no picture uses
// any more. One global instance, ThePictureImageCache, emptied by PictureList::Clear with its flag.
//
// Entries are found by the path a name resolves to (PictureImageKey), not by the name as written:
// "<<MYGAMES>>a.png" (the player's documents folder) and "a.png" (the data folder) are two images,
// while "Picture\a.png" and "picture/A.PNG" name one file and share one entry.
//
// One owner per image: an entry owns its cell images and, except for a screen capture, its whole
// image. The captures behind "<SCREENSHOT>" and "<MAP_SCREENSHOT>" belong to the screen state,
// which replaces and deletes them; an entry only borrows them and never deletes them. The entries
// of one file in different divisions share its pixels: the first decodes the file, each later one
// holds a handle of its own onto that image, which outlives the first. Each entry keeps the stamp
// of the file its pixels came from, and a new division shares only the pixels of the file as it
// stands now: a file written anew since is decoded again (the entries already made keep what
// they show until they are released or reloaded).
//
// Main thread only.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "platform/file_stamp.h"

// The most cell handles the entries hold together. A show refuses a division once 32000 images
// are in use, so no game shows more cells than that at once; this is four times as many, for what
// comes back from a save without that check. A division whose cells would pass it is cut 1 x 1,
// as one larger than its image is, so that the pictures never take the handles that the other
// images of the game need.
inline constexpr int64_t kMaxCachedPictureCells = int64_t{1} << 17;

// Flag bits of an entry.
inline constexpr int32_t kPictureImageMovie = 1;
inline constexpr int32_t kPictureImageLoops = 2;

// Modes of NoteImageUse.
inline constexpr int kImageUsedAgain = -1;     // a picture uses the image again
inline constexpr int kImageLeftByPicture = 0;  // a picture left it (its number is recorded)
inline constexpr int kImageLeft = 1;           // a picture left it (no number recorded)

// The names of the screen captures that pictures can show.
inline constexpr const char* kScreenshotName = "<SCREENSHOT>";
inline constexpr const char* kMapScreenshotName = "<MAP_SCREENSHOT>";
// What PictureFileName answers for a number that no picture has.
inline constexpr const char* kPictureNotFoundText = "<<NotFound>>";

struct PictureImageEntry {
    // The image name as the first picture asked for it, and the lookup key of that name.
    std::string name;
    std::string key;
    // The division asked for (cells across, down): part of the lookup.
    int32_t divX = 1, divY = 1;
    // The division the cells were made for: the one asked for, or 1 x 1 when that was larger
    // than the image.
    int32_t cellDivX = 1, cellDivY = 1;
    // The whole image, and whether the entry owns it (false for a screen capture).
    int32_t graph = -1;
    bool ownsGraph = true;
    // One cell image per cell, row by row from the top left (owned by the entry).
    std::vector<int32_t> cellGraphs;
    // kPictureImageMovie, kPictureImageLoops.
    int32_t flags = 0;
    int32_t width = 0, height = 0;
    int32_t cellWidth = 0, cellHeight = 0;
    // The file as it stood when the pixels were read from it (no file for a screen capture).
    platform::FileStamp stamp;
};

// What an entry is found by: its key and the division asked for.
using PictureImageId = std::tuple<std::string, int32_t, int32_t>;

// The entry that holds the latest decode of a file, and the real path the file was read from: a
// look at that path tells whether the file is still as it was, without resolving its name again.
struct LatestPictureDecode {
    PictureImageId id;
    std::string realPath;
};

struct PictureImageCache {
    // Added and removed only through the functions below, which keep the index and the count in
    // step (the reload that cuts an entry's cells again keeps the count itself).
    std::vector<PictureImageEntry> entries;
    // The index of each entry by its id.
    std::map<PictureImageId, size_t> entryIndex;
    // For each key, the entry that holds the latest decode of its file: what a new division shares
    // while the file still stands as that decode found it.
    std::map<std::string, LatestPictureDecode> latestDecodes;
    // The cell handles of every entry together: at most kMaxCachedPictureCells, but for the one
    // cell of each entry cut 1 x 1.
    int64_t cellCount = 0;
    // Names that a picture stopped using since the last release pass (value 1), and for such a
    // name the number of the picture that stopped using it.
    std::map<std::string, int32_t> releaseCandidates;
    std::map<std::string, int32_t> releasingPicture;
    // The pictures that the release passes have looked at so far: the measure of their work.
    int64_t picturesLookedAt = 0;
};

extern PictureImageCache ThePictureImageCache;

// The path of a picture image name: the data folder followed by the name, or for a name that
// begins with "<<" the folder that ExpandMyGamesPath gives it ("<<MYGAMES>>": the game's folder
// below the player's documents) followed by the name without its placeholder.
std::string PictureImagePath(const std::string& name);
// The lookup key of a name: its path with ASCII letters upper-cased and "/" written as "\", so
// that every spelling of one file gives one key.
std::string PictureImageKey(const std::string& name);

// The file a picture image path leads to as it stands now: what tells whether the pixels an entry
// holds are still the file's. An archived file has no stamp of its own and never changes while
// its archive is open; a plain file of the same name beside it changes the stamp.
platform::FileStamp PictureImageStamp(const std::string& path);

// The index of the entry for a key and a division, or -1.
int32_t FindPictureImage(const std::string& key, int32_t divX, int32_t divY);
// The index of an entry whose whole image holds the file of a key as it stands now, in any
// division, for another division to share; -1 when none does (a movie plays in a handle of its own
// and a capture is no file: they are never shared). One look at the file on the disk.
int32_t FindCurrentImageOfFile(const std::string& key);
// Notes that an entry's image was just decoded from its file: a new division shares it from now.
void NoteDecodedPictureImage(const PictureImageEntry& entry);
// Appends an entry (whose cells count against kMaxCachedPictureCells); its index.
int32_t AddPictureImage(PictureImageEntry entry);
// Whether the entries have room for `cells` more cells (one cell always fits).
bool PictureCellsFit(int64_t cells);
// Deletes the images an entry owns and removes it.
void ReleasePictureImage(size_t index);
// Deletes the images of every entry for a key and removes them, keeping the others in order.
void ReleasePictureImagesOfFile(const std::string& key);
// Deletes the images of every entry and empties the cache (both maps too).
void ClearPictureImageCache();

// Records that a picture stopped using an image (modes kImageLeftByPicture, kImageLeft) or uses it
// again (kImageUsedAgain). An empty name does nothing.
void NoteImageUse(int mode, int pictureNumber, const std::string& name);
// Once per frame after the pictures are updated: every noted image that no picture of
// ActivePictures shows any more is released (an erased picture that noted the name itself does
// not count), then the notes are forgotten.
void ReleaseUnusedImages();
// The image name of picture n, a string picture's text, or "<<NotFound>>".
std::string PictureFileName(int pictureNumber);
