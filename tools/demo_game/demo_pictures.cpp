// Demo part: pictures. Once per game a parallel common event fades in an image picture, a string
// picture and a circle, slides the image across the screen over 60 frames and fades all three out
// together. It runs beside the player, who can walk meanwhile.
#include "demo_parts.h"
#include "platform/pixel_buffer.h"
#include "support/records_writer.h"

namespace {

using testsupport::Command;

constexpr int32_t kPicture = 150;
constexpr int32_t kSetVariable = 121;
constexpr int32_t kWait = 180;
// This common event's self variable 0: 1 once the event has run.
constexpr int32_t kThisCommonSelf = 1600000;
constexpr int32_t kCommonSelf = 15000000;
constexpr int kCommonSelfCount = 100;
// A parallel common event that runs while its condition variable equals its value.
constexpr uint8_t kParallelWhileEqual = 0x22;

// The picture command's option word: operation (0 show, 1 move, 2 erase), the kind of a show (0
// image, 2 string, 3 shape) and the range bit.
constexpr int32_t kShow = 0, kMove = 1, kErase = 2;
constexpr int32_t kImage = 0 << 4, kString = 2 << 4, kShape = 3 << 4;
constexpr int32_t kRange = 1 << 24;
constexpr int32_t kKeep = -1000000;

constexpr int32_t kImagePicture = 10;
constexpr int32_t kStringPicture = 11;
constexpr int32_t kShapePicture = 12;
constexpr const char* kImageName = "Picture/demo_tiles.png";

// A show of picture `number`: arguments first, frames, cells across and down (a shape's size),
// pattern, opacity, x, y, zoom, angle.
// Four cells of 24 x 24 side by side, each a coloured square in a darker rim.
platform::PixelBuffer DemoTiles() {
    constexpr int kCell = 24;
    constexpr int kCells = 4;
    constexpr uint32_t kColours[kCells] = {platform::RgbColour(230, 80, 60), platform::RgbColour(240, 200, 60),
                                           platform::RgbColour(80, 190, 90), platform::RgbColour(70, 120, 230)};
    platform::PixelBuffer pixels(kCell * kCells, kCell);
    for (int y = 0; y < kCell; ++y)
        for (int x = 0; x < kCell * kCells; ++x) {
            const int inCell = x % kCell;
            const bool rim = inCell < 2 || inCell >= kCell - 2 || y < 2 || y >= kCell - 2;
            const uint32_t colour = kColours[x / kCell];
            pixels.At(x, y) = rim ? (colour >> 1 & 0x7F7F7F) | 0xFF000000u : colour;
        }
    return pixels;
}

EventCommand ShowPicture(int32_t kind, int32_t number, int32_t width, int32_t height, int32_t x, int32_t y,
                         const char* name) {
    return Command(kPicture, {kShow | kind, number, 20, width, height, 1, 255, x, y, 100, 0}, {name});
}

void AddPictures(testsupport::GameFolderContent& content) {
    // The picture shows the first cell, then the second while it slides.
    content.images.push_back({kImageName, DemoTiles()});
    const int number = static_cast<int>(content.commonEventNames.size() + content.commonEvents.size());
    CommonEventRecord event;
    event.name = "Demo pictures";
    event.trigger = kParallelWhileEqual;
    event.conditionVariable = kCommonSelf + number * kCommonSelfCount;
    event.conditionValue = 0;
    event.commands = {
        ShowPicture(kImage, kImagePicture, 4, 1, 40, 60, kImageName),
        ShowPicture(kString, kStringPicture, 1, 1, 40, 100, "Pictures fade in, slide and fade out"),
        ShowPicture(kShape, kShapePicture, 48, 48, 560, 40, "<CIRCLE>"),
        Command(kWait, {20}),
        Command(kPicture, {kMove, kImagePicture, 60, 0, 0, 2, kKeep, 520, 60, 100, 0}),
        Command(kWait, {80}),
        Command(kPicture, {kErase | kRange, kImagePicture, 30, 0, 0, kShapePicture}),
        Command(kSetVariable, {kThisCommonSelf, 1, 0, 0}),
        Command(-1),
    };
    content.commonEvents.push_back(event);
}

const demo::PartRegistration kPictures(60, "pictures", AddPictures);

}  // namespace
