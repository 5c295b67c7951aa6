// The save file: the header, the scrambled body around the parts, the marks and the check sum.
// What the parts are is the business of the save container (save/save_snapshot.h), which passes
// them in as SaveFileParts.
//
// A save file (integers little-endian):
//   0      seed 1            1      random            2   check sum: 8-bit sum of the plain body
//   3      seed 2            4, 5   random            6   'U': the text is UTF-8
//   7      random            8      0                 9   seed 3
//   10-19  random
//   20...  the body, scrambled with the three seeds (data_file_header.h; all three 0: stored plain)
// The body: the start mark 0x19; the game title (uint16 length with the NUL, the bytes, the NUL);
// the uint16 format version (142); the parts; the end mark 0x19.
//
// Reading checks the whole file (start and end marks, nothing read past the end, no more than 200
// bytes left over, the check sum) before the container applies anything. A damaged file is renamed
// with ".broken", a save of another game or of a newer program with ".anotherGame"; the message
// says so and the game goes on. A file larger than the save limit, or whose parts would pass the
// memory budget of saves (data_cursor.h), is refused as a save that could not be read for want of
// memory: it stays where it is, the message says so, and the game goes on. Where it cannot be renamed (every name beside it taken, a disk
// that refuses) the message says that the load stopped, never that it was renamed. A file no longer than its header holds no save at all (an empty
// slot): its load fails quietly.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "data/game_files.h"

// The save format this program writes.
inline constexpr int32_t kSaveFormatVersion = 142;
// The header in front of the scrambled body.
inline constexpr int32_t kSaveHeaderSize = 20;
// The byte that starts and ends the body.
inline constexpr uint8_t kSaveBodyMark = 0x19;
// A body may leave at most this many bytes unread after its parts, the end mark included.
inline constexpr int32_t kSaveMaxLeftoverBytes = 200;
// The largest save file that is read: as large as a data file may be. The largest save of a long
// game holds the largest map with its tiles (96,000,000 bytes) and 10,000 events, the variables at
// the largest counts their numbers address where a game may fill them (ten series of 100,000
// variables, the self variables of 10,000 common events), 100,000 string variables of 80 bytes and
// the ten self variables of 1,000 events on each of 400 maps: 125 MB. A larger file is
// refused unread, as a save that cannot be read for want of memory; it is not set aside, since an
// older program may have written it (this one writes no save it cannot read back).
inline constexpr int64_t kMaxSaveFileBytes = int64_t{128} << 20;
// The limit in force (a test lowers it and sets it back).
extern int64_t SaveFileReadLimit;
// The suffixes of a save that cannot be read, and of one that belongs to another game or a newer
// program.
inline constexpr const char* kBrokenSaveSuffix = ".broken";
inline constexpr const char* kAnotherGameSaveSuffix = ".anotherGame";

// The parts of a save between the format version and the end mark, written and read on
// SaveDataCursor by their owner.
class SaveFileParts {
public:
    virtual ~SaveFileParts() = default;
    // Writes every part (called twice: the measuring pass, then the real one). False when a part
    // cannot be stored in the save's form (reported by that part): the data written stops there.
    virtual bool WriteParts() = 0;
    // Reads every part of format SaveFormatVersion. False when a part found the data damaged.
    virtual bool ReadParts() = 0;
    // Empties the parts: a refused or damaged file leaves nothing of itself behind.
    virtual void ClearParts() = 0;
};

// The title and format-version fields of the body; sets SaveFormatVersion to 142.
void WriteSaveTitleAndVersion();

// A save file whose body has been checked whole, kept so that it can be applied to the live game.
struct VerifiedSave {
    // The file, descrambled.
    std::vector<uint8_t> bytes;
    // Where the parts start, the format of the parts and their text form.
    int32_t partsStart = 0;
    int32_t format = kSaveFormatVersion;
    int isUtf8 = 1;
};

// The bytes of a save file holding `parts` (two writer passes, fresh seeds, the header); empty
// when a part cannot be stored (reported by that part).
std::vector<uint8_t> EncodeSaveFileParts(SaveFileParts& parts);

// Reads the save file `bytes` into `parts`, which the caller has emptied. `path` is the file as
// the game named it: a damaged file is renamed and reported under it, and so is a save of another
// game or of a newer program (see the top of this file); the parts are then emptied and the result
// is false. With `verified`, a good file is kept there (the bytes moved, never copied); the save
// cursor keeps no bytes of it.
bool DecodeSaveFileParts(std::vector<uint8_t> bytes, const std::string& path, SaveFileParts& parts,
                         VerifiedSave* verified = nullptr);
// Whether `bytes`, a save file as EncodeSaveFileParts made it, reads back into `parts` within the
// read limit and the memory budget of saves: a save that would be refused when loaded is not
// written over the one it would replace. Nothing is reported; the parts are left empty.
bool SaveFileReadsBack(std::vector<uint8_t> bytes, SaveFileParts& parts);
// The same for the save file open in `file`, whose size is checked before a byte of it is read: a
// file beyond SaveFileReadLimit is refused unread (see the top of this file), and one that cannot
// be read fails the load quietly.
bool DecodeSaveFileParts(GameFileStream& file, const std::string& path, SaveFileParts& parts,
                         VerifiedSave* verified = nullptr);
