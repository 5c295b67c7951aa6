#include "data/database_loading.h"

#include <gtest/gtest.h>

#include "catalogue/message_catalogue.h"
#include "data/database_access.h"
#include "support/data_path_scope.h"
#include "support/database_writer.h"
#include "support/temp_folder.h"

namespace {

using testsupport::DbFileSpec;
using testsupport::DbTypeSpec;

TEST(DatabaseLoading, LoadsAllThreeAddsSoundEntriesAndIndexesNames) {
    testsupport::TempFolder tmp;
    testsupport::DataPathScope dataPath(tmp.Path() + "/Data/");
    auto write = [&](const std::string& stem, const DbFileSpec& spec) {
        auto dat = testsupport::DatabaseDatFile(spec);
        auto project = testsupport::DatabaseProjectFile(spec);
        tmp.Write("Data/BasicData/" + stem + ".dat", dat.data(), dat.size());
        tmp.Write("Data/BasicData/" + stem + ".project", project.data(), project.size());
    };
    DbTypeSpec type;
    type.name = "Same";
    type.fields = {{"Value", false}, {"Value", false}};
    type.dataNames = {"x", "y", "x"};
    type.entries = {{{1, 2}, {}}, {{3, 4}, {}}, {{5, 6}, {}}};
    DbFileSpec spec;
    spec.types = {type, type, type, type};
    write("SysDataBase", spec);
    write("CDataBase", spec);
    // Entries past the definition's names (variables stored in a type, say) have none.
    DbTypeSpec fewerNames = type;
    fewerNames.dataNames = {"x"};
    spec.types.push_back(fewerNames);
    write("DataBase", spec);

    LoadAllDatabases(false);
    BuildDatabaseNameIndexes();
    EXPECT_EQ(SystemDatabase.kind, 2);
    EXPECT_EQ(UserDatabase.kind, 0);
    EXPECT_EQ(VariableDatabase.kind, 1);
    EXPECT_EQ(SystemDatabase.DataCount(0), 3);
    for (int t = 1; t <= 3; ++t) EXPECT_EQ(SystemDatabase.DataCount(t), 3 + kTemporarySoundEntries);
    EXPECT_EQ(VariableDbDataCounts, (std::vector<int32_t>{3, 3, 3, 3}));

    // A repeated name maps to its lowest number.
    EXPECT_EQ(DatabaseTypeIndexByName[2]["Same"], 0);
    EXPECT_EQ(DatabaseDataIndexByName[0][1]["x"], 0);
    EXPECT_EQ(DatabaseDataIndexByName[0][1]["y"], 1);
    EXPECT_EQ(DatabaseFieldIndexByName[1][3]["Value"], 0);
    // Entries without a name share the no-data text, and the first of them stands for it.
    const auto& unnamed = DatabaseDataIndexByName[2][4];
    EXPECT_EQ(unnamed.size(), 2u);
    EXPECT_EQ(unnamed.count("x"), 1u);
    ASSERT_EQ(unnamed.count(GetLocalizedText(u"×NoData")), 1u);
    EXPECT_EQ(unnamed.at(GetLocalizedText(u"×NoData")), 1);

    // Skipping the variable database keeps it and its recorded layout.
    VariableDatabase.tables.pop_back();
    LoadAllDatabases(true);
    EXPECT_EQ(VariableDatabase.TypeCount(), 3);
    EXPECT_EQ(VariableDbDataCounts.size(), 4u);
}

TEST(DatabaseLoading, InsertAndRemoveKeepTheNameIndexOnTheirEntries) {
    // The database commands change the variable database's entries and then shift its index
    // (index 0) so that each name still finds its own entry.
    VariableDatabase = Database();
    VariableDatabase.tables.resize(1);
    VariableDatabase.typeDefs.resize(1);
    VariableDatabase.tables[0].fieldCodes = {1000};
    VariableDatabase.SetDataCount(0, 6);
    for (int d = 0; d < 6; ++d) {
        VariableDatabase.typeDefs[0].dataNames[static_cast<size_t>(d)] = "n" + std::to_string(d);
        VariableDatabase.tables[0].entries[static_cast<size_t>(d)].ints = {d * 100};
    }
    SystemDatabase = Database();
    UserDatabase = Database();
    BuildDatabaseNameIndexes();
    auto valueOf = [](const std::string& name) {
        const int d = DatabaseDataIndexByName[0][0].at(name);
        return d < 0 ? -1 : GetDatabaseInt(VariableDatabase, 0, d, 0);
    };

    ASSERT_TRUE(InsertVariableDatabaseData(0, 2, 3));
    ShiftDatabaseDataIndex(0, 0, 2, 3);
    for (int d = 0; d < 6; ++d) EXPECT_EQ(valueOf("n" + std::to_string(d)), d * 100) << d;

    ASSERT_TRUE(RemoveVariableDatabaseData(0, 6, 2));  // the entries of n3 and n4
    ShiftDatabaseDataIndex(0, 0, 6, -2);
    EXPECT_EQ(valueOf("n3"), -1);
    EXPECT_EQ(valueOf("n4"), -1);
    EXPECT_EQ(valueOf("n5"), 500);
    EXPECT_EQ(valueOf("n1"), 100);

    ASSERT_TRUE(CopyVariableDatabaseData(0, 1, 6));  // copying changes no number
    EXPECT_EQ(valueOf("n1"), 500);
    VariableDatabase = Database();
}

TEST(DatabaseLoading, ShiftDataIndex) {
    DatabaseDataIndexByName[0].assign(1, {});
    auto& names = DatabaseDataIndexByName[0][0];
    for (int d = 0; d < 10; ++d) names["n" + std::to_string(d)] = d;
    ShiftDatabaseDataIndex(0, 0, 5, -3);
    EXPECT_EQ(names["n4"], 4);
    EXPECT_EQ(names["n5"], -1);
    EXPECT_EQ(names["n7"], -1);
    EXPECT_EQ(names["n8"], 5);
    for (int d = 0; d < 10; ++d) names["n" + std::to_string(d)] = d;
    ShiftDatabaseDataIndex(0, 0, 5, 2);
    EXPECT_EQ(names["n4"], 4);
    EXPECT_EQ(names["n5"], 7);
    ShiftDatabaseDataIndex(0, 9, 0, 1);  // no such type: nothing happens
    ShiftDatabaseDataIndex(3, 0, 0, 1);
}

}  // namespace
