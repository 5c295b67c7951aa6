// The private copies that pictures make of their images for filters (Picture::MakePrivateImage),
// held together within what real games need, so that pictures cannot take the memory and the image
// handles that the rest of the game needs. Pictures that share one cached image add no handles and
// no pixels, so the show's check of the images in use lets a game show any number of them; each
// filtered one makes a copy of the whole image and cuts up to 9,999 cells from it.
//
// A copy is noted under the handle of its whole image when it is made and forgotten when it is
// deleted. The Picture record is plain data, and its copies (save snapshots, the pictures a copy to
// a range places before they make copies of their own) name the same handles; only the picture
// that made a copy deletes it, and a handle is forgotten once whoever asks. The clear of the live
// picture list deletes every copy still noted and forgets them all.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

// The most pixels the copies hold together: as many as the largest image the kit makes (16384 x
// 4096, 256 MiB of ARGB). That is 32 filtered pictures of 1920 x 1080, 218 of 640 x 480, or one of
// the largest image; a copy past it is refused.
inline constexpr int64_t kMaxPrivatePicturePixels = int64_t{1} << 26;
// The most image handles the copies hold together, each its own and one per cell: as many as the
// picture image cache may hold cells (a dozen copies of the finest division, 99 x 101 cells,
// thousands of copies of ordinary ones). With the caches' own bounds, the handle table keeps more
// than half its room for the other images of the game.
inline constexpr int64_t kMaxPrivatePictureHandles = int64_t{1} << 17;

struct PrivatePictureImages {
    struct Copy {
        int64_t pixels = 0;
        // The cells cut from the copy (the handles it holds are these and its own).
        std::vector<int32_t> cells;
    };
    // The limits in force: the constants above (a test lowers them to reach them with small
    // images).
    int64_t maxPixels = kMaxPrivatePicturePixels;
    int64_t maxHandles = kMaxPrivatePictureHandles;
    // The copies made and not yet deleted, by the handle of their whole image, and what they hold
    // together.
    std::map<int32_t, Copy> copies;
    int64_t pixels = 0;
    int64_t handles = 0;
    // The copies made and refused since the start: the measure of their work.
    int64_t copiesMade = 0;
    int64_t copiesRefused = 0;
};

extern PrivatePictureImages ThePrivatePictureImages;

// Whether a copy of `pixels` pixels that holds `handles` image handles (its own and its cells')
// fits beside the copies made.
bool PrivateCopyFits(int64_t pixels, int64_t handles);
// Notes a copy just made: its whole image and the cells cut from it.
void NotePrivateCopy(int32_t image, const std::vector<int32_t>& cells);
// Counts a copy refused and reports it once for the file `name` shows, with the message of an
// image that could not be made (the picture keeps the image it shows).
void RefusePrivateCopy(const std::string& name);
// Deletes a copy's cells and whole image and forgets it (a handle never noted, or forgotten
// already, is deleted all the same and changes no count).
void DeletePrivateCopy(int32_t image, const std::vector<int32_t>& cells);
// Deletes every copy still noted and forgets them all; the limits stay.
void ClearPrivateCopies();
// The report of an image file read that gave no image, which a lack of memory explains: once
// for the file at `path`.
void ReportUnmadeImage(const std::string& path);
// A new screen image of width x height holding `source` drawn at (0, 0) with its transparency,
// with alpha or opaque; -1 when none can be made.
int32_t CopyPictureImage(int32_t source, int32_t width, int32_t height, bool withAlpha);
