// Whole save files through the load path of the save manager, in a game of its own: read into the
// cache as the saved-variable commands read them and, when that succeeds, loaded into the live game
// as the load command loads them, followed by the frame that completes the load.

#include <cstdlib>
#include <filesystem>
#include <string>

#include "data/paths.h"
#include "fuzz/fuzz_target.h"
#include "platform/files.h"
#include "platform/graphics.h"
#include "save/save_manager.h"
#include "services/image_cache.h"
#include "state/shell_state.h"
#include "support/fresh_graphics.h"
#include "support/leak_check_pause.h"
#include "support/map_save_writer.h"
#include "support/save_file_writer.h"
#include "support/save_game_world.h"

namespace {

std::vector<fuzz::Seed> Seeds() {
    using namespace testsupport;
    std::vector<fuzz::Seed> seeds;
    // Without seeds the body is stored plain and its check sum is not tested, which lets changed
    // bytes reach the parts.
    for (int format : {99, 110, 125, 138, 142}) {
        SaveFileContent save = DefaultSaveContent(format);
        save.seeds = {0, 0, 0};
        seeds.push_back(fuzz::Seed(SaveFileBytes(save)));
    }
    SaveFileContent save = DefaultSaveContent(142);
    seeds.push_back(fuzz::Seed(SaveFileBytes(save)));
    // Tile layers of the start map in the save.
    save.seeds = {0, 0, 0};
    MapPartContent map;
    map.width = 20;
    map.height = 15;
    map.tiles.assign(3 * 20 * 15, 100000);
    save.parts[kPartMap] = MapPartBytes(map, 142);
    seeds.push_back(fuzz::Seed(SaveFileBytes(save)));
    // Damaged: a wrong start mark, a wrong check sum, a file no longer than its header.
    save.startMark = 0x18;
    seeds.push_back(fuzz::Seed(SaveFileBytes(save), false));
    save = DefaultSaveContent(142);
    save.checksum = 0;
    seeds.push_back(fuzz::Seed(SaveFileBytes(save), false));
    seeds.push_back(fuzz::Seed(fuzz::Bytes(20, 0), false));
    return seeds;
}

// The game the saves belong to, without the loading images that only start-up shows.
testsupport::GameFolderContent FuzzGame() {
    testsupport::GameFolderContent content = testsupport::SaveTestGameContent();
    content.loadingImages = false;
    return content;
}

// The game's folder, written once: writing it (its tile set image above all) for every input took
// a third of the input's time, and nothing in it changes but the save file, which each input
// writes anew.
const std::string& GameFolder() {
    static const std::string folder = [] {
        const std::string path = fuzz::Folder() + "SaveGame";
        if (!testsupport::WriteSaveGameFolder(path, FuzzGame())) std::abort();
        return path;
    }();
    return folder;
}

// An empty save folder: a save the reader refuses is renamed aside (".broken", ".anotherGame", with
// more letters while the name is taken), and the names of earlier inputs would change where this
// input's goes. What the folder holds goes, the folder stays: removing and making the folder again
// cost as much as the rest of the set-up. The error log goes too, which otherwise grows by each
// input's popups for the whole run.
void EmptySaveFolder() {
    const std::string save = GameFolder() + "/Save";
    std::error_code ignored;
    for (std::filesystem::directory_iterator entry(save, ignored), end; !ignored && entry != end;
         entry.increment(ignored))
        std::filesystem::remove_all(entry->path(), ignored);
    if (ignored) std::filesystem::remove_all(save, ignored);
    std::filesystem::create_directories(save, ignored);
    std::filesystem::remove(GameFolder() + "/" + kErrorLogFileName, ignored);
    platform::ForgetGamePathCache();
}

// The two screen images of the shell state (the captured and the frozen screen), kept from one
// input to the next in the fuzzing process: making and filling a pair of screen-sized images for
// every input took a sixth of its time and left both behind, so that images piled up. A running
// game has them before any load (each outer-loop pass makes them), which a load then clears and
// uses again; the kept pair gives each input's load that same start. Whatever else an input leaves
// among the images goes with it: when images remain beside the pair, all go and the next input
// makes the pair afresh. The replay, which runs other targets in the same process, keeps nothing.
class ScreenImages {
public:
    // Gives the fresh shell state of the input's world its screen images, as new ones are: after
    // an input that loaded its save, the frozen screen, which the next load carries over, is
    // cleared (the load clears the other itself); an input refused before that left both as they
    // were. Clearing both for every input cost a quarter of its time.
    void Give() {
        if (!fuzz::IsFuzzingProcess() || platform::CountImages() != 2 || !platform::IsImage(screen_) ||
            (used_ && !Renew(frozen_))) {
            platform::DeleteAllImages();
            ShellState.MakeScreenGraphs();
        } else {
            ShellState.screenCapture = screen_;
            ShellState.frozenCapture = frozen_;
        }
        used_ = false;
    }
    // Takes them back before the world goes (a load swaps the two); `used` when the input went
    // past the reading of its save.
    void TakeBack(bool used) {
        screen_ = ShellState.screenCapture;
        frozen_ = ShellState.frozenCapture;
        used_ = used;
        ShellState.screenCapture = ShellState.frozenCapture = 0;
    }
    // Once the world is gone, lets the rest go.
    void Sweep() {
        ReleaseCachedImages();
        testsupport::ResetGraphicsKeepingImages();
        if (!fuzz::IsFuzzingProcess() || platform::CountImages() != 2 || !platform::IsImage(screen_) ||
            !platform::IsImage(frozen_) || screen_ == frozen_) {
            platform::DeleteAllImages();
            screen_ = frozen_ = 0;
        }
    }

private:
    static bool Renew(int image) {
        const platform::ImageSize size = platform::GetImageSize(image);
        return platform::RenewScreenImage(image, size.width, size.height, false);
    }

    int screen_ = 0;
    int frozen_ = 0;
    bool used_ = false;
};

bool LoadSave(const uint8_t* data, size_t size) {
    static ScreenImages screenImages;
    bool read = false;
    {
        testsupport::SaveGameWorld world(GameFolder(), FuzzGame());
        screenImages.Give();
        EmptySaveFolder();
        fuzz::WriteFile("SaveGame/Save/SaveData01.sav", data, size);
        read = TheSaveManager.Load(1, false, false, kDefaultSaveName);
        if (read && TheSaveManager.Load(1, true, false, kDefaultSaveName)) {
            TheSaveManager.ApplyPendingLoad();
            world.RunFrames(1);
        }
        screenImages.TakeBack(read);
    }
    screenImages.Sweep();
    return read;
}

// The first use of the font library builds caches that live as long as the process (and that the
// leak check would report as lost): one pass over the seeds builds them before any input counts.
void WarmUp() {
    static bool done = false;
    if (done) return;
    done = true;
    testsupport::LeakCheckPause processCaches;
    for (const fuzz::Seed& seed : Seeds()) LoadSave(seed.bytes.data(), seed.bytes.size());
}

}  // namespace

FUZZ_TARGET(save_file, Seeds) {
    WarmUp();
    return LoadSave(data, size);
}
