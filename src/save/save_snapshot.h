// The saved game state: a SaveSnapshot is one copy of the changeable game state in seven parts, in
// this order (in memory and in the file): A the map state, B the screen state, C the variable
// store, D the player, E the pictures, F the variable database, G the input-replay record. Each
// part is written and read by the subsystem that owns it; this file only orders them, and the save
// file around them (header, marks, check sum, setting aside) is data/save_file.h.
//
// Reading never touches the live game: the parts are read into a snapshot and the whole file is
// checked before anything is applied.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "data/database.h"
#include "data/game_files.h"
#include "data/save_file.h"
#include "interpreter/variable_store.h"
#include "map/game_map_state.h"
#include "map/game_player.h"
#include "pictures/picture_list.h"
#include "services/input_replay.h"
#include "state/screen_state.h"

// The seven parts, copied and moved member by member.
struct SaveSnapshotParts {
    Game_MapState map;          // A
    ScreenState screen;         // B
    VariableStore variables;    // C, its screen-state link aimed at `screen`
    Game_Player player;         // D
    PictureList pictures;       // E
    Database variableDatabase;  // F
    InputReplay replay;         // G
    // 1 once the snapshot holds a save: after a good write or read.
    uint8_t hasData = 0;
};

struct SaveSnapshot : SaveSnapshotParts {
    // Seven empty parts, part C aimed at part B.
    SaveSnapshot() { AimVariablesAtScreen(); }
    // Copies and moves take every part; the copy's part C is aimed at the copy's own part B.
    SaveSnapshot(const SaveSnapshot& other) : SaveSnapshotParts(other) { AimVariablesAtScreen(); }
    SaveSnapshot(SaveSnapshot&& other) noexcept : SaveSnapshotParts(std::move(other)) { AimVariablesAtScreen(); }
    SaveSnapshot& operator=(const SaveSnapshot& other) {
        SaveSnapshotParts::operator=(other);
        AimVariablesAtScreen();
        return *this;
    }
    SaveSnapshot& operator=(SaveSnapshot&& other) noexcept {
        SaveSnapshotParts::operator=(std::move(other));
        AimVariablesAtScreen();
        return *this;
    }

    // Copies the live game into parts A to F (part G keeps this snapshot's own record).
    void TakeLiveGame();
    // Writes parts A to G on SaveDataCursor (the measuring pass included) and sets hasData. False
    // when a part cannot be stored in the save's form (reported by that part): the data written
    // stops there.
    bool Write();
    // Reads parts A to G of format SaveFormatVersion from SaveDataCursor into this snapshot; the
    // live game is not touched. False when a part found the data damaged (the cursor's overrun
    // flag is then set as well). Without `withDefinitions` the variable database keeps its tables
    // alone, as a save read back only to see that it can be read.
    bool Read(bool withDefinitions = true);

private:
    void AimVariablesAtScreen() { variables.state = &screen; }
};

// The bytes of a save file holding `snapshot` (two writer passes, fresh seeds, the header); empty
// when a part cannot be stored (reported by that part).
std::vector<uint8_t> EncodeSaveFile(SaveSnapshot& snapshot);

// Whether the save file `bytes` (from EncodeSaveFile) would be read when loaded: within the size
// and memory limits of saves. Read into a snapshot of its own, which is dropped.
bool SaveFileReadsBack(const std::vector<uint8_t>& bytes);

// Reads the save file `bytes` into `snapshot`, which the caller has emptied. `path` is the file
// as the game named it: a damaged file is renamed and reported under it, and so is a save of
// another game or of a newer program (data/save_file.h); one whose parts would pass the memory
// budget of saves is refused where it is. The snapshot is then emptied and the result is false.
// With `verified`, a good file is kept there for ApplyVerifiedSave.
bool ReadSaveFile(std::vector<uint8_t> bytes, const std::string& path, SaveSnapshot& snapshot,
                  VerifiedSave* verified = nullptr);
// The same for the save file open in `file`, whose size is checked before a byte of it is read: a
// file beyond SaveFileReadLimit is refused unread where it is, and one that cannot be read fails
// the load quietly.
bool ReadSaveFile(GameFileStream& file, const std::string& path, SaveSnapshot& snapshot,
                  VerifiedSave* verified = nullptr);

// Replaces the live game by a verified save: music stopped, images, fonts and icons released and
// chosen again, fresh live records, the databases loaded again (in test play also the common
// events), then the parts read into the live records, the key enables, the transition and the font
// slots restored from the loaded screen state. Only ever called where no event interpreter runs: it
// replaces the records that own them. The next frame's reset pass completes the load. The bytes
// are taken over, not copied.
void ApplyVerifiedSave(VerifiedSave save);
