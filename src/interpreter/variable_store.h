// The game's variables: normal variables, spare-variable series, string variables and self
// variables, with the system variables read through the screen state; one instance, Variables.
//
// Minimal for now: the record the game shell replaces on every pass of the outer loop, with the
// operations the shell calls, which change nothing yet.
#pragma once

#include <string>

#include "interpreter/system_variables.h"

struct Database;
struct ScreenState;

struct VariableStore {
    // The screen state whose fields the system variables read and write.
    ScreenState* state = nullptr;
    // Map whose map-event self variables the next access addresses; -1 the current map.
    int selfVariableMap = -1;

    // Prepares the command lists of every common event for fast dispatch after loading.
    void CompileCommonEventLists();
};

extern VariableStore Variables;

// The value a variable number addresses (literals, variables, self variables, system variables,
// character properties, database cells). `database` replaces the variable database when given.
int GetNumberVariable(int number, Database* database = nullptr);
void SetNumberVariable(int number, int value, Database* database = nullptr);
// The text a variable number addresses; "<<ERROR>>" where the number holds no text.
std::string GetStringVariable(int number, Database* database = nullptr);
void SetStringVariable(int number, const std::string& text, Database* database = nullptr);
