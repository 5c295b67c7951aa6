/*
 * Puts the drawing globals, image cache and back buffer into a known state before a test draws.
 * The members are built first, so the globals are saved before the constructor's body changes
 * them, and they are given back after the destructor's body has run.
 */
#include "support/map_draw_scene.h"

#include <gtest/gtest.h>

#include "core/error_front.h"
#include "core/run_values.h"
#include "map/game_map_state.h"
#include "platform/files.h"
#include "platform/graphics.h"
#include "platform/window.h"
#include "services/image_cache.h"
#include "shell/startup.h"
#include "support/map_image_writer.h"

namespace testsupport {

MapDrawScene::MapDrawScene(int width, int height, int tile) : data_(folder.Path() + "/") {
    EXPECT_TRUE(platform::OpenWindow(width, height, 32));
    ScreenWidth = width;
    ScreenHeight = height;
    ScreenScale = 1;
    TileSize = tile;
    // The setting is an int8_t, so a tile size above 127 does not fit.
    TheBasicSettings.byteSettings[BasicSettings::kByteTileSize] = static_cast<int8_t>(tile);
    ReleaseCachedImages();
    ErrorPopupHistory().clear();
    Clear();
}

MapDrawScene::~MapDrawScene() {
    // Runs while graphics_ still exists, since members are destroyed after this body.
    ReleaseCachedImages();
    ErrorPopupHistory().clear();
}

void MapDrawScene::WriteImage(const std::string& name, const platform::PixelBuffer& pixels) const {
    RequireWritten(WriteImagePng(folder / name, pixels), folder / name);
    platform::ForgetGamePathCache();
}

void MapDrawScene::Clear() const {
    platform::ResetDrawState();
    platform::BackBuffer().Fill(platform::RgbColour(0, 0, 0));
}

const platform::PixelBuffer& MapDrawScene::Frame() const {
    return platform::BackBuffer();
}

}  // namespace testsupport
