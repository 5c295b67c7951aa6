// build_demo_game: writes the demo game into a folder, ready to play with the runtime.
//
//   build_demo_game FOLDER
//
// The game is the one the tests use (tests/support/game_folder_writer.h): "Game.dat", the three
// databases with the start map and position, "CommonEvent.dat", "TileSetData.dat", one map and
// the images it draws itself (loading picture, gauge, tile set). It grows with the runtime.
#include <cstdio>
#include <filesystem>
#include <string>

#include "support/game_folder_writer.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: build_demo_game FOLDER\n");
        return 2;
    }
    std::string folder = argv[1];
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (!testsupport::WriteGameFolder(folder, testsupport::DemoGameContent())) {
        std::fprintf(stderr, "build_demo_game: cannot write the game into %s\n", folder.c_str());
        return 1;
    }
    return 0;
}
