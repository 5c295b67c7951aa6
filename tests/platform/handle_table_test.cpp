// HandleTable: the generation-tagged int handles behind images, soft images, mask images and fonts.
#include "platform/handle_table.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using platform::HandleTable;

TEST(HandleTable, StaleHandlesFindNothingAfterTheirSlotIsReused) {
    HandleTable<int> table(5);
    const int first = table.Add(10);
    ASSERT_GT(first, 0);
    EXPECT_TRUE(table.Remove(first));
    const int second = table.Add(20);  // the same slot, a newer generation
    EXPECT_NE(second, first);
    EXPECT_EQ(table.Get(first), nullptr);
    EXPECT_FALSE(table.Remove(first));
    ASSERT_NE(table.Get(second), nullptr);
    EXPECT_EQ(*table.Get(second), 20);
    // Another kind's table does not accept the handle.
    HandleTable<int> other(6);
    other.Add(30);
    EXPECT_EQ(other.Get(second), nullptr);
    table.Clear();
    EXPECT_EQ(table.Get(second), nullptr);
    EXPECT_EQ(table.Count(), 0);
}

// The slot a handle names (its low 20 bits hold slot + 1).
int SlotOf(int handle) { return (handle & 0xFFFFF) - 1; }

TEST(HandleTable, FreedSlotsAreReusedOldestFirstAsTheirQueueWrapsAndGrows) {
    HandleTable<int> table(3);
    std::vector<int> handles;
    for (int i = 0; i < 40; ++i) handles.push_back(table.Add(i));
    // Freed in an order of their own, with adds between them so that the queue of freed slots
    // wraps around its storage and then grows while wrapped.
    std::vector<int> freedOrder;
    const auto remove = [&](int handle) {
        ASSERT_TRUE(table.Remove(handle));
        freedOrder.push_back(SlotOf(handle));
    };
    for (int i = 19; i >= 0; --i) remove(handles[static_cast<size_t>(i)]);
    std::vector<int> reused, again;
    for (int k = 0; k < 10; ++k) {
        again.push_back(table.Add(100 + k));
        reused.push_back(SlotOf(again.back()));
    }
    for (int i = 20; i < 40; ++i) remove(handles[static_cast<size_t>(i)]);
    for (const int handle : again) remove(handle);
    for (int k = 0; k < 40; ++k) reused.push_back(SlotOf(table.Add(200 + k)));
    EXPECT_EQ(reused, freedOrder);
    EXPECT_EQ(table.Count(), 40);
    // With no slot left free, the next object takes a new slot.
    EXPECT_EQ(SlotOf(table.Add(0)), 40);
}

TEST(HandleTable, EveryHandleUpToAFullTableWorksAndTheNextIsRefused) {
    HandleTable<int> table(7);
    // A fresh table fills its slots in order, so the last handle made is the last slot's.
    int last = -1;
    for (int i = 0; i < HandleTable<int>::kMaxSlots; ++i) {
        last = table.Add(i);
        ASSERT_GT(last, 0) << "object " << i;
    }
    // The last slot's handle finds its object (a handle that finds nothing would be a failure
    // reported as success), and a full table refuses the next object.
    ASSERT_NE(table.Get(last), nullptr);
    EXPECT_EQ(*table.Get(last), HandleTable<int>::kMaxSlots - 1);
    EXPECT_EQ(table.Add(0), -1);
    EXPECT_TRUE(table.Remove(last));
    EXPECT_GT(table.Add(1), 0);
}

}  // namespace
