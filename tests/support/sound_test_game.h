// A small game for the sound manager's tests: a data folder in a temporary folder, a system
// database whose types 1 to 3 (BGM, BGS, SE) hold a number of sound entries followed by the ten
// temporary ones, fresh shell and screen state, every sound allowed, MIDI enabled, one frame step
// per update, messages in Japanese, and the recording sound kit. The destructor puts the globals
// back.
#pragma once

#include <string>

#include "support/recording_sound_kit.h"
#include "support/temp_folder.h"

namespace testsupport {

class SoundTestGame {
public:
    // `entries` ordinary entries per sound type (the temporary ones follow them).
    explicit SoundTestGame(int entries = 5, int dataVersion = 300);
    ~SoundTestGame();
    SoundTestGame(const SoundTestGame&) = delete;
    SoundTestGame& operator=(const SoundTestGame&) = delete;

    // Writes a file into the data folder ("BGM/a.ogg").
    void WriteData(const std::string& name, const std::string& bytes) const;
    // Fills entry `id` of sound kind `kind` (0 BGM, 1 BGS, 2 SE).
    static void SetEntry(int kind, int id, const std::string& file, int volume = 0, int pitch = 0, int loopStart = 0);
    // Writes a file and makes entry `id` name it.
    void AddSound(int kind, int id, const std::string& file, const std::string& bytes = "sound", int volume = 0,
                  int pitch = 0, int loopStart = 0) const;
    // Runs the sound manager's update `frames` times.
    static void Update(int frames = 1);
    // The popups shown since the game was made (each "line1\nline2\nline3").
    static const std::vector<std::string>& Popups();

    RecordingSoundKit kit;
    TempFolder folder;

private:
    std::string savedBasePath;
    std::string savedDataFolder;
    std::string savedDataPath;
    int savedGate;
    int savedMidiEnabled;
    int savedFrameTimeFactor;
    // A sound id outside the tables reads outside the system database, which sets the flag.
    int savedDatabaseAccessError;
    int savedDataVersion;
    int savedLanguage;
};

}  // namespace testsupport
