#include "support/game_folder_writer.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "platform/files.h"
#include "platform/pixel_buffer.h"
#include "platform/png_file.h"
#include "support/database_writer.h"
#include "support/records_writer.h"

namespace testsupport {

namespace {

// String settings that name the loading images, and the 16-bit settings of the gauge position.
constexpr size_t kStringLoadingBackground = 9;
constexpr size_t kStringLoadingGauge = 10;
constexpr size_t kWordGaugeX = 19;
constexpr size_t kWordGaugeY = 20;
// System database types the runtime reads by number. The two types after them, when written,
// size the normal variables and the first spare series (left empty).
constexpr int kSystemTypeCount = 14;
constexpr int kStartPositionType = 7;
constexpr int kMapType = 0;
// The demo's one map, its tile set image and the size of that image in tiles.
constexpr const char* kTilesetImage = "MapChip/DemoTiles.png";
constexpr int kTilesAcross = 8;
constexpr int kTilesDown = 2;
constexpr int kTilePixels = 32;
constexpr int kMapWidth = 20;
constexpr int kMapHeight = 15;
constexpr int kFirstSoundType = 1;
constexpr int kLastSoundType = 3;
constexpr int kSoundEffectType = 3;
// The window images (wait cursor, choice frame, choice cursor), named as a game without its own
// images names them: no file, one pattern.
constexpr int kWindowImageType = 10;
constexpr int kWindowImageEntries = 3;
// The entry of a sound effect: full volume, normal pitch, no loop.
constexpr int32_t kSoundVolume = 100;
constexpr int32_t kSoundPitch = 100;
// Int fields of a map entry: BGM, BGS, loop; further ones (a panorama) none.
constexpr int32_t kNoSound = -1;
constexpr int32_t kNone = -1;

std::string MapFileName(size_t number) {
    char name[32];
    std::snprintf(name, sizeof name, "MapData/Map%03zu.mps", number);
    return name;
}

// Adds the entries of the maps after the start map to a maps type.
void AddMapEntries(DbTypeSpec& maps, const std::vector<GameMap>& moreMaps) {
    size_t intFields = 0;
    for (const DbFieldSpec& field : maps.fields) intFields += field.isString ? 0 : 1;
    for (size_t k = 0; k < moreMaps.size(); ++k) {
        std::vector<int32_t> ints{kNoSound, kNoSound, moreMaps[k].loop};
        ints.resize(std::max(ints.size(), intFields), kNone);
        ints.resize(intFields);
        // Entry numbers follow the entries the type already has (the start map is entry 1).
        while (maps.entries.size() < k + 2) {
            maps.dataNames.push_back("");
            maps.entries.push_back({std::vector<int32_t>(intFields, kNone), {""}});
        }
        maps.dataNames.push_back(moreMaps[k].file.text);
        maps.entries.push_back({ints, {MapFileName(k + 2)}});
    }
}

bool WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::error_code error;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), error);
    return platform::WriteFileBytes(path, bytes.data(), bytes.size());
}

bool WriteDatabase(const std::string& stem, const DbFileSpec& database) {
    return WriteBytes(stem + ".dat", DatabaseDatFile(database)) &&
           WriteBytes(stem + ".project", DatabaseProjectFile(database));
}

DbTypeSpec IntType(const std::string& name, const std::vector<std::string>& fields,
                   const std::vector<int32_t>& values) {
    DbTypeSpec type;
    type.name = name;
    for (const std::string& field : fields) type.fields.push_back({field, false, 0});
    type.dataNames = {"Entry"};
    type.entries = {{values, {}}};
    return type;
}

DbTypeSpec EmptyType(const std::string& name) {
    DbTypeSpec type;
    type.name = name;
    type.fields = {{"Name", true, 0}};
    return type;
}

// Sound types: a file name, its volume, pitch and loop start.
DbTypeSpec SoundType(const std::string& name) {
    DbTypeSpec type;
    type.name = name;
    type.fields = {{"File", true, 0}, {"Volume", false, 0}, {"Pitch", false, 0}, {"Loop start", false, 0}};
    return type;
}

// The window images: a file name and the number of patterns stacked down the image.
DbTypeSpec WindowImageType() {
    DbTypeSpec type;
    type.name = "Window images";
    type.fields = {{"File", true, 0}, {"Patterns", false, 1}};
    type.dataNames = {"Wait cursor", "Choice frame", "Choice cursor"};
    type.entries.assign(kWindowImageEntries, DbEntrySpec{{1}, {""}});
    return type;
}

