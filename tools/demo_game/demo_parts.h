// The parts of the demo game. Each part adds what it shows (maps, events, common events, images,
// database entries) to the game's content; main.cpp calls them in order. A new capability of the
// runtime gets its own part in its own file, so that parts grow without touching each other.
#pragma once

#include "support/game_folder_writer.h"

namespace demo {

// Registers a part; parts run in the order of their `order` value, then by name.
struct PartRegistration {
    PartRegistration(int order, const char* name, void (*add)(testsupport::GameFolderContent& content));
};

// Runs every registered part on `content`.
void AddAllParts(testsupport::GameFolderContent& content);

}  // namespace demo
