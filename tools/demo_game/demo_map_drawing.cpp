// The map drawing of the demo game: the start map becomes a meadow on a cliff above the sky,
// with a pond of animated water and a lava stream (autotiles), fences on the characters' rows and
// tree tops over them, a patch of tall grass; a panorama behind the cliff and a fog drifting over
// everything; characters of every char-chip layout (a standard one, a "T.png" one, a "TX.png" one,
// a "$.png" statue and a tile graphic), some walking about, all with shadows.
//
// The fog is chosen by an event that starts by itself, sets the fog number and opacity (system
// variables 61 and 65) and erases itself.
#include <array>
#include <string>
#include <vector>

#include "demo_parts.h"
#include "map/tile_numbering.h"
#include "platform/pixel_buffer.h"
#include "support/map_image_writer.h"

namespace {

using platform::RgbColour;
using testsupport::DbTypeSpec;
using testsupport::GameFolderContent;

constexpr int kTile = 32;
constexpr int kWidth = 30;
constexpr int kHeight = 22;
constexpr int kLayers = 3;
// Tiles of the tile set (TilesetPixels: row 0 ground, rows 1 and 2 objects).
constexpr int32_t kGrass = 0;
constexpr int32_t kDirt = 1;
constexpr int32_t kPath = 2;
constexpr int32_t kStone = 3;
constexpr int32_t kTallGrass = 4;
constexpr int32_t kFence = 9;
constexpr int32_t kTreeTop = 10;
constexpr int32_t kTrunk = 12;
constexpr int32_t kChest = 21;
constexpr int kTilesetRows = 3;
// Autotiles 1 and 2.
constexpr int32_t kWater = 1;
constexpr int32_t kLava = 2;
// Rows above the cliff show the panorama.
constexpr int kSkyRows = 4;
// System database types: maps, shadows, panoramas and fogs.
constexpr int kMapType = 0;
constexpr int kShadowType = 9;
constexpr int kBackdropType = 13;
// Event pages: autorun start type; route move type "random".
constexpr uint8_t kAutorun = 1;
constexpr uint8_t kMoveRandom = 2;

struct Layers {
    std::vector<int32_t> cells = std::vector<int32_t>(static_cast<size_t>(kLayers * kWidth * kHeight), kEmptyTileId);
    int32_t& At(int layer, int x, int y) { return cells[static_cast<size_t>((layer * kWidth + x) * kHeight + y)]; }
};

// Layer `layer` holds autotile `chip` where `inside` says so, each cell shaped by its neighbours
// (cells beyond the map continue the autotile).
template <typename Inside>
void PaintAutotile(Layers& map, int layer, int32_t chip, Inside inside) {
    for (int x = 0; x < kWidth; ++x)
        for (int y = 0; y < kHeight; ++y) {
            if (!inside(x, y)) continue;
            std::array<bool, 9> flags{};
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    const int nx = x + dx, ny = y + dy;
                    const bool outside = nx < 0 || nx >= kWidth || ny < 0 || ny >= kHeight;
                    flags[static_cast<size_t>((dy + 1) * 3 + dx + 1)] = outside || inside(nx, ny);
                }
            map.At(layer, x, y) = (chip + 1) * kAutotileIdUnit + AutotileNeighbourCode(flags);
        }
}

Layers BuildLayers() {
    Layers map;
    for (int x = 0; x < kWidth; ++x)
        for (int y = kSkyRows; y < kHeight; ++y) map.At(0, x, y) = y == kSkyRows ? kStone : kGrass;
    for (int x = 0; x < kWidth; ++x) map.At(0, x, 12) = kPath;
    for (int y = kSkyRows + 1; y < kHeight; ++y) map.At(0, 6, y) = kPath;
    for (int x = 20; x < 27; ++x)
        for (int y = 15; y < 19; ++y) map.At(0, x, y) = kTallGrass;
    for (int x = 14; x < 18; ++x) map.At(0, x, 8) = kDirt;
    // A pond with an island, and a lava stream that runs off the map's bottom edge.
    PaintAutotile(map, 1, kWater, [](int x, int y) {
        const bool pond = x >= 9 && x < 16 && y >= 14 && y < 20;
        const bool island = x >= 11 && x < 13 && y >= 16 && y < 18;
        return pond && !island;
    });
    PaintAutotile(map, 1, kLava, [](int x, int y) { return x >= 2 && x < 4 && y >= 15; });
    // Fences on the characters' rows, trees whose tops stand over the characters.
    for (int x = 16; x < 24; ++x) map.At(1, x, 10) = kFence;
    for (int x : {3, 8, 19, 25, 27}) {
        map.At(1, x, 7) = kTrunk;
        map.At(2, x, 6) = kTreeTop;
    }
    map.At(2, 12, 16) = kChest;
    return map;
}

testsupport::TilesetEntry Tileset() {
    testsupport::TilesetEntry tileset;
    tileset.name = "Meadow";
    tileset.images = {"MapChip/Meadow.png", "MapChip/Water.png", "MapChip/Lava.png"};
    const size_t chips = 32 + 8 * kTilesetRows;
    tileset.terrainTags.assign(chips, 0);
    tileset.chipFlags.assign(chips, 0);
    tileset.chipFlags[static_cast<size_t>(kFirstTileChip + kFence)] = 0x100 | 0x0F;  // row level, wall
    tileset.chipFlags[static_cast<size_t>(kFirstTileChip + kTreeTop)] = 0x10;        // above the characters
    tileset.chipFlags[static_cast<size_t>(kFirstTileChip + kTrunk)] = 0x0F;
    tileset.chipFlags[static_cast<size_t>(kFirstTileChip + kTallGrass)] = 0x40;  // bush
    tileset.chipFlags[static_cast<size_t>(kFirstTileChip + kStone)] = 0x0F;
    return tileset;
}

