// Part F of a save: the tables of the variable database, brought up to the game's layout with
// the definitions of the game's own ".project".
#include "data/data_cursor.h"
#include "data/database.h"
#include "data/database_loading.h"
#include "fuzz/fuzz_target.h"
#include "support/database_writer.h"

namespace {

testsupport::DbFileSpec GameDatabase() {
    testsupport::DbTypeSpec type;
    type.name = "Hero";
    type.fields = {{"HP", false, 10}, {"Name", true}, {"MP", false, 3}, {"Gold", false, 50}};
    type.dataNames = {"first", "second"};
    type.entries = {{{100, 5, 0}, {"Ann"}}, {{200, 6, 0}, {"Bob"}}};
    testsupport::DbFileSpec spec;
    spec.types = {type, type};
    return spec;
}

// Part F has the layout of the ".dat" records with the marker byte in the place of the version.
std::vector<fuzz::Seed> Seeds() {
    testsupport::DbFileSpec saved = GameDatabase();
    for (auto& type : saved.types) {
        type.fields.pop_back();  // written before the game added a field
        for (auto& entry : type.entries) entry.ints.pop_back();
    }
    saved.version = 111;
    std::vector<fuzz::Seed> seeds = {fuzz::Seed(testsupport::DatabaseDatBody(saved))};
    saved.version = 110;  // the marker is not tested; an even one reads as an older save here
    saved.types.resize(1);
    seeds.push_back(testsupport::DatabaseDatBody(saved));
    return seeds;
}

}  // namespace

FUZZ_TARGET(database_save, Seeds) {
    static const bool prepared = [] {
        // The definitions that a save's reader reads again (stored as VariableProjectForm says).
        fuzz::WriteFile("Data/BasicData/CDataBase.project", testsupport::DatabaseProjectFile(GameDatabase()));
        return true;
    }();
    (void)prepared;
    if (size < 1) return false;
    // The variable database's layout at game start, which older saves are brought up to.
    VariableDbFieldKinds = {{1, 2, 1, 1}, {1, 2, 1, 1}};
    VariableDbFieldDefaults = {{10, 0, 3, 50}, {10, 0, 3, 50}};
    SaveFormatVersion = (data[0] & 1) ? 142 : 124;
    SaveDataCursor.LoadForReading(fuzz::Bytes(data, data + size));
    return VariableDatabase.ReadSave();
}
