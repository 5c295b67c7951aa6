// Demo part: the game's logic runs. An autorun common event counts in a loop, branches on the
// count, calls a common event with a number and one with a text (both return a value) and jumps
// over a command to a label; then a parallel common event, which runs while normal variable 0 is
// 1, ticks every few frames until it turns itself off.
//
// What the variables hold once both have run (tests/tools check it through frame_runner):
//   V0 = 2 (1 when the autorun event is done, 2 when the ticker is), V2 = 10 (the loop's passes),
//   V3 = 6 and V4 = 4 (passes from the fifth on, and before it), V5 = 20 (V2 doubled by a call),
//   V6 = 0 (jumped over), V10 = 3 (the ticker's ticks), string variable 0 = "Hello" (returned).
#include <algorithm>

#include "demo_parts.h"
#include "support/records_writer.h"

namespace {

using testsupport::Command;

constexpr int32_t Normal(int i) {
    return 2000000 + i;
}
constexpr int32_t kStringVariable0 = 3000000;
constexpr int32_t kThisCommonSelf = 1600000;
constexpr int32_t kCommonEventTarget = 500000;

// Trigger bytes: the comparison "equal" in the high nibble, the kind in the low one.
constexpr uint8_t kAutorunWhileEqual = 0x21;
constexpr uint8_t kParallelWhileEqual = 0x22;
// Options of the set-variable command: assignment "=" of left + right.
constexpr int32_t kAssignSum = 0;
// Options of a comparison: ">=" with the right side a number.
constexpr int32_t kAtLeastNumber = 0x10 | 1;
// Call options: one number argument, one text argument (string 1 of the command), a return value.
constexpr int32_t kOneNumber = 1;
constexpr int32_t kOneText = (1 << 4) | (1 << 12);
constexpr int32_t kWantsReturn = 1 << 24;

EventCommand Set(int32_t target, int32_t left, int32_t right, uint8_t indent = 0) {
    return Command(121, {target, left, right, kAssignSum}, {}, indent);
}

EventCommand End() {
    return Command(-1);
}

CommonEventRecord Event(const char* name, uint8_t trigger, int32_t conditionVariable, int32_t conditionValue,
                        std::vector<EventCommand> commands) {
    CommonEventRecord event;
    event.name = name;
    event.trigger = trigger;
    event.conditionVariable = conditionVariable;
    event.conditionValue = conditionValue;
    commands.push_back(End());
    event.commands = std::move(commands);
    return event;
}

void AddFlow(testsupport::GameFolderContent& content) {
    content.normalVariables = std::max(content.normalVariables, 20);
    const int first = static_cast<int>(content.commonEventNames.size() + content.commonEvents.size());
    const int doubler = first + 1;
    const int greeter = first + 2;

    content.commonEvents.push_back(Event(
        "Demo counter", kAutorunWhileEqual, Normal(0), 0,
        {
            Set(Normal(2), 0, 0),
            Command(179, {10}),
            Set(Normal(2), Normal(2), 1, 1),
            Command(111, {1, Normal(2), 5, kAtLeastNumber}, {}, 1),
            Command(401, {1}, {}, 1),
            Set(Normal(3), Normal(3), 1, 2),
            Command(420, {0}, {}, 1),
            Set(Normal(4), Normal(4), 1, 2),
            Command(499, {}, {}, 1),
            Command(498),
            Command(210, {kCommonEventTarget + doubler, kOneNumber | kWantsReturn, Normal(2), Normal(5)}),
            // The text argument's variable slot (argument 3) stays unused; the receiver follows it.
            Command(210, {kCommonEventTarget + greeter, kOneText | kWantsReturn, 0, kStringVariable0}, {"", "Hello"}),
            Command(213, {}, {"done"}),
            Set(Normal(6), 999, 0),
            Command(212, {}, {"done"}),
            Set(Normal(0), 1, 0),
        }));

    // Self variable 1 := self variable 0 doubled; it is the return value.
    CommonEventRecord doubleIt =
        Event("Demo doubler", 0, Normal(0), 0, {Set(kThisCommonSelf + 1, kThisCommonSelf, kThisCommonSelf)});
    doubleIt.returnSelfVariable = 1;
    content.commonEvents.push_back(doubleIt);
    // The text argument arrives in string self variable 5, which it returns.
    CommonEventRecord greet = Event("Demo greeter", 0, Normal(0), 0, {});
    greet.returnSelfVariable = 5;
    content.commonEvents.push_back(greet);

    content.commonEvents.push_back(Event("Demo ticker", kParallelWhileEqual, Normal(0), 1,
                                         {
                                             Set(Normal(10), Normal(10), 1),
                                             Command(111, {1, Normal(10), 3, kAtLeastNumber}),
                                             Command(401, {1}),
                                             Set(Normal(0), 2, 0, 1),
                                             Command(499),
                                             Command(180, {5}),
                                         }));
}

const demo::PartRegistration kFlow(20, "flow", AddFlow);

}  // namespace
