// Where a jump to a label lands, and what the jump does to the open loops on its way: the search
// that the jump command runs over its list (with the label names expanded), and the index of a
// list's labels and loops that the common-event compiler builds once per list to find the same
// landing for every jump of it (with the names as stored).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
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

// The labels and the loops of one list, for the jumps of that list whose label names are stored
// as they are (the compiler's case). Find gives the label that FindLabel gives, and changes that
// leave the loop stacks as FindLabel's do: FindLabel lists every loop the scan passes, each as it
// is left or entered; the index lists only the loops that the jump really leaves (pops) and then
// those it really enters (pushes), leaving out every loop that would be entered and then left
// again, which changes nothing. A jump's changes thus cost as much as the loops it crosses, and
// the index costs one pass over the list.
class LabelIndex {
public:
    explicit LabelIndex(std::span<const EventCommand> list);

    // The landing of the jump at index `jump` to the label named `name`.
    std::optional<LabelTarget> Find(int jump, const std::string& name) const;

private:
    // The loops open before each command, as two trees of loop starts whose nodes the commands
    // point at. In the first, a loop end with no loop open changes nothing, as in the scan toward
    // a jump from a label before it; in the second, it leaves a loop opened before the list began
    // (a node above the root), as in the scan from a jump toward a label after it.
    struct Node {
        int parent = -1;
        int depth = 0;
        LoopStackChange push;
    };
    struct Tree {
        std::vector<Node> nodes;
        std::vector<int> before;  // per command: the innermost open loop's node before it
    };
    static void Walk(Tree& tree, std::span<const EventCommand> list, bool endsLeaveOuterLoops);
    // The changes that turn the loops open at node `from` into those open at node `to`.
    static std::vector<LoopStackChange> Path(const Tree& tree, int from, int to);

    std::unordered_map<std::string, int> firstLabel_;
    Tree leaving_;
    Tree entering_;
};
