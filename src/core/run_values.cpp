/*
 * Defines the run's shared globals; the numeric ones are constant-initialised, so static
 * initialisers elsewhere already read these defaults.
 */
#include "core/run_values.h"

int TestPlay = 0;
int ScreenScale = 1;
int ScreenWidth = 640;
int ScreenHeight = 480;
int FrameTimeFactor = 1;
int TileSize = 32;
int PosErrorStopFlags = 0;
std::string StartClipboardText;
int RunWhenInactive = 1;
uint8_t AbortFrameUpdate = 0;
int DrawSamplingMode = 0;
int F12ResetFlag = 0;
int WindowsKeyFlag = 0;
