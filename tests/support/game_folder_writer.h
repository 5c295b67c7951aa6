// Writes a whole game folder (a "Data" folder beside where the program runs): "Game.dat", the
// three databases with the start map and position, "CommonEvent.dat", "TileSetData.dat", the map
// files (one by default), and the images it generates (loading picture, gauge, tile set), with
// the further sound effects, images and files a game asks for.
// The end-to-end tests start the program on such folders, and the demo-game builder writes the
// demo game with it.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "data/common_event.h"
#include "data/event_command.h"
#include "data/map_data.h"
#include "platform/pixel_buffer.h"
#include "support/data_file_writer.h"
#include "support/records_writer.h"

namespace testsupport {

// One map of the game. Map k (from 1) is entry k of system database type 0 and lies in
// "MapData/Map%03d.mps".
struct GameMapSpec {
    std::string name = "Start map";
    // Size in tiles.
    int width = 20;
    int height = 15;
    // 0 none, 1 horizontal, 2 vertical, 3 both.
    int loop = 0;
    // 3 x width x height TileIds, layer by layer, each layer x outer and y inner; empty:
    // BorderedFieldTiles.
    std::vector<int32_t> tiles;
    std::vector<MapEventData> events;
};

// An image written as a PNG file, its path relative to the data folder.
struct GameImage {
    std::string path;
    platform::PixelBuffer pixels;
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
    // The events of the start map, after those its map description holds.
    std::vector<MapEventData> mapEvents;
    // The data folder's name inside the game folder.
    std::string dataFolder = "Data";
    // The maps, map 1 first.
    std::vector<GameMapSpec> maps{GameMapSpec{}};
    // TileFlags of tile-set tiles 0 to 15 (missing ones 0: passable).
    std::vector<int32_t> tileFlags;
    // The sound-effect entries of system database type 3: each names a file of the data folder.
    std::vector<std::string> soundEffects;
    std::vector<GameImage> images;
};

// The TileIds of a map of the given size filled as GameMapSpec's default: tile-set tile 0 with a
// border of tile 3 on layer 0, tile 0 on the other layers.
std::vector<int32_t> BorderedFieldTiles(int width, int height);
// The index of cell (layer, x, y) in a map's tiles of that size.
size_t MapTileIndex(int width, int height, int layer, int x, int y);

// The demo game that tools/demo_game writes and scripts/play plays; the golden of the running
// game screen is taken from it.
GameFolderContent DemoGameContent();

// Writes the game into `gameFolder` (created when missing). Returns false when a file could not
// be written.
bool WriteGameFolder(const std::string& gameFolder, const GameFolderContent& content);

}  // namespace testsupport
