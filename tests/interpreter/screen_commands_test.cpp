// The tone, transition and freeze commands (and the transition of a place-move) run by the
// interpreter, with the screen state and the shell state taking their effect frame by frame. The
// rule-image transition half-way is compared with the reviewed golden
// tests/golden/screen_transition_rule.png (GAME_UPDATE_GOLDENS=1 writes it anew; look at it before
// committing).
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "core/run_values.h"
#include "data/database.h"
#include "data/database_access.h"
#include "data/paths.h"
#include "interpreter/event_interpreter.h"
#include "interpreter/variable_store.h"
#include "platform/graphics.h"
#include "platform/png_file.h"
#include "platform/window.h"
#include "services/sound_manager.h"
#include "state/screen_state.h"
#include "state/shell_state.h"
#include "support/fresh_graphics.h"
#include "support/golden.h"
#include "support/interpreter_world.h"
#include "support/screen_globals_scope.h"
#include "support/variable_numbers.h"

namespace {

using testsupport::Var;

using platform::PixelBuffer;
using platform::RgbColour;
using testsupport::Plain;

constexpr int32_t kPlaceMove = 130;
constexpr int32_t kColorTone = 151;
constexpr int32_t kTransitionSettings = 160;
constexpr int32_t kTransitionPrepare = 161;
constexpr int32_t kTransitionExecute = 162;
constexpr int32_t kFreezeScreen = 177;
constexpr int32_t kUnfreezeScreen = 178;
constexpr int32_t kFlash = 1 << 24;
constexpr int32_t kTransitionWait = 1 << 16;

// Three percentages packed as the short form of the tone command keeps them.
constexpr int32_t Packed(int red, int green, int blue) {
    return red | (green << 8) | (blue << 16);
}

class ScreenCommands : public ::testing::Test {
protected:
    // Starts the commands in the world's interpreter and runs one frame.
    void Run(std::vector<EventCommand> commands) { interpreter = &world.RunCommands(std::move(commands)); }
    // A fresh shell state in a running game.
    static void FreshShellState() {
        ShellState = decltype(ShellState)();
        SoundManager::ResetPassState();
        ShellState.SceneState = kSceneRunning;
    }
    std::array<int, 3> ToneTarget() const {
        const auto& t = CurrentScreenState.toneTarget;
        return {t[0], t[1], t[2]};
    }
    std::array<int, 3> FlashColour() const {
        const auto& c = CurrentScreenState.screenFlashColor;
        return {c[0], c[1], c[2]};
    }

