// The author's tools that the shell draws in test play, and the clipboard copy that players may
// use as well: the window title with frame-rate information, the replay clock, the debug-data
// overlay shown while F8 is held, and the F2 copy of a text to the clipboard. The paged lists of
// pictures and variables are in test_play_lists.h.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "state/shell_state.h"

// What the tools read of one picture.
struct PictureView {
    int number = 0;
    int x = 0, y = 0;
    // 0 top left, 1 centre, 2 bottom left, 3 top right, 4 bottom right, 5 top centre, 6 bottom centre.
    int anchor = 0;
    // The image's size, or for a string picture its text's size (before the zoom).
    int width = 0, height = 0;
    bool isString = false;
    bool isWindow = false;
    // The file name, or a string picture's compiled text.
    std::string fileOrText;
    // Corners top left, top right, bottom left, bottom right (x, y each) of a picture moved by them.
    bool freeTransform = false;
    std::array<int, 8> corners{};
    int opacity = 255;
    int angle = 0;
    int zoomX = 100, zoomY = 100;
    int framesLeft = 0;
    int delay = 0;
    // Map id, map event, common event and line of the last show and of the last move (-1 none).
    std::array<int, 4> lastShow{-1, -1, -1, -1};
    std::array<int, 4> lastMove{-1, -1, -1, -1};
    // The opacity it was last drawn with, and whether the mouse pointer lies over it.
    int drawnOpacity = 0;
    bool underMouse = false;
};

// Where the tools read the pictures from, in number order (tests put their own here).
extern std::function<std::vector<PictureView>()> ListPicturesForTools;
// The pictures of ActivePictures as the tools read them (the default of ListPicturesForTools).
std::vector<PictureView> ListActivePictures();

// The drawn frames of the last full second.
extern int DrawnFramesPerSecond;

// Once per drawn frame, at the end of drawing: frame counting, the replay clock, the title and
// the debug-data overlay.
void UpdateTitleAndOverlays();
// F2: the text of the choice under the cursor, or of the topmost string picture under the mouse
// pointer, goes to the clipboard as plain text.
void CopyTextToClipboard();

// The plain window title of play: the game's title template, or the default one.
std::string PlainWindowTitle();
// The frame-time bar of the test-play title for a frame of `micros`: "|" for each of the first
// ten milliseconds, then a square every third and a star every fifth millisecond; at most 21 marks.
std::string FrameTimeBar(int64_t micros);
// The screen rectangle (x1, y1, x2, y2) that a picture covers, from its anchor, size and zoom or
// its corners.
std::array<int, 4> PictureBounds(const PictureView& picture);


// Starts the frame counting and the title afresh (a new run; tests).
void ResetTestPlayTools();
