// Demo part: events talk to the player. Once the dusk has fallen, an autorun common event has a
// villager greet the player in a message with coloured words and an icon, then asks where to go
// in a choice that follows the message; each answer (and the cancel key, which stays) gets its own
// reply. The game names its window images (the wait cursor, the choice frame and cursor), its text
// colours and one icon.
//
// The message window itself draws only the text and its wait cursor: a parallel common event lays
// the system's window image (the choice frame) behind every message of the demo as a nine-part
// picture, and takes it away a few frames after the last message closed, so that it stays put
// from one message to the next.
//
// What the variables hold once the player answered (tests/tools check it through frame_runner):
//   V11 = the answer (1 the pond, 2 the tall grass, 3 stay), V12 = 1 when the talk is over.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "demo_parts.h"
#include "platform/pixel_buffer.h"
#include "support/records_writer.h"

namespace {

using platform::PixelBuffer;
using platform::RgbColour;
using testsupport::Command;
using testsupport::DbTypeSpec;

constexpr int32_t kMessage = 101;
constexpr int32_t kChoice = 102;
constexpr int32_t kSetVariable = 121;
constexpr int32_t kCondition = 111;
constexpr int32_t kPicture = 150;
constexpr int32_t kChoiceCase = 402;
constexpr int32_t kConditionCase = 401;
constexpr int32_t kElseCase = 420;
constexpr int32_t kBranchEnd = 499;
constexpr int32_t kThisCommonSelf = 1600000;
constexpr int32_t kCommonSelf = 15000000;
constexpr int kCommonSelfCount = 100;
constexpr int32_t kAnswer = 2000011;
constexpr int32_t kTalkOver = 2000012;
// Autorun while the condition variable equals its value; a parallel event that always runs.
constexpr uint8_t kAutorunWhileEqual = 0x21;
constexpr uint8_t kParallelAlways = 0x03;
// System variable 12: 1 while a message is open.
constexpr int32_t kMessageShown = 9000012;
// Comparisons with a number: "==" and ">=".
constexpr int32_t kEqualsNumber = 0x10 | 2;
constexpr int32_t kAtLeastNumber = 0x10 | 1;
// The window behind the messages: a nine-part picture of the choice frame, below the pictures'
// upper band so that the message's text stands over it, fading in and out over a few frames. It
// covers the lower part of the 640 x 480 screen, where the message window places its text (16,
// 304) and its wait cursor (454). It goes when no message has been open for this many frames:
// between two messages of one event the window is closed for a frame or two.
constexpr int32_t kWindowPicture = 90;
constexpr int32_t kWindowX = 6, kWindowY = 292, kWindowWidth = 628, kWindowHeight = 182;
constexpr int32_t kWindowFadeFrames = 6;
constexpr int32_t kClosedFramesBeforeErase = 3;
// The picture command's option word: a show of a nine-part frame (kind 3), an erase.
constexpr int32_t kShowFrame = 3 << 4;
constexpr int32_t kErase = 2;
// The choice: three lines; the cancel setting 4 (result 2) answers with the third line.
constexpr int32_t kChoiceOptions = 3 | (4 << 4);
// System database types: window images, text colours.
constexpr int kWindowImageType = 10;
constexpr int kColourType = 12;

// A translucent night-blue window with a light double rim and rounded corners, 3 x 3 cells of 16.
PixelBuffer WindowFrame() {
    constexpr int kSize = 48;
    PixelBuffer image(kSize, kSize, 0u);
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x) {
            const int edge = std::min(std::min(x, y), std::min(kSize - 1 - x, kSize - 1 - y));
            const int cx = std::min(x, kSize - 1 - x), cy = std::min(y, kSize - 1 - y);
            if (cx + cy < 3) continue;      // the rounded corner
            uint32_t colour = 0xD0182848u;  // premultiplied night blue
            if (edge == 0 || edge == 3) colour = RgbColour(150, 180, 230);
            if (edge == 1 || edge == 2) colour = RgbColour(40, 60, 110);
            image.At(x, y) = colour;
        }
    return image;
}

