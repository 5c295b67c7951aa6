/*
 * Screen-state operations that draw nothing and change no field.
 */
#include "pictures/screen_state.h"

ScreenState CurrentScreenState;

void ScreenState::SetDefaults() {}

void ScreenState::Update() {}

// Leaves *brightnessOut unwritten, so the caller's own initial value stands.
void ScreenState::ApplyTone(bool additive, bool reset, int* brightnessOut) {
    (void)additive;
    (void)reset;
    (void)brightnessOut;
}

void ScreenState::DrawFlash() {}

void ScreenState::ApplyFilters(int stage) { (void)stage; }

int ScreenState::CaptureScreen(int mode) {
    (void)mode;
    // 0 reports that no capture was taken.
    return 0;
}