    testsupport::ScreenGlobalsScope globals;
    testsupport::InterpreterWorld world;
    EventInterpreter* interpreter = nullptr;
};

TEST_F(ScreenCommands, ColourPercentagesBecomeToneAndFlashComponents) {
    struct Case {
        std::vector<int32_t> arguments;
        int32_t variable;  // the value of normal variable 1
        bool flash;
        std::array<int, 3> components;  // the flash as drawn: each component + 255, held at 0..255
    };
    const Case cases[] = {
        {{Packed(100, 100, 100), 10}, 0, false, {0, 0, 0}},
        {{Packed(0, 0, 0), 10}, 0, false, {-255, -255, -255}},
        {{Packed(200, 200, 200), 10}, 0, false, {255, 255, 255}},
        // Truncated toward zero.
        {{Packed(1, 199, 150), 10}, 0, false, {-252, 252, 127}},
        // A byte of the short form above 200 would give more than 255.
        {{Packed(255, 201, 100), 10}, 0, false, {255, 255, 0}},
        // The old white flash: 100 in each byte with the flash bit.
        {{kFlash | Packed(100, 100, 100), 10}, 0, true, {255, 255, 255}},
        {{kFlash | Packed(0, 50, 150), 10}, 0, true, {0, 128, 255}},
        // The full form resolves each percentage; a variable may hold any value.
        {{0, 10, 150, 50, Var(1)}, 133, false, {127, -127, 84}},
        // More than three int arguments, the code included, make the full form: four already
        // take red from argument 3, and the percentages the command lacks read 0.
        {{0, 10, 150}, 0, false, {127, -255, -255}},
        {{0, 10, Var(1), 100, 100}, 1000000000, false, {255, 0, 0}},
        {{0, 10, Var(1), 100, 100}, -1000000000, false, {-255, 0, 0}},
        {{kFlash, 10, 50, 100, 100}, 0, true, {128, 255, 255}},
    };
    for (const Case& c : cases) {
        CurrentScreenState = ScreenState();
        SetNumberVariable(Var(1), c.variable);
        Run({Plain(kColorTone, c.arguments)});
        SCOPED_TRACE(testing::PrintToString(c.arguments));
        if (c.flash) {
            std::array<int, 3> drawn{};
            for (size_t i = 0; i < 3; ++i) drawn[i] = std::clamp(FlashColour()[i], 0, 255);
            EXPECT_EQ(drawn, c.components);
            EXPECT_EQ(ToneTarget(), (std::array<int, 3>{0, 0, 0}));
        } else {
            EXPECT_EQ(ToneTarget(), c.components);
            EXPECT_EQ(CurrentScreenState.flashFramesLeft, -1);
        }
        // The command does not wait for the change.
        EXPECT_FALSE(interpreter->IsRunning());
    }
}

TEST_F(ScreenCommands, ToneAndFlashReachTheScreenFrameByFrame) {
    struct Case {
        int factor;
        std::vector<int> red;        // the red tone after each frame's update
        std::vector<int> flashLeft;  // the flash's frames left after each frame's update
    };
    // Four frames: the changes count five steps (frames + 1), by the frame time factor.
    const Case cases[] = {
        {1, {0, 51, 102, 153, 204, 255, 255}, {4, 3, 2, 1, 0, 0, 0}},
        {2, {0, 102, 204, 255, 255, 255, 255}, {3, 1, -1, -1, -1, -1, -1}},
    };
    for (const Case& c : cases) {
        FrameTimeFactor = c.factor;
        CurrentScreenState = ScreenState();
        SetNumberVariable(Var(1), 4);
        // A tone to full red, and a white flash whose frames come from a variable.
        Run({Plain(kColorTone, {Packed(200, 100, 100), 4}), Plain(kColorTone, {kFlash, Var(1), 100, 100, 100})});
        std::vector<int> red;
        std::vector<int> flashLeft;
        for (size_t frame = 0; frame < c.red.size(); ++frame) {
            if (frame > 0) world.RunFrame(*interpreter);
            CurrentScreenState.Update();
            red.push_back(CurrentScreenState.toneCurrent[0]);
            flashLeft.push_back(CurrentScreenState.flashFramesLeft);
        }
        EXPECT_EQ(red, c.red) << c.factor;
        EXPECT_EQ(flashLeft, c.flashLeft) << c.factor;
        EXPECT_EQ(CurrentScreenState.toneCurrent[1], 0);
        EXPECT_EQ(CurrentScreenState.flashFramesTotal, 5);
    }
}

TEST_F(ScreenCommands, TransitionSettingsAreSavedAndHandedToTheShell) {
    struct Case {
        std::vector<int32_t> arguments;
        int32_t variable;
        std::array<int, 3> saved;  // kind, frames, flag
        std::array<int, 3> shell;  // plain fade, frames, flag
    };
    const Case cases[] = {
        // The short form packs the frames into the low 16 bits, unsigned.
        {{-1, kTransitionWait | 45}, 0, {-1, 45, 1}, {1, 45, 1}},
        {{-1, 0xFFFF}, 0, {-1, 65535, 0}, {1, 65535, 0}},
        // The full form, four int arguments with the code, resolves its own frames and keeps
        // only the flag of argument 2.
        {{-1, kTransitionWait | 45, Var(1)}, 30, {-1, 30, 1}, {1, 30, 1}},
        // A fade's frames divide its level: never below 1.
        {{-1, 0}, 0, {-1, 1, 0}, {1, 1, 0}},
        {{-1, 0, Var(1)}, -5, {-1, 1, 0}, {1, 1, 0}},
        // Any number other than an entry and -2 is a plain fade.
        {{-7, 12}, 0, {-7, 12, 0}, {1, 12, 0}},
    };
    for (const Case& c : cases) {
        FreshShellState();
        SetNumberVariable(Var(1), c.variable);
        Run({Plain(kTransitionSettings, c.arguments)});
        SCOPED_TRACE(testing::PrintToString(c.arguments));
        EXPECT_EQ((std::array<int, 3>{CurrentScreenState.transitionKind, CurrentScreenState.transitionFrames,
                                      CurrentScreenState.transitionFlag}),
                  c.saved);
        EXPECT_EQ((std::array<int, 3>{ShellState.plainFade, ShellState.transitionTime, ShellState.transitionFlag}),
                  c.shell);
    }
    // -2 reloads the last rule image: the shell keeps its time and flag, the saved settings take
    // the new ones.
    FreshShellState();
    Run({Plain(kTransitionSettings, {-1, kTransitionWait | 45}), Plain(kTransitionSettings, {-2, 10})});
    EXPECT_EQ(ShellState.transitionTime, 45);
    EXPECT_EQ(ShellState.transitionFlag, 1);
    EXPECT_EQ(CurrentScreenState.transitionKind, -2);
    EXPECT_EQ(CurrentScreenState.transitionFrames, 10);
    EXPECT_EQ(CurrentScreenState.transitionFlag, 0);
}

// The commands that capture the drawn screen: a small window, the shell's screen images, and
// what each frame drew in the back buffer.
class CaptureCommands : public ScreenCommands {
protected:
    static constexpr int kWidth = 64;
    static constexpr int kHeight = 48;

