// Demo part: pictures. Once per game a parallel common event runs two scenes beside the player,
// who can walk meanwhile.
//
// The slide (frames 1 to about 130): an image picture, a string picture and a circle fade in, the
// image slides across the top of the screen over 60 frames, and all three fade out together.
//
// The gallery (from about frame 130, for 480 frames): one striped panel with its label in each of
// the four bands of picture numbers, placed where the layers around them show: -100,002 over the
// sky behind the cliff (the tiles cover its lower half), -2 on the grass by the greeter (the
// greeter, the signpost and the tree top stand over it, the tree's trunk lies under it), 20 over
// the cliff, and 100,000 over the nine-part frame (a picture of the band between).
// The two below the characters follow the map, so that they stay in their places when it scrolls.
// Beside them: a looping movie that pulses in size, the demo tiles laid onto four corners with
// their hue turned, a nine-part frame with repeated edges that flashes gold when it appears, and
// coloured text in it. The whole gallery keeps to the upper 290 rows of the screen, clear of the
// messages below. The player walks and talks meanwhile; the gallery fades out by itself.
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "demo_parts.h"
#include "platform/pixel_buffer.h"
#include "support/movie_writer.h"
#include "support/records_writer.h"

namespace {

using platform::PixelBuffer;
using platform::RgbColour;
using testsupport::Command;

constexpr int32_t kPicture = 150;
constexpr int32_t kEffect = 290;
constexpr int32_t kSetVariable = 121;
constexpr int32_t kWait = 180;
// This common event's self variable 0: 1 once the event has run.
constexpr int32_t kThisCommonSelf = 1600000;
constexpr int32_t kCommonSelf = 15000000;
constexpr int kCommonSelfCount = 100;
// A parallel common event that runs while its condition variable equals its value.
constexpr uint8_t kParallelWhileEqual = 0x22;

// The picture command's option word: operation (0 show, 1 move, 2 erase), the kind of a show (0
// image, 2 string, 3 shape or nine-part frame), the anchor, the range bit, the picture following
// the map, the four-corner form and a frame repeating its edges.
constexpr int32_t kShow = 0, kMove = 1, kErase = 2;
constexpr int32_t kImage = 0 << 4, kString = 2 << 4, kShape = 3 << 4;
constexpr int32_t kCentred = 1 << 12;
constexpr int32_t kRange = 1 << 24;
constexpr int32_t kFollowsMap = 1 << 25;
constexpr int32_t kCorners = 1 << 26;
constexpr int32_t kTiledFrame = 1 << 27;
constexpr int32_t kKeep = -1000000;
// The effect command's option word: target 0 (pictures) and the effect number from bit 4.
constexpr int32_t PictureEffect(int32_t effect) {
    return effect << 4;
}
constexpr int32_t kFlash = 0;
constexpr int32_t kZoomPulse = 7;
constexpr int32_t kHueFilter = 21;

// The slide.
constexpr int32_t kImagePicture = 10;
constexpr int32_t kStringPicture = 11;
constexpr int32_t kShapePicture = 12;
constexpr const char* kImageName = "Picture/demo_tiles.png";

// The gallery: a panel and its label per band, and the forms.
constexpr int32_t kBehindMap = -100002;
constexpr int32_t kUnderCharacters = -2;
constexpr int32_t kOverMap = 20;
constexpr int32_t kOnTop = 100000;
constexpr int32_t kMoviePicture = 30;
constexpr int32_t kCornerPicture = 31;
constexpr int32_t kFramePicture = 32;
constexpr int32_t kTextPicture = 33;
// The gallery goes in two ranges, which leave out the pictures of other parts in between (the
// window behind the messages among them).
constexpr int32_t kFirstGalleryPicture = kBehindMap;
constexpr int32_t kLastLowerGalleryPicture = kTextPicture;
constexpr int32_t kLastGalleryPicture = kOnTop + 1;
// The panels of the two bands below the characters, and the smaller ones of the two above.
constexpr int kPanelWidth = 208;
constexpr int kPanelHeight = 96;
constexpr int kSmallPanelWidth = 176;
constexpr int kSmallPanelHeight = 56;
constexpr const char* kMovieName = "Movie/demo_loop.avi";
constexpr const char* kFrameName = "Picture/demo_frame.png";
constexpr int kGalleryFrames = 480;

uint32_t Darker(uint32_t colour) {
    return (colour >> 1 & 0x7F7F7F) | 0xFF000000u;
}

uint32_t Lighter(uint32_t colour) {
    return ((colour >> 1 & 0x7F7F7F) + 0x7F7F7F) | 0xFF000000u;
}

// Four cells of 24 x 24 side by side, each a coloured square in a darker rim.
PixelBuffer DemoTiles() {
    constexpr int kCell = 24;
    constexpr int kCells = 4;
    constexpr uint32_t kColours[kCells] = {RgbColour(230, 80, 60), RgbColour(240, 200, 60), RgbColour(80, 190, 90),
                                           RgbColour(70, 120, 230)};
    PixelBuffer pixels(kCell * kCells, kCell);
    for (int y = 0; y < kCell; ++y)
        for (int x = 0; x < kCell * kCells; ++x) {
            const int inCell = x % kCell;
            const bool rim = inCell < 2 || inCell >= kCell - 2 || y < 2 || y >= kCell - 2;
            const uint32_t colour = kColours[x / kCell];
            pixels.At(x, y) = rim ? Darker(colour) : colour;
        }
    return pixels;
}

std::string PanelName(int32_t number) {
    return "Picture/band_" + std::to_string(number) + ".png";
}

// A band's panel: diagonal stripes of the colour and a lighter shade in a dark rim, so that
// whatever covers it shows against it.
PixelBuffer Panel(uint32_t colour, int width = kPanelWidth, int height = kPanelHeight) {
    constexpr int kRim = 3;
    constexpr int kStripe = 12;
    PixelBuffer pixels(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const bool rim = x < kRim || y < kRim || x >= width - kRim || y >= height - kRim;
            pixels.At(x, y) = rim ? Darker(colour) : (x + y) / kStripe % 2 == 0 ? colour : Lighter(colour);
        }
    return pixels;
}

// The nine parts of a frame, cells of 16 x 16: round gold corners, edges of a gold line with dots
// between the lines (which repeat along the frame's sides), and a night-blue middle that lets a
// little of what is behind it through.
PixelBuffer FrameParts() {
    constexpr int kCell = 16;
    constexpr uint32_t kGold = RgbColour(240, 200, 90);
    constexpr uint32_t kDeepGold = RgbColour(150, 100, 30);
    constexpr uint32_t kMiddle = 0xE0142038u;  // premultiplied night blue
    PixelBuffer pixels(3 * kCell, 3 * kCell);
    for (int y = 0; y < 3 * kCell; ++y)
        for (int x = 0; x < 3 * kCell; ++x) {
            const int column = x / kCell, row = y / kCell;
            const int cx = x % kCell, cy = y % kCell;
            uint32_t colour = kMiddle;
            if (column != 1 && row != 1) {
                // A corner: a quarter ring around the cell's inner corner.
                const double dx = column == 0 ? kCell - cx - 0.5 : cx + 0.5;
                const double dy = row == 0 ? kCell - cy - 0.5 : cy + 0.5;
                const double d = std::sqrt(dx * dx + dy * dy);
                colour = d > kCell ? 0u : d > kCell - 4 ? kGold : d > kCell - 6 ? kDeepGold : kMiddle;
            } else if (column != 1 || row != 1) {
                // An edge: across it, the gold line outside, then a dot every 8 pixels along it.
                const int across = column == 1 ? (row == 0 ? cy : kCell - 1 - cy) : (column == 0 ? cx : kCell - 1 - cx);
                const int along = column == 1 ? cx : cy;
                if (across < 4)
                    colour = kGold;
                else if (across < 6)
                    colour = kDeepGold;
                else if (across >= 8 && across < 11 && along % 8 >= 3 && along % 8 < 6)
                    colour = kGold;
            }
            pixels.At(x, y) = colour;
        }
    return pixels;
}

// A short looping movie of 96 x 72: a white ball crossing a sky that turns from dawn to dusk, 12
// frames a second for one and a half seconds.
std::string DemoMovie() {
    constexpr int kWidth = 96, kHeight = 72, kFrames = 18;
    testsupport::MovieFixture movie;
    movie.framesPerSecond = 12;
    for (int f = 0; f < kFrames; ++f) {
        PixelBuffer frame(kWidth, kHeight);
        const int ballX = 12 + f * (kWidth - 24) / (kFrames - 1);
        const int ballY = 44 - static_cast<int>(24 * std::sin(3.14159265 * f / (kFrames - 1)));
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                const int dx = x - ballX, dy = y - ballY;
                const bool ball = dx * dx + dy * dy <= 81;
                const bool ground = y >= 60;
                frame.At(x, y) = ball     ? RgbColour(255, 255, 235)
                                 : ground ? RgbColour(40, 110 + 4 * f, 50)
                                          : RgbColour(240 - 10 * f, 150 - 4 * f, 80 + 7 * f);
            }
        movie.frames.push_back(frame);
    }
    const std::vector<uint8_t> bytes = testsupport::AviMovieFile(movie);
    return std::string(bytes.begin(), bytes.end());
}

