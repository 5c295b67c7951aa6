#include "data/database.h"

#include <gtest/gtest.h>

#include "data/data_cursor.h"
#include "data/database_access.h"
#include "data/database_loading.h"
#include "data/text_encoding.h"
#include "support/data_file_writer.h"
#include "support/data_path_scope.h"
#include "support/database_writer.h"
#include "support/memory_budget_scope.h"
#include "support/temp_folder.h"

namespace {

using testsupport::DbFileSpec;
using testsupport::DbTypeSpec;
using testsupport::TempFolder;

DbTypeSpec HeroType() {
    DbTypeSpec type;
    type.name = "Hero";
    type.fields = {{"HP", false, 10}, {"Name", true}, {"MP", false, 3}};
    type.dataNames = {"first", "second"};
    type.entries = {{{100, 5}, {"Ann"}}, {{200, 6}, {"Bob"}}};
    return type;
}

class DatabaseFileTest : public ::testing::Test {
protected:
    // A data miss sets the flag; the next test's game would report it.
    void TearDown() override { DatabaseAccessError = 0; }

    void WritePair(const std::string& stem, const DbFileSpec& spec) {
        auto dat = testsupport::DatabaseDatFile(spec);
        auto project = testsupport::DatabaseProjectFile(spec);
        tmp_.Write("Data/" + stem + ".dat", dat.data(), dat.size());
        tmp_.Write("Data/" + stem + ".project", project.data(), project.size());
    }

