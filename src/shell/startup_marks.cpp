#include "shell/startup_marks.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "platform/window.h"
#include "shell/frame_loop.h"
#include "shell/game_scene.h"

namespace {

struct MarksState {
    std::FILE* file = nullptr;
    bool firstPicture = false;
    bool gameFrameDrawn = false;
    bool gameScreen = false;
};

MarksState& Marks() {
    static MarksState marks;
    return marks;
}

void WriteMark(const char* name) {
    auto micros = std::chrono::duration_cast<std::chrono::microseconds>(
                      std::chrono::steady_clock::now().time_since_epoch())
                      .count();
    std::fprintf(Marks().file, "%s %lld\n", name, static_cast<long long>(micros));
    std::fflush(Marks().file);
}

void OnPresent() {
    MarksState& marks = Marks();
    if (!marks.firstPicture) {
        marks.firstPicture = true;
        WriteMark("first_picture");
    }
    // The frame that the first drawing pass of the game made is shown by the next present.
    if (marks.gameFrameDrawn && !marks.gameScreen) {
        marks.gameScreen = true;
        WriteMark("game_screen");
        FramePassHook = nullptr;
        platform::SetPresentObserver(nullptr);
    }
}

}  // namespace

void InstallStartupMarks() {
    const char* path = std::getenv("GAME_STARTUP_MARKS");
    if (path == nullptr || *path == '\0') return;
    Marks().file = std::fopen(path, "a");
    if (Marks().file == nullptr) return;
    platform::SetPresentObserver(OnPresent);
    FramePassHook = [](GameScene& scene) {
        if (scene.drewLastFrame == 1) Marks().gameFrameDrawn = true;
    };
}
