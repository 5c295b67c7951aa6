// Values that start-up fixes once for the run and that the whole program reads: the test-play
// flag, the drawn screen size and its pixel scale, the tile size, the number of 60 Hz steps one
// game frame lasts, and a few facts of the start. They hold the values below until start-up sets
// them.
#pragma once

#include <cstdint>
#include <string>

// 1 in test play, else 0.
extern int TestPlay;
// The pixel scale of the game screen: game pixels x ScreenScale = drawn pixels.
extern int ScreenScale;
// The drawn screen in pixels (the game's size x ScreenScale).
extern int ScreenWidth;
extern int ScreenHeight;
// 60 / the game's frames per second; every frame-counted countdown falls by it once a frame.
// Start-up keeps it at 1 or more; readers that divide by it still guard against 0.
extern int FrameTimeFactor;
// The game's tile size: 16, 32, 40 or 48.
extern int TileSize;
// Bit 0: in test play, "Game_PosErrorStop.txt" in the program's folder silences one error.
extern int PosErrorStopFlags;
// The clipboard's text at start-up.
extern std::string StartClipboardText;
// Keep running while the window is inactive (byte setting 19).
extern int RunWhenInactive;

// The extension of game archives.
inline constexpr const char* kArchiveExtension = ".zelk";

// A load happened inside this frame's update: the rest of the update and the drawing are skipped.
extern uint8_t AbortFrameUpdate;
// Sampling of the map and pictures: byte setting 18 (0 nearest, 1 smooth).
extern int DrawSamplingMode;
// 1 after F12 returned to the title (read through a system variable and by the return-to-title
// command).
extern int F12ResetFlag;
// 1 after a Windows key was pressed, until the full-screen window was restored.
extern int WindowsKeyFlag;
