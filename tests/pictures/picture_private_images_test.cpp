// The private copies that filtered pictures make of their images: what they hold together stays
// within its room however the game or a save makes them, a picture past it keeps its shared image
// and its filters, the room comes back when copies go, soft mode copies a file without decoding
// it again, and screen-size pictures of a real game all get their copies.
#include "pictures/picture_private_images.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/run_values.h"
#include "data/data_cursor.h"
#include "pictures/picture.h"
#include "pictures/picture_commands.h"
#include "pictures/picture_image_cache.h"
#include "pictures/picture_list.h"
#include "platform/files.h"
#include "platform/graphics.h"
#include "platform/movie.h"
#include "services/game_ini.h"
#include "services/image_failures.h"
#include "support/cell_image_writer.h"
#include "support/movie_writer.h"
#include "support/picture_part_writer.h"
#include "support/picture_world.h"
#include "support/png_writer.h"

namespace {

using testsupport::PixelsOf;

// The message of an image that could not be made.
constexpr const char* kUnmadeImageText = "メモリ不足の疑いがあります";

int CountPopupsWith(const std::vector<std::string>& popups, const std::string& text) {
    int count = 0;
    for (const std::string& popup : popups)
        if (popup.find(text) != std::string::npos) ++count;
    return count;
}

class PrivatePictureImagesTest : public ::testing::Test {
protected:
    void SetUp() override {
        // 32 x 16 pixels in cells of 8 x 8, each of its own colour.
        world.WriteGrid("Picture/a.png", 32, 16, 8, 8);
    }
    void TearDown() override {
        ThePrivatePictureImages.maxPixels = kMaxPrivatePicturePixels;
        ThePrivatePictureImages.maxHandles = kMaxPrivatePictureHandles;
        SoftModeFlag = 0;
        platform::SetGameFileReader({});
        ForgetImageFailures();
    }
    // Counts the game files read from now on.
    void CountReads() {
        platform::SetGameFileReader([this](const std::string& path) -> std::optional<std::vector<uint8_t>> {
            ++reads;
            return platform::ReadFileBytes(platform::ResolveGamePath(path));
        });
    }
    // Picture `number` showing `name` divided divX x divY, as a show leaves it.
    Picture& Shown(int number, const std::string& name = "Picture\\a.png", int divX = 2, int divY = 1) {
        Picture& p = world.ShowImage(number, name, divX, divY, 0, 0);
        p.imageKind = kImageKindOrdinary;
        return p;
    }
    // Reads part E of a 142 save holding `saved` into the live game.
    void LoadSave(const std::vector<testsupport::SavedPictureValues>& saved) {
        SaveDataCursor.LoadForReading(testsupport::PicturePartBytes(142, saved));
        SaveFormatVersion = 142;
        ASSERT_TRUE(ActivePictures.ReadSave(true));
    }

