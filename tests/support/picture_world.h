// The pictures' world for their tests: a data folder of its own that image and movie files are
// written into, an empty live picture list and picture image cache, fresh drawing state and screen
// state, a virtual clock for movies, Japanese messages and no error popups; everything is put back
// at the end.
//
//   testsupport::PictureWorld world;
//   world.WriteGrid("Picture/a.png", 64, 32, 16, 16);
//   Picture& p = world.Add(5);
//   p.LoadImage(4, 2, "Picture\\a.png");
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "pictures/picture.h"
#include "platform/clock.h"
#include "platform/pixel_buffer.h"
#include "support/data_path_scope.h"
#include "support/fresh_graphics.h"
#include "support/movie_writer.h"
#include "support/run_wide_values.h"
#include "support/screen_globals_scope.h"
#include "support/temp_folder.h"

namespace testsupport {

class PictureWorld {
public:
    PictureWorld();
    ~PictureWorld();
    PictureWorld(const PictureWorld&) = delete;
    PictureWorld& operator=(const PictureWorld&) = delete;

    // Writes a cell-grid PNG (cell_image_writer.h) into the data folder.
    void WriteGrid(const std::string& name, int width, int height, int cellWidth, int cellHeight, int tint = 0);
    // Writes an AVI movie (movie_writer.h) into the data folder.
    void WriteMovie(const std::string& name, const MovieFixture& movie);
    // The picture numbered `number` of ActivePictures, inserted in number order when it is missing.
    // The reference lasts until the next insertion.
    Picture& Add(int number);
    // The picture numbered `number` (it must exist).
    Picture& At(int number);
    // The picture numbered `number` (inserted when missing) showing the image `name` divided into
    // divX x divY cells with its top-left corner at (x, y), opaque, as a show leaves it once its
    // change has run. A load failure fails the test.
    Picture& ShowImage(int number, const std::string& name, int divX, int divY, double x, double y);
    // Lets `ms` pass on the virtual clock.
    void Pass(int ms);
    // The error popups since the last call, their lines joined by "\n"; clears them.
    std::vector<std::string> TakePopups();

    TempFolder folder;

private:
    // The game folder is the world's folder too: what the game writes beside itself (the error
    // log) lands there.
    RunWideScope runWide_;
    FreshGraphics graphics_;
    DataPathScope data_;
    ScreenGlobalsScope screen_;
    std::shared_ptr<platform::VirtualClock> clock_;
};

// The pixels of an image (empty for an invalid handle).
platform::PixelBuffer PixelsOf(int image);

}  // namespace testsupport
