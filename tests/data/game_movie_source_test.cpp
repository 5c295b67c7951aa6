/*
 * Checks that a movie stored compressed in an archive can be opened, played in a loop and searched
 * by position. The archive layer, the clock and the movie hooks are global, so the fixture sets up
 * the first two and the test installs the hooks before it loads an image.
 */
#include "data/game_movie_source.h"

#include <gtest/gtest.h>

#include <memory>

#include "data/archive_layer.h"
#include "data/game_files.h"
#include "platform/clock.h"
#include "platform/graphics.h"
#include "support/archive_writer.h"
#include "support/fresh_graphics.h"
#include "support/movie_writer.h"
#include "support/temp_folder.h"

namespace {

using testsupport::ArchiveEntryKind;

// Playback runs on a virtual clock, so frames change only when the test advances it. TearDown
// deletes the images before it takes the clock away.
class GameMovieSource : public ::testing::Test {
protected:
    void SetUp() override {
        ResetArchiveLayer();
        SetUseArchive(1);
        SetArchiveExtension("zelk");
        SetArchiveKeyString(std::nullopt);
        platform::SetClock(clock_);
    }
    void TearDown() override {
        platform::DeleteAllImages();
        platform::SetClock(nullptr);
        ResetArchiveLayer();
    }

    testsupport::FreshGraphics graphics_;
    std::shared_ptr<platform::VirtualClock> clock_ = std::make_shared<platform::VirtualClock>();
};

// A movie packed (and compressed) in the game's archive plays like a plain one, whether it is
// streamed through the opener start-up installs or read whole through the game file reader.
TEST_F(GameMovieSource, PlaysAMovieFromTheGamesArchive) {
    testsupport::MovieFixture movie;
    movie.frames = testsupport::SolidFrames(8, 8, {0xFF0000, 0x00FF00, 0x0000FF});
    const std::vector<uint8_t> bytes = testsupport::AviMovieFile(movie);
    testsupport::TempFolder game;
    testsupport::ArchiveWriter writer;
    writer.AddFile("Picture/Intro_loop.avi", bytes, ArchiveEntryKind::LzHuffman);
    ASSERT_TRUE(writer.WriteFile(game / "Data.zelk", {}));
    // The separators and the letter case differ from the entry's name on purpose: the look-up has
    // to match both.
    const std::string path = game.Path() + "\\Data\\picture\\intro_LOOP.AVI";

    for (bool streamed : {true, false}) {
        SCOPED_TRACE(streamed ? "streamed" : "read whole");
        // A null opener leaves the game file reader as the way to the movie in the second pass.
        platform::SetMovieFileOpener(streamed ? platform::MovieFileOpener(OpenGameMovieSource) : nullptr);
        platform::SetGameFileReader([](const std::string& p) { return ReadGameFile(p); });
        const int image = platform::LoadImage(path);
        ASSERT_NE(image, -1);
        ASSERT_TRUE(platform::PlayMovie(image, platform::MovieEnd::Loop));
        // The fourth colour is the first again, which shows the loop: each advance moves on by one
        // of the three frames.
        for (uint32_t colour : {0xFF0000u, 0x00FF00u, 0x0000FFu, 0xFF0000u}) {
            EXPECT_EQ(platform::ReadImagePixels(image).At(3, 3), 0xFF000000u | colour);
            clock_->Advance(100000);
            platform::UpdateMovies();
        }
        // After the fourth advance the movie stands on green, so blue here can only come from the
        // seek to the third frame.
        ASSERT_TRUE(platform::SeekMovie(image, 200));
        EXPECT_EQ(platform::ReadImagePixels(image).At(3, 3), 0xFF0000FFu);
        platform::DeleteImage(image);
    }
    // A missing movie must give no source at all, not an empty one.
    EXPECT_EQ(OpenGameMovieSource(game.Path() + "/Data/Picture/none.avi"), nullptr);
}

}  // namespace
