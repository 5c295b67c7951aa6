// Writes part E of a save (the pictures) byte by byte from its layout, for any save format, for
// the tests of the picture save reader and of whole saves (never through the writer under test):
//   uint16 picture count, then per picture: int32 number, uint8 erasing, uint8 erased, int16
//   anchor, uint8 isString, uint8 isShape, the text (uint16 length with the NUL, the bytes, the
//   NUL), int32 x and y, divX, divY, pattern, opacity, blend, frames left and total, zoom x and y,
//   angle, colour target and start (6), then by format: [105] 18 effect values, [107] uint8
//   followsMap, [114] uint8 tiledFrame, uint8 freeTransform, 8 corners, [115] 4 blink values,
//   [116] 5 zoom-pulse values, [117] 6 animation values, always 6 provenance values, [118] 3 shape
//   values, [129] 21 pivot, zoom-factor, angle-offset, sampling and opacity-offset values, [135] 5
//   movie values, [137] the filter count, each filter's length and values, and 7 values of mask
//   use, image kind and cut.
//
//   SavedPictureValues a;            // every item has a value of its own
//   a.text = "Picture/a.png";
//   std::vector<uint8_t> part = PicturePartBytes(129, {a});
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace testsupport {

// The items of one picture record in stream order, each with a value of its own so that a reader
// that takes an item from the wrong place shows it.
struct SavedPictureValues {
    int32_t number = 7;
    uint8_t erasing = 0, erased = 0;
    int16_t anchor = 4;
    uint8_t isString = 0, isShape = 0;
    std::string text = "Picture/a.png";
    int32_t x = 101, y = -102, divX = 2, divY = 1;
    int32_t pattern = 2, opacity = 203, blendMode = 3, framesLeft = 6, framesTotal = 11;
    int32_t zoomX = 150, zoomY = 75, angle = 450;
    std::array<int32_t, 6> colors{-10, 20, -30, 40, -50, 60};  // target R, G, B, start R, G, B
    // tint target, start, left, frames; offset x, y targets, x, y starts, left, frames; point zoom
    // x target, x start, y target, y start, left, frames, target, start.
    std::array<int32_t, 18> effects{6579300, 6566000, 3,   9,   12,  -13, 14, -15, 4,
                                    8,       200,     210, 220, 230, 5,   10, 180, 110};
    uint8_t followsMap = 1;
    uint8_t tiledFrame = 1, freeTransform = 1;
    std::array<int32_t, 8> corners{1, 2, 3, 4, 5, 6, 7, 8};  // x of corners 0..3, then y
    std::array<int32_t, 4> blink{6560000, 30, 7, 1};
    std::array<int32_t, 5> pulseZoom{120, 80, 9, 24, 2};
    std::array<int32_t, 6> animation{1, 2, 3, 4, 1, 2};         // first, last, countdown, interval, mode, pattern
    std::array<int32_t, 6> provenance{31, 32, 33, 34, 35, 36};  // shownAt 1..3, movedAt 1..3
    std::array<int32_t, 3> shape{-1, -1, 1};
    std::array<int32_t, 6> pivot{40, 41, 42, 43, 44, 45};
    std::array<int32_t, 6> zoomFactor{130, 100, 70, 100, 12, 6};
    std::array<int32_t, 4> angleOffset{900, 10, 14, 7};
    int32_t nearestSampling = 1;
    std::array<int32_t, 4> opacityOffset{-60, -5, 16, 8};
    std::array<int32_t, 5> movie{-1, -1, -1, 100, 100};  // position, playing, loop, volume, speed
    // Entries of {filter kind, p1, p2, p3, p4}.
    std::vector<std::vector<int32_t>> filters;
    std::array<int32_t, 7> tail{1, -1, 0, 0, 0, 0, 0};  // mask use, image kind, cut, x, width, y, height
};

// Part E as a save of `format` holds the pictures. `count` replaces the stored picture count (to
// make damaged data).
std::vector<uint8_t> PicturePartBytes(int format, const std::vector<SavedPictureValues>& pictures,
                                      std::optional<uint16_t> count = std::nullopt);

}  // namespace testsupport
