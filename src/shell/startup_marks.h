// Start-up marks: when the environment variable GAME_STARTUP_MARKS names a file, the program
// appends a line to it when its first picture reaches the screen ("first_picture") and when the
// first frame of the running game does ("game_screen"), each with the steady clock's reading in
// microseconds (CLOCK_MONOTONIC, the clock that a starting process reads too). From then on it
// adds a "frame" line with the start of each pass of the frame loop (after its pacing), for the
// first kMaxFrameMarks passes. tools/startup_probe starts the program and reads them to time the
// start-up and the pacing from outside.
#pragma once

inline constexpr int kMaxFrameMarks = 36000;

// Installs the marks when the variable is set; does nothing otherwise.
void InstallStartupMarks();