// A character event: its graphic (or tile), facing, shadow 0, and a random walk when `walks`.
MapEventData Character(int32_t id, int x, int y, const std::string& graphic, int direction, bool walks,
                       int32_t tileGraphic = -1) {
    EventPage page = testsupport::Page({testsupport::Command(0)});
    page.graphicFile = graphic;
    page.tileGraphicId = tileGraphic;
    page.direction = static_cast<uint8_t>(direction);
    page.pageBytes = {0, 0, 0};
    if (walks) page.route.moveType = kMoveRandom;
    return testsupport::Event(id, x, y, {page}, graphic.empty() ? "Chest" : graphic);
}

// The event that brings the fog: it starts by itself, sets the fog and erases itself.
MapEventData FogKeeper(int32_t id) {
    EventPage page = testsupport::Page({testsupport::Command(121, {9000061, 1, 0, 0}),
                                        testsupport::Command(121, {9000065, 150, 0, 0}),
                                        // Erase this event (-1) at once (0 frames).
                                        testsupport::Command(173, {-1, 0}), testsupport::Command(0)});
    page.condition.startType = kAutorun;
    return testsupport::Event(id, 0, kHeight - 1, {page}, "Fog keeper");
}

DbTypeSpec MapsType() {
    DbTypeSpec maps;
    maps.name = "Maps";
    maps.fields = {
        {"File", true, 0}, {"BGM", false, -1}, {"BGS", false, -1}, {"Loop", false, 0}, {"Panorama", false, -1}};
    maps.dataNames = {"None", "Start map"};
    maps.entries = {{{-1, -1, 0, -1}, {""}}, {{-1, -1, 0, 0}, {testsupport::kStartMapFile}}};
    return maps;
}

DbTypeSpec ShadowsType() {
    DbTypeSpec shadows;
    shadows.name = "Shadows";
    shadows.fields = {{"Image", true, 0}};
    shadows.dataNames = {"Round"};
    shadows.entries = {{{}, {"CharaChip/Shadow.png"}}};
    return shadows;
}

// Entry 0 the panorama (a pixel a frame to the right, following the map at half its scroll),
// entry 1 the fog (drifting left and down, fixed to the screen).
DbTypeSpec BackdropsType() {
    DbTypeSpec backdrops;
    backdrops.name = "Panoramas and fogs";
    backdrops.fields = {{"Image", true, 0}, {"Speed X", false, 0}, {"Speed Y", false, 0}, {"Parallax", false, 0}};
    backdrops.dataNames = {"Sky", "Mist"};
    backdrops.entries = {{{8, 2, 2}, {"Picture/Sky.png"}}, {{-12, 4, 0}, {"Fog/Mist.png"}}};
    return backdrops;
}

void AddMapDrawing(GameFolderContent& content) {
    content.images.emplace_back("MapChip/Meadow.png", testsupport::TilesetPixels(kTile, kTilesetRows));
    content.images.emplace_back("MapChip/Water.png", testsupport::AutotilePixels(kTile, 4, RgbColour(40, 100, 210)));
    content.images.emplace_back("MapChip/Lava.png", testsupport::AutotilePixels(kTile, 2, RgbColour(210, 80, 30)));
    content.images.emplace_back("CharaChip/Villager.png",
                                testsupport::CharChipPixels(6, 32, 48, RgbColour(40, 130, 60), true));
    content.images.emplace_back("CharaChip/MageT.png",
                                testsupport::CharChipPixels(8, 32, 48, RgbColour(150, 60, 170), true));
    content.images.emplace_back("CharaChip/KnightTX.png",
                                testsupport::CharChipPixels(12, 32, 48, RgbColour(120, 120, 135), true));
    content.images.emplace_back("CharaChip/Statue$.png",
                                testsupport::CharChipPixels(1, 40, 56, RgbColour(210, 190, 70), false, 1));
    content.images.emplace_back("CharaChip/Shadow.png", testsupport::ShadowPixels(6, 32, 48));
    content.images.emplace_back("Picture/Sky.png", testsupport::PanoramaPixels(640, 480));
    // The fog wraps around as it drifts: its sides are whole numbers of cloud cells (14 x 15, a
    // little wider than the screen), so that its edges meet without a seam.
    content.images.emplace_back(
        "Fog/Mist.png", testsupport::FogPixels(14 * testsupport::kFogCloudWidth, 15 * testsupport::kFogCloudHeight));

    testsupport::MapFileContent map;
    map.text = "Meadow";
    map.width = kWidth;
    map.height = kHeight;
    map.tiles = BuildLayers().cells;
    map.events = {Character(0, 5, 9, "CharaChip/Villager.png", 2, true),
                  Character(1, 10, 9, "CharaChip/MageT.png", 6, true),
                  Character(2, 17, 11, "CharaChip/KnightTX.png", 8, true),
                  Character(3, 14, 7, "CharaChip/Statue$.png", 2, false),
                  Character(4, 22, 16, "CharaChip/Villager.png", 3, false),
                  Character(5, 18, 8, "", 2, false, kChest),
                  Character(6, 24, 13, "CharaChip/MageT.png", 1, false),
                  FogKeeper(7)};
    content.startMapContent = map;
    content.tileset = Tileset();
    content.systemTypes[kMapType] = MapsType();
    content.systemTypes[kShadowType] = ShadowsType();
    content.systemTypes[kBackdropType] = BackdropsType();
}

const demo::PartRegistration kMapDrawing(20, "map drawing", AddMapDrawing);

}  // namespace
