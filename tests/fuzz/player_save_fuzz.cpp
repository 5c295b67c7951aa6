// Part D of a save: the player, the followers and their step histories, in the layout of any save
// format. The first byte chooses the format; the rest is the part. A part read whole is written
// again as a save writes it, and that is read and written once more: the second writing must give
// the same bytes.
#include <cstdlib>

#include "data/data_cursor.h"
#include "fuzz/save_part_fuzz.h"
#include "map/game_player.h"
#include "save/save_snapshot.h"
#include "support/map_save_writer.h"
#include "support/records_writer.h"

namespace {

constexpr int kOldestFormat = 90;
constexpr int kFormats = kSaveFormatVersion - kOldestFormat + 1;

fuzz::Seed Seed(int format, const std::vector<uint8_t>& part, bool valid = true) {
    return fuzz::SavePartSeed(kOldestFormat, format, part, valid);
}

std::vector<fuzz::Seed> Seeds() {
    using namespace testsupport;
    PlayerPartContent part;
    part.player.characterId = -2;
    part.player.graphicFile = "hero.png";
    part.player.route = Route({Step(1), Step(45, {1}, "step text")}, 0x07);
    part.player.overlays = {"hat.png"};
    for (size_t i = 0; i < part.followers.size(); ++i) part.followers[i].characterId = -3 - static_cast<int32_t>(i);
    part.stepHistory = {2, 2, 6};
    part.pixelSteps = {{{1, 0}}, {{0, -2}}};
    std::vector<fuzz::Seed> seeds;
    for (int format : {104, 112, 115, 120, 133, 138, 139, 142})
        seeds.push_back(Seed(format, PlayerPartBytes(part, format)));
    // More followers than a party has, and a count the data cannot hold.
    part.followers.resize(7);
    seeds.push_back(Seed(142, PlayerPartBytes(part, 142)));
    part.followerCount = 0x40000000;
    seeds.push_back(Seed(142, PlayerPartBytes(part, 142), false));
    return seeds;
}

}  // namespace

FUZZ_TARGET(player_save, Seeds) {
    if (!fuzz::StartSavePartInput(data, size, kOldestFormat, kFormats)) return false;
    Game_Player player;
    if (!player.ReadSave() || SaveDataCursor.overrun) return false;

    Game_Player again;
    fuzz::ExpectSameRewrite(
        fuzz::WrittenSavePart([&] { player.WriteSave(); }), kSaveFormatVersion, [&] { return again.ReadSave(); },
        [&] { return fuzz::WrittenSavePart([&] { again.WriteSave(); }); });
    return true;
}
