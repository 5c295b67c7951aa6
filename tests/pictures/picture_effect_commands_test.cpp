// The effect and copy entry points: effects on the existing pictures of a range, mask use over the
// whole number range, and copies of a picture onto a range (with and without moving it, with a
// private image and its filters, ranges given backwards or too wide).
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <climits>
#include <string>
#include <vector>

#include "interpreter/event_interpreter.h"
#include "map/game_map_state.h"
#include "pictures/picture_commands.h"
#include "platform/graphics.h"
#include "support/cell_image_writer.h"
#include "support/picture_world.h"

namespace {

using testsupport::PixelsOf;

// Fixture for commands on ranges of numbers. Shown puts loaded records straight into the list, the
// commands then act on it, and Numbers lists what exists afterwards in list order. The two image
// files differ in their last argument, so a copy can be told by its file.
class PictureEffectCommands : public ::testing::Test {
protected:
    void SetUp() override {
        world.WriteGrid("Picture/a.png", 16, 8, 8, 8);
        world.WriteGrid("Picture/b.png", 16, 8, 8, 8, 1);
    }
    // Picture `number` showing `file` divided 2 x 1, as a show leaves it.
    Picture& Shown(int number, const std::string& file = "Picture/a.png") {
        // The reference points into the picture list, and a command that adds or removes records
        // can move it. After such a command fetch the picture again with world.At.
        Picture& p = world.Add(number);
        EXPECT_TRUE(p.LoadImage(2, 1, file));
        p.fileName = file;
        p.hidden = false;
        p.imageKind = kImageKindOrdinary;
        return p;
    }
    static std::vector<int> Numbers() {
        std::vector<int> numbers;
        for (const Picture& p : ActivePictures.pictures) numbers.push_back(p.number);
        return numbers;
    }

