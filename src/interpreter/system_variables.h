// The system variables: numeric ones at variable numbers 9,000,000 + n (n 0..146) and system
// strings at 9,900,000 + n (n 1..71). Most numeric ones are fields of a screen state (saved with
// the game); others read live values (play time, frame rate, the clock, the mouse, downloads) or
// act at once when written (scroll the map, move the mouse pointer, change the window, the random
// seed). Numbers the tables do not list read -1 (numeric) or "" (strings) and ignore writes;
// writes to read-only numbers are ignored without a message.
#pragma once

#include <string>

struct VariableStore;

// The highest numeric system variable; every n above it reads -1.
inline constexpr int kLastSystemNumber = 146;

// Reads numeric system variable n. Screen-state fields come from the screen state `store` points
// to (a save file's for a store over a snapshot); 0 when it points to none.
int ReadSystemNumber(const VariableStore& store, int n);
// Writes numeric system variable n with the clamps and effects of that number. Effects on the
// running game (the map scroll, the sound) happen only through the store of the live state.
void WriteSystemNumber(const VariableStore& store, int n, int value);
// Reads system string n (a copy).
std::string ReadSystemString(int n);
// Writes system string n (compiled text); always acts on the live state.
void WriteSystemString(int n, const std::string& text);