// A show: arguments first, frames, cells across and down (a shape's or frame's size), pattern,
// opacity, x, y, zoom, angle.
EventCommand ShowPicture(int32_t kind, int32_t number, int32_t width, int32_t height, int32_t x, int32_t y,
                         const char* name, int32_t options = 0, int32_t opacity = 255) {
    return Command(kPicture, {kShow | kind | options, number, 20, width, height, 1, opacity, x, y, 100, 0}, {name});
}

// An image placed by four corners: top left, top right, bottom left, bottom right.
EventCommand ShowByCorners(int32_t number, const char* name, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t x2,
                           int32_t y2, int32_t x3, int32_t y3) {
    std::vector<int32_t> arguments = {kShow | kImage | kCorners, number, 20, 1, 1, 1, 255, x0, y0, 100, 0};
    // Arguments 12 to 19 as a show without them has them (no name variable, neutral colour, no
    // delay, no range, the colour's components and the second zoom unused).
    arguments.insert(arguments.end(), {0, 100 * 65536 + 100 * 256 + 100, 0, 0, 0, 0, 0, 100});
    arguments.insert(arguments.end(), {x1, y1, x2, y2, x3, y3});
    return Command(kPicture, arguments, {name});
}

EventCommand Effect(int32_t effect, int32_t number, int32_t frames, int32_t a, int32_t b, int32_t c) {
    return Command(kEffect, {PictureEffect(effect), frames, number, number, a, b, c});
}

