// Writes a whole game folder (a "Data" folder beside where the program runs): "Game.dat", the
// three databases with the start map and position, "CommonEvent.dat", "TileSetData.dat", the start
// map's file and those of further maps, and the images it generates (loading picture, gauge, tile
// set), with the images, sounds and files a game adds.
// The end-to-end tests start the program on such folders, and the demo-game builder writes the
// demo game with it.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "data/common_event.h"
#include "data/event_command.h"
#include "data/map_data.h"
#include "platform/pixel_buffer.h"
#include "support/data_file_writer.h"
#include "support/database_writer.h"
#include "support/records_writer.h"

namespace testsupport {

// A map after the start map, with its loop mode (0 none, 1 horizontal, 2 vertical, 3 both). Map k
// (2 and up) lies in "MapData/Map%03d.mps" and is entry k of system database type 0.
struct GameMap {
    MapFileContent file;
    int loop = 0;
};

struct GameFolderContent {
    // The basic settings as stored; DefaultGameDat with the title below by default.
    GameDatContents settings = DefaultGameDat();
    std::string title = "Demo Game";
    // The start map and the start position in tiles (system database type 7, data 0).
    int startMap = 1;
    int startX = 3;
    int startY = 5;
    // Writes "Loading.png" and "Gauge.png" into the data folder and names them in the settings.
    bool loadingImages = true;
    // The names of the common events, in number order.
    std::vector<std::string> commonEventNames = {"Start"};
    // Common events with their commands, trigger and condition, numbered after those of
    // commonEventNames, in order.
    std::vector<CommonEventRecord> commonEvents;
    // Entries of the system database's type 14, which sizes the normal variables; with 0 the
    // database stops before that type and the game has no normal variables.
    int normalVariables = 0;
    // Further files of the data folder: the path inside it, and the bytes.
    std::vector<std::pair<std::string, std::string>> dataFiles;
    // The commands of the named common events, in number order (the end command is added); an
    // event without an entry here has an empty list.
    std::vector<std::vector<EventCommand>> commonEventCommands;
    // The events of the start map (added to startMapContent's when that is given).
    std::vector<MapEventData> mapEvents;
    // The data folder's name inside the game folder.
    std::string dataFolder = "Data";

    // What parts of the demo game add or replace; empty or unset leaves the writer's own.
    // Images written as PNG files, by their path inside the data folder.
    std::vector<std::pair<std::string, platform::PixelBuffer>> images;
    // The start map's content in place of the writer's field (still written as kStartMapFile).
    std::optional<MapFileContent> startMapContent;
    // Tile set 0 in place of the writer's.
    std::optional<TilesetEntry> tileset;
    // System database types by number in place of the writer's (type 0 must keep naming
    // kStartMapFile for the start map; the further maps' entries are added to it).
    std::map<int, DbTypeSpec> systemTypes;
    // The user database's types in place of the writer's one type ("Items"); empty keeps it.
    std::vector<DbTypeSpec> userTypes;
    // The maps after the start map: map 2 first.
    std::vector<GameMap> moreMaps;
    // Sound-effect entries added to the writer's system database type 3 (SE): each names a file
    // of the data folder, at full volume and normal pitch.
    std::vector<std::string> soundEffects;
};

// The index of cell (layer, x, y) in the tiles of a map of width x height tiles (the order of
// MapFileContent::tiles).
size_t MapTileIndex(int width, int height, int layer, int x, int y);

// The file of the start map inside the data folder.
inline constexpr const char* kStartMapFile = "MapData/Map001.mps";

// The demo game that tools/demo_game writes and scripts/play plays; the golden of the running
// game screen is taken from it.
GameFolderContent DemoGameContent();

// Writes the game into `gameFolder` (created when missing). Returns false when a file could not
// be written.
bool WriteGameFolder(const std::string& gameFolder, const GameFolderContent& content);

}  // namespace testsupport
