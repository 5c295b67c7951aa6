// Writes whole save files byte by byte from their layout, for the tests of the save container and
// the save manager (never through the writers under test):
//   20-byte header: seeds at 0, 3 and 9, the check sum at 2, 'U' at 6 for UTF-8 text, 0 at 8;
//   body: start mark 0x19, the title (uint16 length with the NUL, the bytes, the NUL), the uint16
//   format version, the seven parts A to G as their own writers made them, end mark 0x19;
//   the body scrambled with the seeds (all 0: stored plain), and any bytes after it.
//
//   SaveFileContent save = DefaultSaveContent(137);  // a save of an older program
//   save.trailing.assign(199, 0xEE);
//   folder.Write("Save/SaveData01.sav", AsText(SaveFileBytes(save)));
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace testsupport {

// Indexes of the parts in SaveFileContent::parts.
enum SavePartIndex { kPartMap, kPartScreen, kPartVariables, kPartPlayer, kPartPictures, kPartDatabase, kPartReplay };

struct SaveFileContent {
    std::string title = "Demo Game";
    int format = 142;
    // Parts A to G in their order, each as its own writer made it.
    std::array<std::vector<uint8_t>, 7> parts;
    std::array<uint8_t, 3> seeds{0x2A, 0x51, 0x0D};
    bool utf8 = true;
    // Written in place of the sum of the plain body (to make damaged data).
    std::optional<uint8_t> checksum;
    uint8_t startMark = 0x19;
    uint8_t endMark = 0x19;
    // Bytes after the end mark.
    std::vector<uint8_t> trailing;
};

std::vector<uint8_t> SaveFileBytes(const SaveFileContent& save);
// The body of a save file as the game wrote it (descrambled with the header's seeds), from the
// start mark to the end of the file; empty for a file shorter than its header.
std::vector<uint8_t> SaveFileBody(std::vector<uint8_t> file);

// A save of `format` for the game that WriteGameFolder writes with its defaults: the player on map
// 1 at (8, 6) half tiles with a pixel-step history, normal variables 0..9 holding 10 * (i + 1),
// string variable 0 "saved", the variable database's one type "Party" with Level 7, no tile
// layers, no pictures, no replay.
SaveFileContent DefaultSaveContent(int format);

}  // namespace testsupport
