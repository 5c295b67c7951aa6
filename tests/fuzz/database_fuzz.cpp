// A database: its ".dat" and its ".project" (the input holds both, see SplitInput), and the
// names of its entries, which can follow other types and databases.
#include "data/database.h"
#include "data/database_access.h"
#include "fuzz/fuzz_target.h"
#include "support/database_writer.h"

namespace {

testsupport::DbTypeSpec Type(const std::string& name, int32_t layout, int32_t source) {
    testsupport::DbTypeSpec type;
    type.name = name;
    type.fields = {{"HP", false, 10}, {"Name", true}, {"MP", false, 3}};
    type.dataNames = {"first", "second"};
    type.entries = {{{100, 5}, {"Ann"}}, {{200, 6}, {"Bob"}}};
    type.layout = layout;
    type.dataNameSource = source;
    type.fieldTexts = {"hit points"};
    type.fieldTextLists = {{"a", "b"}};
    type.fieldNumberLists = {{1, 2}};
    return type;
}

fuzz::Bytes Pair(const testsupport::DbFileSpec& spec) {
    return fuzz::JoinInput(testsupport::DatabaseDatFile(spec), testsupport::DatabaseProjectFile(spec));
}

std::vector<fuzz::Seed> Seeds() {
    using testsupport::DbFileSpec;
    std::vector<fuzz::Seed> seeds;
    DbFileSpec spec;
    // Names from the definition, from string field 0, from the type before, from a database.
    spec.types = {Type("Hero", -2, 0), Type("Item", -1, 1), Type("Old", 0, 2), Type("Link", -2, 20000)};
    seeds.push_back(Pair(spec));
    spec.protectedForm = true;
    seeds.push_back(Pair(spec));
    DbFileSpec oldest = spec;
    oldest.protectedForm = false;
    oldest.version = oldest.trailer = 0xC0;
    seeds.push_back(Pair(oldest));
    oldest.definitionsEndAfterTypeText = true;
    seeds.push_back(Pair(oldest));
    // A type without fields: its entries take no bytes.
    DbFileSpec empty;
    testsupport::DbTypeSpec flags;
    flags.name = "Flags";
    flags.entries.resize(3);
    empty.types = {flags};
    seeds.push_back(Pair(empty));
    // Once read as valid at any size: a type without fields that claims more entries than a
    // type may hold.
    empty.types[0].entries.resize(kMaxDatabaseEntries + 1);
    seeds.push_back(fuzz::Seed(Pair(empty), false));
    return seeds;
}

}  // namespace

FUZZ_TARGET(database, Seeds) {
    auto [dat, project] = fuzz::SplitInput(data, size);
    // Seeds cleared: a failed check sum ends the program by design.
    fuzz::WriteFile("Data/BasicData/Fuzz.dat", fuzz::WithoutSeeds(dat, {0, 3, 9}));
    fuzz::WriteFile("Data/BasicData/Fuzz.project", project);
    Database database;
    if (!LoadDatabase(database, "BasicData/Fuzz")) return false;
    database.systemDatabase = database.userDatabase = database.variableDatabase = &database;
    for (int t = 0; t < database.TypeCount() && t < 8; ++t) {
        for (int d = 0; d < database.DataCount(t) && d < 4; ++d) {
            database.DataName(t, d, 0);
            for (int f = 0; f < database.FieldCount(t) && f < 4; ++f) {
                GetDatabaseInt(database, t, d, f);
                GetDatabaseString(database, t, d, f);
            }
        }
    }
    return true;
}
