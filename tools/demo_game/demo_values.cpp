// The values part of the demo: an autorun common event computes a number, shows it in the window
// title and plays a sound effect by its file name, once per game.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "demo_parts.h"
#include "platform/files.h"
#include "support/records_writer.h"

namespace demo {
namespace {

using testsupport::Command;

// Command codes: set variable, string operation, sound, end.
constexpr int32_t kSetVariable = 121;
constexpr int32_t kStringOperation = 122;
constexpr int32_t kSound = 140;
constexpr int32_t kEnd = 0;
// This common event's self variables 0 (the run-once flag) and 1 (the computed value).
constexpr int32_t kSelfDone = 1600000;
constexpr int32_t kSelfValue = 1600001;
// The window title (system string 60).
constexpr int32_t kWindowTitle = 9900060;
// Set-variable options: the assignment "=" with the calculation "×".
constexpr int32_t kAssignProduct = 2 << 12;
// Sound options: play an SE (kind 2) named by its file.
constexpr int32_t kPlaySeFile = (2 << 4) | (2 << 24);
// Autorun while the condition variable equals its value.
constexpr uint8_t kAutorunWhileEqual = 0x21;

// The demo's chime: the committed tone of the sound tests.
constexpr const char* kChimeSource = GAME_SOURCE_DIR "/tests/fixtures/sound/tone.wav";
constexpr const char* kChimeFile = "SE/chime.wav";

void AddValues(testsupport::GameFolderContent& content) {
    testsupport::CommonEventEntry event = testsupport::CommonEvent(
        "Values and sound",
        {
            Command(kSetVariable, {kSelfValue, 1234, 5, kAssignProduct}),
            Command(kStringOperation, {kWindowTitle, 0, 0}, {"Demo Game - 1234 x 5 = \\cself[1]", ""}),
            Command(kSound, {kPlaySeFile, 0, 0, 0, 0, 0, 0}, {kChimeFile}),
            Command(kSetVariable, {kSelfDone, 1, 0, 0}),
            Command(kEnd),
        });
    event.record.trigger = kAutorunWhileEqual;
    event.record.conditionVariable = kSelfDone;
    event.record.conditionValue = 0;
    content.commonEvents.push_back(event.record);
    if (std::optional<std::vector<uint8_t>> chime = platform::ReadFileBytes(kChimeSource))
        content.dataFiles.push_back({kChimeFile, std::string(chime->begin(), chime->end())});
}

const PartRegistration kValues(30, "values", AddValues);

}  // namespace
}  // namespace demo
