#include "interpreter/label_search.h"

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
