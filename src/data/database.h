// The game's three databases: lists of types, each a definition (names, per-field settings and
// defaults, from a ".project" file) and a data table (field codes and entries, from a ".dat"
// file). The variable database is the one events change and saves keep.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The definition of one database type.
struct DbTypeDef {
    std::string typeName;
    std::u16string typeNameW;
    std::string typeText;
    std::u16string typeTextW;
    std::vector<std::string> dataNames{""};
    std::vector<std::u16string> dataNamesW{u""};
    std::vector<std::string> fieldNames{""};
    std::vector<std::u16string> fieldNamesW{u""};
    // One setting byte per field; a type has at most this many fields with settings.
    static constexpr size_t kMaxFieldSettings = 100;
    std::vector<uint8_t> fieldSettingBytes = std::vector<uint8_t>(kMaxFieldSettings, 0);
    std::vector<std::string> fieldTexts{""};
    std::vector<std::u16string> fieldTextsW{u""};
    std::vector<std::vector<std::string>> fieldTextLists{{}};
    std::vector<std::vector<std::u16string>> fieldTextListsW{{}};
    std::vector<std::vector<int32_t>> fieldNumberLists{{}};
    // The default value of each int field, by field number.
    std::vector<int32_t> fieldDefaults{0};

    // fieldDefaults[field], 0 when the definition has none.
    int32_t DefaultOf(int field) const;
};

// One data entry's values.
struct DbDataEntry {
    std::vector<int32_t> ints;
    std::vector<std::string> strings{""};
    std::vector<std::u16string> wideStrings;

    void WriteSave() const;
};

// The numbers of int and string fields of a type.
struct DbFieldCounts {
    size_t ints = 0;
    size_t strings = 0;
};

// Field code 1000 + i: the i-th int field of the type; 2000 + j: the j-th string field.
constexpr int32_t kIntFieldCode = 1000;
constexpr int32_t kStringFieldCode = 2000;

// The values of one database type.
struct DbDataTable {
    std::vector<int32_t> fieldCodes{kStringFieldCode};
    std::vector<DbDataEntry> entries{DbDataEntry{}};
    int32_t layoutMarker = -2;
    // Where the names of the entries come from: 0 the definition, 1 the entry's string 0, 2 the
    // nearest earlier type of another source, 10000/20000/30000 + t type t of the system, user or
    // variable database.
    int32_t dataNameSource = 0;

    // The numbers of int and string fields, in one walk of the field codes. A type may have a
    // great many codes: callers that size many entries count once and pass the result on.
    DbFieldCounts FieldCounts() const;
    // Sizes an entry's vectors to the numbers of int and string fields. An entry left without
    // fields of a kind keeps no storage for them: a small file may hold a million such entries.
    static void FitEntry(DbDataEntry& entry, const DbFieldCounts& counts);
    // Sets every int field of the entry to its default in `definition` (0 without one).
    void ApplyIntDefaults(DbDataEntry& entry, const DbTypeDef* definition) const;
    // A new entry of this type: its fields sized, its ints at their defaults.
    DbDataEntry NewEntry(const DbTypeDef* definition) const;
    void WriteSave();
};

// The field codes walked so far to count a type's fields or to give an entry its defaults: a
// measure of the work that loading, growing or resetting a type costs, for tests.
uint64_t FieldCodeWalkCount();

// How a database's ".project" file is stored: enciphered with the protection byte when its
// ".dat" has the protected form, in the text encoding of that ".dat", and in the definition
// layout of that ".dat"'s version. A save reads the variable database's definitions again and
// must decode them the way the loader did, whichever ".dat" was read last.
struct ProjectFileForm {
    bool enciphered = false;
    uint8_t seed = 0;
    int isUtf8 = 1;
    int32_t datVersion = 0xC1;
};

struct Database {
    // 0 user, 1 variable, 2 system: names the database in error messages.
    int32_t kind = 1;
    // The three global databases, for data names that come from another database (not owned).
    Database* systemDatabase = nullptr;
    Database* userDatabase = nullptr;
    Database* variableDatabase = nullptr;
    std::vector<DbDataTable> tables;
    std::vector<DbTypeDef> typeDefs;
    // The first byte of the protected block of the ".dat" file; 0 when it has none.
    uint8_t protectionByte = 0;
    // How LoadDatabase found its ".project" stored.
    ProjectFileForm projectForm;

    Database();

    int TypeCount() const { return static_cast<int>(tables.size()); }
    // Entries of type t; -1 when the type does not exist.
    int DataCount(int t) const;
    // Fields of type t; 0 when the type does not exist.
    int FieldCount(int t) const;
    // 1 int, 2 string; -1 when the type or field does not exist.
    int FieldKind(int t, int f) const;
    // The int value of a cell, or null when it does not exist or is not an int field.
    int32_t* IntFieldSlot(int t, int d, int f);
    std::string TypeName(int t) const;
    // The name of entry d of type t, following the type's name source (callers pass depth 0).
    std::string DataName(int t, int d, int depth) const;
    std::string FieldName(int t, int f) const;
    // Grows or shrinks the entries of type t; new entries take the int fields' defaults.
    void SetDataCount(int t, int count);
    // The name of this database in error messages.
    std::string DisplayName() const;

    // The save's part F: the tables of the variable database. The tables the read adds are read
    // over the storage of `spare`'s, with the same result. Without `withDefinitions` the game's
    // definitions are not read from its files.
    void WriteSave();
    bool ReadSave(Database* spare = nullptr, bool withDefinitions = true);
};

// How large a database may grow. Events never make a type hold more than kMaxDatabaseEntries
// entries (insertions and copies stop there, and event variable numbers address data 0 to 9999),
// and the readers of ".dat" files and of save part F refuse a file that claims more types, more
// entries in one type, or more entries over all its types than these limits. A count cannot be
// checked against the bytes that follow alone: an entry of a type without fields takes no bytes,
// so a small file could otherwise ask for millions of entries.
constexpr int kMaxDatabaseEntries = 10000;
constexpr int kMaxDatabaseTypes = 10000;
// 100 types of the full kMaxDatabaseEntries (about 100 MB for entries without fields).
constexpr int64_t kMaxDatabaseEntriesInAll = 1000000;

// The version byte of the last ".dat" read (0xC0..0xC2).
extern int32_t DatabaseFileVersion;
constexpr int32_t kDatabaseVersionOldest = 0xC0;
constexpr int32_t kDatabaseVersionNewest = 0xC2;

extern Database UserDatabase;
extern Database VariableDatabase;
extern Database SystemDatabase;

// Loads stem + ".dat" and stem + ".project" (stem such as "BasicData/DataBase") from the data
// folder. A missing file ends the program after a message box; a damaged one gives false.
// `database` is new; with `spare` (the database it replaces), its tables and definitions are
// read over the spare's, keeping their storage, with the same result.
bool LoadDatabase(Database& database, const std::string& stem, Database* spare = nullptr);
// Record readers of the two files; false when the data is cut short or its counts impossible.
bool ReadDatabaseTypeData(DbDataTable& table);
bool ReadDatabaseEntry(DbDataEntry& entry, int intCount, int stringCount);
bool ReadDatabaseTypeDefinition(DbTypeDef& definition);
// Rebuilds the field codes of type t for the given kinds (1 int, 2 string) and extends every
// entry by the fields beyond the old count, ints taking their defaults.
void ApplyDatabaseFieldKinds(Database& database, int t, const std::vector<int32_t>& kinds, int fieldCount,
                             const std::vector<int32_t>& defaults);