// A dark blue picture with a lighter frame: the loading background.
platform::PixelBuffer LoadingBackground(int width, int height) {
    platform::PixelBuffer image(width, height, platform::RgbColour(16, 24, 64));
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            if (x < 8 || y < 8 || x >= width - 8 || y >= height - 8) image.At(x, y) = platform::RgbColour(80, 110, 200);
        }
    }
    return image;
}

// A bar that runs from dark to light green: the loading gauge.
platform::PixelBuffer LoadingGauge(int width, int height) {
    platform::PixelBuffer image(width, height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) image.At(x, y) = platform::RgbColour(40, 100 + x * 155 / width, 60);
    }
    return image;
}

// Two rows of plain coloured tiles with a darker edge: grass, water, sand, stone and so on.
platform::PixelBuffer TilesetImage() {
    static const uint32_t kColours[] = {
        platform::RgbColour(60, 140, 60),   platform::RgbColour(40, 90, 170), platform::RgbColour(200, 180, 120),
        platform::RgbColour(120, 120, 120), platform::RgbColour(90, 60, 30),  platform::RgbColour(230, 230, 230),
        platform::RgbColour(160, 60, 60),   platform::RgbColour(70, 70, 140),
    };
    platform::PixelBuffer image(kTilesAcross * kTilePixels, kTilesDown * kTilePixels);
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            int tile = (y / kTilePixels) * kTilesAcross + x / kTilePixels;
            uint32_t colour = kColours[tile % 8];
            bool edge = x % kTilePixels == 0 || y % kTilePixels == 0;
            if (edge || tile >= kTilesAcross) colour = (colour >> 1) & 0xFF7F7F7Fu;
            image.At(x, y) = colour | 0xFF000000u;
        }
    }
    return image;
}

// A field of the first tile with a border of the fourth, on the lowest layer.
std::vector<int32_t> MapTiles() {
    std::vector<int32_t> tiles(static_cast<size_t>(3 * kMapWidth * kMapHeight), 0);
    for (int x = 0; x < kMapWidth; ++x) {
        for (int y = 0; y < kMapHeight; ++y) {
            bool border = x == 0 || y == 0 || x == kMapWidth - 1 || y == kMapHeight - 1;
            tiles[static_cast<size_t>(x * kMapHeight + y)] = border ? 3 : 0;
        }
    }
    return tiles;
}

}  // namespace

size_t MapTileIndex(int width, int height, int layer, int x, int y) {
    return (static_cast<size_t>(layer) * static_cast<size_t>(width) + static_cast<size_t>(x)) *
               static_cast<size_t>(height) +
           static_cast<size_t>(y);
}

GameFolderContent DemoGameContent() {
    GameFolderContent content;
    content.title = "Demo Game";
    return content;
}