    TempFolder tmp_;
    testsupport::DataPathScope dataPath_{tmp_.Path() + "/Data/"};
};

TEST_F(DatabaseFileTest, LoadsPlainAndProtectedPairs) {
    for (bool protectedForm : {false, true}) {
        DbFileSpec spec;
        spec.types = {HeroType()};
        spec.protectedForm = protectedForm;
        spec.seeds = {17, 99, protectedForm ? uint8_t{5} : uint8_t{0}};
        WritePair("BasicData/DataBase", spec);
        Database db;
        db.kind = 0;
        ASSERT_TRUE(LoadDatabase(db, "BasicData/DataBase")) << protectedForm;
        ASSERT_EQ(db.TypeCount(), 1);
        EXPECT_EQ(db.TypeName(0), "Hero");
        EXPECT_EQ(db.FieldName(0, 1), "Name");
        EXPECT_EQ(db.DataName(0, 1, 0), "second");
        EXPECT_EQ(db.tables[0].fieldCodes, (std::vector<int32_t>{1000, 2000, 1001}));
        EXPECT_EQ(GetDatabaseInt(db, 0, 1, 2), 6);
        EXPECT_EQ(GetDatabaseString(db, 0, 0, 1), "Ann");
        EXPECT_EQ(db.typeDefs[0].fieldDefaults, (std::vector<int32_t>{10, 0, 3}));
        EXPECT_EQ(db.typeDefs[0].fieldSettingBytes[2], 2);
        EXPECT_EQ(db.protectionByte, protectedForm ? 0x35 : 0);
        EXPECT_EQ(DatabaseFileVersion, 0xC2);
    }
}

TEST_F(DatabaseFileTest, TableLayoutsByTheirFirstWord) {
    DbFileSpec spec;
    DbTypeSpec older = HeroType();
    older.layout = 0;  // the field count stands alone
    DbTypeSpec minusOne = HeroType();
    minusOne.layout = -1;
    DbTypeSpec current = HeroType();
    current.layout = -3;
    current.dataNameSource = 1;
    spec.types = {older, minusOne, current};
    WritePair("BasicData/DataBase", spec);
    Database db;
    ASSERT_TRUE(LoadDatabase(db, "BasicData/DataBase"));
    EXPECT_EQ(db.tables[0].layoutMarker, -2);  // kept from the default
    EXPECT_EQ(db.tables[0].dataNameSource, 0);
    EXPECT_EQ(db.tables[1].layoutMarker, -1);
    EXPECT_EQ(db.tables[2].layoutMarker, -3);
    EXPECT_EQ(db.tables[2].dataNameSource, 1);
    EXPECT_EQ(db.DataName(2, 1, 0), "Bob");  // names from string field 0
    for (int t = 0; t < 3; ++t) EXPECT_EQ(GetDatabaseInt(db, t, 0, 0), 100);
}

TEST_F(DatabaseFileTest, OldestVersionHasNoFieldSettingBytes) {
    // Beside a ".dat" of version 0xC0 a definition lacks only its setting bytes: the field texts,
    // lists and defaults still follow its type text.
    for (uint8_t version : {0xC0, 0xC1}) {
        DbFileSpec spec;
        DbTypeSpec type = HeroType();
        type.fieldTexts = {"hit points", "", "magic"};
        type.fieldTextLists = {{"a", "b"}};
        type.fieldNumberLists = {{}, {4, 5, 6}};
        spec.types = {type};
        spec.version = version;
        spec.trailer = version;
        WritePair("BasicData/DataBase", spec);
        Database db;
        ASSERT_TRUE(LoadDatabase(db, "BasicData/DataBase")) << int(version);
        const DbTypeDef& def = db.typeDefs[0];
        EXPECT_EQ(def.fieldTexts, (std::vector<std::string>{"hit points", "", "magic"}));
        EXPECT_EQ(def.fieldTextLists[0], (std::vector<std::string>{"a", "b"}));
        EXPECT_EQ(def.fieldNumberLists[1], (std::vector<int32_t>{4, 5, 6}));
        EXPECT_EQ(def.fieldDefaults, (std::vector<int32_t>{10, 0, 3}));
        EXPECT_EQ(def.fieldSettingBytes[2], version == 0xC0 ? 0 : 2);
    }
}

TEST_F(DatabaseFileTest, OldestVersionTakesTheDefinitionLayoutThatReadsToTheEnd) {
    // Beside a ".dat" of version 0xC0 some ".project" files end each definition after its type
    // text. Two types, so that the lists of the first would swallow the second if misread.
    for (bool endAfterTypeText : {false, true}) {
        DbFileSpec spec;
        DbTypeSpec weapon = HeroType();
        weapon.name = "Weapon";
        weapon.fieldTexts = {"attack"};
        spec.types = {HeroType(), weapon};
        spec.version = 0xC0;
        spec.trailer = 0xC0;
        spec.definitionsEndAfterTypeText = endAfterTypeText;
        WritePair("BasicData/DataBase", spec);
        Database db;
        ASSERT_TRUE(LoadDatabase(db, "BasicData/DataBase")) << endAfterTypeText;
        ASSERT_EQ(db.typeDefs.size(), 2u);
        EXPECT_EQ(db.TypeName(1), "Weapon");
        EXPECT_EQ(db.FieldName(1, 2), "MP");
        EXPECT_EQ(db.DataName(1, 1, 0), "second");
        EXPECT_EQ(db.typeDefs[1].typeText, "type text");
        EXPECT_EQ(db.typeDefs[1].fieldTexts[0], endAfterTypeText ? "" : "attack");
        EXPECT_EQ(db.typeDefs[0].fieldDefaults, (std::vector<int32_t>{endAfterTypeText ? 0 : 10, 0,
                                                                      endAfterTypeText ? 0 : 3}));
    }
}

TEST_F(DatabaseFileTest, EntryCountsAreCappedWhateverBytesAnEntryTakes) {
    // Entries of a type without fields take no bytes: the fixed limits bound them, in ".dat"
    // files and in save part F alike.
    auto emptyType = [](int entries) {
        DbTypeSpec type;
        type.name = "Flags";
        type.entries.resize(static_cast<size_t>(entries));
        return type;
    };
    struct Case {
        const char* what;
        std::vector<DbTypeSpec> types;
        bool loads;
    };
    const Case cases[] = {
        {"three entries and no bytes after them but the trailer", {emptyType(3)}, true},
        {"the limit of one type", {emptyType(kMaxDatabaseEntries)}, true},
        {"one entry beyond the limit of one type", {emptyType(kMaxDatabaseEntries + 1)}, false},
        {"more entries over all types than a database holds",
         std::vector<DbTypeSpec>(kMaxDatabaseEntriesInAll / kMaxDatabaseEntries + 1, emptyType(kMaxDatabaseEntries)),
         false},
        {"more types than a database holds", std::vector<DbTypeSpec>(kMaxDatabaseTypes + 1, emptyType(0)), false},
    };
    for (const Case& c : cases) {
        DbFileSpec spec;
        spec.types = c.types;
        WritePair("BasicData/CDataBase", spec);
        Database db;
        EXPECT_EQ(LoadDatabase(db, "BasicData/CDataBase"), c.loads) << c.what;
        if (c.loads) {
            EXPECT_EQ(db.DataCount(0), static_cast<int>(c.types[0].entries.size())) << c.what;
        }

        // The same tables as part F: marker, type count, then per table -2, source, field count,
        // codes and entry count.
        testsupport::ByteWriter part;
        part.Int8(111).Int32(static_cast<int32_t>(c.types.size()));
        for (const DbTypeSpec& type : c.types)
            part.Int32(-2).Int32(0).Int32(0).Int32(static_cast<int32_t>(type.entries.size()));
        SaveDataCursor.LoadForReading(part.Data());
        Database fromSave;
        EXPECT_EQ(fromSave.ReadSave(), c.loads) << c.what;
        EXPECT_EQ(SaveDataCursor.overrun, !c.loads) << c.what;
        EXPECT_FALSE(DatabaseViaSaveCursor);
    }
}

TEST_F(DatabaseFileTest, DefinitionsThatDoNotFitTheirFieldsAreRefused) {
    struct Case {
        const char* what;
        void (*change)(DbTypeSpec&);
        bool loads;
    };
    const Case cases[] = {
        {"100 setting bytes",
         [](DbTypeSpec& t) {
             t.defaultSettingBytes = false;
             t.settingBytes.assign(100, 1);
         },
         true},
        {"101 setting bytes",
         [](DbTypeSpec& t) {
             t.defaultSettingBytes = false;
             t.settingBytes.assign(101, 1);
         },
         false},
        {"more field texts than fields", [](DbTypeSpec& t) { t.fieldTexts.assign(4, "x"); }, false},
        {"more text lists than fields", [](DbTypeSpec& t) { t.fieldTextLists.assign(4, {"x"}); }, false},
        {"more number lists than fields", [](DbTypeSpec& t) { t.fieldNumberLists.assign(4, {1}); }, false},
        {"more defaults than fields", [](DbTypeSpec& t) { t.extraDefaults = {7}; }, false},
    };
    for (const Case& c : cases) {
        DbFileSpec spec;
        DbTypeSpec type = HeroType();
        c.change(type);
        spec.types = {type};
        WritePair("BasicData/DataBase", spec);
        Database db;
        testing::internal::CaptureStderr();
        EXPECT_EQ(LoadDatabase(db, "BasicData/DataBase"), c.loads) << c.what;
        const std::string messages = testing::internal::GetCapturedStderr();
        EXPECT_EQ(messages.find("[MsgBox]") != std::string::npos, !c.loads) << c.what << messages;
    }
}

TEST_F(DatabaseFileTest, DefinitionAndTableCountsAreCompared) {
    // Three tables, but definitions for the first only: the others get empty definitions, so that
    // names, defaults and data misses never reach past the definitions.
    DbFileSpec tables;
    tables.types = {HeroType(), HeroType(), HeroType()};
    DbFileSpec definitions;
    definitions.types = {HeroType()};
    auto dat = testsupport::DatabaseDatFile(tables);
    auto project = testsupport::DatabaseProjectFile(definitions);
    tmp_.Write("Data/BasicData/DataBase.dat", dat.data(), dat.size());
    tmp_.Write("Data/BasicData/DataBase.project", project.data(), project.size());
    Database db;
    db.kind = 0;
    ASSERT_TRUE(LoadDatabase(db, "BasicData/DataBase"));
    EXPECT_EQ(db.TypeCount(), 3);
    ASSERT_EQ(db.typeDefs.size(), 3u);
    EXPECT_EQ(db.TypeName(2), "");
    EXPECT_EQ(db.FieldName(2, 1), "×NoData");
    testing::internal::CaptureStderr();
    EXPECT_EQ(GetDatabaseInt(db, 2, 9, 0), 0);  // a data miss: no default for the field
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(GetDatabaseInt(db, 2, 1, 2), 6);

    // More definitions than tables: the tables decide the type count.
    dat = testsupport::DatabaseDatFile(definitions);
    project = testsupport::DatabaseProjectFile(tables);
    tmp_.Write("Data/BasicData/DataBase.dat", dat.data(), dat.size());
    tmp_.Write("Data/BasicData/DataBase.project", project.data(), project.size());
    Database fewer;
    ASSERT_TRUE(LoadDatabase(fewer, "BasicData/DataBase"));
    EXPECT_EQ(fewer.TypeCount(), 1);
    EXPECT_EQ(fewer.DataCount(2), -1);
    EXPECT_EQ(fewer.FieldCount(2), 0);
}

TEST_F(DatabaseFileTest, BadVersionAndDamagedFilesFailCleanly) {
    DbFileSpec spec;
    spec.types = {HeroType()};
    spec.version = 0xB0;
    WritePair("BasicData/DataBase", spec);
    Database db;
    EXPECT_FALSE(LoadDatabase(db, "BasicData/DataBase"));

    spec.version = 0xC2;
    spec.trailer = 0x00;
    WritePair("BasicData/DataBase", spec);
    EXPECT_FALSE(LoadDatabase(db, "BasicData/DataBase"));

    // Cut short anywhere inside the tables, and a huge entry count: never read past the file.
    spec.trailer = 0xC2;
    auto full = testsupport::DatabaseDatFile(spec);
    auto project = testsupport::DatabaseProjectFile(spec);
    tmp_.Write("Data/BasicData/DataBase.project", project.data(), project.size());
    for (size_t cut = 10; cut < full.size(); cut += 3) {
        tmp_.Write("Data/BasicData/DataBase.dat", full.data(), cut);
        Database damaged;
        EXPECT_FALSE(LoadDatabase(damaged, "BasicData/DataBase")) << cut;
    }
    auto huge = full;
    // The entry count of the only table: header, version, type count, marker, source, field
    // count and three codes come first.
    const size_t entryCountAt = 10 + 1 + 4 + 4 + 4 + 4 + 12;
    huge[entryCountAt + 3] = 0x7F;
    tmp_.Write("Data/BasicData/DataBase.dat", huge.data(), huge.size());
    Database damaged;
    EXPECT_FALSE(LoadDatabase(damaged, "BasicData/DataBase"));

    // A ".project" cut short, or with a huge definition, field or data-name count.
    tmp_.Write("Data/BasicData/DataBase.dat", full.data(), full.size());
    for (size_t cut = 0; cut < project.size(); cut += 5) {
        tmp_.Write("Data/BasicData/DataBase.project", project.data(), cut);
        Database cutProject;
        EXPECT_FALSE(LoadDatabase(cutProject, "BasicData/DataBase")) << cut;
    }
    // The definition count, then (after the type name "Hero") the field count, and after the
    // three field names the data-name count.
    const size_t fieldCountAt = 4 + 4 + 5;
    const size_t dataCountAt = fieldCountAt + 4 + (4 + 3) + (4 + 5) + (4 + 3);
    ASSERT_EQ(project.at(fieldCountAt), 3);
    ASSERT_EQ(project.at(dataCountAt), 2);
    for (size_t at : {size_t{0}, fieldCountAt, dataCountAt}) {
        for (int32_t value : {0x7FFFFFFF, -1}) {
            auto patched = project;
            for (int i = 0; i < 4; ++i) patched[at + i] = static_cast<uint8_t>(static_cast<uint32_t>(value) >> (8 * i));
            tmp_.Write("Data/BasicData/DataBase.project", patched.data(), patched.size());
            Database hugeProject;
            EXPECT_FALSE(LoadDatabase(hugeProject, "BasicData/DataBase")) << at << " " << value;
        }
    }
}

// Entries, field codes, definitions and their per-field lists cost many times their stored bytes
// (a field name of 5 bytes takes over 200 across a definition's lists); each ".dat" and ".project"
// charges what it makes to its own budget first. The charge covers what the records take, and a
// file whose records need more than its budget is refused as damaged.
TEST_F(DatabaseFileTest, FilesWhoseRecordsPassTheMemoryBudgetAreRefused) {
    constexpr int64_t kText = sizeof(std::string), kWide = sizeof(std::u16string);
    struct Case {
        const char* what;
        DbTypeSpec type;
        // Which file holds the records, and what they take at the least.
        bool inProject;
        int64_t held;
    };
    std::vector<Case> cases(3);
    cases[0].what = "entries of string fields";
    for (int f = 0; f < 10; ++f) cases[0].type.fields.push_back({"", true});
    cases[0].type.entries.assign(2000, {{}, std::vector<std::string>(10)});
    cases[0].held = 2000 * (static_cast<int64_t>(sizeof(DbDataEntry)) + 10 * kText);
    cases[1].what = "field names and the lists of every field";
    cases[1].type.fields.assign(5000, {"", false});
    cases[1].type.defaultSettingBytes = false;
    cases[1].inProject = true;
    cases[1].held = 5000 * (2 * kText + 2 * kWide + 3 * static_cast<int64_t>(sizeof(std::vector<int32_t>)) + 4);
    cases[2].what = "data names";
    cases[2].type.dataNames.assign(5000, "");
    cases[2].inProject = true;
    cases[2].held = 5000 * (kText + kWide);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DbFileSpec spec;
        spec.types = {c.type};
        WritePair("BasicData/DataBase", spec);
        Database db;
        bool loaded = false;
        const int64_t charged = testsupport::BytesChargedBy([&] { loaded = LoadDatabase(db, "BasicData/DataBase"); });
        ASSERT_TRUE(loaded);
        EXPECT_GE(charged, c.held);

        const size_t fileSize = c.inProject ? testsupport::DatabaseProjectFile(spec).size()
                                            : testsupport::DatabaseDatFile(spec).size();
        testsupport::MemoryBudgetScope tooSmall(static_cast<int64_t>(fileSize) + c.held - 1);
        Database refused;
        testing::internal::CaptureStderr();
        EXPECT_FALSE(LoadDatabase(refused, "BasicData/DataBase"));
        EXPECT_NE(testing::internal::GetCapturedStderr().find("[MsgBox]"), std::string::npos);
    }
}