// A band's panel with its label, in the same band (so that whatever covers the panel covers the
// label too).
void ShowBand(std::vector<EventCommand>& commands, int32_t number, int32_t x, int32_t y, const char* label,
              int32_t options = 0, int32_t opacity = 255) {
    commands.push_back(ShowPicture(kImage, number, 1, 1, x, y, PanelName(number).c_str(), options, opacity));
    commands.push_back(ShowPicture(kString, number + 1, 1, 1, x + 8, y + 6, label, options));
}

std::vector<EventCommand> Slide() {
    return {
        ShowPicture(kImage, kImagePicture, 4, 1, 40, 60, kImageName),
        ShowPicture(kString, kStringPicture, 1, 1, 40, 100, "Pictures fade in, slide and fade out"),
        ShowPicture(kShape, kShapePicture, 48, 48, 560, 40, "<CIRCLE>"),
        Command(kWait, {20}),
        Command(kPicture, {kMove, kImagePicture, 60, 0, 0, 2, kKeep, 520, 60, 100, 0}),
        Command(kWait, {80}),
        Command(kPicture, {kErase | kRange, kImagePicture, 30, 0, 0, kShapePicture}),
        Command(kWait, {30}),
    };
}

std::vector<EventCommand> Gallery() {
    std::vector<EventCommand> commands;
    ShowBand(commands, kBehindMap, 16, 64, "\\c[1]-100002\\c[0] behind", kFollowsMap);
    ShowBand(commands, kUnderCharacters, 224, 168, "\\c[1]-2\\c[0] under people", kFollowsMap);
    ShowBand(commands, kOverMap, 440, 104, "\\c[1]20\\c[0] over the map");
    commands.push_back(ShowPicture(kImage, kMoviePicture, 1, 1, 560, 60, kMovieName, kCentred));
    commands.push_back(ShowByCorners(kCornerPicture, kImageName, 252, 22, 468, 10, 236, 102, 484, 114));
    commands.push_back(ShowPicture(kShape, kFramePicture, 184, 84, 448, 164, kFrameName, kTiledFrame));
    commands.push_back(ShowPicture(kString, kTextPicture, 1, 1, 462, 178,
                                   "A \\c[2]frame\\c[0] with\n\\c[1]coloured\\c[0] \\c[3]text"));
    ShowBand(commands, kOnTop, 456, 232, "\\c[1]100000\\c[0] on top", 0, 230);
    // The movie grows by 12 % and back over 40 frames, then rests 20, again and again; the corner
    // image's hue turns by 150 degrees; the frame flashes gold as it fades in.
    commands.push_back(Effect(kZoomPulse, kMoviePicture, 20, 12, 12, 20));
    commands.push_back(Effect(kHueFilter, kCornerPicture, 0, 150, 0, 0));
    commands.push_back(Effect(kFlash, kFramePicture, 60, 200, 120, -200));
    commands.push_back(Command(kWait, {kGalleryFrames}));
    commands.push_back(Command(kPicture, {kErase | kRange, kFirstGalleryPicture, 30, 0, 0, kLastLowerGalleryPicture}));
    commands.push_back(Command(kPicture, {kErase | kRange, kOnTop, 30, 0, 0, kLastGalleryPicture}));
    return commands;
}