// A pale gold highlight with a brighter rim, 3 x 3 cells of 8; two patterns, the second lighter.
PixelBuffer ChoiceCursor() {
    constexpr int kSize = 24;
    PixelBuffer image(kSize, 2 * kSize, 0u);
    for (int pattern = 0; pattern < 2; ++pattern)
        for (int y = 0; y < kSize; ++y)
            for (int x = 0; x < kSize; ++x) {
                const int edge = std::min(std::min(x, y), std::min(kSize - 1 - x, kSize - 1 - y));
                const int lift = pattern * 30;
                image.At(x, pattern * kSize + y) =
                    edge == 0 ? RgbColour(255, 230, 140) : RgbColour(120 + lift, 100 + lift, 40 + lift);
            }
    return image;
}

// A small arrow that points down, bobbing over four patterns of 16 x 16.
PixelBuffer WaitCursor() {
    constexpr int kSide = 16;
    constexpr int kPatterns = 4;
    PixelBuffer image(kSide, kSide * kPatterns, 0u);
    for (int pattern = 0; pattern < kPatterns; ++pattern) {
        const int bob = pattern == 3 ? 1 : pattern;
        for (int row = 0; row < 8; ++row)
            for (int x = row; x < kSide - row; ++x)
                image.At(x, pattern * kSide + 4 + bob + row) = RgbColour(255, 230, 140);
    }
    return image;
}

// A round green gem: icon 1 of the message text.
PixelBuffer Gem() {
    constexpr int kSize = 24;
    PixelBuffer image(kSize, kSize, 0u);
    const double r = kSize / 2.0;
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x) {
            const double d = std::hypot(x + 0.5 - r, y + 0.5 - r);
            if (d < r * 0.35)
                image.At(x, y) = RgbColour(220, 255, 220);
            else if (d < r * 0.8)
                image.At(x, y) = RgbColour(40, 200, 90);
            else if (d < r)
                image.At(x, y) = RgbColour(10, 80, 30);
        }
    return image;
}

DbTypeSpec WindowImagesType() {
    DbTypeSpec type;
    type.name = "Window images";
    type.fields = {{"Image", true, 0}, {"Patterns", false, 1}};
    type.dataNames = {"Wait cursor", "Choice frame", "Choice cursor"};
    type.entries = {{{4}, {"SystemFile/WaitCursor.png"}},
                    {{1}, {"SystemFile/ChoiceFrame.png"}},
                    {{2}, {"SystemFile/ChoiceCursor.png"}}};
    return type;
}

// Colour 0 white (plain text), 1 gold, 2 sky blue, 3 rose.
DbTypeSpec ColoursType() {
    DbTypeSpec type;
    type.name = "Text colours";
    type.fields = {{"Red", false, 0}, {"Green", false, 0}, {"Blue", false, 0}};
    type.dataNames = {"White", "Gold", "Sky", "Rose"};
    type.entries = {{{255, 255, 255}, {}}, {{255, 210, 60}, {}}, {{120, 200, 255}, {}}, {{255, 140, 170}, {}}};
    return type;
}

EventCommand Say(const std::string& text, uint8_t indent = 0) {
    return Command(kMessage, {}, {text}, indent);
}
EventCommand SetNumber(int32_t variable, int32_t value, uint8_t indent = 0) {
    return Command(kSetVariable, {variable, value, 0, 0}, {}, indent);
}

