// The game's variables: normal variables, spare-variable series, string variables and self
// variables, with the system variables read through the screen state; one instance, Variables.
//
// Minimal for now: the record the game shell replaces on every pass of the outer loop, with the
// operations the shell calls, which change nothing yet.
#pragma once

struct ScreenState;

struct VariableStore {
    // The screen state whose fields the system variables read and write.
    ScreenState* state = nullptr;

    // Prepares the command lists of every common event for fast dispatch after loading.
    void CompileCommonEventLists();
};

extern VariableStore Variables;

// Writes system variable n (0..146), clamped as that variable asks.
void WriteSystemNumber(int n, int value);
// Reads system variable n (0..146).
int ReadSystemNumber(int n);
