/*
 * Resets the global picture state around a test and gives helpers to fill it. The constructor
 * installs a virtual clock and points the base path at the temporary folder; the Write calls put
 * files there, and ShowImage loads one into a picture of ActivePictures that it gets through Add.
 * Pass advances that same clock, and the destructor empties the list and the popup history again.
 */
#include "support/picture_world.h"

#include <filesystem>

#include <gtest/gtest.h>

#include "catalogue/message_catalogue.h"
#include "core/error_front.h"
#include "data/paths.h"
#include "pictures/picture_list.h"
#include "platform/files.h"
#include "platform/graphics.h"
#include "support/cell_image_writer.h"

namespace testsupport {
namespace {

void ClearPictures() {
    ActivePictures.Clear(true);
    ActivePictures = PictureList();
    ErrorPopupHistory().clear();
}

}  // namespace

// `folder` is declared before the other members, so it exists when data_ takes its path and is
// destroyed only after they are gone.
PictureWorld::PictureWorld() : data_(folder.Path() + "/"), clock_(std::make_shared<platform::VirtualClock>()) {
    platform::SetClock(clock_);
    BasePath = folder.Path() + "/";
    ClearPictures();
    CurrentScreenState = ScreenState();
    SystemLanguage = kLanguageJapanese;
    FrameTimeFactor = 1;
}

PictureWorld::~PictureWorld() {
    // The members are still alive in the destructor's body, so the pictures go before graphics_
    // and the folder do.
    ClearPictures();
    platform::SetClock(nullptr);
}

void PictureWorld::WriteGrid(const std::string& name, int width, int height, int cellWidth, int cellHeight, int tint) {
    std::filesystem::create_directories(std::filesystem::path(folder / name).parent_path());
    RequireWritten(WriteCellGridPng(folder / name, width, height, cellWidth, cellHeight, tint), folder / name);
    platform::ForgetGamePathCache();
}

void PictureWorld::WriteMovie(const std::string& name, const MovieFixture& movie) {
    const std::vector<uint8_t> bytes = AviMovieFile(movie);
    folder.Write(name, bytes.data(), bytes.size());
    platform::ForgetGamePathCache();
}

Picture& PictureWorld::Add(int number) {
    std::vector<Picture>& pictures = ActivePictures.pictures;
    const auto i = static_cast<size_t>(ActivePictures.FindIndex(number));
    // FindIndex gives the place where the number belongs even when it is missing: with pictures 3
    // and 8, Add(5) gets index 1, finds 8 there and inserts before it.
    if (i == pictures.size() || pictures[i].number != number) {
        pictures.insert(pictures.begin() + static_cast<std::ptrdiff_t>(i), Picture());
        pictures[i].number = number;
        ActivePictures.RebuildIndex();
    }
    return pictures[i];
}

Picture& PictureWorld::At(int number) {
    return ActivePictures.pictures.at(static_cast<size_t>(ActivePictures.FindIndex(number)));
}

Picture& PictureWorld::ShowImage(int number, const std::string& name, int divX, int divY, double x, double y) {
    Picture& p = Add(number);
    EXPECT_TRUE(p.LoadImage(divX, divY, name)) << name;
    p.fileName = p.cacheFileName = name;
    p.hidden = false;
    p.xTarget = p.xStart = x;
    p.yTarget = p.yStart = y;
    p.opacityTarget = p.opacityStart = 255;
    p.cellWidthStart = p.cellWidth;
    p.cellHeightStart = p.cellHeight;
    p.framesLeft = -1;
    p.framesTotal = 1;
    return p;
}

void PictureWorld::Pass(int ms) {
    // The clock counts microseconds; widening to 64 bits before the multiplication keeps a long
    // wait from overflowing an int.
    clock_->Advance(int64_t{ms} * 1000);
}

std::vector<std::string> PictureWorld::TakePopups() {
    std::vector<std::string> popups = ErrorPopupHistory();
    ErrorPopupHistory().clear();
    return popups;
}

platform::PixelBuffer PixelsOf(int image) {
    return platform::ReadImagePixels(image);
}

}  // namespace testsupport
