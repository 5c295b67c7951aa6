// The label index of the compiler against the jump's own search: the same label for every jump
// of many lists, and loop-stack changes that leave the loops as the search's do.
#include "interpreter/label_search.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "interpreter/command_codes.h"
#include "interpreter/event_interpreter.h"
#include "support/records_writer.h"

namespace {

EventCommand LabelSearchCommand(int32_t code, uint8_t indent, std::vector<std::string> strings = {}) {
    return testsupport::Command(code, {}, std::move(strings), indent);
}

// Loop stacks as the interpreter keeps them: the open loops' indents and passes left.
struct LabelSearchStacks {
    std::vector<int> indents;
    std::vector<int> counts;
    bool operator==(const LabelSearchStacks&) const = default;
};

// Applies the changes as the jump command does: a pop takes from each stack that has an entry.
LabelSearchStacks LabelSearchApply(LabelSearchStacks stacks, const std::vector<LoopStackChange>& changes) {
    for (const LoopStackChange& change : changes) {
        if (change.pop) {
            if (!stacks.indents.empty()) stacks.indents.pop_back();
            if (!stacks.counts.empty()) stacks.counts.pop_back();
        } else {
            stacks.indents.push_back(change.indent);
            stacks.counts.push_back(change.count);
        }
    }
    return stacks;
}

// Random lists of loop starts (endless, count, skipped count), loop ends (editor and compiled
// forms, also without a loop open), labels and jumps of a few names, and blanks, nested or not.
TEST(LabelIndex, FindsWhatTheSearchFindsWithTheSameEffectOnTheLoops) {
    std::mt19937 random(20240611);
    const std::vector<std::string> names = {"a", "b", "c", ""};
    const int32_t loopStarts[] = {static_cast<int32_t>(CommandCode::LoopStart),
                                  static_cast<int32_t>(CommandCode::LoopCount), CompiledCode::SkipLoop};
    const int32_t loopEnds[] = {static_cast<int32_t>(CommandCode::LoopEnd), CompiledCode::EndlessLoopEnd,
                                CompiledCode::CountLoopEnd};
    // Stacks the interpreter may hold when it reaches a jump: empty, shallower and deeper than
    // the loops around the jump.
    const std::vector<LabelSearchStacks> starts = {
        {}, {{0}, {5}}, {{0, 1, 2}, {5, 6, 7}}, {{3, 2, 1, 0, 1}, {1, 2, 3, 4, 5}}, {{0, 1}, {9}}};
    int jumps = 0, found = 0, shorter = 0;
    for (int round = 0; round < 400; ++round) {
        std::vector<EventCommand> list;
        const int length = 5 + static_cast<int>(random() % 60);
        int depth = 0;
        for (int n = 0; n < length; ++n) {
            const uint8_t indent = static_cast<uint8_t>(std::max(depth, 0));
            switch (random() % 7) {
                case 0:
                    list.push_back(LabelSearchCommand(loopStarts[random() % 3], indent));
                    ++depth;
                    break;
                case 1:
                    // Sometimes more ends than starts.
                    --depth;
                    list.push_back(
                        LabelSearchCommand(loopEnds[random() % 3], static_cast<uint8_t>(std::max(depth, 0))));
                    break;
                case 2:
                case 3:
                    list.push_back(LabelSearchCommand(212, indent, {names[random() % names.size()]}));
                    break;
                case 4:
                case 5:
                    list.push_back(LabelSearchCommand(213, indent, {names[random() % names.size()]}));
                    break;
                default:
                    list.push_back(LabelSearchCommand(0, indent));
                    break;
            }
        }
        list.push_back(LabelSearchCommand(kTerminatorCommandCode, 0));
        const LabelIndex index(list);
        for (int j = 0; j < static_cast<int>(list.size()); ++j) {
            if (list[static_cast<size_t>(j)].Code() != 213) continue;
            ++jumps;
            const std::string name = list[static_cast<size_t>(j)].strings[0];
            const std::optional<LabelTarget> searched =
                FindLabel(list, j, [&](const EventCommand& label) { return label.strings[0] == name; });
            const std::optional<LabelTarget> indexed = index.Find(j, name);
            ASSERT_EQ(indexed.has_value(), searched.has_value()) << "round " << round << " jump " << j;
            if (!searched) continue;
            ++found;
            EXPECT_EQ(indexed->index, searched->index) << "round " << round << " jump " << j;
            EXPECT_LE(indexed->changes.size(), searched->changes.size());
            if (indexed->changes.size() < searched->changes.size()) ++shorter;
            for (const LabelSearchStacks& start : starts)
                EXPECT_EQ(LabelSearchApply(start, indexed->changes), LabelSearchApply(start, searched->changes))
                    << "round " << round << " jump " << j;
        }
        EXPECT_FALSE(index.Find(0, "no such label").has_value());
    }
    // The lists made every kind of case.
    EXPECT_GT(jumps, 1000);
    EXPECT_GT(found, 500);
    EXPECT_GT(shorter, 50);
}

// A jump back to a label before many loops that have all closed again leaves the loops as they
// are, and its compiled form says so in no change at all.
TEST(LabelIndex, LoopsClosedBetweenLabelAndJumpCostNothing) {
    std::vector<EventCommand> list = {LabelSearchCommand(212, 0, {"top"})};
    for (int i = 0; i < 100; ++i) {
        list.push_back(LabelSearchCommand(179, 0));
        list.push_back(LabelSearchCommand(0, 1));
        list.push_back(LabelSearchCommand(498, 0));
    }
    list.push_back(LabelSearchCommand(170, 0));
    list.push_back(LabelSearchCommand(213, 1, {"top"}));
    list.push_back(LabelSearchCommand(498, 0));
    list.push_back(LabelSearchCommand(kTerminatorCommandCode, 0));
    const std::optional<LabelTarget> target = LabelIndex(list).Find(302, "top");
    ASSERT_TRUE(target.has_value());
    EXPECT_EQ(target->index, 0);
    // Only the endless loop around the jump is left.
    ASSERT_EQ(target->changes.size(), 1u);
    EXPECT_TRUE(target->changes[0].pop);
}

}  // namespace
