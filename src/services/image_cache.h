// Images that the game draws again and again, loaded once and held as image handles: the images
// of the map scene (character sprites, tile sets, autotiles, panorama, fog) and the inline images
// of message text, keyed by image name, each divided into cells when loaded. One global instance,
// TheImageCache, emptied and refilled around screen resets, save loads and returns to the title.
//
// LoadDividedImage, beside it, loads one image with an optional division for callers that keep the
// handles themselves (icons, window images).
//
// Image names are relative to DataPath and every file is read through the game's file access, so
// images in the game's archives are found too. Errors go to the error popup, each failing file once
// per run (services/image_failures.h). Main thread only.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

struct ImageCache {
    // Image name as the caller gave it -> entry index. The three lists below are kept in step.
    std::map<std::string, int32_t> imageIndexByName;
    // Per entry: the handle of the whole image first, then one handle per cell, row by row from
    // the top, left to right: cell (c, r) is at 1 + r x imageCellsAcross + c. An entry without
    // cells (0 across or down) holds the whole image only.
    std::vector<std::vector<int32_t>> imageHandleLists;
    std::vector<int32_t> imageCellsAcross;
    std::vector<int32_t> imageCellsDown;
    // The cell handles of every entry together (the whole images not counted): at most
    // kMaxCachedImageCells.
    int64_t cellHandleCount = 0;
    // Inline images of message text that failed to load: reported once, not tried again until
    // the cache is released.
    std::set<std::string> missingInlineNames;
};

extern ImageCache TheImageCache;

// The most cells one image is cut into. A tile set is 8 tiles across and at most 16384 pixels (the
// largest image side) high: at the smallest tile size, 16, that is 8192 cells; a sheet twice as
// wide still fits. Character sheets and autotiles hold a few dozen to a few hundred. A finer
// division (one-pixel cells of a large image would take a handle per pixel) divides into nothing.
inline constexpr int64_t kMaxImageCells = 16384;
// The most cell handles the cache holds at once: eight images cut as finely as kMaxImageCells
// allows, where one map's tile set, autotiles and characters need a few tens of thousands. A
// division that would pass it divides into nothing, so that the cache never takes the handles
// that the other images of the game need.
inline constexpr int64_t kMaxCachedImageCells = int64_t{1} << 17;

// How LoadImageCached reads x and y.
inline constexpr int kCellCounts = 0;      // x and y are the cells across and down
inline constexpr int kCellSizePixels = 1;  // x and y are the cell width and height in pixels

// Makes sure that an entry for the name exists: true when it exists already or was made; false
// for an empty name (silently), for a cell size below 1 pixel in kCellSizePixels mode (silently:
// there is no division to make), and after an error (missing file, not an image), reported the
// first time the file fails; a failed name is tried again at its next request. A name
// asked for again keeps its first division. Counts below 0 divide into nothing, and so do a
// division whose cells would be narrower or shorter than one pixel, one of more than
// kMaxImageCells cells, and one whose cells the cache has no more room for (kMaxCachedImageCells).
bool LoadImageCached(int x, int y, int cellSizeMode, const std::string& name);
// The entry index of a name, or -1 when the cache holds no entry for it.
int32_t CachedImageIndex(const std::string& name);
// The handle list of an entry (the whole image first, then the cells), or null for an index the
// cache does not hold (a stale one after the cache was emptied).
const std::vector<int32_t>* CachedImageHandles(int32_t index);
// Re-creates every entry's images from their files after the graphics device was reset, in name
// order: mode 0 refills each entry's whole-image handle in place (its cells show the new pixels),
// mode 1 makes new handles and cells with the stored counts. Stops with false at the first file
// that is missing (reported); later entries keep their handles.
bool ReloadCachedImages(int mode);
// Deletes every handle and empties the cache, forgetting the missing inline images too. Always true.
bool ReleaseCachedImages();

// Loads an image by name: the handle of the whole image, or -1 for an empty name, a missing file
// (reported unless quiet) or a file that is not an image (reported also when quiet). With a list
// and a division other than 1 x 1 the list is filled as one entry of the cache is (a division of
// more than kMaxImageCells cells divides into nothing; the caller's cells count against no room
// of the cache).
int32_t LoadDividedImage(const std::string& name, int across, int down, std::vector<int32_t>* handles, bool quiet);