// The databases of a large game stay far within the budget: 50 types of 100 entries and 20 fields,
// half of them texts, cost less than a twentieth of it.
TEST_F(DatabaseFileTest, AGamesDatabaseLoadsWellWithinTheBudget) {
    DbFileSpec spec;
    for (int t = 0; t < 50; ++t) {
        DbTypeSpec type;
        type.name = "Type " + std::to_string(t);
        for (int f = 0; f < 20; ++f) type.fields.push_back({"Field " + std::to_string(f), f % 2 == 1, f});
        for (int d = 0; d < 100; ++d) {
            type.dataNames.push_back("Entry " + std::to_string(d));
            type.entries.push_back({std::vector<int32_t>(10, d), std::vector<std::string>(10, "A short text value")});
        }
        spec.types.push_back(type);
    }
    WritePair("BasicData/DataBase", spec);
    Database db;
    bool loaded = false;
    const int64_t charged = testsupport::BytesChargedBy([&] { loaded = LoadDatabase(db, "BasicData/DataBase"); });
    ASSERT_TRUE(loaded);
    EXPECT_EQ(db.DataCount(49), 100);
    EXPECT_EQ(db.FieldName(49, 19), "Field 19");
    const int64_t files = static_cast<int64_t>(testsupport::DatabaseDatFile(spec).size() +
                                               testsupport::DatabaseProjectFile(spec).size());
    EXPECT_LT(20 * (files + charged), kDataFileMemoryBudget);
}

