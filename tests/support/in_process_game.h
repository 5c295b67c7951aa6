// A fixture game in a temporary folder, started in this process as if the program lay in it:
// start-up, the outer loop and the frame loop run on a virtual clock with scripted input,
// headless. A test sees every frame-loop pass through the callback it gives Run and may queue
// input frames (platform::QueueInputFrame) or end the game there.
//
//   testsupport::InProcessGame game(content);
//   game.Run([&](int pass) { if (pass == 5) ShellState.SceneState = kSceneEnd; });
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/clock.h"
#include "support/game_folder_writer.h"
#include "support/run_wide_values.h"
#include "support/temp_folder.h"

namespace testsupport {

class InProcessGame {
public:
    // Writes the game (without MIDI, which would only slow a test down) and points the program
    // path, the clock and the input at it. Throws FixtureNotWritten when the game cannot be
    // written: the test ends there instead of starting a game without data.
    explicit InProcessGame(GameFolderContent content = {});
    ~InProcessGame();
    InProcessGame(const InProcessGame&) = delete;
    InProcessGame& operator=(const InProcessGame&) = delete;

    // Runs the game from the state a new process starts in; `onPass` sees every frame-loop pass
    // with its number and may end the game.
    int Run(const std::function<void(int)>& onPass, const std::string& commandLine = "");

    TempFolder folder;

private:
    // Start-up sets the language from this machine's locale, the game folder, test play and the
    // screen: later tests expect them as they were.
    RunWideScope runWide_;
    std::shared_ptr<platform::VirtualClock> clock_;
};

}  // namespace testsupport
