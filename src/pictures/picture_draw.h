// The drawing of one picture (Picture::Draw, declared in picture.h) and of the four number bands
// (DrawPictures, declared in picture_list.h). A draw takes the picture's change at its current
// point, folds in its effects (colour flashes, tint and blink, offset and shake, zoom about a
// point, zoom factor, zoom pulse, angle and opacity offsets, pivot), lets the placement
// (picture_placement.h) turn the result into screen geometry, and draws the cell, the text or the
// shape with the picture's blend mode, opacity and colour. A colour that brightens the picture is
// drawn as a second, additive pass.
//
// PreparePictureFrame is the part of a draw before the kit is touched; Picture::Draw(false) stops
// there, which brings the drawn bounds up to date for the property reads. Main thread only.
#pragma once

#include <array>
#include <cstdint>

#include "pictures/picture_placement.h"
#include "platform/graphics.h"

struct Picture;

// The kit blend mode of a picture blend mode: 0 alpha, 1 additive, 2 subtractive, 3 multiplied
// with alpha, 4 inverted source colour. The other values a show can store (5 to 14) have no mode of
// their own and draw with alpha blending.
platform::BlendMode PictureBlendMode(int32_t blendMode);

// The working values of one draw of a picture.
struct PictureFrame {
    // False when the picture draws nothing this frame: hidden or erased, pattern 0 or no cells,
    // opacity 0 or less, or off the screen.
    bool drawn = false;
    Placement placement;
    // Frames left (0 or more) and the change's length (1 or more).
    int32_t left = 0, total = 1;
    // The working values after the effects: zooms (percent), angles (tenths), opacities.
    double zxT = 100, zxS = 100, zyT = 100, zyS = 100;
    int32_t aT = 0, aS = 0;
    int32_t opacityT = 0, opacityS = 0;
    // The zoom about a point, percent (100: off).
    int32_t pointZoom = 100;
    // The 0-based cell of an image picture.
    size_t cell = 0;
    // The colour the effects add (R, G, B), in steps of the brightness scale.
    std::array<int32_t, 3> effectColour{};
    // Blend mode and opacity, the brightness of the first pass, and the additive pass.
    platform::BlendMode blend = platform::BlendMode::Alpha;
    int alpha = 0;
    std::array<int, 3> brightness{255, 255, 255};
    bool additivePass = false;
    std::array<int, 3> additiveBrightness{};
};

// Everything of a draw up to the kit's draw state: writes framesTotal (1 when below), the starts
// of an erasing picture, and through the placement the loop offsets, the drawn bounds and corners
// and a string picture's text origin.
PictureFrame PreparePictureFrame(Picture& picture);
