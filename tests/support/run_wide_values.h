// The run-wide values that a test may change and must leave as it found them: the language and
// locale, the code page, the game and data folders, test play, the screen and tile sizes, the
// frame-time factor and the clock. The test main checks them around every test; fixtures that
// change them keep a RunWideScope.
#pragma once

#include <string>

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
    bool virtualClock;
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

}  // namespace testsupport
