// The saved screen and system state: frame and play-time counters, the speed factor, the current
// music, the screen tone, flash, filters and captures, and the main interpreter; one live
// instance, CurrentScreenState.
//
// Minimal for now: the fields the game shell reads and writes, and operations that draw nothing.
#pragma once

#include <cstdint>
#include <string>

#include "interpreter/event_interpreter.h"
#include "shell/key_config.h"

// The key configuration is part of the screen state and travels with saved games.
struct ScreenState : KeyConfig {
    // The interpreter of triggered map events, autorun common events and the reserved event.
    EventInterpreter mainInterpreter;

    // Frames since the game started, modulo 10,000,000 (system variable 28).
    int32_t FrameNumber = 0;
    // Whole seconds of play (system variable 29) and the milliseconds within the running second.
    int32_t PlayTimeSeconds = 0;
    int32_t PlayTimeMsInSecond = 0;
    // Frames counted in the last two half seconds.
    int32_t MeasuredFps = 0;
    // Frame-skip mode 0..2 (system variable 33).
    int32_t FrameSkipMode = 0;
    uint8_t MouseCursorShown = 1;
    // Entry ids of the playing BGM and BGS (-1 none, -3 played by file name) and their files.
    int32_t currentBgmId = -1;
    int32_t currentBgsId = -1;
    std::string currentBgmFile;
    std::string currentBgsFile;
    // Volume, pitch and loop start of the entries that started the current BGM and BGS.
    int32_t currentBgmVolume = 0;
    int32_t currentBgmPitch = 0;
    int32_t currentBgmLoopStart = 0;
    int32_t currentBgsVolume = 0;
    int32_t currentBgsPitch = 0;
    int32_t currentBgsLoopStart = 0;
    // Master volumes of BGM, BGS and SE in percent (system variables 100 to 102).
    int32_t bgmMasterVolume = 100;
    int32_t bgsMasterVolume = 100;
    int32_t seMasterVolume = 100;
    // 0 makes the frame update draw the frozen screen image in place of the map (not saved).
    uint8_t mapShown = 1;
    // 1 selects the chip-image drawing of the map (system variable 121).
    int32_t mapDrawMode = 0;
    // Default font size of messages (system variable 8).
    int32_t messageFontSize = 18;
    int32_t panoramaNumber = -1;  // panorama entry (system variable 66): -1 none, -2 named by panoramaImageName
    int32_t panoramaSpeedX = 0;  // panorama scroll speed x (system variable 67)
    int32_t panoramaSpeedY = 0;  // panorama scroll speed y (system variable 68)
    int32_t panoramaParallax = 0;  // panorama parallax divisor
    std::string panoramaImageName;  // panorama image file (system string 30)
    int32_t scrollLocked = 0;  // 1: the screen does not follow the player
    int32_t mapTilesNotSaved = 0;  // 1: saves leave out the map's tiles (system variable 127)
    int32_t diagonalSpeedX = 100;  // x speed of events moving diagonally, percent (system variable 129)
    int32_t diagonalSpeedY = 100;  // y speed of events moving diagonally, percent (system variable 130)
    int32_t heroCentreOffsetX = 0;  // x correction of the screen centre on the player (system variable 131)
    int32_t heroCentreOffsetY = 0;  // y correction of the screen centre on the player (system variable 132)
    int32_t zoomOutExtendedMap = 1;  // 1: a zoomed-out map is drawn beyond its visible range (system variable 139)

    // Sets the defaults of the record's settings.
    void SetDefaults();
    // The game speed factor: 1.0, 0.5 or 0.25 by frame-skip mode.
    float SpeedFactor() const { return speedFactor; }
    void SetSpeedFactor(float factor) { speedFactor = factor; }
    // One frame of tone, flash and filter changes.
    void Update();
    // Tone over the drawing: brightness from the negative components, or (additive) the positive
    // components added over the screen, or (reset) full brightness again.
    void ApplyTone(bool additive, bool reset, int* brightnessOut = nullptr);
    // Draws the running flash over the whole screen.
    void DrawFlash();
    // Stage 0 chooses the draw target, 1 applies the map-stage filters, 2 the picture-stage
    // filters and brings the filter screen to the back buffer.
    void ApplyFilters(int stage);
    // Mode 1 captures the map screenshot when one is due (answers 1 when it captured).
    int CaptureScreen(int mode);

private:
    float speedFactor = 1.0f;
};

extern ScreenState CurrentScreenState;
