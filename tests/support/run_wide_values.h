// The run-wide values that a test may change and must leave as it found them: the language and
// locale, the code page, the game and data folders, test play, the screen and tile sizes, the
// frame-time factor, the scene state, the clock and scripted input, and the flags that a game
// carries from one frame into the next (a database access outside the data, a return to the
// title). The test main checks them around every test; fixtures that change them keep a
// RunWideScope.
#pragma once

#include <string>

#include "support/temp_folder.h"

namespace testsupport {

struct RunWideValues {
    // Takes the values as they are now.
    RunWideValues();

    // Puts `before` back where a value differs from it, and names what differed ("" when
    // nothing did).
    std::string RestoreFrom(const RunWideValues& before) const;

    int language;
    bool localeIsJapanese;
    int codePageSlot;
    std::string basePath;
    std::string dataFolder;
    std::string dataPath;
    int testPlay;
    int screenWidth;
    int screenHeight;
    int screenScale;
    int tileSize;
    int frameTimeFactor;
    // Error popups show and log only while the scene runs: one left running makes later tests
    // log into the folder they run in.
    int sceneState;
    // Reported at the next command that runs: one left set shows a stray popup in a later test's
    // game.
    int databaseAccessError;
    // Read by a system variable and by the return-to-title command.
    int f12ResetFlag;
    bool virtualClock;
    bool scriptedInput;
};

// Puts the run-wide values back at the end of a scope, as they were at its start.
class RunWideScope {
public:
    RunWideScope() = default;
    ~RunWideScope() { RunWideValues().RestoreFrom(saved_); }
    RunWideScope(const RunWideScope&) = delete;
    RunWideScope& operator=(const RunWideScope&) = delete;

private:
    RunWideValues saved_;
};

// A game folder of the test's own for the life of a scope: BasePath points at a fresh temporary
// folder and DataPath at its "Data/", so that what the game writes beside itself (the error log
// of a popup) lands there; every run-wide value comes back at the end.
class TestGameFolder {
public:
    TestGameFolder();
    const TempFolder& Folder() const { return folder_; }

private:
    RunWideScope runWide_;
    TempFolder folder_;
};

}  // namespace testsupport