TEST_F(DatabaseFileTest, MissingFileEndsTheProgram) {
    Database db;
    EXPECT_EXIT(LoadDatabase(db, "BasicData/Nothing"), ::testing::ExitedWithCode(1), "");
}

TEST_F(DatabaseFileTest, SavePartFRoundTripBringsOldSavesUpToTheGameLayout) {
    // The game as it is now: the variable database's type has two more int fields than the save.
    DbFileSpec now;
    DbTypeSpec type = HeroType();
    type.fields.push_back({"Gold", false, 50});
    type.fields.push_back({"Level", false, 1});
    for (auto& e : type.entries) {
        e.ints.push_back(0);
        e.ints.push_back(0);
    }
    now.types = {type};
    now.protectedForm = true;
    now.protectionByte = 0x91;
    WritePair("BasicData/CDataBase", now);
    DbFileSpec others;
    others.types = {HeroType()};
    WritePair("BasicData/DataBase", others);
    WritePair("BasicData/SysDataBase", others);
    LoadAllDatabases(false);
    ASSERT_EQ(VariableDbFieldKinds.size(), 1u);
    EXPECT_EQ(VariableDbFieldKinds[0], (std::vector<int32_t>{1, 2, 1, 1, 1}));

    // A save written before the two fields were added.
    Database old;
    ASSERT_TRUE(LoadDatabase(old, "BasicData/DataBase"));
    SetDatabaseString(old, 0, 1, 1, "Saved");
    SaveDataCursor.StartWriting(true);
    old.WriteSave();
    const int32_t size = SaveDataCursor.position;
    SaveDataCursor.StartWriting(false, static_cast<size_t>(size));
    old.WriteSave();
    EXPECT_EQ(SaveDataCursor.position, size);

    SaveDataCursor.LoadForReading(SaveDataCursor.buffer);
    SaveFormatVersion = 142;
    ASSERT_TRUE(VariableDatabase.ReadSave());
    EXPECT_FALSE(SaveDataCursor.overrun);
    EXPECT_EQ(GetDatabaseString(VariableDatabase, 0, 1, 1), "Saved");
    EXPECT_EQ(VariableDatabase.FieldCount(0), 5);
    EXPECT_EQ(GetDatabaseInt(VariableDatabase, 0, 0, 3), 50);
    EXPECT_EQ(GetDatabaseInt(VariableDatabase, 0, 1, 4), 1);
    EXPECT_EQ(VariableDatabase.FieldName(0, 3), "Gold");  // definitions deciphered with the right byte

    // A save with a huge type or entry count, or cut short, fails with the overrun flag.
    const std::vector<uint8_t> whole = SaveDataCursor.buffer;
    // After the marker byte: the type count; then marker, source, field count, three codes.
    ASSERT_EQ(whole.at(1), 1);
    ASSERT_EQ(whole.at(1 + 4 + 12 + 12), 2);
    for (size_t at : {size_t{1}, size_t{1 + 4 + 12 + 12}}) {
        auto patched = whole;
        patched[at + 3] = 0x7F;
        SaveDataCursor.LoadForReading(patched);
        EXPECT_FALSE(VariableDatabase.ReadSave()) << at;
        EXPECT_TRUE(SaveDataCursor.overrun) << at;
    }
    auto bytes = whole;
    bytes.resize(bytes.size() - 2);
    SaveDataCursor.LoadForReading(bytes);
    EXPECT_FALSE(VariableDatabase.ReadSave());
    EXPECT_TRUE(SaveDataCursor.overrun);
    EXPECT_FALSE(DatabaseViaSaveCursor);
}

