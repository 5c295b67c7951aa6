// Part A of a save: the map state, in the layout of any save format. The first byte chooses the
// format; the rest is the part. Read into a snapshot's map; a part read whole is written again as
// a save writes it, and that is read and written once more: the second writing must give the same
// bytes, so that a save changed through its snapshot keeps everything it held.
#include <cstdlib>

#include "data/data_cursor.h"
#include "fuzz/save_part_fuzz.h"
#include "map/game_map_state.h"
#include "pictures/screen_state.h"
#include "support/map_save_writer.h"
#include "support/records_writer.h"

namespace {

constexpr int kOldestFormat = 90;
constexpr int kFormats = kMapSaveFormat - kOldestFormat + 1;
// Omitted layers of more cells than this are written back omitted: as zero cells they would make
// one input write hundreds of megabytes.
constexpr int64_t kLargestZeroLayers = 4096;

fuzz::Seed Seed(int format, const std::vector<uint8_t>& part, bool valid = true) {
    return fuzz::SavePartSeed(kOldestFormat, format, part, valid);
}

std::vector<fuzz::Seed> Seeds() {
    using namespace testsupport;
    MapPartContent part;
    part.mapId = 4;
    part.displayX = 96;
    part.width = 3;
    part.height = 2;
    for (int i = 0; i < 3 * 3 * 2; ++i) part.tiles.push_back(i % 5 == 0 ? (i % 31 + 1) * 100000 + 1234 : i);
    part.autotileImages = {"a1.png", "a2.png"};
    for (int i = 0; i < 40; ++i) part.tileFlags.push_back(i);
    CharacterRecordContent event;
    event.characterId = 0;
    event.graphicFile = "e.png";
    event.route = Route({Step(1), Step(12, {3, 4}), Step(45, {1}, "step text")}, 0x07);
    event.overlays = {"o.png"};
    part.events = {event, CharacterRecordContent()};
    part.zoom = {10, 20, 30, 40, 150, 100, 8, 3, 15, 25, 120};
    part.reservedList = {7};
    std::vector<fuzz::Seed> seeds;
    for (int format : {99, 105, 113, 137, 142}) seeds.push_back(Seed(format, MapPartBytes(part, format)));
    // Tile layers left out of the save.
    part.tiles.clear();
    seeds.push_back(Seed(142, MapPartBytes(part, 142)));
    // A map size no map may have.
    part.width = 20000;
    seeds.push_back(Seed(142, MapPartBytes(part, 142), false));
    return seeds;
}

// Part A of `map` as a save writes it; the two writer passes must agree.
fuzz::Bytes Written(const Game_MapState& map) {
    const bool wasOmitted = map.tileLayersOmitted;
    CurrentScreenState.mapTilesNotSaved =
        wasOmitted && int64_t{map.Width()} * map.Height() > kLargestZeroLayers ? 1 : 0;
    fuzz::Bytes bytes = fuzz::WrittenSavePart([&] { map.WriteSave(); });
    CurrentScreenState.mapTilesNotSaved = 0;
    return bytes;
}

}  // namespace

FUZZ_TARGET(map_state_save, Seeds) {
    if (!fuzz::StartSavePartInput(data, size, kOldestFormat, kFormats)) return false;
    Game_MapState map;
    if (!map.ReadSave(false) || SaveDataCursor.overrun) return false;

    Game_MapState again;
    fuzz::ExpectSameRewrite(Written(map), kMapSaveFormat, [&] { return again.ReadSave(false); },
                            [&] { return Written(again); });
    return true;
}
