/*
 * Holds run-wide defaults until RunGame and ChooseScreen overwrite them.
 */
#include "shell/startup_globals.h"

int TestPlay = 0;
int ScreenScale = 1;
int ScreenWidth = 640;
int ScreenHeight = 480;
int FrameTimeFactor = 1;
