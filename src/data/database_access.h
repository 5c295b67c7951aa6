// Reading and changing database cells, and the shape of the variable database, with the error
// messages that misuse by an event gets.
#pragma once

#include <string>

#include "data/database.h"

// Set after every error message of the getters and setters; the interpreter tests and clears it.
extern int DatabaseAccessError;

int32_t GetDatabaseInt(Database& database, int t, int d, int f);
// `out`, when given, also receives the value.
std::string GetDatabaseString(Database& database, int t, int d, int f, std::string* out = nullptr);
// False (nothing changed) when the cell is not of the setter's kind or does not exist.
bool SetDatabaseInt(Database& database, int t, int d, int f, int32_t value);
bool SetDatabaseString(Database& database, int t, int d, int f, const std::string& text);
// The same, taking the text over without a copy.
bool SetDatabaseString(Database& database, int t, int d, int f, std::string&& text);

// Resets entry d of type t of the variable database to the fields' defaults.
void InitVariableDatabaseData(int t, int d);
// Gives type t of the variable database `count` entries, every one at the fields' defaults (a
// missing type is reported as SetDataCount reports it).
void ResetVariableDatabaseType(int t, int count);
// Inserts `count` default entries before `at`; false for negative arguments or past
// kMaxDatabaseEntries entries.
bool InsertVariableDatabaseData(int t, int at, int count);
// Removes `count` entries from `at`; false when the range does not start inside the entries.
bool RemoveVariableDatabaseData(int t, int at, int count);
// Copies entry `from` over entry `to` (growing the type to reach it).
bool CopyVariableDatabaseData(int t, int to, int from);
// Grows or shrinks the number of types; new types have one string field and one entry.
void ResizeDatabaseTypes(Database& database, int count);
