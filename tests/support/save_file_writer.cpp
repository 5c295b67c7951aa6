/*
 * Assembles a whole save file in memory and takes one apart again. SaveFileBytes builds the plain
 * body first, because the check sum is taken over it, then sets up the header, appends the body
 * and the trailing bytes and scrambles everything after the header. SaveFileBody makes the same
 * scrambling call with the seeds it reads from the header, so it depends on that call undoing
 * itself.
 */
#include "support/save_file_writer.h"

#include "support/data_file_writer.h"
#include "support/database_writer.h"
#include "support/map_save_writer.h"
#include "support/replay_part_writer.h"
#include "support/screen_part_writer.h"
#include "support/variable_part_writer.h"

namespace testsupport {

namespace {

constexpr size_t kHeaderSize = 20;
constexpr size_t kSeedAt[3] = {0, 3, 9};
constexpr size_t kChecksumAt = 2;
constexpr size_t kUtf8MarkAt = 6;
// Formats from this one on store texts of part C with an int32 length.
constexpr int kLongStringsFormat = 111;

// One seed other than 0 is enough to pass on all three: {0, 5, 0} stays three seeds long.
std::vector<uint8_t> NonZero(const std::array<uint8_t, 3>& seeds) {
    if (seeds[0] == 0 && seeds[1] == 0 && seeds[2] == 0) return {};
    return {seeds.begin(), seeds.end()};
}

}  // namespace

std::vector<uint8_t> SaveFileBytes(const SaveFileContent& save) {
    ByteWriter body;
    body.Int8(save.startMark).String16(save.title).Int16(save.format);
    for (const std::vector<uint8_t>& part : save.parts) body.Bytes(part);
    body.Int8(save.endMark);
    uint8_t sum = 0;
    // Covers both marks but not the trailing bytes, and wraps at 256: bytes 200 and 100 give 44.
    for (uint8_t b : body.Data()) sum = static_cast<uint8_t>(sum + b);

    // Bytes 1, 4, 5, 7 and 10 to 19 get no value below and keep this filler.
    std::vector<uint8_t> file(kHeaderSize, 0x5A);
    // Reserved at once: growing the header in place makes GCC 12 warn of a copy out of bounds.
    file.reserve(kHeaderSize + body.Data().size() + save.trailing.size());
    for (size_t k = 0; k < 3; ++k) file[kSeedAt[k]] = save.seeds[k];
    file[kChecksumAt] = save.checksum.value_or(sum);
    file[kUtf8MarkAt] = save.utf8 ? 'U' : 'x';
    file[8] = 0;
    file.insert(file.end(), body.Data().begin(), body.Data().end());
    file.insert(file.end(), save.trailing.begin(), save.trailing.end());
    // Has to come after both inserts, since the trailing bytes are scrambled too. The header stays
    // plain because SaveFileBody needs its seeds.
    ScrambleRange(file, kHeaderSize, file.size(), NonZero(save.seeds));
    return file;
}

std::vector<uint8_t> SaveFileBody(std::vector<uint8_t> file) {
    // A file of exactly 20 bytes has no body and gives an empty result as well.
    if (file.size() <= kHeaderSize) return {};
    ScrambleRange(file, kHeaderSize, file.size(), NonZero({file[kSeedAt[0]], file[kSeedAt[1]], file[kSeedAt[2]]}));
    return {file.begin() + kHeaderSize, file.end()};
}

SaveFileContent DefaultSaveContent(int format) {
    SaveFileContent save;
    save.format = format;

    MapPartContent map;
    map.mapId = 1;
    map.width = 20;
    map.height = 15;
    save.parts[kPartMap] = MapPartBytes(map, format);
    save.parts[kPartScreen] = ScreenPartBytes(format);

    VariablePart variables;
    variables.series = {{10, 20, 30, 40, 50, 60, 70, 80, 90, 100}};
    variables.strings = {"saved"};
    // Format 110 still gets the short lengths, 111 the long ones.
    variables.int16Lengths = format < kLongStringsFormat;
    save.parts[kPartVariables] = VariablePartBytes(variables);

    PlayerPartContent player;
    player.player.characterId = -2;
    player.player.x = 8;
    player.player.y = 6;
    // The followers count down from the player's -2: -3, -4, -5 and so on.
    for (size_t i = 0; i < player.followers.size(); ++i) player.followers[i].characterId = -3 - static_cast<int32_t>(i);
    player.stepHistory = {2, 2, 6};
    player.pixelSteps = {{{1, 0}}, {{0, -2}}};
    save.parts[kPartPlayer] = PlayerPartBytes(player, format);

    save.parts[kPartPictures] = {0, 0};

    DbFileSpec variableDatabase;
    DbTypeSpec party;
    party.name = "Party";
    party.fields = {{"Level", false, 0}};
    party.entries = {{{7}, {}}};
    variableDatabase.types = {party};
    save.parts[kPartDatabase] = DatabaseSavePart(variableDatabase);

    save.parts[kPartReplay] = ReplayPartFlagOnly(0);
    return save;
}

}  // namespace testsupport