bool WriteGameFolder(const std::string& gameFolder, const GameFolderContent& content) {
    std::string data = gameFolder + "/" + content.dataFolder + "/";
    GameDatContents settings = content.settings;
    settings.stringSettings[0] = content.title;
    bool ok = true;
    if (content.loadingImages) {
        constexpr int kGaugeWidth = 400;
        constexpr int kGaugeHeight = 16;
        settings.stringSettings[kStringLoadingBackground] = "Loading.png";
        settings.stringSettings[kStringLoadingGauge] = "Gauge.png";
        settings.wordSettings[kWordGaugeX] = 120;
        settings.wordSettings[kWordGaugeY] = 400;
        std::error_code error;
        std::filesystem::create_directories(data, error);
        ok &= platform::SavePng(data + "Loading.png", LoadingBackground(640, 480));
        ok &= platform::SavePng(data + "Gauge.png", LoadingGauge(kGaugeWidth, kGaugeHeight));
    }
    DataFileOptions options;
    ok &= WriteBytes(data + "BasicData/Game.dat", GameDatFile(settings, options));

    DbFileSpec system;
    for (int t = 0; t < kSystemTypeCount; ++t) {
        if (auto given = content.systemTypes.find(t); given != content.systemTypes.end()) {
            system.types.push_back(given->second);
            if (t == kMapType) AddMapEntries(system.types.back(), content.moreMaps);
        } else if (t == kMapType) {
            DbTypeSpec maps;
            maps.name = "Maps";
            maps.fields = {{"File", true, 0}, {"BGM", false, -1}, {"BGS", false, -1}, {"Loop", false, 0}};
            maps.dataNames = {"None", "Start map"};
            maps.entries = {{{-1, -1, 0}, {""}}, {{-1, -1, 0}, {kStartMapFile}}};
            AddMapEntries(maps, content.moreMaps);
            system.types.push_back(maps);
        } else if (t == kStartPositionType) {
            system.types.push_back(
                IntType("Start", {"Map", "X", "Y"}, {content.startMap, content.startX, content.startY}));
        } else if (t >= kFirstSoundType && t <= kLastSoundType) {
            DbTypeSpec sounds = SoundType("Sound " + std::to_string(t));
            if (t == kSoundEffectType) {
                for (const std::string& file : content.soundEffects) {
                    sounds.dataNames.push_back(file);
                    sounds.entries.push_back({{kSoundVolume, kSoundPitch, 0}, {file}});
                }
            }
            system.types.push_back(sounds);
        } else if (t == kWindowImageType) {
            system.types.push_back(WindowImageType());
        } else {
            system.types.push_back(EmptyType("Type " + std::to_string(t)));
        }
    }
    if (content.normalVariables > 0) {
        DbTypeSpec normal;
        normal.name = "Normal variables";
        normal.fields = {{"Value", false, 0}};
        normal.entries.assign(static_cast<size_t>(content.normalVariables), DbEntrySpec{{0}, {}});
        system.types.push_back(normal);
        // The runtime sizes the variable series only when the type of the first spare series
        // exists as well.
        system.types.push_back(EmptyType("Spare variables 1"));
    }
    ok &= WriteDatabase(data + "BasicData/SysDataBase", system);
    DbFileSpec user;
    user.types = content.userTypes;
    if (user.types.empty()) user.types.push_back(IntType("Items", {"Price"}, {100}));
    ok &= WriteDatabase(data + "BasicData/DataBase", user);
    DbFileSpec variable;
    variable.types.push_back(IntType("Party", {"Level"}, {1}));
    ok &= WriteDatabase(data + "BasicData/CDataBase", variable);

    CommonEventFileContent commonEvents;
    for (size_t i = 0; i < content.commonEventNames.size(); ++i) {
        std::vector<EventCommand> commands;
        if (i < content.commonEventCommands.size()) commands = content.commonEventCommands[i];
        commands.push_back(Command(0));
        commonEvents.events.push_back(CommonEvent(content.commonEventNames[i], commands));
    }
    for (const CommonEventRecord& event : content.commonEvents) {
        CommonEventEntry entry;
        entry.record = event;
        entry.record.number = static_cast<int32_t>(commonEvents.events.size());
        commonEvents.events.push_back(entry);
    }
    ok &= WriteBytes(data + "BasicData/CommonEvent.dat", CommonEventFileBytes(commonEvents));
    TilesetFileContent tilesets;
    TilesetEntry tileset;
    tileset.name = "Demo tiles";
    tileset.images = {kTilesetImage};
    tileset.terrainTags.assign(32 + kTilesAcross * kTilesDown, 0);
    tileset.chipFlags.assign(32 + kTilesAcross * kTilesDown, 0);
    tilesets.tilesets = {content.tileset.value_or(tileset)};
    ok &= WriteBytes(data + "BasicData/TileSetData.dat", TilesetFileBytes(tilesets));
    std::error_code error;
    std::filesystem::create_directories(data + "MapChip", error);
    ok &= platform::SavePng(data + kTilesetImage, TilesetImage());
    MapFileContent map;
    map.text = "Start map";
    map.width = kMapWidth;
    map.height = kMapHeight;
    map.tiles = MapTiles();
    MapFileContent start = content.startMapContent.value_or(map);
    start.events.insert(start.events.end(), content.mapEvents.begin(), content.mapEvents.end());
    ok &= WriteBytes(data + kStartMapFile, MapFileBytes(start));
    for (size_t k = 0; k < content.moreMaps.size(); ++k)
        ok &= WriteBytes(data + MapFileName(k + 2), MapFileBytes(content.moreMaps[k].file));
    for (const auto& [name, bytes] : content.dataFiles)
        ok &= WriteBytes(data + name, std::vector<uint8_t>(bytes.begin(), bytes.end()));
    for (const auto& [path, pixels] : content.images) {
        std::filesystem::create_directories(std::filesystem::path(data + path).parent_path(), error);
        ok &= platform::SavePng(data + path, pixels);
    }
    return ok;
}

}  // namespace testsupport
