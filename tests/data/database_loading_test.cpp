#include "data/database_loading.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>

#include "catalogue/message_catalogue.h"
#include "data/data_cursor.h"
#include "data/database_access.h"
#include "support/data_file_writer.h"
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

// Every load gives the system database's sound types their temporary entries. A type may hold a
// great many field codes (codes of no kind take no bytes in its entries): the entries are added
// for a few walks of its codes, not for one walk per entry.
TEST(DatabaseLoading, SoundEntriesAreAddedForOneWalkOfTheFieldCodes) {
    testsupport::TempFolder tmp;
    testsupport::DataPathScope dataPath(tmp.Path() + "/Data/");
    constexpr size_t kCodes = 2000;
    constexpr int kEntries = 500;
    DbTypeSpec sounds;
    sounds.name = "Sound";
    sounds.fields = {{"File", true}, {"Volume", false, 80}};
    sounds.emptyFieldCodes.assign(kCodes, 0);
    sounds.entries.assign(kEntries, {{100}, {"se.wav"}});
    DbTypeSpec other;
    other.name = "Other";
    DbFileSpec system;
    system.types = {other, sounds, sounds, sounds};
    DbFileSpec user;
    user.types = {other};
    for (const auto& [stem, spec] : {std::pair{"SysDataBase", system}, std::pair{"DataBase", user}}) {
        const auto dat = testsupport::DatabaseDatFile(spec);
        const auto project = testsupport::DatabaseProjectFile(spec);
        tmp.Write(std::string("Data/BasicData/") + stem + ".dat", dat.data(), dat.size());
        tmp.Write(std::string("Data/BasicData/") + stem + ".project", project.data(), project.size());
    }

    const uint64_t before = FieldCodeWalkCount();
    LoadAllDatabases(true);
    // Each sound type: read, counted for its entries, and one new entry made.
    EXPECT_LE(FieldCodeWalkCount() - before, 3 * 4 * (kCodes + 2));
    for (int t = 1; t <= 3; ++t) {
        SCOPED_TRACE(t);
        ASSERT_EQ(SystemDatabase.DataCount(t), kEntries + kTemporarySoundEntries);
        EXPECT_EQ(SystemDatabase.FieldCount(t), static_cast<int>(kCodes + 2));
        EXPECT_EQ(GetDatabaseString(SystemDatabase, t, kEntries - 1, 0), "se.wav");
        EXPECT_EQ(GetDatabaseInt(SystemDatabase, t, kEntries - 1, 1), 100);
        EXPECT_EQ(GetDatabaseString(SystemDatabase, t, kEntries, 0), "");
        EXPECT_EQ(GetDatabaseInt(SystemDatabase, t, kEntries + kTemporarySoundEntries - 1, 1), 80);
    }
    SystemDatabase = Database();
    UserDatabase = Database();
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

namespace database_loading_test {

// Every part of two databases that a load sets.
void ExpectSameDatabase(const Database& a, const Database& b) {
    EXPECT_EQ(a.kind, b.kind);
    EXPECT_EQ(a.protectionByte, b.protectionByte);
    EXPECT_EQ(a.projectForm.enciphered, b.projectForm.enciphered);
    EXPECT_EQ(a.projectForm.seed, b.projectForm.seed);
    EXPECT_EQ(a.projectForm.isUtf8, b.projectForm.isUtf8);
    EXPECT_EQ(a.projectForm.datVersion, b.projectForm.datVersion);
    ASSERT_EQ(a.tables.size(), b.tables.size());
    for (size_t t = 0; t < a.tables.size(); ++t) {
        SCOPED_TRACE("table " + std::to_string(t));
        const DbDataTable& x = a.tables[t];
        const DbDataTable& y = b.tables[t];
        EXPECT_EQ(x.fieldCodes, y.fieldCodes);
        EXPECT_EQ(x.layoutMarker, y.layoutMarker);
        EXPECT_EQ(x.dataNameSource, y.dataNameSource);
        ASSERT_EQ(x.entries.size(), y.entries.size());
        for (size_t d = 0; d < x.entries.size(); ++d) {
            EXPECT_EQ(x.entries[d].ints, y.entries[d].ints) << d;
            EXPECT_EQ(x.entries[d].strings, y.entries[d].strings) << d;
            EXPECT_EQ(x.entries[d].wideStrings.size(), y.entries[d].wideStrings.size()) << d;
        }
    }
    ASSERT_EQ(a.typeDefs.size(), b.typeDefs.size());
    for (size_t t = 0; t < a.typeDefs.size(); ++t) {
        SCOPED_TRACE("definition " + std::to_string(t));
        const DbTypeDef& x = a.typeDefs[t];
        const DbTypeDef& y = b.typeDefs[t];
        EXPECT_EQ(x.typeName, y.typeName);
        EXPECT_TRUE(x.typeNameW == y.typeNameW);
        EXPECT_EQ(x.typeText, y.typeText);
        EXPECT_TRUE(x.typeTextW == y.typeTextW);
        EXPECT_EQ(x.dataNames, y.dataNames);
        EXPECT_TRUE(x.dataNamesW == y.dataNamesW);
        EXPECT_EQ(x.fieldNames, y.fieldNames);
        EXPECT_TRUE(x.fieldNamesW == y.fieldNamesW);
        EXPECT_EQ(x.fieldSettingBytes, y.fieldSettingBytes);
        EXPECT_EQ(x.fieldTexts, y.fieldTexts);
        EXPECT_TRUE(x.fieldTextsW == y.fieldTextsW);
        EXPECT_EQ(x.fieldTextLists, y.fieldTextLists);
        EXPECT_TRUE(x.fieldTextListsW == y.fieldTextListsW);
        EXPECT_EQ(x.fieldNumberLists, y.fieldNumberLists);
        EXPECT_EQ(x.fieldDefaults, y.fieldDefaults);
    }
}

// A database of `types` types of `entries` entries, rich in everything a reader may leave behind.
DbFileSpec RichDatabase(int types, int entries, int32_t layout, int32_t nameSource) {
    DbFileSpec spec;
    for (int t = 0; t < types; ++t) {
        DbTypeSpec type;
        type.name = "Type " + std::to_string(t);
        type.layout = layout;
        type.dataNameSource = nameSource;
        type.fields = {{"A", false, 7}, {"B", false, t}, {"Text", true, 0}, {"More", true, 0}};
        type.settingBytes = {1, 2, 3, 4};
        type.defaultSettingBytes = false;
        type.fieldTexts = {"first field", "second field"};
        type.fieldTextLists = {{"one", "two"}, {"three"}};
        type.fieldNumberLists = {{1, 2, 3}};
        for (int d = 0; d < entries; ++d) {
            type.dataNames.push_back("Entry number " + std::to_string(d) + " of a long name");
            type.entries.push_back({{d, -d}, {"a string long enough to need storage " + std::to_string(d), "x"}});
        }
        spec.types.push_back(type);
    }
    return spec;
}

DbFileSpec SmallDatabase(int entries) {
    DbFileSpec spec;
    DbTypeSpec type;
    type.name = "Small";
    type.layout = -1;
    type.fields = {{"Only", false, 3}};
    for (int d = 0; d < entries; ++d) type.entries.push_back({{d}, {}});
    type.dataNames = {"one name"};
    spec.types = {type, type};
    return spec;
}

}  // namespace database_loading_test

// A load reads the databases again over the storage of the old ones: what it leaves must be
// what a load into new databases leaves, for smaller, larger and damaged files alike.
TEST(DatabaseLoading, ReadingOverTheOldDatabasesGivesWhatANewReadGives) {
    using namespace database_loading_test;
    struct Case {
        const char* name;
        DbFileSpec before, after;
        // Bytes cut from the end of the ".dat" / ".project" written after.
        size_t cutDat = 0, cutProject = 0;
        // The ".dat" written after ends inside the head of its last table instead.
        bool endInLastTableHead = false;
        // The save part read afterwards ends inside the head of its last table.
        bool partEndsInLastTableHead = false;
    };
    const Case cases[] = {
        {"smaller", RichDatabase(4, 12, -2, 1), SmallDatabase(3)},
        {"larger", SmallDatabase(3), RichDatabase(4, 12, -2, 0)},
        {"oldest table layout", RichDatabase(3, 5, -2, 1), RichDatabase(3, 4, 0, 0)},
        {"damaged table", RichDatabase(4, 12, -2, 1), RichDatabase(4, 12, -1, 0), 200, 0},
        {"damaged definitions", RichDatabase(4, 12, -2, 1), RichDatabase(3, 12, -2, 0), 0, 150},
        {"damaged table head", RichDatabase(4, 12, -2, 1), RichDatabase(4, 12, -2, 0), 0, 0, true},
        {"damaged save part", RichDatabase(6, 12, -1, 2), SmallDatabase(3), 0, 0, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::TempFolder tmp;
        testsupport::DataPathScope dataPath(tmp.Path() + "/Data/");
        auto write = [&](const DbFileSpec& spec, size_t cutDat, size_t cutProject, bool endInLastTableHead = false) {
            auto dat = testsupport::DatabaseDatFile(spec);
            if (endInLastTableHead) {
                // Its marker, name source and field count (12 bytes) stay; its field codes are cut.
                DbFileSpec withoutLast = spec;
                withoutLast.types.pop_back();
                std::vector<uint8_t> body = testsupport::DatabaseDatBody(spec);
                const size_t lastTable = body.size() - testsupport::DatabaseDatBody(withoutLast).size();
                body.resize(body.size() - 1 - (lastTable - 12));
                dat = testsupport::WrapDataFile(body, testsupport::DataFileOptions{});
            }
            auto project = testsupport::DatabaseProjectFile(spec);
            dat.resize(dat.size() - std::min(cutDat, dat.size()));
            project.resize(project.size() - std::min(cutProject, project.size()));
            for (const char* stem : {"SysDataBase", "DataBase", "CDataBase"}) {
                tmp.Write(std::string("Data/BasicData/") + stem + ".dat", dat.data(), dat.size());
                tmp.Write(std::string("Data/BasicData/") + stem + ".project", project.data(), project.size());
            }
        };
        write(c.before, 0, 0);
        LoadAllDatabases(false);
        const Database variableBefore = VariableDatabase;
        write(c.after, c.cutDat, c.cutProject, c.endInLastTableHead);
        Database spareVariable = std::move(VariableDatabase);
        VariableDatabase = Database();
        LoadAllDatabases(false, &spareVariable);
        const Database system = SystemDatabase, user = UserDatabase, variable = VariableDatabase;

        SystemDatabase = Database();
        UserDatabase = Database();
        VariableDatabase = Database();
        LoadAllDatabases(false);
        ExpectSameDatabase(system, SystemDatabase);
        ExpectSameDatabase(user, UserDatabase);
        ExpectSameDatabase(variable, VariableDatabase);

        // A save's part F then adds tables to the variable database, read over the old ones.
        std::vector<uint8_t> part = testsupport::DatabaseSavePart(RichDatabase(5, 8, -2, 1));
        part.resize(part.size() - std::min<size_t>(c.cutDat, 150));
        if (c.partEndsInLastTableHead) {
            // Its marker, name source and field count (12 bytes) stay.
            const size_t lastTable = part.size() - testsupport::DatabaseSavePart(RichDatabase(4, 8, -2, 1)).size();
            part.resize(part.size() - (lastTable - 12));
        }
        const Database loaded = VariableDatabase;
        SaveDataCursor.LoadForReading(part);
        Database spare = variableBefore;
        const bool readOver = VariableDatabase.ReadSave(&spare);
        const Database over = VariableDatabase;
        const int32_t endOver = SaveDataCursor.position;
        const bool overrunOver = SaveDataCursor.overrun;
        VariableDatabase = loaded;
        SaveDataCursor.LoadForReading(part);
        EXPECT_EQ(VariableDatabase.ReadSave(), readOver);
        EXPECT_EQ(SaveDataCursor.position, endOver);
        EXPECT_EQ(SaveDataCursor.overrun, overrunOver);
        ExpectSameDatabase(over, VariableDatabase);
    }
    SaveDataCursor = SaveCursor();
    SystemDatabase = Database();
    UserDatabase = Database();
    VariableDatabase = Database();
}

TEST(DatabaseLoading, ShiftDataIndex) {
    DatabaseDataIndexByName[0].assign(1, {});
    auto& names = DatabaseDataIndexByName[0][0];
    // "n<d>" numbered d. Appended, not "n" + std::to_string(d): GCC 12 takes that for an
    // overlapping copy (-Wrestrict).
    auto numberAll = [&names] {
        for (int d = 0; d < 10; ++d) names[std::string(1, 'n').append(std::to_string(d))] = d;
    };
    numberAll();
    ShiftDatabaseDataIndex(0, 0, 5, -3);
    EXPECT_EQ(names["n4"], 4);
    EXPECT_EQ(names["n5"], -1);
    EXPECT_EQ(names["n7"], -1);
    EXPECT_EQ(names["n8"], 5);
    numberAll();
    ShiftDatabaseDataIndex(0, 0, 5, 2);
    EXPECT_EQ(names["n4"], 4);
    EXPECT_EQ(names["n5"], 7);
    ShiftDatabaseDataIndex(0, 9, 0, 1);  // no such type: nothing happens
    ShiftDatabaseDataIndex(3, 0, 0, 1);
}

}  // namespace
