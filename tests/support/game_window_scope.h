// The surroundings of a running game for tests of the shell's hotkeys and test-play tools: a
// headless window of the game screen's size with scripted input and a virtual clock, the
// program's folder in a temporary folder, the game running (SceneState 1) in Japanese, and every
// setting and global those parts read or change put back at the end.
#pragma once

#include <memory>
#include <string>

#include "platform/clock.h"
#include "platform/input.h"
#include "support/fresh_graphics.h"
#include "support/temp_folder.h"

namespace testsupport {

class GameWindowScope {
public:
    explicit GameWindowScope(int width = 640, int height = 480);
    ~GameWindowScope();
    GameWindowScope(const GameWindowScope&) = delete;
    GameWindowScope& operator=(const GameWindowScope&) = delete;

    // Makes `frame` this frame's input: queued, then polled into the input record.
    void Poll(const platform::InputFrame& frame);
    // Polls a frame that holds one key.
    void PollHolding(int scanCode);

    platform::VirtualClock& Clock() { return *clock_; }

    TempFolder folder;

private:
    FreshGraphics graphics_;
    std::shared_ptr<platform::VirtualClock> clock_;
    std::string savedBase_;
    int savedLanguage_ = 0;
};

}  // namespace testsupport
