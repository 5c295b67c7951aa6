#include "data/argument_list.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

// The list against a std::vector doing the same, across the size where the values leave the
// command for the heap, through copies and moves both ways.
TEST(ArgumentList, BehavesAsAVectorInsideAndBeyondItsOwnRoom) {
    for (size_t n = 0; n <= 2 * ArgumentList::kInline + 1; ++n) {
        ArgumentList list{-1};
        std::vector<int32_t> expected{-1};
        for (size_t i = 0; i < n; ++i) {
            list.push_back(static_cast<int32_t>(i * 3));
            expected.push_back(static_cast<int32_t>(i * 3));
        }
        ASSERT_EQ(list, expected) << n;
        EXPECT_EQ(list.back(), expected.back());

        ArgumentList copy = list;
        EXPECT_EQ(copy, list);
        copy[0] = 99;
        EXPECT_EQ(list[0], -1) << "a copy shares nothing";
        ArgumentList moved = std::move(copy);
        EXPECT_EQ(moved[0], 99);
        EXPECT_EQ(moved.size(), n + 1);
        // Assignments over a list held inline and over one held on the heap.
        ArgumentList small{1, 2};
        small = list;
        EXPECT_EQ(small, expected);
        ArgumentList large;
        large.resize(3 * ArgumentList::kInline);
        large = list;
        EXPECT_EQ(large, expected);
        large = std::move(moved);
        EXPECT_EQ(large[0], 99);
        EXPECT_EQ(large.size(), n + 1);

        // New values are zero; shrinking keeps the first ones.
        expected.resize(n + 4);
        // Sized from the vector: with the constant n + 4, GCC 12 reports a copy out of bounds
        // inside the unrolled loop (-Warray-bounds).
        list.resize(expected.size());
        EXPECT_EQ(list, expected);
        list.resize(1);
        EXPECT_EQ(list, (std::vector<int32_t>{-1}));
    }
}

TEST(ArgumentList, InsertsAndAssignsRanges) {
    const std::vector<int32_t> tail = {5, 6, 7, 8, 9, 10, 11, 12};
    ArgumentList list = {121};
    list.insert(list.end(), tail.begin(), tail.end());
    EXPECT_EQ(list, (std::vector<int32_t>{121, 5, 6, 7, 8, 9, 10, 11, 12}));
    const std::vector<int32_t> middle = {-1, -2};
    list.insert(list.begin() + 1, middle.begin(), middle.end());
    EXPECT_EQ(list, (std::vector<int32_t>{121, -1, -2, 5, 6, 7, 8, 9, 10, 11, 12}));
    // A range from the list itself, while the values move from the command to the heap.
    ArgumentList doubled = {1, 2, 3, 4};
    doubled.insert(doubled.end(), doubled.begin(), doubled.end());
    doubled.insert(doubled.begin(), doubled.begin(), doubled.end());
    EXPECT_EQ(doubled, (std::vector<int32_t>{1, 2, 3, 4, 1, 2, 3, 4, 1, 2, 3, 4, 1, 2, 3, 4}));
    doubled.assign(doubled.begin() + 12, doubled.end());
    EXPECT_EQ(doubled, (std::vector<int32_t>{1, 2, 3, 4}));
    list = {4};
    EXPECT_EQ(list, (std::vector<int32_t>{4}));
    EXPECT_FALSE(list == (std::vector<int32_t>{4, 0}));
    list.clear();
    EXPECT_TRUE(list.empty());
}

}  // namespace
