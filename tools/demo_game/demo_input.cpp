// The input part of the demo: a parallel common event waits for a key and names the last one in
// the window title: 10 decide, 11 cancel, 12 sub, or the direction as on a numeric keypad.
#include <cstdint>

#include "demo_parts.h"
#include "support/records_writer.h"

namespace demo {
namespace {

using testsupport::Command;

// Command codes: string operation, key input, end.
constexpr int32_t kStringOperation = 122;
constexpr int32_t kKeyInput = 123;
constexpr int32_t kEnd = 0;
// This common event's self variable 0 receives the key.
constexpr int32_t kSelfKey = 1600000;
// The window title (system string 60).
constexpr int32_t kWindowTitle = 9900060;
// Key-input options: decide, cancel and sub, the eight directions, and a wait for a press.
constexpr int32_t kDecideCancelSub = 0x10 | 0x20 | 0x40;
constexpr int32_t kEightDirections = 2;
constexpr int32_t kWait = 0x80;
// A parallel common event that always runs.
constexpr uint8_t kParallelAlways = 0x03;

void AddInput(testsupport::GameFolderContent& content) {
    testsupport::CommonEventEntry event = testsupport::CommonEvent(
        "Key input",
        {
            Command(kKeyInput, {kSelfKey, kWait | kDecideCancelSub | kEightDirections}),
            Command(kStringOperation, {kWindowTitle, 0, 0},
                    {"Demo Game - last key \\cself[0] (10 decide, 11 cancel, 12 sub, 1-9 direction)", ""}),
            Command(kEnd),
        });
    event.record.trigger = kParallelAlways;
    content.commonEvents.push_back(event.record);
}

const PartRegistration kInput(40, "input", AddInput);

}  // namespace
}  // namespace demo
