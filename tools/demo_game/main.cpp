// build_demo_game: writes the demo game into a folder, ready to play with the runtime.
//
//   build_demo_game FOLDER
//
// The game starts as the one the tests use (tests/support/game_folder_writer.h): "Game.dat", the
// three databases with the start map and position, "CommonEvent.dat", "TileSetData.dat", one map
// and the images it draws itself (loading picture, gauge, tile set). The parts in this folder
// (demo_parts.h) add what each capability of the runtime shows.
#include <cstdio>
#include <filesystem>
#include <string>

#include "demo_parts.h"
#include "support/game_folder_writer.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: build_demo_game FOLDER\n");
        return 2;
    }
    std::string folder = argv[1];
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    testsupport::GameFolderContent content = testsupport::DemoGameContent();
    demo::AddAllParts(content);
    if (!testsupport::WriteGameFolder(folder, content)) {
        std::fprintf(stderr, "build_demo_game: cannot write the game into %s\n", folder.c_str());
        return 1;
    }
    return 0;
}
