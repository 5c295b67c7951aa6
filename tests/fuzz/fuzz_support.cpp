#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>

#include "core/error_front.h"
#include "data/common_event.h"
#include "data/data_cursor.h"
#include "data/database.h"
#include "data/paths.h"
#include "fuzz/fuzz_target.h"
#include "platform/files.h"
#include "services/debug_log_window.h"
#include "services/sound_record.h"
#include "shell/runtime_hooks.h"
#include "state/screen_state.h"
#include "support/temp_folder.h"

namespace fuzz {
namespace {

std::string& FolderPath() {
    static std::string folder;
    return folder;
}

bool& FuzzingProcessFlag() {
    static bool fuzzing = false;
    return fuzzing;
}

void RemoveFolder() {
    std::error_code error;
    if (!FolderPath().empty()) std::filesystem::remove_all(FolderPath(), error);
}

// The game's paths: the program lies in the fuzz folder, with its data folder "Data/".
void PointPathsAtFolder() {
    platform::SetProgramPath(FolderPath() + "Game");
    DataFolder = "Data/";
    SetupGamePaths();
}

}  // namespace

std::vector<Target>& Targets() {
    static std::vector<Target> targets;
    return targets;
}

void Initialize() {
    static bool done = false;
    if (done) {
        // Later calls (the replay test, one per target) point the game's paths at the folder again.
        PointPathsAtFolder();
        return;
    }
    done = true;
    // The error display and the interpreter's position, as the program's start registers them.
    InstallRuntimeHooks();
    // The live records the services work on, bound as the program's start binds them.
    BindSoundRecord(CurrentScreenState);
    // Message boxes and popups write to the C library's standard error without a display. A run
    // of millions of inputs would fill its log with them: the C stream goes to /dev/null (the
    // sanitizers and libFuzzer write their reports through their own channels and stay seen).
    // GAME_FUZZ_VERBOSE=1 keeps the messages.
    const char* verbose = std::getenv("GAME_FUZZ_VERBOSE");
    if (!verbose || *verbose != '1') {
        if (std::FILE* quiet = std::fopen("/dev/null", "w")) stderr = quiet;
    }
    // Never a real window: a message box would wait for a person.
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");

    // The real path of the temporary folder: the file layer writes along no link, so a TMPDIR that
    // is one would have every write of the targets refused.
    std::string pattern = testsupport::RealTempDirectory() + "/game-fuzz-XXXXXX";
    if (!mkdtemp(pattern.data())) std::abort();
    FolderPath() = pattern + "/";
    std::atexit(RemoveFolder);
    PointPathsAtFolder();
    std::filesystem::create_directories(DataPath + "BasicData");
}

void ResetAfterInput() {
    ErrorPopupHistory().clear();
    DebugLogText.clear();
    CommonEventList = CommonEventTable();
    VariableDatabase = Database();
    DataFileCursor.Load({});
    SaveDataCursor = SaveCursor();
}

bool IsFuzzingProcess() { return FuzzingProcessFlag(); }
void MarkFuzzingProcess() { FuzzingProcessFlag() = true; }

const std::string& Folder() { return FolderPath(); }

std::string WriteFile(const std::string& relative, const uint8_t* data, size_t size) {
    static std::set<std::string> written;
    const std::string path = FolderPath() + relative;
    const bool fresh = written.insert(path).second;
    if (fresh) std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) std::abort();
    if (size > 0) std::fwrite(data, 1, size, file);
    std::fclose(file);
    // A new file changes its folder's listing, which the path resolution caches.
    if (fresh) platform::ForgetGamePathCache();
    return path;
}

std::string WriteFile(const std::string& relative, const Bytes& bytes) {
    return WriteFile(relative, bytes.data(), bytes.size());
}

std::pair<Bytes, Bytes> SplitInput(const uint8_t* data, size_t size) {
    if (size < 4) return {Bytes(data, data + size), {}};
    const size_t length = std::min<size_t>(size - 4, static_cast<size_t>(data[0]) | (static_cast<size_t>(data[1]) << 8) |
                                                         (static_cast<size_t>(data[2]) << 16) |
                                                         (static_cast<size_t>(data[3]) << 24));
    return {Bytes(data + 4, data + 4 + length), Bytes(data + 4 + length, data + size)};
}

Bytes JoinInput(const Bytes& first, const Bytes& second) {
    Bytes out;
    // Reserved at once: growing it part by part makes GCC 12 warn of a read out of bounds.
    out.reserve(4 + first.size() + second.size());
    const uint32_t length = static_cast<uint32_t>(first.size());
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(length >> (8 * i)));
    out.insert(out.end(), first.begin(), first.end());
    out.insert(out.end(), second.begin(), second.end());
    return out;
}

Bytes WithoutSeeds(Bytes file, std::initializer_list<size_t> seedOffsets) {
    for (size_t at : seedOffsets)
        if (at < file.size()) file[at] = 0;
    return file;
}

Bytes AsBytes(const std::string& text) { return Bytes(text.begin(), text.end()); }

}  // namespace fuzz
