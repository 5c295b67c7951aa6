/*
 * Fills the global databases from disk, records the layout of the variable database and builds
 * maps from names to numbers. LoadAllDatabases has to run before BuildDatabaseNameIndexes, which
 * reads the loaded tables and definitions and links the three global objects to each other.
 * ShiftDatabaseDataIndex then adjusts one type's map in place when entries are inserted or
 * removed. The recorded layout is shared state: Database::ReadSave uses it to decode the
 * definitions again and to extend tables that have fewer fields than were recorded.
 */
#include "data/database_loading.h"

#include <utility>

#include "catalogue/message_catalogue.h"


uint8_t UserProtectionByte = 0;
ProjectFileForm VariableProjectForm;
std::vector<std::vector<int32_t>> VariableDbFieldKinds;
std::vector<std::vector<int32_t>> VariableDbFieldDefaults;
std::vector<int32_t> VariableDbDataCounts;
std::map<std::string, int> DatabaseTypeIndexByName[3];
std::vector<std::map<std::string, int>> DatabaseDataIndexByName[3];
std::vector<std::map<std::string, int>> DatabaseFieldIndexByName[3];

namespace {
// The system-database types that carry the temporary sound entries (music, ambience, effects).
constexpr int kSoundTypes[] = {1, 2, 3};
}  // namespace

void LoadAllDatabases(bool skipVariable, Database* spareVariable) {
    // The databases replaced lend their storage to the new ones.
    Database spareSystem = std::move(SystemDatabase);
    Database spareUser = std::move(UserDatabase);
    SystemDatabase = Database();
    UserDatabase = Database();
    UserDatabase.kind = 0;
    SystemDatabase.kind = 2;
    LoadDatabase(SystemDatabase, "BasicData/SysDataBase", &spareSystem);
    LoadDatabase(UserDatabase, "BasicData/DataBase", &spareUser);
    UserProtectionByte = UserDatabase.protectionByte;
    // The ring is added after loading, so it follows the entries from the file: a type with 20 of
    // them ends up with 30, the ring being 20 to 29. A type number the database does not have is
    // passed over.
    for (int t : kSoundTypes)
        if (t < SystemDatabase.TypeCount())
            SystemDatabase.SetDataCount(t, SystemDatabase.DataCount(t) + kTemporarySoundEntries);
    // Leaving here keeps the variable database and its recorded layout as they were.
    if (skipVariable) return;

    Database spare = std::move(VariableDatabase);
    VariableDatabase = Database();
    VariableDatabase.kind = 1;
    LoadDatabase(VariableDatabase, "BasicData/CDataBase", spareVariable ? spareVariable : &spare);
    VariableProjectForm = VariableDatabase.projectForm;
    VariableDbFieldKinds.clear();
    VariableDbFieldDefaults.clear();
    VariableDbDataCounts.clear();
    for (int t = 0; t < VariableDatabase.TypeCount(); ++t) {
        const DbDataTable& table = VariableDatabase.tables[t];
        VariableDbDataCounts.push_back(static_cast<int32_t>(table.entries.size()));
        std::vector<int32_t> kinds;
        std::vector<int32_t> defaults;
        const DbTypeDef* def =
            static_cast<size_t>(t) < VariableDatabase.typeDefs.size() ? &VariableDatabase.typeDefs[t] : nullptr;
        for (size_t f = 0; f < table.fieldCodes.size(); ++f) {
            // Integer division keeps only the thousands of the code: 2003 is recorded as kind 2.
            kinds.push_back(table.fieldCodes[f] / 1000);
            // A definition with fewer defaults than fields records 0 for the rest.
            defaults.push_back(def ? def->DefaultOf(static_cast<int>(f)) : 0);
        }
        // One list is pushed for each type, even one without fields, so that the type number stays
        // the index into these vectors.
        VariableDbFieldKinds.push_back(std::move(kinds));
        VariableDbFieldDefaults.push_back(std::move(defaults));
    }
}

void BuildDatabaseNameIndexes() {
    Database* const all[] = {&VariableDatabase, &SystemDatabase, &UserDatabase};
    for (Database* db : all) {
        // The links point at the global objects themselves, so they hold whatever is later moved
        // into those objects.
        db->systemDatabase = &SystemDatabase;
        db->userDatabase = &UserDatabase;
        db->variableDatabase = &VariableDatabase;
    }
    const std::string noData = GetLocalizedText(u"×NoData");
    for (int index = 0; index < 3; ++index) {
        const Database& db = *all[index];
        const size_t types = static_cast<size_t>(db.TypeCount());
        DatabaseTypeIndexByName[index].clear();
        DatabaseDataIndexByName[index].assign(types, {});
        DatabaseFieldIndexByName[index].assign(types, {});
        // Walking downwards lets the lowest number of a repeated name win.
        for (int n = db.TypeCount() - 1; n >= 0; --n) {
            DatabaseTypeIndexByName[index][db.TypeName(n)] = n;
            auto& dataIndex = DatabaseDataIndexByName[index][static_cast<size_t>(n)];
            // Entries past the definition's names (variables kept in a type, for one) all read
            // the no-data text: its lowest number is the one that stands.
            const int named = static_cast<size_t>(n) < db.typeDefs.size()
                                  ? static_cast<int>(db.typeDefs[static_cast<size_t>(n)].dataNames.size())
                                  : 0;
            // With 8 entries and 5 names, d starts at 7, the no-data text is mapped to 5, and the
            // walk goes on from 4 down to 0.
            int d = db.DataCount(n) - 1;
            if (d >= named) {
                dataIndex[noData] = named;
                d = named - 1;
            }
            for (; d >= 0; --d) dataIndex[db.DataName(n, d, 0)] = d;
            for (int f = db.FieldCount(n) - 1; f >= 0; --f) DatabaseFieldIndexByName[index][n][db.FieldName(n, f)] = f;
        }
    }
}

void ShiftDatabaseDataIndex(int db, int t, int first, int delta) {
    if (db < 0 || db > 2 || t < 0 || static_cast<size_t>(t) >= DatabaseDataIndexByName[db].size()) return;
    for (auto& [name, number] : DatabaseDataIndexByName[db][t]) {
        if (delta > 0) {
            if (number >= first) number += delta;
        } else if (delta < 0) {
            // With first 3 and delta -2, numbers 3 and 4 become -1, 5 becomes 3, and 2 stays.
            // Names of removed entries remain in the map with -1.
            if (number >= first && number < first - delta)
                number = -1;
            else if (number >= first - delta)
                number += delta;
        }
    }
}
