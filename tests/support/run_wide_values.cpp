/*
 * Takes a snapshot of global state and undoes later changes by comparing two snapshots. The
 * constructor reads the globals; RestoreFrom, called on the newer snapshot with the older one,
 * writes back what differs and returns the differences as text. RunWideScope pairs the two over a
 * scope, and TestGameFolder relies on that to redirect the game paths without restoring them
 * itself.
 */
#include "support/run_wide_values.h"

#include <sstream>

#include "catalogue/message_catalogue.h"
#include "core/run_values.h"
#include "data/database_access.h"
#include "data/paths.h"
#include "data/text_encoding.h"
#include "platform/clock.h"
#include "platform/input.h"
#include "shell/startup.h"
#include "state/shell_state.h"

namespace testsupport {

RunWideValues::RunWideValues()
    : language(SystemLanguage),
      localeIsJapanese(SystemLocaleIsJapanese),
      codePageSlot(CodePageSlot),
      basePath(BasePath),
      dataFolder(DataFolder),
      dataPath(DataPath),
      testPlay(TestPlay),
      screenWidth(ScreenWidth),
      screenHeight(ScreenHeight),
      screenScale(ScreenScale),
      tileSize(TileSize),
      frameTimeFactor(FrameTimeFactor),
      sceneState(ShellState.SceneState),
      databaseAccessError(DatabaseAccessError),
      f12ResetFlag(F12ResetFlag),
      virtualClock(dynamic_cast<platform::VirtualClock*>(&platform::CurrentClock()) != nullptr),
      scriptedInput(platform::IsInputScripted()) {}

// Compares the two snapshots and not the live globals, so this object has to be taken right before
// the call: a global changed after that goes unnoticed.
std::string RunWideValues::RestoreFrom(const RunWideValues& before) const {
    std::ostringstream out;
    const auto check = [&out](const char* name, const auto& now, const auto& was, auto restore) {
        if (now == was) return;
        // Entries start with a space so that they can follow each other: a tile size changed from
        // 16 to 32 adds " TileSize (was 16, left 32)".
        out << " " << name << " (was " << was << ", left " << now << ")";
        restore(was);
    };
    check("SystemLanguage", language, before.language, [](int v) { SystemLanguage = v; });
    check("SystemLocaleIsJapanese", localeIsJapanese, before.localeIsJapanese,
          [](bool v) { SystemLocaleIsJapanese = v; });
    check("CodePageSlot", codePageSlot, before.codePageSlot, [](int v) { CodePageSlot = v; });
    check("BasePath", basePath, before.basePath, [](const std::string& v) { BasePath = v; });
    check("DataFolder", dataFolder, before.dataFolder, [](const std::string& v) { DataFolder = v; });
    check("DataPath", dataPath, before.dataPath, [](const std::string& v) { DataPath = v; });
    check("TestPlay", testPlay, before.testPlay, [](int v) { TestPlay = v; });
    check("ScreenWidth", screenWidth, before.screenWidth, [](int v) { ScreenWidth = v; });
    check("ScreenHeight", screenHeight, before.screenHeight, [](int v) { ScreenHeight = v; });
    check("ScreenScale", screenScale, before.screenScale, [](int v) { ScreenScale = v; });
    check("TileSize", tileSize, before.tileSize, [](int v) { TileSize = v; });
    check("FrameTimeFactor", frameTimeFactor, before.frameTimeFactor, [](int v) { FrameTimeFactor = v; });
    check("SceneState", sceneState, before.sceneState, [](int v) { ShellState.SceneState = v; });
    check("DatabaseAccessError", databaseAccessError, before.databaseAccessError,
          [](int v) { DatabaseAccessError = v; });
    check("F12ResetFlag", f12ResetFlag, before.f12ResetFlag, [](int v) { F12ResetFlag = v; });
    // The clock and the scripted input are kept as flags only. One that was on before and is off
    // now is neither named nor started again.
    if (virtualClock && !before.virtualClock) {
        out << " a virtual clock";
        platform::SetClock(nullptr);
    }
    if (scriptedInput && !before.scriptedInput) {
        out << " scripted input";
        platform::StopScriptedInput();
    }
    return out.str();
}

// runWide_ is declared before folder_, so it has recorded the old paths by the time this body
// changes them, and it puts them back after folder_ is destroyed.
TestGameFolder::TestGameFolder() {
    BasePath = folder_.Path() + "/";
    DataFolder = "Data/";
    DataPath = BasePath + DataFolder;
}

}  // namespace testsupport
