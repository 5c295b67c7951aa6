// The short header in front of every binary game-data file, the scrambler that hides the body
// behind it, and what happens to a file whose check sum fails.
//
// Header layouts (all offsets from the start of the file):
//  - the 10-byte header of the database ".dat" files, "TileSetData.dat" and "CommonEvent.dat":
//    seeds at 0, 3 and 9, check sum at 2, 'U' at 6 when the text is UTF-8; the plain form has
//    'Z' 'E' 'L' 'K' at 1, 4, 5, 7 and the file's kind letter at 8;
//  - "Game.dat" uses the same 10 bytes, but its seeds are at 0, 8 and 6 and its UTF-8 mark at 9;
//  - the 20-byte header of map files: seeds at 0, 3 and 9, check sum at 2, 'U' at 16, and
//    "ZELKM" at 10..14 in the plain form (maps have no protected form).
// The protected form ('P' at 1, 'T' at 5, 'K' at 7) scrambles its body, which starts with a block
// the records skip: 5 bytes, an int32 length L and L bytes. Any other header means a scrambled
// body whose records start right after the header.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

struct DataCursor;

constexpr int32_t kDataFileHeaderSize = 10;
constexpr int32_t kMapFileHeaderSize = 20;

// Kind letters of the plain form.
constexpr char kDataFileKindRecords = 'M';       // Game.dat, database .dat files, TileSetData.dat
constexpr char kDataFileKindCommonEvents = 'C';  // CommonEvent.dat

// The scrambler runs one pass per seed. Pass k seeds the C library generator with seed k and
// XORs every kScramblePassStrides[k]-th byte of the range with (next rand() >> kScrambleShift),
// low byte. Stride 1 first so that every byte is touched at least once; the later strides are
// coprime so that the passes overlap unevenly. The shift takes bits 4..11 of the 15-bit output,
// which vary more than its lowest bits. These values are part of the file format: data files and
// save files written by our tools use the same ones, so they must never change.
constexpr std::array<int32_t, 3> kScramblePassStrides = {1, 3, 7};
constexpr int kScrambleShift = 4;

// Modes of ScrambleDataFile.
constexpr int kScrambleSumThenScramble = -3;  // the save writer: store the sum, then scramble
constexpr int kScrambleOnly = 0;              // descramble (the same operation as scrambling)
constexpr int kScrambleThenCheck = 3;         // the readers: descramble, then check the sum

// A damaged file is renamed to name + ".broken", with one more "x" while that name is taken.
// A file that cannot be renamed at all (read-only folder, a file inside an archive) must not keep
// us trying for ever: after this many names we give up and end as usual.
constexpr int kBrokenRenameAttempts = 64;

enum class DataFileLayout {
    Standard,      // 10-byte header: seeds at 0, 3, 9; UTF-8 mark at 6
    GameSettings,  // 10-byte header of "Game.dat": seeds at 0, 8, 6; UTF-8 mark at 9
    Map,           // 20-byte header of ".mps" map files
};

enum class DataFileForm { Plain, Protected, Scrambled };

struct DataFileHeader {
    DataFileLayout layout = DataFileLayout::Standard;
    DataFileForm form = DataFileForm::Plain;
    std::array<uint8_t, 3> seeds{};
    uint8_t checksum = 0;
    bool utf8 = false;
    int32_t headerSize = kDataFileHeaderSize;
    // The L bytes of the protected form's leading block (the database reader keeps the first).
    std::vector<uint8_t> protectedBlock;

    // Whether the body's check sum is to be tested (any seed byte not 0).
    bool HasSeeds() const { return seeds[0] != 0 || seeds[1] != 0 || seeds[2] != 0; }
};

// Decodes the header at the start of `file`; false when the file is shorter than its header.
bool ParseDataFileHeader(std::span<const uint8_t> file, DataFileLayout layout, char kindLetter,
                         DataFileHeader& out);

// Scrambles or descrambles buffer[start, end) with `seedCount` seeds (0..3) and checks or stores
// the 8-bit sum of that range in *checksum according to `mode` (see the kScramble... modes). With
// at least one seed and all seeds 0 it does nothing at all. A failed check renames `fileName`
// (RenameDamagedFile), reports it through the error popup and ends the program with exit code 1.
// The range is clamped to the buffer.
void ScrambleDataFile(std::span<uint8_t> buffer, int32_t start, int32_t end, int seedCount, const uint8_t* seeds,
                      int mode, uint8_t* checksum, std::string fileName);

// The 8-bit sum of buffer[start, end), the range clamped to the buffer.
uint8_t DataFileSum(std::span<const uint8_t> buffer, int32_t start, int32_t end);

// Renames a damaged file (a game path) to its name + `suffix` (".broken"; a save of another game
// gets ".anotherGame"), appending "x" while the target is taken, at most kBrokenRenameAttempts
// names; of a name too long to take them all, only the beginning is kept. Returns the new path,
// or "" when it could not rename. The folder that holds it is looked up once (links followed)
// and the rename happens inside it (SetFileAside).
std::string RenameDamagedFile(const std::string& fileName, const std::string& suffix = ".broken");
// The same for the file or link at a real path that the write guard checked (WriteCheck::real
// of WriteArea::CheckName): its folder is reached through no link, so that a link put on the path
// since the check makes the rename fail instead of leading it elsewhere.
std::string SetFileAside(const std::string& realPath, const std::string& suffix);

// Prepares a data file already loaded into `cursor`: decodes its header, descrambles the body
// unless it is plain, skips the protected block, sets the cursor's UTF-8 flag and leaves the
// position at the first record. False (and the cursor's overrun flag set) when the file is too
// short for its header or its protected block.
bool OpenDataFile(DataCursor& cursor, DataFileLayout layout, char kindLetter, DataFileHeader& header);

// After the records: when the header has seeds, checks the sum of exactly the bytes that were
// parsed (from the header's end to the cursor's position) against the header's check sum; a
// mismatch ends the program as ScrambleDataFile says.
void CheckDataFileSum(DataCursor& cursor, const DataFileHeader& header, const std::string& fileName);
