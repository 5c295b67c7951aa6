// The picture list: the number sample and the search over it, clearing, copying, and the
// per-frame update that drops erased pictures.
#include "pictures/picture_list.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "support/picture_world.h"

namespace {

PictureList Numbered(const std::vector<int32_t>& numbers) {
    PictureList list;
    for (int32_t n : numbers) {
        list.pictures.emplace_back();
        list.pictures.back().number = n;
    }
    list.RebuildIndex();
    return list;
}

std::vector<int32_t> NumbersOf(const PictureList& list) {
    std::vector<int32_t> numbers;
    for (const Picture& p : list.pictures) numbers.push_back(p.number);
    return numbers;
}

TEST(PictureList, TheSampleHoldsEveryThirtySecondNumber) {
    std::vector<int32_t> numbers;
    for (int32_t n = 0; n < 64; ++n) numbers.push_back(n);
    const PictureList list = Numbered(numbers);
    EXPECT_EQ(list.sampledCount, 64);
    for (size_t i = 0; i < 31; ++i) EXPECT_EQ(list.numberSample[i], static_cast<int32_t>(2 * (i + 1))) << i;
    EXPECT_EQ(list.numberSample[31], 0);
    EXPECT_EQ(list.FindIndex(7), 7);
}

TEST(PictureList, FindIndexGivesTheFirstPictureAtOrAboveTheNumberOverSparseNumbers) {
    // Numbers far apart and on both sides of 0, more of them than the sample has entries.
    std::vector<int32_t> numbers = {-2147483647, -100000, -99999, -5, 0};
    for (int32_t n = 3; n < 300; n += 7) numbers.push_back(n);
    numbers.insert(numbers.end(), {1000, 99999, 100000, 2147483646});
    const PictureList list = Numbered(numbers);
    auto expected = [&](int32_t n) {
        size_t i = 0;
        while (i < numbers.size() && numbers[i] < n) ++i;
        return static_cast<int32_t>(i);
    };
    for (int32_t n : {-2147483647 - 1,
                      -2147483647,
                      -100001,
                      -100000,
                      -6,
                      -5,
                      -1,
                      0,
                      1,
                      3,
                      4,
                      10,
                      59,
                      150,
                      297,
                      298,
                      999,
                      1000,
                      1001,
                      100000,
                      2147483646,
                      2147483647})
        EXPECT_EQ(list.FindIndex(n), expected(n)) << n;
    EXPECT_EQ(list.FindIndex(2147483647), static_cast<int32_t>(numbers.size()));
}

TEST(PictureList, AStaleSampleStillFindsTheRightPicture) {
    std::vector<int32_t> numbers;
    for (int32_t n = 0; n < 640; n += 10) numbers.push_back(n);
    PictureList list = Numbered(numbers);
    // Inserted after the sample was taken: the search still starts no later than the answer.
    for (int32_t n : {5, 15, 305, 306, 307}) {
        const auto i = static_cast<size_t>(list.FindIndex(n));
        list.pictures.insert(list.pictures.begin() + static_cast<std::ptrdiff_t>(i), Picture());
        list.pictures[i].number = n;
    }
    EXPECT_EQ(list.FindIndex(306), 34);
    EXPECT_EQ(list.FindIndex(310), 36);
    // Removed without a new sample: the search never reads past the end.
    list.pictures.resize(3);
    EXPECT_EQ(list.FindIndex(300), 3);
}

TEST(PictureList, ClearingEmptiesTheListAndTheSampleButKeepsTheWalkIndex) {
    PictureList list = Numbered({3, 8, 20});
    list.walkIndex = 2;
    list.Clear(false);
    EXPECT_TRUE(list.pictures.empty());
    EXPECT_EQ(list.sampledCount, 0);
    EXPECT_EQ(list.numberSample, (std::array<int32_t, kNumberSampleSize>{}));
    EXPECT_EQ(list.walkIndex, 2);
    // A cleared list scans from the start.
    list.pictures.emplace_back();
    list.pictures.back().number = -4;
    EXPECT_EQ(list.FindIndex(-10), 0);
    EXPECT_EQ(list.FindIndex(-3), 1);
    // An empty list keeps its old sample entries on a rebuild.
    PictureList sampled = Numbered({1, 2, 3});
    sampled.pictures.clear();
    sampled.RebuildIndex();
    EXPECT_EQ(sampled.sampledCount, 0);
    EXPECT_EQ(sampled.numberSample[0], 1);
}

TEST(PictureList, AssignCopiesThePicturesTheSampleAndTheWalkIndex) {
    PictureList live = Numbered({1, 5, 9});
    live.pictures[1].fileName = "a.png";
    live.walkIndex = 1;
    PictureList snapshot;
    snapshot.Assign(live);
    EXPECT_EQ(NumbersOf(snapshot), (std::vector<int32_t>{1, 5, 9}));
    EXPECT_EQ(snapshot.pictures[1].fileName, "a.png");
    EXPECT_EQ(snapshot.sampledCount, 3);
    EXPECT_EQ(snapshot.numberSample, live.numberSample);
    EXPECT_EQ(snapshot.walkIndex, 1);
}

// Every picture is updated once; the erased ones without queued commands leave the list, in runs
// and at the end, and the sample is taken again.
TEST(PictureList, TheUpdateDropsErasedPicturesWithoutQueuedCommands) {
    struct Case {
        std::vector<int32_t> numbers;
        std::vector<int32_t> erased;
        std::vector<int32_t> queued;  // erased, but with a command waiting
        std::vector<int32_t> kept;
    } const cases[] = {
        {{1, 2, 3, 4, 5}, {2, 3}, {}, {1, 4, 5}},
        {{1, 2, 3, 4, 5}, {4, 5}, {}, {1, 2, 3}},
        {{1, 2, 3, 4, 5}, {1, 3, 5}, {}, {2, 4}},
        {{1, 2, 3}, {1, 2, 3}, {2}, {2}},
    };
    for (const Case& c : cases) {
        testsupport::PictureWorld world;
        for (int32_t n : c.numbers) {
            Picture& p = world.Add(n);
            p.framesLeft = 10;
            p.erased = std::count(c.erased.begin(), c.erased.end(), n) != 0;
            if (std::count(c.queued.begin(), c.queued.end(), n) != 0) p.delayedCommands.push_back({5, 3, 0, 0});
        }
        UpdatePictures();
        EXPECT_EQ(NumbersOf(ActivePictures), c.kept);
        for (const Picture& p : ActivePictures.pictures) EXPECT_EQ(p.framesLeft, 9) << p.number;
        EXPECT_EQ(ActivePictures.sampledCount, static_cast<int32_t>(c.kept.size()));
    }
}

}  // namespace
