// The outer loop: every pass (the first one and each return to the title) rebuilds the whole game
// state from freshly constructed records in a fixed order, points the first map transfer at the
// start map and hands control to the game scene while SceneState says the game runs. SceneState 0
// starts the next pass; -1 (or a closed window) leaves the loop.
#pragma once

#include "core/run_control.h"
#include "data/common_event.h"

class GameScene;

// The system database entry that names the start map and position (type 7, data 0: fields 0 map,
// 1 x and 2 y in tiles).
inline constexpr int kStartPositionType = 7;

// Runs passes until the game ends. Returns kExitSuccess, or kExitFailure when the common events
// could not be loaded. The caller destroys the scene and shuts down.
int RunOuterLoop(GameScene& scene);

// Releases everything the program holds and writes "Game.ini" with Start 0 and the frame-skip mode
// in use (see WriteGameIni for when it is left alone); the window closes. Everything
// ShutDownAndExit does except ending the process.
void ShutDown();
// ShutDown, then ends the process with `exitCode`.
[[noreturn]] void ShutDownAndExit(int exitCode);
// Starts the program anew: the pending save writes go to their files, ShutDown, a new process of
// the program with the arguments this one was started with (platform::StartProgramAgain), and
// this one ends with kExitSuccess, also when the new one could not be started.
[[noreturn]] void RestartProgram();
