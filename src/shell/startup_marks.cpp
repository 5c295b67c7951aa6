#include "shell/startup_marks.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "platform/clock.h"
#include "platform/window.h"
#include "shell/frame_loop.h"
#include "shell/game_scene.h"

namespace {

struct MarksState {
    std::FILE* file = nullptr;
    bool firstPicture = false;
    bool gameFrameDrawn = false;
    bool gameScreen = false;
    int frames = 0;
};

MarksState& Marks() {
    static MarksState marks;
    return marks;
}

int64_t SteadyMicros() {
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void WriteMark(const char* name, int64_t micros, bool flush) {
    std::fprintf(Marks().file, "%s %lld\n", name, static_cast<long long>(micros));
    if (flush) std::fflush(Marks().file);
}

void OnPresent() {
    MarksState& marks = Marks();
    if (!marks.firstPicture) {
        marks.firstPicture = true;
        WriteMark("first_picture", SteadyMicros(), true);
    }
    // The frame that the first drawing pass of the game made is shown by the next present.
    if (marks.gameFrameDrawn && !marks.gameScreen) {
        marks.gameScreen = true;
        WriteMark("game_screen", SteadyMicros(), true);
        platform::SetPresentObserver(nullptr);
    }
}

void OnFramePass(GameScene& scene) {
    MarksState& marks = Marks();
    if (scene.drewLastFrame == 1) marks.gameFrameDrawn = true;
    if (!marks.gameScreen || marks.frames >= kMaxFrameMarks) return;
    ++marks.frames;
    // The pass began (scene.frameStartUs, on the game's clock) this long ago. The lines stay in
    // the file's buffer until the program ends, so that writing them costs the frames nothing.
    const int64_t since = platform::GetMicros() - scene.frameStartUs;
    WriteMark("frame", SteadyMicros() - since, false);
}

}  // namespace

void InstallStartupMarks() {
    const char* path = std::getenv("GAME_STARTUP_MARKS");
    if (path == nullptr || *path == '\0') return;
    Marks().file = std::fopen(path, "a");
    if (Marks().file == nullptr) return;
    platform::SetPresentObserver(OnPresent);
    FramePassHook = OnFramePass;
}