TEST_F(DatabaseFileTest, SavePartFDecodesDefinitionsAsTheLoaderDid) {
    // The user database is protected with one byte, the variable database with another that
    // happens to be 0; its text is in the game's code page and its version is the oldest. The save
    // must read the variable database's definitions with its own byte, encoding and layout,
    // whatever file was read last.
    CodePageSlot = 1;
    DbFileSpec user;
    user.types = {HeroType()};
    user.protectedForm = true;
    user.protectionByte = 0x35;
    DbFileSpec variable;
    DbTypeSpec type = HeroType();
    type.fields[2].name = "\x82\xA0";  // "あ" in code page 932
    variable.types = {type};
    variable.protectedForm = true;
    variable.protectionByte = 0;
    variable.utf8 = false;
    variable.version = 0xC0;
    variable.trailer = 0xC0;
    WritePair("BasicData/DataBase", user);
    WritePair("BasicData/SysDataBase", user);
    WritePair("BasicData/CDataBase", variable);
    LoadAllDatabases(false);
    ASSERT_EQ(VariableDatabase.FieldName(0, 2), "\xE3\x81\x82");
    EXPECT_EQ(UserProtectionByte, 0x35);

    // The save's bytes round-trip exactly.
    SetDatabaseString(VariableDatabase, 0, 1, 1, "Saved");
    SaveDataCursor.StartWriting(true);
    VariableDatabase.WriteSave();
    SaveDataCursor.StartWriting(false, static_cast<size_t>(SaveDataCursor.position));
    VariableDatabase.WriteSave();
    const std::vector<uint8_t> saved = SaveDataCursor.buffer;

    VariableDatabase.typeDefs.clear();
    Database other;  // a UTF-8 ".dat" of a later version was read since
    ASSERT_TRUE(LoadDatabase(other, "BasicData/SysDataBase"));
    SaveDataCursor.LoadForReading(saved);
    SaveFormatVersion = 142;
    ASSERT_TRUE(VariableDatabase.ReadSave());
    EXPECT_EQ(VariableDatabase.TypeName(0), "Hero");
    EXPECT_EQ(VariableDatabase.FieldName(0, 2), "\xE3\x81\x82");
    EXPECT_EQ(VariableDatabase.typeDefs[0].fieldDefaults, (std::vector<int32_t>{10, 0, 3}));
    EXPECT_EQ(DatabaseFileVersion, 0xC2);  // still that of the last ".dat" read
    EXPECT_EQ(GetDatabaseString(VariableDatabase, 0, 1, 1), "Saved");

    SaveDataCursor.StartWriting(true);
    VariableDatabase.WriteSave();
    SaveDataCursor.StartWriting(false, static_cast<size_t>(SaveDataCursor.position));
    VariableDatabase.WriteSave();
    EXPECT_EQ(SaveDataCursor.buffer, saved);
}