    testsupport::PictureWorld world;
};

TEST_F(PictureEffectCommands, EffectsReachTheExistingPicturesOfTheRangeOnly) {
    for (int n : {2, 4, 9}) Shown(n);
    ApplyPictureEffect(1, 5, kEffectFlash, 200, 0, -200, 10);
    EXPECT_NE(world.At(2).flashColor, 0);
    EXPECT_NE(world.At(4).flashColor, 0);
    EXPECT_EQ(world.At(9).flashColor, 0);
    EXPECT_EQ(Numbers(), (std::vector<int>{2, 4, 9})) << "nothing is created";
    // The walk leaves its index at the first picture of the range: 2 is the lowest number within 1
    // to 5 and stands at index 0.
    EXPECT_EQ(ActivePictures.walkIndex, 0);

    // The mask reset spans every number but the lowest: one walk over the pictures that exist.
    ApplyPictureEffect(INT32_MIN + 1, INT32_MAX - 1, kEffectMaskUseOn, 0, 0, 0, 0);
    for (const Picture& p : ActivePictures.pictures) EXPECT_EQ(p.maskScreenUse, 1);
    ApplyPictureEffect(3, 9, kEffectMaskUseOff, 0, 0, 0, 0);
    EXPECT_EQ(world.At(2).maskScreenUse, 1);
    EXPECT_EQ(world.At(4).maskScreenUse, 0);
    EXPECT_EQ(world.At(9).maskScreenUse, 0);
}

TEST_F(PictureEffectCommands, CopiesReplaceAndFillTheRangeInNumberOrder) {
    CurrentMap.mapId = 3;
    RunningMapEventId = 7;
    RunningLine = 12;
    struct Case {
        const char* what;
        std::vector<int> existing;
        int first, last, source;
        bool move;
        std::vector<int> after;
    };
    // A move removes the source, as 10 and 20 show, unless it lies in the target range. A range
    // given backwards is put in order, so 7 to 3 fills 3 to 7. The last case ends at the highest
    // number, where a counter stepped once more would overflow.
    const Case cases[] = {
        {"a move onto three existing pictures", {1, 2, 3, 10}, 1, 3, 10, true, {1, 2, 3}},
        {"a copy onto a range holding the source", {1, 2, 3}, 1, 3, 2, false, {1, 2, 3}},
        {"a copy between other pictures", {0, 5, 20}, 3, 7, 20, false, {0, 3, 4, 5, 6, 7, 20}},
        {"a range given backwards", {0, 5, 20}, 7, 3, 20, true, {0, 3, 4, 5, 6, 7}},
        {"a missing source", {1, 2}, 5, 6, 4, false, {1, 2}},
        {"a picture onto itself", {1, 2}, 2, 2, 2, true, {1, 2}},
        {"ranges at the ends of the numbers", {0}, INT32_MAX - 1, INT32_MAX, 0, false, {0, INT32_MAX - 1, INT32_MAX}},
    };
    for (const Case& c : cases) {
        ActivePictures.Clear(true);
        // Only the source has opacity 77. A target that still shows 0 was kept and not replaced by
        // the copy.
        for (int n : c.existing) Shown(n).opacityTarget = n == c.source ? 77 : 0;
        CopyPictureToRange(c.first, c.last, c.source, c.move);
        EXPECT_EQ(Numbers(), c.after) << c.what;
        // Cases whose list of numbers stays the same end here, so the copied values are not
        // compared for them, even when a copy took place inside the range.
        if (c.after == c.existing) continue;
        for (const Picture& p : ActivePictures.pictures) {
            if (p.number < std::min(c.first, c.last) || p.number > std::max(c.first, c.last)) continue;
            EXPECT_EQ(p.opacityTarget, 77) << c.what << " " << p.number;
            // A copy records where it was made, in the order map, map event, common event and
            // line. No common event runs, hence the -1.
            EXPECT_EQ(p.shownAt, (std::array<int32_t, 4>{3, 7, -1, 12})) << c.what << " " << p.number;
        }
    }
    // These globals outlive the fixture, so they are put back for later tests.
    RunningMapEventId = -1;
    RunningLine = 0;
}

// A filtered picture draws from a private image built from the shared one and its list of filters.
// Each copy must build its own; with one handle in common, releasing one picture would take the
// image from the others.
TEST_F(PictureEffectCommands, EveryCopyOfAFilteredPictureGetsAPrivateImageOfItsOwn) {
    Picture& source = Shown(10);
    source.SetEffect(kEffectFilterInvert, 0, 0, 0, 0);
    source.SetEffect(kEffectFilterHsbAbsolute, 120, 0, 0, 0);
    ASSERT_NE(source.privateGraph, -1);
    // The pixels and the shared handle are kept as values, because the copy below can move the
    // records and the source's image is released later.
    const platform::PixelBuffer filtered = PixelsOf(source.graph);
    const int32_t shared = source.sharedGraph;

    CopyPictureToRange(1, 3, 10, false);
    std::vector<int32_t> privates;
    for (int n : {1, 2, 3}) {
        const Picture& copy = world.At(n);
        EXPECT_NE(copy.privateGraph, -1);
        EXPECT_EQ(copy.graph, copy.privateGraph);
        EXPECT_EQ(copy.sharedGraph, shared);
        EXPECT_EQ(copy.filters.size(), 2u);
        EXPECT_EQ(PixelsOf(copy.graph).pixels, filtered.pixels);
        privates.push_back(copy.privateGraph);
    }
    EXPECT_NE(privates[0], privates[1]);
    EXPECT_NE(privates[1], privates[2]);

    // The source's private image goes; the copies keep theirs.
    world.At(10).ReleaseImages();
    for (int n : {1, 2, 3}) EXPECT_EQ(PixelsOf(world.At(n).graph).pixels, filtered.pixels);

    // Moved onto the range, a copy of a copy builds its image from the shared one as well.
    CopyPictureToRange(5, 5, 2, true);
    EXPECT_EQ(Numbers(), (std::vector<int>{1, 3, 5, 10}));
    EXPECT_EQ(PixelsOf(world.At(5).graph).pixels, filtered.pixels);
    EXPECT_EQ(PixelsOf(world.At(1).graph).pixels, filtered.pixels);
}

TEST_F(PictureEffectCommands, AnEffectOfKind15Or16CopiesAndARangeTooWideIsRefused) {
    Shown(4, "Picture/b.png");
    // For these two kinds the first value after the kind is the source number and the range is the
    // target: 4 is copied to 6 and 7 and stays, then moved to 8 and is gone.
    ApplyPictureEffect(6, 7, kEffectCopyToRange, 4, 0, 0, 0);
    EXPECT_EQ(Numbers(), (std::vector<int>{4, 6, 7}));
    ApplyPictureEffect(8, 8, kEffectMoveToRange, 4, 0, 0, 0);
    EXPECT_EQ(Numbers(), (std::vector<int>{6, 7, 8}));
    EXPECT_EQ(world.At(8).fileName, "Picture/b.png");

    // The width of this range does not fit into 32 bits, so it must be worked out in a wider type
    // to be refused. The refusal gives one popup naming both ends and leaves the list as it was.
    CopyPictureToRange(INT32_MIN, INT32_MAX, 8, false);
    EXPECT_EQ(Numbers(), (std::vector<int>{6, 7, 8}));
    const std::vector<std::string> popups = world.TakePopups();
    ASSERT_EQ(popups.size(), 1u);
    EXPECT_NE(popups[0].find("-2147483648 - 2147483647"), std::string::npos) << popups[0];
}

}  // namespace
