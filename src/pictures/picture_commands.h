// The entry points through which the event commands reach the pictures: each works on
// ActivePictures for the pictures numbered first..last and hands the per-picture work to the
// Picture operations.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "pictures/picture_list.h"

// --- Show, move, erase and delays (picture_commands.cpp) ------------------------------------
// Show commands create the pictures of first..last that are missing (first > last: none). A
// range of 10,000 numbers or more warns first and still goes on; one of more than
// kPictureRangeCreateLimit numbers is refused after the warning (nothing is shown), since that many
// records would only exhaust memory and no save could hold them. The other commands act on the
// pictures of first..last that exist. Show and move commands write shownAt or movedAt.
inline constexpr int64_t kPictureRangeWarning = 10000;
inline constexpr int64_t kPictureRangeCreateLimit = 100000;

// Shared by the entry points. Where the running command stands (map, map event, common event,
// line): what a picture's shownAt or movedAt records.
std::array<int32_t, 4> RunningCommandPosition();
// The warning of a picture range of 10,000 numbers or more (first and last on the detail line);
// `refused` adds that the range passes kPictureRangeCreateLimit and nothing was made.
void ReportLargePictureRange(int32_t first, int32_t last, bool refused);
// `action` for every existing picture numbered first..last, in number order; the walk starts at
// the first of them, which the list keeps in walkIndex.
template <typename Action>
void ForEachPictureInRange(int32_t first, int32_t last, Action&& action) {
    PictureList& list = ActivePictures;
    list.walkIndex = list.FindIndex(first);
    for (size_t i = static_cast<size_t>(list.walkIndex); i < list.pictures.size(); ++i) {
        Picture& picture = list.pictures[i];
        if (picture.number > last) break;
        if (picture.number < first) continue;
        action(picture);
    }
}

// Picture::Show on each number, as a shape (kind 4) when `asShape` is 1, else as an image.
void ShowPictures(int32_t first, int32_t last, const std::string& name, int32_t divX, int32_t divY, int32_t x,
                  int32_t y, int32_t pattern, int32_t opacity, int32_t flags, int32_t frames, int32_t zoomX,
                  int32_t zoomY, int32_t angle, int32_t anchor, int32_t colorWord, int32_t delay, uint8_t relative,
                  uint8_t asShape);
// Picture::ShowFreeTransform on each number (queued as kind 5).
void ShowPicturesFreeTransform(int32_t first, int32_t last, const std::string& name, int32_t divX, int32_t divY,
                               int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3,
                               int32_t y3, int32_t pattern, int32_t opacity, int32_t flags, int32_t frames,
                               int32_t zoomX, int32_t zoomY, int32_t angle, int32_t anchor, int32_t colorWord,
                               int32_t delay, uint8_t relative);
// Picture::ShowString of compiled `text` on each number.
void ShowStringPictures(int32_t first, int32_t last, const std::string& text, int32_t x, int32_t y, int32_t pattern,
                        int32_t opacity, int32_t flags, int32_t frames, int32_t zoomX, int32_t zoomY, int32_t angle,
                        int32_t anchor, int32_t colorWord, int32_t delay, uint8_t relative);
// Picture::Move on each existing picture of the range.
void MovePictures(int32_t first, int32_t last, int32_t x, int32_t y, int32_t pattern, int32_t opacity, int32_t blend,
                  int32_t frames, int32_t zoomX, int32_t zoomY, int32_t angle, int32_t colorWord, int32_t delay,
                  bool relative);
// Picture::MoveFreeTransform on each existing picture of the range.
void MovePicturesFreeTransform(int32_t first, int32_t last, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t x2,
                               int32_t y2, int32_t x3, int32_t y3, int32_t pattern, int32_t opacity, int32_t blend,
                               int32_t frames, int32_t zoomX, int32_t zoomY, int32_t angle, int32_t colorWord,
                               int32_t delay, bool relative);
// Picture::Erase on each existing picture of the range.
void ErasePictures(int32_t first, int32_t last, int32_t frames, int32_t delay, int32_t colorWord);
// Empties the delayed commands of each existing picture of the range.
void ResetPictureDelays(int32_t first, int32_t last);



// --- Effects and copies (picture_effect_commands.cpp) ---------------------------------------

// Kinds of ApplyPictureEffect beyond the picture effects: the pictures draw through the mask
// screen, or stop doing so.
inline constexpr int kEffectMaskUseOn = 1001;
inline constexpr int kEffectMaskUseOff = 1002;
// Every existing picture numbered first..last gets the effect `kind` (Picture::SetEffect) with
// the values a, b, c and the frames; kinds 15 and 16 copy picture `a` onto the range (16 moves
// it), kEffectMaskUseOn and kEffectMaskUseOff set the pictures' use of the mask screen.
void ApplyPictureEffect(int32_t first, int32_t last, int kind, int a, int b, int c, int frames);
// Copies picture `source` onto every number of first..last (a range given the other way round is
// taken in order), replacing the pictures there and creating the missing ones; with `move` the
// source leaves the list. Each copy gets its own private image with the source's filters and the
// running command as its provenance. Nothing happens for a missing source, nor for a copy of a
// picture onto itself alone; a range of more than 100,000 numbers is reported and refused.
void CopyPictureToRange(int32_t first, int32_t last, int32_t source, bool move);


// --- Property reads (picture_properties.cpp) -------------------------------------------------
// The property `property` of the picture numbered exactly `number`; for a number no picture has,
// 0 for property 9 (shown) and -1 for every other property.
int32_t GetPicturePropertyByNumber(int32_t number, int32_t property);