// Entries of a type without fields take no bytes in a file or a save, so a small one may hold a
// million of them: such an entry keeps no storage, whether read from a ".dat" or from part F or
// added by an event, and part F is written as before.
TEST_F(DatabaseFileTest, EntriesWithoutFieldsKeepNoStorage) {
    DbTypeSpec flags;
    flags.name = "Flags";
    flags.entries.resize(4);
    DbTypeSpec counters;
    counters.name = "Counters";
    counters.fields = {{"Count", false, 3}};
    counters.entries = {{{1}, {}}, {{2}, {}}};
    DbTypeSpec names;
    names.name = "Names";
    names.fields = {{"Name", true}};
    names.entries = {{{}, {"Ann"}}};
    DbFileSpec spec;
    spec.types = {flags, counters, names};
    for (const char* stem : {"BasicData/DataBase", "BasicData/SysDataBase", "BasicData/CDataBase"})
        WritePair(stem, spec);
    // The entries of the three types hold storage for nothing, for ints only, for strings only.
    auto expectBare = [](const char* what) {
        SCOPED_TRACE(what);
        ASSERT_EQ(VariableDatabase.TypeCount(), 3);
        for (int t = 0; t < 3; ++t) {
            for (const DbDataEntry& entry : VariableDatabase.tables[t].entries) {
                EXPECT_EQ(entry.ints.capacity() == 0, t != 1) << t;
                EXPECT_EQ(entry.strings.capacity() == 0, t != 2) << t;
            }
        }
    };
    LoadAllDatabases(false);
    expectBare("loaded");

    SaveDataCursor.StartWriting(true);
    VariableDatabase.WriteSave();
    SaveDataCursor.StartWriting(false, static_cast<size_t>(SaveDataCursor.position));
    VariableDatabase.WriteSave();
    EXPECT_EQ(SaveDataCursor.buffer, testsupport::DatabaseSavePart(spec));
    SaveDataCursor.LoadForReading(SaveDataCursor.buffer);
    ASSERT_TRUE(VariableDatabase.ReadSave());
    expectBare("read from a save");

    VariableDatabase.SetDataCount(0, 10);
    ASSERT_TRUE(InsertVariableDatabaseData(0, 0, 2));
    ASSERT_TRUE(CopyVariableDatabaseData(0, 20, 1));
    VariableDatabase.SetDataCount(1, 5);
    EXPECT_EQ(VariableDatabase.DataCount(0), 21);
    EXPECT_EQ(GetDatabaseInt(VariableDatabase, 1, 4, 0), 3);
    EXPECT_EQ(GetDatabaseString(VariableDatabase, 2, 0, 0), "Ann");
    expectBare("grown by events");
    SaveDataCursor = SaveCursor();
}

