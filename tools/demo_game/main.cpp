// build_demo_game: writes the demo game into a folder, ready to play with the runtime.
//
//   build_demo_game [--still] FOLDER
//
// The game starts as the one the tests use (tests/support/game_folder_writer.h): "Game.dat", the
// three databases with the start map and position, "CommonEvent.dat", "TileSetData.dat", one map
// and the images it draws itself (loading picture, gauge, tile set). The parts in this folder
// (demo_parts.h) add what each capability of the runtime shows. A map whose events share an id
// is refused: the runtime keeps one event per id, and parts choose their ids on their own. A
// FOLDER reached through symbolic links is written where they lead.
//
// --still writes the game without the parts: its start map, which nothing moves on, shown at
// once. tools/startup_probe measures the CPU use of a still game screen on it.
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "demo_parts.h"
#include "platform/files.h"
#include "support/game_folder_writer.h"

namespace {

// False, with a message naming both events, when two events of the map share an id.
bool EventIdsAreOwn(const char* map, const std::vector<MapEventData>& events) {
    std::map<int32_t, const MapEventData*> byId;
    for (const MapEventData& event : events) {
        auto [found, added] = byId.emplace(event.id, &event);
        if (!added) {
            std::fprintf(stderr, "build_demo_game: the events \"%s\" and \"%s\" of %s share the id %d\n",
                         found->second->name.c_str(), event.name.c_str(), map, event.id);
            return false;
        }
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    bool still = argc == 3 && std::string(argv[1]) == "--still";
    if ((argc != 2 && !still) || argv[argc - 1][0] == '\0') {
        std::fprintf(stderr, "usage: build_demo_game [--still] FOLDER\n");
        return 2;
    }
    std::string folder = argv[argc - 1];
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    // The fixture writers follow no link on a path, as every write of the runtime: the game goes
    // where the links on the named folder's path lead (a home folder that links to another disk).
    const std::string realFolder = platform::RealPath(std::filesystem::absolute(folder, error).string());
    testsupport::GameFolderContent content = testsupport::DemoGameContent();
    if (!still) demo::AddAllParts(content);
    std::vector<MapEventData> startEvents;
    if (content.startMapContent) startEvents = content.startMapContent->events;
    startEvents.insert(startEvents.end(), content.mapEvents.begin(), content.mapEvents.end());
    bool ownIds = EventIdsAreOwn("the start map", startEvents);
    for (const testsupport::GameMap& map : content.moreMaps)
        ownIds &= EventIdsAreOwn(map.file.text.c_str(), map.file.events);
    if (!ownIds) return 1;
    if (realFolder.empty() || !testsupport::WriteGameFolder(realFolder, content)) {
        std::fprintf(stderr, "build_demo_game: cannot write the game into %s\n", folder.c_str());
        return 1;
    }
    return 0;
}
