// Loading the three databases together, the variable database's layout at game start, and the
// indexes that find types, entries and fields by name.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "data/database.h"

// The protection byte of the user database after loading (0 without a block).
extern uint8_t UserProtectionByte;
// How the variable database's ".project" was stored when it was loaded; a save's part F reads
// the definitions again the same way.
extern ProjectFileForm VariableProjectForm;

// The variable database's layout when the game started: field kinds and defaults per type, and
// the entry count of each type. Older saves are brought up to it.
extern std::vector<std::vector<int32_t>> VariableDbFieldKinds;
extern std::vector<std::vector<int32_t>> VariableDbFieldDefaults;
extern std::vector<int32_t> VariableDbDataCounts;

// Name indexes by database: 0 variable, 1 system, 2 user (note: not the order of `kind`).
extern std::map<std::string, int> DatabaseTypeIndexByName[3];
extern std::vector<std::map<std::string, int>> DatabaseDataIndexByName[3];
extern std::vector<std::map<std::string, int>> DatabaseFieldIndexByName[3];

// The system-database types whose last ten entries are the ring of temporary sound entries.
constexpr int kTemporarySoundEntries = 10;

// Loads the system and user databases and, unless skipVariable, the variable database. The
// new databases are read over the storage of those they replace, or for the variable database
// over `spareVariable` when given (one its caller has already replaced).
void LoadAllDatabases(bool skipVariable, Database* spareVariable = nullptr);
// Rebuilds the three name indexes (a repeated name maps to its lowest number).
void BuildDatabaseNameIndexes();
// Moves the data numbers of type t of database index db after `delta` entries were inserted
// (delta > 0) or removed (delta < 0) at `first`.
void ShiftDatabaseDataIndex(int db, int t, int first, int delta);