    void SetUp() override {
        ASSERT_TRUE(platform::OpenWindow(kWidth, kHeight, 32));
        ScreenWidth = kWidth;
        ScreenHeight = kHeight;
        ScreenScale = 1;
        ShellState.MakeScreenGraphs();
    }
    void TearDown() override { platform::CloseWindow(); }

    // The frame drawn last: the back buffer filled with one colour, or with a picture.
    static void Drawn(uint32_t colour) { platform::BackBuffer().Fill(colour); }
    static void Drawn(const PixelBuffer& picture) {
        platform::SetDrawTarget(platform::kBackBufferTarget);
        platform::SetDrawBlendMode(platform::BlendMode::None, 255);
        platform::DrawPixels(picture.pixels.data(), picture.width, picture.height, picture.width, 0, 0);
    }
    static uint32_t Centre(int image) { return platform::ReadImagePixels(image).At(kWidth / 2, kHeight / 2); }
    // The rest of a frame after the interpreters: the shell's countdown, then its drawing.
    static void UpdateAndDrawTransition() {
        ShellState.Update();
        ShellState.DrawTransition();
    }

    testsupport::FreshGraphics graphics;
};

TEST_F(CaptureCommands, PrepareWaitsForAnOpenWindowAndExecuteStartsFromTheCapture) {
    Drawn(RgbColour(200, 0, 0));
    ShellState.windowOpen = 1;
    Run({Plain(kTransitionPrepare), Plain(kTransitionExecute)});
    world.RunFrame(*interpreter);
    EXPECT_EQ(interpreter->pc, 0);
    EXPECT_EQ(ShellState.transitionPrepared, 0);
    // Once the window has closed the screen is captured, and the execute command runs the
    // chosen transition from it (by default a plain fade of 20 frames).
    ShellState.windowOpen = 0;
    world.RunFrame(*interpreter);
    EXPECT_FALSE(interpreter->IsRunning());
    EXPECT_EQ(Centre(ShellState.screenCapture), RgbColour(200, 0, 0));
    EXPECT_EQ(ShellState.transitionPrepared, 0);
    EXPECT_EQ(ShellState.transitionActive, 1);
    EXPECT_EQ(ShellState.transitionPlainFadeInUse, 1);
    EXPECT_EQ(ShellState.transitionLeft, 20);
    EXPECT_EQ(ShellState.transitionTotal, 20);
    EXPECT_EQ(ShellState.transitionDrawLeft, 20);
}

TEST_F(CaptureCommands, ExecuteWaitsForTheRunningTransitionThenCapturesAndStartsTheNext) {
    Run({Plain(kTransitionSettings, {-1, 4})});
    Drawn(RgbColour(200, 0, 0));
    Run({Plain(kTransitionExecute), Plain(kTransitionExecute)});
    // The first one captured the screen itself and started at once; the second waits.
    EXPECT_EQ(interpreter->pc, 1);
    EXPECT_EQ(ShellState.transitionActive, 1);
    EXPECT_EQ(Centre(ShellState.screenCapture), RgbColour(200, 0, 0));
    UpdateAndDrawTransition();
    int frames = 1;
    while (interpreter->IsRunning() && frames < 20) {
        Drawn(RgbColour(0, 200, 0));
        world.RunFrame(*interpreter);
        if (interpreter->IsRunning()) {
            EXPECT_EQ(Centre(ShellState.screenCapture), RgbColour(200, 0, 0));
        }
        UpdateAndDrawTransition();
        ++frames;
    }
    // The fade draws with its counter at 2, 1 and 0 (a step behind), the fourth frame ends it,
    // and in the fifth the waiting command captures the screen drawn then and starts the next.
    EXPECT_EQ(frames, 5);
    EXPECT_EQ(Centre(ShellState.screenCapture), RgbColour(0, 200, 0));
    EXPECT_EQ(ShellState.transitionActive, 1);
}

TEST_F(CaptureCommands, APlaceMoveTransitionStartsFromTheScreenDrawnWhenTheCommandRuns) {
    struct Case {
        const char* name;
        int32_t options;  // int argument 5 of the player's transfer
        uint8_t windowOpen;
        bool starts;
    };
    const Case cases[] = {
        {"with a transition", 0x10, 0, true},
        {"from an empty screen", 0x20, 0, true},
        {"none while a window is shown", 0x10, 1, false},
        {"kind 3: none", 0x30, 0, false},
    };
    const uint32_t earlier = RgbColour(0, 0, 200);
    const uint32_t now = RgbColour(200, 0, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ShellState.transferPending = ShellState.transitionActive = ShellState.transitionCapturePending = 0;
        ShellState.windowOpen = c.windowOpen;
        // An earlier prepare captured another screen.
        Drawn(earlier);
        ShellState.PrepareTransition();
        Drawn(now);
        // Exactly the size the editor writes with options: six int arguments, the code included.
        Run({Plain(kPlaceMove, {-1, 1, 1, -1, c.options})});
        EXPECT_EQ(ShellState.transferPending, 1);
        EXPECT_EQ(ShellState.transitionActive, c.starts ? 1 : 0);
        EXPECT_EQ(Centre(ShellState.screenCapture), c.starts ? now : earlier);
        if (!c.starts) continue;
        // The first frame of the fade shows the captured screen over the new one.
        Drawn(RgbColour(255, 255, 255));
        ShellState.DrawTransition();
        EXPECT_EQ(platform::BackBuffer().At(3, 4), now);
    }
}

TEST_F(CaptureCommands, FreezingKeepsTheDrawnScreenInPlaceOfTheMap) {
    Drawn(RgbColour(10, 120, 30));
    Run({Plain(kFreezeScreen)});
    EXPECT_EQ(CurrentScreenState.mapDrawnLive, 0);
    EXPECT_EQ(Centre(ShellState.frozenCapture), RgbColour(10, 120, 30));
    Drawn(RgbColour(0, 0, 0));
    ShellState.DrawFrozenScreen();
    EXPECT_EQ(platform::BackBuffer().At(3, 4), RgbColour(10, 120, 30));
    Run({Plain(kUnfreezeScreen)});
    EXPECT_EQ(CurrentScreenState.mapDrawnLive, 1);
}

TEST_F(CaptureCommands, ARuleImageTransitionHalfWay) {
    // The rule: dark at the left, bright at the right, so that the old screen vanishes from the
    // left with a soft edge.
    const std::string savedDataPath = DataPath;
    DataPath = world.folder.Path() + "/";
    PixelBuffer rule(kWidth, kHeight);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) rule.At(x, y) = RgbColour(x * 4, x * 4, x * 4);
    ASSERT_TRUE(platform::SavePng(DataPath + "rule.png", rule));
    SystemDatabase = Database();
    ResizeDatabaseTypes(SystemDatabase, 12);
    ASSERT_TRUE(SetDatabaseString(SystemDatabase, 11, 0, 0, "rule.png"));

    // The old screen: four colour bars.
    PixelBuffer old(kWidth, kHeight);
    const uint32_t bars[] = {RgbColour(230, 40, 40), RgbColour(40, 200, 60), RgbColour(50, 70, 230),
                             RgbColour(240, 220, 40)};
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) old.At(x, y) = bars[y * 4 / kHeight];
    Drawn(old);
    Run({Plain(kTransitionSettings, {0, 8}), Plain(kTransitionExecute)});
    ASSERT_EQ(ShellState.transitionPlainFadeInUse, 0);
    // Three frames on, the drawing counter stands at 4 of 8: the old screen over the new one
    // (white) at half of the rule's range.
    for (int frame = 0; frame < 3; ++frame) {
        Drawn(RgbColour(255, 255, 255));
        UpdateAndDrawTransition();
    }
    EXPECT_EQ(ShellState.transitionDrawLeft, 4);
    EXPECT_TRUE(testsupport::MatchesGolden(platform::BackBuffer(), "screen_transition_rule"));
    DataPath = savedDataPath;
}

}  // namespace
