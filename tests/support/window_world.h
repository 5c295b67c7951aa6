// A small game for the tests of the message and choice windows and of the message and choice
// commands: the interpreter world (map 1, databases, variables) whose system database also names
// the window images (type 10), three sound effects (type 3) and the text colours (type 12); a data
// folder for the window images (cell_image_writer.h: every cell and pattern in its own colour); scripted input; the
// recording sound kit; and the two windows, published as the game scene publishes them.
//
// A frame runs as the game scene runs it: the input poll, the interpreter, the choice window's
// update, the message window's update, the sound manager's (which plays the queued effects); then both windows draw
// onto `target`, a 640 x 480 image filled with kWorldBackground each frame.
//
//   testsupport::WindowWorld w;
//   w.SetWaitCursor(16, 32, 4);
//   w.ReloadWindowImages();
//   ShellState.messageText = "Hello";
//   w.Frame();
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "data/event_command.h"
#include "interpreter/event_interpreter.h"
#include "platform/input.h"
#include "support/fresh_graphics.h"
#include "support/interpreter_world.h"
#include "support/recording_sound_kit.h"
#include "support/screen_globals_scope.h"
#include "text/choice_window.h"
#include "text/message_window.h"

namespace testsupport {

// The sound effects of type 3: 0 the cursor, 1 the decide and 2 the cancel sound (their files are
// SE/cursor.wav, SE/decide.wav, SE/cancel.wav).
inline constexpr int kCursorSe = 0;
inline constexpr int kDecideSe = 1;
inline constexpr int kCancelSe = 2;

// The colour `target` is filled with before the windows draw.
inline constexpr uint32_t kWorldBackground = 0xFF2C3E5Au;

class WindowWorld {
public:
    // With `exactWidths` glyphs are as wide as half the font's pixel size per one-byte character
    // (layouts come out exact); without, the installed fonts measure them (for goldens).
    explicit WindowWorld(bool exactWidths = true);
    ~WindowWorld();
    WindowWorld(const WindowWorld&) = delete;
    WindowWorld& operator=(const WindowWorld&) = delete;

    // Write a window image into the data folder and name it in type 10: the wait cursor of
    // `patterns` patterns of width x cellHeight stacked down (PatternStripPixels); the nine-part
    // frame of cells cell x cell; the choice cursor of `patterns` nine-part patterns of cells
    // cell x cell, stacked down (NinePartPixels). The windows load them at ReloadWindowImages.
    void SetWaitCursor(int width, int cellHeight, int patterns);
    void SetChoiceFrame(int cell);
    void SetChoiceCursor(int cell, int patterns);
    // Names a file in type 10 without writing it (an empty name names none); sets the patterns.
    static void NameWindowImage(int entry, const std::string& file, int patterns);
    // What the game scene does at the top of an outer-loop pass.
    void ReloadWindowImages();

    // Makes the choice window's sounds the three sound effects above.
    static void UseChoiceSounds();
    // The files of the sound effects played since the last call, in order.
    std::vector<std::string> TakePlayedSounds();

    // Starts `commands` (the end command is added) in the world's interpreter.
    void Start(std::vector<EventCommand> commands);
    // One frame with the devices as `input` gives them; the interpreter runs when started.
    void Frame(const platform::InputFrame& input = platform::InputFrame());
    void Frames(int count, const platform::InputFrame& input = platform::InputFrame());

    // The pixel of `target` at (x, y) as the last frame drew it.
    uint32_t Pixel(int x, int y) const;

    // Input frames: a key held (scan code); the mouse at a drawn-screen position with buttons.
    static platform::InputFrame Key(int scanCode);
    static platform::InputFrame Mouse(int x, int y, int buttons = 0);

    ScreenGlobalsScope screen;
    FreshGraphics graphics;
    InterpreterWorld world;
    RecordingSoundKit sounds;
    std::optional<MessageWindow> message;
    std::optional<ChoiceWindow> choice;
    EventInterpreter interpreter;
    int target = -1;

private:
    std::string savedDataPath_;
    int savedSoundGate_;
    std::vector<EventCommand> list_;
    size_t soundCallsSeen_ = 0;
};

}  // namespace testsupport