    testsupport::PictureWorld world;
    int reads = 0;
};

// The finest division of a small image is 9,999 cells: each filtered picture of it holds 10,000
// handles, and a few hundred of them would fill the handle table. The copies stop at their room;
// a picture past it keeps drawing the shared image, keeps its filter for later, and the lack of
// room is reported once.
TEST_F(PrivatePictureImagesTest, CopiesOfTheFinestDivisionStopAtTheirRoomForHandles) {
    world.WriteGrid("Picture/fine.png", 99, 101, 11, 11);
    constexpr int kPictures = 16;
    constexpr int64_t kHandlesPerCopy = 99 * 101 + 1;
    constexpr int64_t kCopiesThatFit = kMaxPrivatePictureHandles / kHandlesPerCopy;
    static_assert(kCopiesThatFit < kPictures);
    for (int n = 1; n <= kPictures; ++n) Shown(n, "Picture\\fine.png", 99, 101);
    const int imagesBefore = platform::CountImages();
    ApplyPictureEffect(1, kPictures, kEffectFilterInvert, 0, 0, 0, 0);

    EXPECT_LE(ThePrivatePictureImages.handles, kMaxPrivatePictureHandles);
    EXPECT_EQ(ThePrivatePictureImages.handles, kCopiesThatFit * kHandlesPerCopy);
    EXPECT_EQ(platform::CountImages() - imagesBefore, ThePrivatePictureImages.handles);
    const PictureImageEntry& entry = ThePictureImageCache.entries.at(0);
    for (int n = 1; n <= kPictures; ++n) {
        const Picture& p = world.At(n);
        EXPECT_EQ(p.filters.size(), 1u) << n;
        if (n <= kCopiesThatFit) {
            EXPECT_NE(p.privateGraph, -1) << n;
            continue;
        }
        EXPECT_EQ(p.privateGraph, -1) << n;
        EXPECT_EQ(p.graph, entry.graph) << n;
        // Compared whole: a list of 9,999 cells is no message to print.
        EXPECT_TRUE(p.patternGraphs == entry.cellGraphs) << n;
    }
    EXPECT_EQ(CountPopupsWith(world.TakePopups(), kUnmadeImageText), 1);
}

// However copies are made (filters on many pictures, a filtered picture copied to a range, a save
// of filtered pictures), in either mode, they stop at their room for pixels, and the pictures past
// it show the cached image with their filters remembered. In soft mode the file is decoded once,
// by the cache, however many copies are made of it.
TEST_F(PrivatePictureImagesTest, CopiesStopAtTheirRoomForPixelsHoweverTheyAreMade) {
    constexpr int kPictures = 6;
    constexpr int kCopiesThatFit = 3;
    constexpr int64_t kImagePixels = 32 * 16;
    enum class Way { Effects, CopyToRange, Save };
    struct Case {
        const char* name;
        Way way;
    } const cases[] = {
        {"filters on each picture", Way::Effects},
        {"a filtered picture copied to a range", Way::CopyToRange},
        {"a save of filtered pictures", Way::Save},
    };
    for (int soft : {0, 1}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (soft != 0 ? ", soft mode" : ""));
            SoftModeFlag = soft;
            ThePrivatePictureImages.maxPixels = kCopiesThatFit * kImagePixels;
            reads = 0;
            CountReads();
            // Each case reports anew.
            ForgetImageFailures();
            switch (c.way) {
                case Way::Effects:
                    for (int n = 1; n <= kPictures; ++n) Shown(n);
                    ApplyPictureEffect(1, kPictures, kEffectFilterInvert, 0, 0, 0, 0);
                    break;
                case Way::CopyToRange:
                    Shown(1).SetEffect(kEffectFilterInvert, 0, 0, 0, 0);
                    CopyPictureToRange(2, kPictures, 1, false);
                    break;
                case Way::Save: {
                    std::vector<testsupport::SavedPictureValues> saved(kPictures);
                    for (int n = 1; n <= kPictures; ++n) {
                        testsupport::SavedPictureValues& v = saved[static_cast<size_t>(n - 1)];
                        v.number = n;
                        v.text = "Picture\\a.png";
                        v.filters = {{kPictureFilterInvert, 0, 0, 0, 0}};
                    }
                    LoadSave(saved);
                    break;
                }
            }
            ASSERT_EQ(ActivePictures.pictures.size(), static_cast<size_t>(kPictures));
            EXPECT_EQ(reads, 1);
            EXPECT_EQ(ThePrivatePictureImages.pixels, kCopiesThatFit * kImagePixels);
            EXPECT_EQ(ThePrivatePictureImages.handles, kCopiesThatFit * 3);
            const PictureImageEntry& entry = ThePictureImageCache.entries.at(0);
            int copies = 0;
            for (const Picture& p : ActivePictures.pictures) {
                EXPECT_EQ(p.filters.size(), 1u) << p.number;
                if (p.privateGraph != -1) {
                    ++copies;
                    // Inverted: the cached image's first pixel with its colour turned over.
                    EXPECT_EQ(PixelsOf(p.graph).At(0, 0), testsupport::CellColour(0, 0) ^ 0xFFFFFFu) << p.number;
                } else {
                    EXPECT_EQ(p.graph, entry.graph) << p.number;
                    EXPECT_EQ(p.patternGraphs, entry.cellGraphs) << p.number;
                }
            }
            EXPECT_EQ(copies, kCopiesThatFit);
            EXPECT_EQ(CountPopupsWith(world.TakePopups(), kUnmadeImageText), 1);
            ActivePictures.Clear(true);
            platform::SetGameFileReader({});
        }
    }
}

