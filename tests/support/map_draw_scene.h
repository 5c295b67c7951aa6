// A scene for the map-drawing tests: the map globals of MapGlobals, a window of the given size
// whose back buffer is the frame, a fresh drawing side and image cache, and a data folder of its
// own for the images the test writes.
//
//   MapDrawScene scene(160, 120, 16);           // screen 160 x 120, tiles of 16
//   scene.WriteImage("Tiles.png", testsupport::TilesetPixels(16, 2));
//   TestMap(10, 8).Apply(); CurrentMap.tilesetImage = "Tiles.png";
//   MapView view; view.Draw();                  // draws into scene.Frame()
#pragma once

#include <string>

#include "platform/pixel_buffer.h"
#include "support/data_path_scope.h"
#include "support/fresh_graphics.h"
#include "support/map_fixture.h"
#include "support/temp_folder.h"

namespace testsupport {

class MapDrawScene {
public:
    MapDrawScene(int width, int height, int tile);
    ~MapDrawScene();
    MapDrawScene(const MapDrawScene&) = delete;
    MapDrawScene& operator=(const MapDrawScene&) = delete;

    // Writes an image into the data folder under `name`.
    void WriteImage(const std::string& name, const platform::PixelBuffer& pixels) const;
    // Clears the back buffer to opaque black and resets the draw state.
    void Clear() const;
    // The frame drawn so far.
    const platform::PixelBuffer& Frame() const;

    TempFolder folder;

private:
    MapGlobals globals_;
    FreshGraphics graphics_;
    DataPathScope data_;
};

}  // namespace testsupport