// The parallel event that keeps the window image behind open messages. Its self variable 0 is 1
// while the window is shown, self variable 1 counts the frames without a message.
CommonEventRecord MessageWindowKeeper() {
    constexpr int32_t kShown = kThisCommonSelf;
    constexpr int32_t kClosedFrames = kThisCommonSelf + 1;
    CommonEventRecord event;
    event.name = "Demo message window";
    event.trigger = kParallelAlways;
    event.commands = {
        Command(kCondition, {1, kMessageShown, 1, kEqualsNumber}),
        Command(kConditionCase, {1}),
        Command(kCondition, {1, kShown, 0, kEqualsNumber}, {}, 1),
        Command(kConditionCase, {1}, {}, 1),
        Command(kPicture,
                {kShowFrame, kWindowPicture, kWindowFadeFrames, kWindowWidth, kWindowHeight, 1, 255, kWindowX, kWindowY,
                 100, 0},
                {"SystemFile/ChoiceFrame.png"}, 2),
        SetNumber(kShown, 1, 2),
        Command(kBranchEnd, {}, {}, 1),
        SetNumber(kClosedFrames, 0, 1),
        Command(kElseCase, {0}),
        Command(kCondition, {1, kShown, 1, kEqualsNumber}, {}, 1),
        Command(kConditionCase, {1}, {}, 1),
        Command(kSetVariable, {kClosedFrames, kClosedFrames, 1, 0}, {}, 2),
        Command(kCondition, {1, kClosedFrames, kClosedFramesBeforeErase, kAtLeastNumber}, {}, 2),
        Command(kConditionCase, {1}, {}, 2),
        Command(kPicture, {kErase, kWindowPicture, kWindowFadeFrames, 0, 0, kWindowPicture}, {}, 3),
        SetNumber(kShown, 0, 3),
        Command(kBranchEnd, {}, {}, 2),
        Command(kBranchEnd, {}, {}, 1),
        Command(kBranchEnd),
        Command(-1),
    };
    return event;
}

void AddMessages(testsupport::GameFolderContent& content) {
    content.normalVariables = std::max(content.normalVariables, 20);
    content.images.emplace_back("SystemFile/WaitCursor.png", WaitCursor());
    content.images.emplace_back("SystemFile/ChoiceFrame.png", WindowFrame());
    content.images.emplace_back("SystemFile/ChoiceCursor.png", ChoiceCursor());
    content.images.emplace_back("BasicData/icon001.png", Gem());
    // The icon list names the icon files: played from an archive (scripts/play --packed), the game
    // has no folder on disk in which the runtime could look for them.
    content.dataFiles.push_back({"BasicData/EncodedIconList.xxxxx", "icon001.png\n"});
    content.systemTypes[kWindowImageType] = WindowImagesType();
    content.systemTypes[kColourType] = ColoursType();

    const int number = static_cast<int>(content.commonEventNames.size() + content.commonEvents.size());
    CommonEventRecord event;
    event.name = "Demo villager";
    event.trigger = kAutorunWhileEqual;
    event.conditionVariable = kCommonSelf + number * kCommonSelfCount;
    event.conditionValue = 0;
    event.commands = {
        Say("\\c[1]Villager\\c[0]: Welcome to the meadow, traveller!\n"
            "Bring me a \\c[2]gem\\c[0] \\i[1] from the pond, if you find one."),
        Say("\\c[1]Villager\\c[0]: Where will you go first?"),
        Command(kChoice, {kChoiceOptions}, {"The \\c[2]pond\\c[0]", "The tall grass", "\\c[3]Stay here\\c[0]"}),
        Command(kChoiceCase, {2}),
        SetNumber(kAnswer, 1, 1),
        Say("The water is cold and clear. Something glitters \\i[1]", 1),
        Command(kChoiceCase, {3}),
        SetNumber(kAnswer, 2, 1),
        Say("Something \\c[3]rustles\\c[0] in the tall grass...", 1),
        Command(kChoiceCase, {4}),
        SetNumber(kAnswer, 3, 1),
        Say("You sit down and watch the clouds drift by.", 1),
        Command(kBranchEnd),
        SetNumber(kTalkOver, 1),
        SetNumber(kThisCommonSelf, 1),
        Command(-1),
    };
    content.commonEvents.push_back(event);
    content.commonEvents.push_back(MessageWindowKeeper());
}

const demo::PartRegistration kMessages(50, "messages", AddMessages);

}  // namespace
