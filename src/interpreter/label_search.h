// Where a jump to a label lands, and what the jump does to the open loops on its way: the search
// that the jump command runs over its list (with the label names expanded) and that the common-
// event compiler runs once beforehand (with the names as stored).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "data/event_command.h"

// One change of the loop stacks: a pop of both stacks, or a push of a loop's indent with the
// passes it has left (0 for a count loop, the endless count for an endless loop).
struct LoopStackChange {
    bool pop = true;
    int indent = 0;
    int count = 0;
};

struct LabelTarget {
    // Index of the label command; the command after it runs next.
    int index = -1;
    // The changes, in the order they are applied.
    std::vector<LoopStackChange> changes;
};

// Whether `code` ends a loop (the editor's loop end and its compiled forms).
bool IsLoopEndCode(int32_t code);
// Whether `code` opens a loop; `endless` tells the endless loop from the count loop.
bool IsLoopStartCode(int32_t code, bool* endless);

// The label that the jump at index `jump` of `list` goes to: the first label before the jump for
// which `isTarget` holds, else the first one after it. The loops entered between the label and
// the jump are left (popped); the loops the jump enters are pushed, a count loop with no passes
// left and an endless loop with the endless count. None when no label matches.
std::optional<LabelTarget> FindLabel(std::span<const EventCommand> list, int jump,
                                     const std::function<bool(const EventCommand& label)>& isTarget);
