// Message and choice window speed: one frame (update and drawing) of a choice of four lines in its
// framed window with the pulsing cursor, and of a complete message with its wait cursor, as the
// game scene runs them every frame while a window is open.
#include <benchmark/benchmark.h>

#include <string>

#include "core/run_values.h"
#include "data/basic_settings.h"
#include "data/database.h"
#include "data/paths.h"
#include "platform/files.h"
#include "platform/font.h"
#include "platform/graphics.h"
#include "platform/png_file.h"
#include "services/image_cache.h"
#include "shell/startup.h"
#include "state/screen_state.h"
#include "state/shell_state.h"
#include "support/cell_image_writer.h"
#include "support/temp_folder.h"
#include "text/choice_window.h"
#include "text/font_manager.h"
#include "text/message_window.h"
#include "text/window_images.h"

namespace window_bench {

// Puts the global game state into a known form for one run and puts it back afterwards. The
// library may call a benchmark function several times while it settles on an iteration count, so
// each call has to start from the same state and leave nothing behind.
struct Fixture {
    testsupport::TempFolder folder;
    // Initialised before the constructor body runs, so it holds the path from before the body
    // points DataPath at the temporary folder.
    std::string savedDataPath = DataPath;
    int target = -1;

    Fixture() {
        ScreenWidth = 640;
        ScreenHeight = 480;
        ScreenScale = 1;
        TileSize = 32;
        TheBasicSettings = BasicSettings();
        ShellState = decltype(ShellState)();
        CurrentScreenState = ScreenState();
        GameFonts = FontManager();
        GameFonts.ChooseDefaultFont();
        DataPath = folder.Path() + "/";
        platform::SavePng(folder / "wait.png", testsupport::PatternStripPixels(16, 16, 4));
        platform::SavePng(folder / "frame.png", testsupport::NinePartPixels(16, 1));
        platform::SavePng(folder / "cursor.png", testsupport::NinePartPixels(8, 2));
        // Comes after the files are written and DataPath is changed, so that path lookups start
        // afresh in this folder.
        platform::ForgetGamePathCache();
        // The window images (type 10) and white text (type 12).
        SystemDatabase.tables.resize(13);
        DbDataTable& images = SystemDatabase.tables[kWindowImageType];
        images.fieldCodes = {kStringFieldCode, kIntFieldCode};
        images.entries.assign(3, DbDataEntry{});
        const char* names[] = {"wait.png", "frame.png", "cursor.png"};
        // Parallel to names: entry 0 becomes wait.png with 4 patterns, the number its strip is
        // drawn with above, and entry 2 becomes cursor.png with 2.
        const int patterns[] = {4, 1, 2};
        for (size_t i = 0; i < 3; ++i) images.entries[i] = {{patterns[i]}, {names[i]}, {}};
        DbDataTable& colours = SystemDatabase.tables[12];
        colours.fieldCodes = {kIntFieldCode, kIntFieldCode + 1, kIntFieldCode + 2};
        // One entry only, so colour 0 is the only one that the texts here can use.
        colours.entries = {DbDataEntry{{255, 255, 255}, {}, {}}};
        target = platform::MakeScreenImage(640, 480, false);
        platform::SetDrawTarget(target);
    }
    ~Fixture() {
        // The cache lets go of its images while their handles still exist; DeleteAllImages below
        // ends them all.
        ReleaseCachedImages();
        GameFonts = FontManager();
        platform::DeleteAllFontHandles();
        platform::DeleteAllImages();
        platform::ResetDrawState();
        SystemDatabase = Database();
        ShellState = decltype(ShellState)();
        DataPath = savedDataPath;
    }
};

void BM_ChoiceWindowFrame(benchmark::State& state) {
    Fixture f;
    // Declared after the fixture and so destroyed before it, while the fonts and images still
    // exist.
    ChoiceWindow window;
    ShellState.choiceText = "Buy a sword\nBuy a shield\nSell items\nLeave the shop\n";
    // Set by hand to match the four lines of choiceText.
    ShellState.choiceCount = 4;
    // Ten updates outside the timing, so that the first frames of a newly opened window are not
    // measured.
    for (int i = 0; i < 10; ++i) window.Update();
    for (auto _ : state) {
        window.Update();
        window.Draw();
    }
}
BENCHMARK(BM_ChoiceWindowFrame)->Unit(benchmark::kMicrosecond);

void BM_MessageWindowFrame(benchmark::State& state) {
    Fixture f;
    MessageWindow window;
    ShellState.messageText = "The shopkeeper smiles.\nWelcome! What can I do for you today?\nTake your time.";
    // Far more than the length of the text, so that the timed frames show a complete message and
    // not its feed.
    CurrentScreenState.messageSpeed = 100000;
    for (int i = 0; i < 10; ++i) window.Update();
    for (auto _ : state) {
        window.Update();
        window.Draw();
    }
}
BENCHMARK(BM_MessageWindowFrame)->Unit(benchmark::kMicrosecond);

}  // namespace window_bench