// Every way a copy goes gives its room back, so that a game that filters and lets go again and
// again never runs out of it: with room for one copy, each way is gone through three times, and
// each time the picture gets its copy again (a way that remakes the copy, as a reload does, gets it
// within the same room).
TEST_F(PrivatePictureImagesTest, EveryWayACopyGoesGivesItsRoomBack) {
    ThePrivatePictureImages.maxPixels = 32 * 16;
    struct Case {
        const char* name;
        std::function<void()> lose;
    } const cases[] = {
        {"removal of filters", [this] { world.At(1).SetEffect(kEffectRemoveFilters, 0, 0, 0, 0); }},
        {"erase", [this] { world.At(1).EraseNow(); }},
        {"a new show",
         [this] {
             world.At(1).Show(2, 1, 0, 0, 1, 255, 0, 0, 100, 100, 0, 0, kColorWordKeepBit, 0, false,
                              Picture::kShowImage, "Picture\\a.png");
         }},
        {"a copy placed over it", [] { CopyPictureToRange(1, 1, 2, false); }},
        {"its file written anew", [] { ReloadImagesOfFile("Picture\\a.png"); }},
        {"a window mode change", [] { ReloadPictures(1); }},
        {"the clear of the live list", [] { ActivePictures.Clear(true); }},
        // The clear deletes a copy whose picture left without giving it up.
        {"the clear after the picture was dropped",
         [] {
             ActivePictures.pictures.clear();
             ActivePictures.Clear(true);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (int round = 0; round < 3; ++round) {
            if (ActivePictures.pictures.empty() || world.At(1).number != 1 || world.At(1).erased) Shown(1);
            if (ActivePictures.pictures.size() < 2) Shown(2);
            Picture& p = world.At(1);
            if (p.privateGraph == -1) p.SetEffect(kEffectFilterInvert, 0, 0, 0, 0);
            ASSERT_NE(world.At(1).privateGraph, -1) << round;
            c.lose();
            int64_t copies = 0;
            for (const Picture& q : ActivePictures.pictures)
                if (q.privateGraph != -1 && platform::IsImage(q.privateGraph)) ++copies;
            EXPECT_EQ(ThePrivatePictureImages.copies.size(), static_cast<size_t>(copies)) << round;
            EXPECT_EQ(ThePrivatePictureImages.pixels, copies * 32 * 16) << round;
            EXPECT_EQ(ThePrivatePictureImages.handles, copies * 3) << round;
        }
        ActivePictures.Clear(true);
        EXPECT_EQ(ThePrivatePictureImages.pixels, 0);
        EXPECT_EQ(ThePrivatePictureImages.handles, 0);
    }
    EXPECT_TRUE(world.TakePopups().empty());
}

// In soft mode a copy is the file as it was decoded (straight alpha made premultiplied, as a load
// of the file gives) without reading the file again, however many pictures make one; a movie's
// copy is a still of its frame, not the movie opened again in a handle of its own.
TEST_F(PrivatePictureImagesTest, SoftModeCopiesAreTheFileAsDecodedWithoutDecodingItAgain) {
    SoftModeFlag = 1;
    const platform::PixelBuffer straight(4, 2, 0x80FF4020u);
    const std::vector<uint8_t> png = testsupport::PngFile(straight);
    world.folder.Write("Picture/half.png", png.data(), png.size());
    platform::ForgetGamePathCache();
    const int decoded = platform::LoadImageFromBytes(png.data(), png.size());
    const platform::PixelBuffer expected = PixelsOf(decoded);
    platform::DeleteImage(decoded);
    ASSERT_EQ(expected.At(2, 0) >> 24, 0x80u);

    constexpr int kPictures = 4;
    for (int n = 1; n <= kPictures; ++n) Shown(n, "Picture\\half.png", 2, 1);
    CountReads();
    for (int n = 1; n <= kPictures; ++n) world.At(n).ApplyFilter({kPictureFilterNone, 0, 0, 0, 0});
    EXPECT_EQ(reads, 0);
    for (int n = 1; n <= kPictures; ++n) {
        const Picture& p = world.At(n);
        ASSERT_NE(p.privateGraph, -1) << n;
        EXPECT_EQ(PixelsOf(p.graph).pixels, expected.pixels) << n;
        ASSERT_EQ(p.patternGraphs.size(), 2u) << n;
        EXPECT_EQ(PixelsOf(p.patternGraphs[1]).pixels, std::vector<uint32_t>(4, expected.At(2, 0))) << n;
    }

    testsupport::MovieFixture fixture;
    fixture.frames = testsupport::SolidFrames(8, 8, {0xFF0000, 0x00FF00});
    world.WriteMovie("Movie/m.avi", fixture);
    Picture& m = world.Add(kPictures + 1);
    ASSERT_TRUE(m.LoadImage(1, 1, "Movie/m.avi"));
    m.fileName = "Movie/m.avi";
    const int movie = m.graph;
    const int readsBefore = reads;
    m.ApplyFilter({kPictureFilterInvert, 0, 0, 0, 0});
    ASSERT_NE(m.privateGraph, -1);
    EXPECT_FALSE(platform::IsMovie(m.privateGraph));
    EXPECT_EQ(m.sharedGraph, movie);
    EXPECT_EQ(reads, readsBefore);
    EXPECT_TRUE(world.TakePopups().empty());
}

// In soft mode a file that grew since it was shown past the room left for copies is copied from
// the shared image instead, as the picture shows it: that copy fits, so nothing is reported.
TEST_F(PrivatePictureImagesTest, ASoftModeCopyOfAFileThatGrewIsTakenFromTheSharedImageUnreported) {
    SoftModeFlag = 1;
    Picture& p = Shown(1);
    ThePrivatePictureImages.maxPixels = 32 * 16;
    world.WriteGrid("Picture/a.png", 64, 32, 8, 8);
    platform::ForgetGamePathCache();
    const int64_t refusedBefore = ThePrivatePictureImages.copiesRefused;
    p.ApplyFilter({kPictureFilterInvert, 0, 0, 0, 0});
    ASSERT_NE(p.privateGraph, -1);
    EXPECT_EQ(platform::GetImageSize(p.graph).width, 32);
    EXPECT_EQ(PixelsOf(p.graph).At(31, 15), testsupport::CellColour(3, 1) ^ 0xFFFFFFu);
    EXPECT_EQ(ThePrivatePictureImages.copiesRefused, refusedBefore);
    EXPECT_TRUE(world.TakePopups().empty());
}

// A real game's pictures: a few dozen filtered pictures of screen size, as a save brings them
// back, all get their copies, and the cached image stays as it was.
TEST_F(PrivatePictureImagesTest, AFewDozenScreenSizePicturesAllGetTheirCopies) {
    world.WriteGrid("Picture/screen.png", 640, 480, 32, 32);
    constexpr int kPictures = 36;
    std::vector<testsupport::SavedPictureValues> saved(kPictures);
    for (int n = 1; n <= kPictures; ++n) {
        testsupport::SavedPictureValues& v = saved[static_cast<size_t>(n - 1)];
        v.number = n;
        v.text = "Picture\\screen.png";
        v.divX = 1;
        v.filters = {{kPictureFilterInvert, 0, 0, 0, 0}};
    }
    LoadSave(saved);
    ASSERT_EQ(ActivePictures.pictures.size(), static_cast<size_t>(kPictures));
    for (const Picture& p : ActivePictures.pictures) {
        ASSERT_NE(p.privateGraph, -1) << p.number;
        EXPECT_EQ(PixelsOf(p.graph).At(639, 479), testsupport::CellColour(19, 14) ^ 0xFFFFFFu) << p.number;
    }
    EXPECT_EQ(ThePrivatePictureImages.pixels, int64_t{kPictures} * 640 * 480);
    EXPECT_EQ(PixelsOf(ThePictureImageCache.entries.at(0).graph).At(639, 479), testsupport::CellColour(19, 14));
    EXPECT_TRUE(world.TakePopups().empty());
}

}  // namespace
