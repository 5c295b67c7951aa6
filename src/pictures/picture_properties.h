// The values of a picture that events read into variables (Picture::GetProperty, declared in
// picture.h; GetPicturePropertyByNumber, declared in picture_commands.h): position, size, pattern,
// opacity, angle, zooms, corners, whether the mouse is over it, whether it is shown, whether its
// text has finished, and a movie's position and length. Every value is taken at the present point
// of the picture's change, not at its target.
#pragma once

#include <cstdint>

// Property indexes.
enum PictureProperty : int32_t {
    kPicturePropertyX = 0,
    kPicturePropertyY = 1,
    kPicturePropertyWidth = 2,
    kPicturePropertyHeight = 3,
    kPicturePropertyPattern = 4,
    kPicturePropertyOpacity = 5,
    kPicturePropertyAngle = 6,
    kPicturePropertyZoom = 7,
    kPicturePropertyMouseOver = 8,
    kPicturePropertyShown = 9,
    kPicturePropertyTextFinished = 10,
    kPicturePropertyZoomX = 11,
    kPicturePropertyZoomY = 12,
    // Corner 1 (top left) x and y, then corners 2 (top right), 3 (bottom left), 4 (bottom right).
    kPicturePropertyCorner1X = 13,
    kPicturePropertyCorner4Y = 20,
    kPicturePropertyMoviePosition = 21,
    kPicturePropertyMovieLength = 22,
};

// What a property that does not exist or does not apply gives.
inline constexpr int32_t kPicturePropertyNone = -1;
