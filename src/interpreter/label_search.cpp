#include "interpreter/label_search.h"

#include <algorithm>

#include "interpreter/command_arguments.h"
#include "interpreter/command_codes.h"
#include "interpreter/event_interpreter.h"

namespace {

// The compiled loop ends: the endless loop's end and the count loop's end, with room for more.
constexpr int32_t kLoopEndCodes = 1000;

// A loop that is open at some point of the scan.
struct OpenLoop {
    int indent;
    bool endless;
};

LoopStackChange Pop() {
    return {};
}

LoopStackChange Push(const OpenLoop& loop) {
    return {false, loop.indent, loop.endless ? kEndlessLoopCount : 0};
}

}  // namespace

bool IsLoopEndCode(int32_t code) {
    return code == static_cast<int32_t>(CommandCode::LoopEnd) ||
           (code >= CompiledCode::EndlessLoopEnd && code < CompiledCode::EndlessLoopEnd + kLoopEndCodes);
}

bool IsLoopStartCode(int32_t code, bool* endless) {
    *endless = code == static_cast<int32_t>(CommandCode::LoopStart);
    return *endless || code == static_cast<int32_t>(CommandCode::LoopCount) || code == CompiledCode::SkipLoop;
}

std::optional<LabelTarget> FindLabel(std::span<const EventCommand> list, int jump,
                                     const std::function<bool(const EventCommand& label)>& isTarget) {
    enum class State { BeforeJump, LabelBeforeJump, AfterJump };
    State state = State::BeforeJump;
    std::vector<OpenLoop> open;
    LabelTarget target;
    for (int n = 0; n < static_cast<int>(list.size()); ++n) {
        const EventCommand& command = list[static_cast<size_t>(n)];
        if (n == jump) {
            if (state == State::LabelBeforeJump) break;
            state = State::AfterJump;
            continue;
        }
        const int32_t code = command.Code();
        bool endless = false;
        if (IsLoopStartCode(code, &endless)) {
            const OpenLoop loop{command.indent, endless};
            open.push_back(loop);
            // Between the label and the jump: a loop the jump leaves. After the jump: one it enters.
            if (state == State::LabelBeforeJump) target.changes.insert(target.changes.begin(), Pop());
            if (state == State::AfterJump) target.changes.push_back(Push(loop));
        } else if (IsLoopEndCode(code)) {
            // Between the label and the jump: a loop open at the label that the jump enters again.
            // After the jump: a loop open at the jump that it leaves.
            if (state == State::LabelBeforeJump && !open.empty())
                target.changes.insert(target.changes.begin(), Push(open.back()));
            if (state == State::AfterJump) target.changes.push_back(Pop());
            if (!open.empty()) open.pop_back();
        } else if (code == static_cast<int32_t>(CommandCode::Label) && state != State::LabelBeforeJump &&
                   isTarget(command)) {
            target.index = n;
            if (state == State::AfterJump) break;
            state = State::LabelBeforeJump;
        }
    }
    if (target.index < 0) return std::nullopt;
    return target;
}

LabelIndex::LabelIndex(std::span<const EventCommand> list) {
    for (int n = 0; n < static_cast<int>(list.size()); ++n) {
        const EventCommand& command = list[static_cast<size_t>(n)];
        if (command.Code() == static_cast<int32_t>(CommandCode::Label))
            firstLabel_.try_emplace(StringArg(command, 0), n);
    }
    Walk(leaving_, list, false);
    Walk(entering_, list, true);
}

void LabelIndex::Walk(Tree& tree, std::span<const EventCommand> list, bool endsLeaveOuterLoops) {
    tree.nodes.assign(1, Node{});
    tree.before.resize(list.size());
    int at = 0;
    for (size_t n = 0; n < list.size(); ++n) {
        tree.before[n] = at;
        const EventCommand& command = list[n];
        const int32_t code = command.Code();
        bool endless = false;
        if (IsLoopStartCode(code, &endless)) {
            tree.nodes.push_back(
                Node{at, tree.nodes[static_cast<size_t>(at)].depth + 1, Push(OpenLoop{command.indent, endless})});
            at = static_cast<int>(tree.nodes.size()) - 1;
        } else if (IsLoopEndCode(code)) {
            Node& node = tree.nodes[static_cast<size_t>(at)];
            if (node.parent >= 0) {
                at = node.parent;
            } else if (endsLeaveOuterLoops) {
                // A loop opened before the list: the node above the outermost one reached so far.
                const int depth = node.depth - 1;
                tree.nodes.push_back(Node{-1, depth, Pop()});
                const int above = static_cast<int>(tree.nodes.size()) - 1;
                tree.nodes[static_cast<size_t>(at)].parent = above;
                at = above;
            }
        }
    }
}

std::vector<LoopStackChange> LabelIndex::Path(const Tree& tree, int from, int to) {
    auto node = [&](int i) -> const Node& { return tree.nodes[static_cast<size_t>(i)]; };
    int pops = 0;
    std::vector<LoopStackChange> pushes;
    while (node(from).depth > node(to).depth) {
        from = node(from).parent;
        ++pops;
    }
    while (node(to).depth > node(from).depth) {
        pushes.push_back(node(to).push);
        to = node(to).parent;
    }
    while (from != to) {
        from = node(from).parent;
        ++pops;
        pushes.push_back(node(to).push);
        to = node(to).parent;
    }
    std::vector<LoopStackChange> changes(static_cast<size_t>(pops), Pop());
    changes.insert(changes.end(), pushes.rbegin(), pushes.rend());
    return changes;
}

std::optional<LabelTarget> LabelIndex::Find(int jump, const std::string& name) const {
    const auto found = firstLabel_.find(name);
    if (found == firstLabel_.end() || jump < 0 || static_cast<size_t>(jump) >= leaving_.before.size())
        return std::nullopt;
    const int label = found->second;
    const size_t j = static_cast<size_t>(jump);
    const size_t l = static_cast<size_t>(label);
    // Back to a label before the jump: from the loops open at the jump to those open at the
    // label. Forward: from those open at the jump on through the loops between.
    const Tree& tree = label < jump ? leaving_ : entering_;
    return LabelTarget{label, Path(tree, tree.before[j], tree.before[l])};
}
