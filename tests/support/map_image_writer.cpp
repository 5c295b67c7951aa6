#include "support/map_image_writer.h"

#include <algorithm>
#include <filesystem>

#include "platform/png_file.h"

namespace testsupport {

namespace {

using platform::PixelBuffer;
using platform::RgbColour;

// Also the length of kGroundColours, which is indexed modulo this number.
constexpr int kTilesetColumns = 8;
constexpr int kCornerKinds = 5;
constexpr int kRows = 4;

// A premultiplied pixel of a straight colour with alpha a.
uint32_t Premultiplied(uint32_t colour, int a) {
    // Adding 127 rounds to the nearest value: a channel of 32 at alpha 110 gives 3520 / 255, about
    // 13.8, and is stored as 14 where plain division would give 13.
    auto channel = [&](int shift) { return (((colour >> shift) & 0xFF) * static_cast<uint32_t>(a) + 127) / 255; };
    return (static_cast<uint32_t>(a) << 24) | (channel(16) << 16) | (channel(8) << 8) | channel(0);
}

// The colour scaled by percent (at most 255 a channel).
uint32_t Shade(uint32_t colour, int percent) {
    // The cap keeps a bright channel from spilling into its neighbour: 210 at 130 percent would be
    // 273. The result is opaque whatever alpha came in.
    auto channel = [&](int shift) { return std::min<uint32_t>(((colour >> shift) & 0xFF) * percent / 100, 255); };
    return 0xFF000000u | (channel(16) << 16) | (channel(8) << 8) | channel(0);
}

const uint32_t kGroundColours[kTilesetColumns] = {
    RgbColour(70, 150, 70), RgbColour(150, 120, 70), RgbColour(200, 190, 130), RgbColour(130, 130, 140),
    RgbColour(90, 110, 60), RgbColour(180, 90, 80),  RgbColour(100, 100, 180), RgbColour(210, 210, 210),
};

void FillRect(PixelBuffer& p, int x0, int y0, int w, int h, uint32_t colour) {
    // The box is clipped to the image, and a width or height of zero or less draws nothing, so
    // callers may pass sizes that shrink away on tiny tiles.
    for (int y = std::max(y0, 0); y < std::min(y0 + h, p.height); ++y)
        for (int x = std::max(x0, 0); x < std::min(x0 + w, p.width); ++x) p.At(x, y) = colour;
}

// An oval inside the box, filled.
void FillOval(PixelBuffer& p, int x0, int y0, int w, int h, uint32_t colour) {
    const double cx = x0 + w / 2.0, cy = y0 + h / 2.0, rx = w / 2.0, ry = h / 2.0;
    for (int y = y0; y < y0 + h; ++y)
        for (int x = x0; x < x0 + w; ++x) {
            // Pixel centres are tested, which keeps the oval symmetric: a 4 x 4 box loses just its
            // four corners, where dx and dy are both 0.75 in size and the squares add up to 1.125.
            // An empty box never gets here, so the radii are not zero.
            const double dx = (x + 0.5 - cx) / rx, dy = (y + 0.5 - cy) / ry;
            if (dx * dx + dy * dy <= 1.0 && p.Contains(x, y)) p.At(x, y) = colour;
        }
}

}  // namespace

PixelBuffer TilesetPixels(int tile, int rows) {
    PixelBuffer p(kTilesetColumns * tile, rows * tile, 0);
    for (int row = 0; row < rows; ++row)
        for (int column = 0; column < kTilesetColumns; ++column) {
            // The shift by three a row keeps a column from repeating its colour in the next row:
            // column 0 takes colour 0, then 3, then 6.
            const uint32_t colour = kGroundColours[(column + row * 3) % kTilesetColumns];
            const int x0 = column * tile, y0 = row * tile;
            if (row == 0) {
                FillRect(p, x0, y0, tile, tile, Shade(colour, 70));
                FillRect(p, x0 + 1, y0 + 1, tile - 2, tile - 2, colour);
                // A speck that tells the tiles apart and shows their orientation.
                FillRect(p, x0 + tile / 4, y0 + tile / 4, std::max(tile / 8, 1), std::max(tile / 8, 1),
                         Shade(colour, 130));
            } else {
                // An object: a framed block, transparent around it.
                const int inset = tile / 6;
                // With tiles of 16 the inset is 2: the block covers pixels 2 to 13 each way, its
                // frame is one pixel wide, and the halo fills the two rows left below it. Tiles
                // under 6 have no inset and so no halo.
                FillRect(p, x0 + inset, y0 + inset, tile - 2 * inset, tile - 2 * inset, Shade(colour, 55));
                FillRect(p, x0 + inset + 1, y0 + inset + 1, tile - 2 * inset - 2, tile - 2 * inset - 2,
                         Shade(colour, 115));
                // A translucent halo below the block.
                FillRect(p, x0 + inset, y0 + tile - inset, tile - 2 * inset, inset, Premultiplied(0x000000, 90));
            }
        }
    return p;
}

PixelBuffer AutotilePixels(int tile, int frames, uint32_t colour) {
    // Cells are painted as four quarters of this size; an odd tile size leaves its last column and
    // row transparent.
    const int half = tile / 2;
    const int line = std::max(tile / 16, 1);
    const uint32_t shore = RgbColour(225, 205, 140);
    PixelBuffer p(frames * tile, kCornerKinds * tile, 0);
    for (int kind = 0; kind < kCornerKinds; ++kind)
        for (int frame = 0; frame < frames; ++frame)
            for (int q = 0; q < 4; ++q) {
                const int qx = q % 2, qy = q / 2;
                const int x0 = frame * tile + qx * half, y0 = kind * tile + qy * half;
                for (int y = 0; y < half; ++y)
                    for (int x = 0; x < half; ++x) {
                        // Ripples: diagonal bands that move one step a frame.
                        const int band = ((x + qx * half) + (y + qy * half) + frame * half / 2) / std::max(half / 2, 1);
                        // Every third band is lighter. With tiles of 32 a band is 8 pixels wide
                        // and each frame shifts the pattern by 8, so it repeats after three
                        // frames.
                        uint32_t c = Shade(colour, band % 3 == 0 ? 125 : 100);
                        // Distances to the quarter's outer sides: across (left or right) and down
                        // (top or bottom).
                        const int outX = qx == 0 ? x : half - 1 - x;
                        // The right and lower quarters count backwards, so 0 is the cell's outer
                        // edge in all four and one set of tests serves them.
                        const int outY = qy == 0 ? y : half - 1 - y;
                        // Kind 0 has shore on all sides, kind 1 on the left and right, kind 2 on
                        // the top and bottom, kind 3 in the corners alone, and kind 4 has none.
                        const bool acrossEdge = (kind == 0 || kind == 1) && outX < line;
                        const bool downEdge = (kind == 0 || kind == 2) && outY < line;
                        const bool innerCorner = kind == 3 && outX < line && outY < line;
                        // Set before the rounding below, which must win over the shore: with a
                        // line of 2 it clears three pixels in each corner of kind 0.
                        if (acrossEdge || downEdge || innerCorner) c = shore;
                        // An isolated corner is rounded off.
                        if (kind == 0 && outX + outY < line) c = 0;
                        p.At(x0 + x, y0 + y) = c;
                    }
            }
    return p;
}

PixelBuffer CharChipPixels(int columns, int cellWidth, int cellHeight, uint32_t colour, bool diagonalHalf, int rows) {
    // The offsets table below has kRows entries and is indexed by row, so more rows would read
    // past it.
    rows = std::clamp(rows, 1, kRows);
    PixelBuffer p(columns * cellWidth, rows * cellHeight, 0);
    const uint32_t skin = RgbColour(250, 215, 180), dark = RgbColour(30, 30, 40);
    for (int row = 0; row < rows; ++row)
        for (int column = 0; column < columns; ++column) {
            // With 8 columns, columns 4 to 7 are the diagonal ones, told by a lighter body and a
            // second face mark.
            const bool diagonal = diagonalHalf && column >= columns / 2;
            const uint32_t body = diagonal ? Shade(colour, 140) : colour;
            const int x0 = column * cellWidth, y0 = row * cellHeight;
            const int w = cellWidth, h = cellHeight;
            // Feet: two dark blocks whose spread changes with the column (the walking pattern).
            const int step = (column % 3) * std::max(w / 12, 1);
            // In a cell 32 wide the left foot starts at 10, 8 and 6 for columns 0, 1 and 2 while
            // the right one starts at 17, 19 and 21; column 3 begins the cycle again.
            FillRect(p, x0 + w / 3 - step, y0 + h - h / 8, std::max(w / 8, 1), h / 8, dark);
            FillRect(p, x0 + 2 * w / 3 - std::max(w / 8, 1) + step, y0 + h - h / 8, std::max(w / 8, 1), h / 8, dark);
            // Body and head.
            FillOval(p, x0 + w / 4, y0 + h / 3, w / 2, h / 2 + h / 16, body);
            // Drawn after the body, whose top it overlaps, so that the head stays whole.
            FillOval(p, x0 + w / 3, y0 + h / 8, w / 3, h / 3, skin);
            // The face: a dark mark on the side the row looks to (down, left, right, up).
            const int eye = std::max(w / 10, 1);
            // The head's centre: its box starts at h / 8 and is h / 3 high, hence the further h /
            // 6.
            const int cx = x0 + w / 2 - eye / 2, cy = y0 + h / 8 + h / 6 - eye / 2;
            const int offsets[kRows][2] = {{0, h / 12}, {-w / 8, 0}, {w / 8, 0}, {0, -h / 12}};
            FillRect(p, cx + offsets[row][0], cy + offsets[row][1], eye, eye, dark);
            // The second mark borrows its height from another row: in row 0 it takes row 3's,
            // giving one mark below the head's centre and one above.
            if (diagonal) FillRect(p, cx + offsets[row][0], cy + offsets[(row + 3) % kRows][1], eye, eye, dark);
        }
    return p;
}

PixelBuffer ShadowPixels(int columns, int cellWidth, int cellHeight) {
    PixelBuffer p(columns * cellWidth, kRows * cellHeight, 0);
    for (int row = 0; row < kRows; ++row)
        for (int column = 0; column < columns; ++column)
            FillOval(p, column * cellWidth + cellWidth / 6, row * cellHeight + cellHeight - cellHeight / 5,
                     cellWidth - cellWidth / 3, cellHeight / 6, Premultiplied(0x101020, 110));
    return p;
}

PixelBuffer PanoramaPixels(int width, int height) {
    PixelBuffer p(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // Red and green rise with y while blue stays at 200: halfway down the colour is (120,
            // 150, 200).
            uint32_t c = RgbColour(60 + 120 * y / std::max(height, 1), 110 + 80 * y / std::max(height, 1), 200);
            if (x % 32 == 0 || y % 32 == 0) c = Shade(c, 80);
            // Lights an 11 x 11 square, pixels 9 to 19 each way, in cells whose column and row add
            // up to a multiple of 5, such as (0, 0) and (4, 1).
            if ((x / 32 + y / 32) % 5 == 0 && x % 32 > 8 && x % 32 < 20 && y % 32 > 8 && y % 32 < 20)
                c = RgbColour(250, 240, 200);
            p.At(x, y) = c;
        }
    return p;
}

PixelBuffer FogPixels(int width, int height) {
    PixelBuffer p(width, height, 0);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // Soft clouds: alpha rises toward the middle of each cloud cell.
            const int cx = x % kFogCloudWidth - kFogCloudWidth / 2, cy = y % kFogCloudHeight - kFogCloudHeight / 2;
            // Dividing the horizontal part by 4 makes clouds twice as wide as high: alpha is 150
            // in the middle and still 6 at 24 pixels across or 12 down, then reaches 0.
            const int d = cx * cx / 4 + cy * cy;
            const int a = std::max(0, 150 - d);
            if (a > 0) p.At(x, y) = Premultiplied(RgbColour(235, 235, 245), a);
        }
    return p;
}

bool WriteImagePng(const std::string& path, const platform::PixelBuffer& pixels) {
    std::error_code error;
    // The error is not looked at: if the folder cannot be made, the result of SavePng is what
    // tells the caller.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), error);
    return platform::SavePng(path, pixels);
}

}  // namespace testsupport