void AddPictures(testsupport::GameFolderContent& content) {
    // The slide shows the first cell, then the second while it slides; the gallery lays the whole
    // image onto four corners.
    content.images.push_back({kImageName, DemoTiles()});
    content.images.push_back({PanelName(kBehindMap), Panel(RgbColour(200, 110, 40))});
    content.images.push_back({PanelName(kUnderCharacters), Panel(RgbColour(40, 150, 150))});
    content.images.push_back(
        {PanelName(kOverMap), Panel(RgbColour(130, 70, 170), kSmallPanelWidth, kSmallPanelHeight)});
    content.images.push_back({PanelName(kOnTop), Panel(RgbColour(190, 60, 80), kSmallPanelWidth, kSmallPanelHeight)});
    content.images.push_back({kFrameName, FrameParts()});
    content.dataFiles.push_back({kMovieName, DemoMovie()});

    const int number = static_cast<int>(content.commonEventNames.size() + content.commonEvents.size());
    CommonEventRecord event;
    event.name = "Demo pictures";
    event.trigger = kParallelWhileEqual;
    event.conditionVariable = kCommonSelf + number * kCommonSelfCount;
    event.conditionValue = 0;
    event.commands = Slide();
    for (EventCommand& command : Gallery()) event.commands.push_back(std::move(command));
    event.commands.push_back(Command(kSetVariable, {kThisCommonSelf, 1, 0, 0}));
    event.commands.push_back(Command(-1));
    content.commonEvents.push_back(event);
}

const demo::PartRegistration kPictures(60, "pictures", AddPictures);

}  // namespace