TEST(ApplyDatabaseFieldKinds, RenumbersCodesAndExtendsEntries) {
    Database db;
    db.tables.resize(1);
    db.typeDefs.resize(1);
    db.tables[0].fieldCodes = {1000, 2000};
    db.tables[0].entries = {DbDataEntry{{7}, {"a"}, {}}};
    ApplyDatabaseFieldKinds(db, 0, {2, 1, 1, 2}, 4, {0, 0, 42, 0});
    EXPECT_EQ(db.tables[0].fieldCodes, (std::vector<int32_t>{2000, 1000, 1001, 2001}));
    EXPECT_EQ(db.tables[0].entries[0].ints, (std::vector<int32_t>{7, 42}));
    EXPECT_EQ(db.tables[0].entries[0].strings, (std::vector<std::string>{"a", ""}));
    EXPECT_EQ(db.typeDefs[0].fieldNames.size(), 4u);
}

TEST_F(DatabaseFileTest, SavesBeforeFormat125UpgradeTheirCodePageTexts) {
    // A save of an old code-page game: its cell holds "あ", an older "\\E" (no length byte) and an
    // older "\\ax[" whose payload holds 0x8B, a lead byte in code page 932.
    CodePageSlot = 1;
    DbFileSpec spec;
    spec.types = {HeroType()};
    WritePair("BasicData/DataBase", spec);
    WritePair("BasicData/SysDataBase", spec);
    WritePair("BasicData/CDataBase", spec);
    LoadAllDatabases(false);
    const std::string older("\x82\xA0\x01\x05\x01\x1D\x8B\x16\x01\x82\xA2", 11);
    SetDatabaseString(VariableDatabase, 0, 1, 1, older);
    SaveDataCursor.StartWriting(true);
    VariableDatabase.WriteSave();
    SaveDataCursor.StartWriting(false, static_cast<size_t>(SaveDataCursor.position));
    VariableDatabase.WriteSave();

    SaveDataCursor.LoadForReading(SaveDataCursor.buffer);
    SaveDataCursor.isUtf8 = 0;
    SaveFormatVersion = 124;
    const bool read = VariableDatabase.ReadSave();
    SaveDataCursor.isUtf8 = 1;
    SaveFormatVersion = 142;
    ASSERT_TRUE(read);
    EXPECT_EQ(GetDatabaseString(VariableDatabase, 0, 1, 1),
              "\xE3\x81\x82" + std::string("\x01\x02\x05\x01\x05\x1D\x8B\x16\x01", 9) + "\xE3\x81\x84");
    EXPECT_EQ(VariableDatabase.TypeName(0), "Hero");
}

}  // namespace
