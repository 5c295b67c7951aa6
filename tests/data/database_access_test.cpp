#include "data/database_access.h"

#include <gtest/gtest.h>

#include <functional>

#include "core/error_front.h"

namespace {

// A database of one type with an int field (default 9) and a string field, and three entries.
Database MakeDatabase(int kind) {
    Database db;
    db.kind = kind;
    db.tables.resize(1);
    db.typeDefs.resize(1);
    db.tables[0].fieldCodes = {1000, 2000};
    db.tables[0].entries.assign(3, DbDataEntry{{1}, {"s"}, {}});
    db.typeDefs[0].fieldDefaults = {9, 0};
    db.typeDefs[0].dataNames = {"a", "b", "c"};
    db.typeDefs[0].fieldNames = {"Int", "Str"};
    return db;
}

class DatabaseAccessTest : public ::testing::Test {
protected:
    void SetUp() override {
        ErrorPopupHistory().clear();
        DatabaseAccessError = 0;
    }
    // The accesses outside the data set the flag; the next test's game would report it.
    void TearDown() override { DatabaseAccessError = 0; }
    // Whether the last call showed a popup; clears the record.
    bool Shown() {
        bool shown = !ErrorPopupHistory().empty();
        ErrorPopupHistory().clear();
        return shown;
    }
};

TEST_F(DatabaseAccessTest, GetterErrorTable) {
    Database user = MakeDatabase(0);
    Database variable = MakeDatabase(1);
    // Tables without definitions (built by hand, not loaded): a data miss has no default to read.
    Database noDefinitions = MakeDatabase(0);
    noDefinitions.typeDefs.clear();
    struct Case {
        Database* db;
        int t, d, f;
        int32_t intResult;
        std::string stringResult;
        bool message;
    } cases[] = {
        {&user, 0, 1, 0, 1, "<<ERROR>>", false},      // int field: string read is a silent error
        {&user, 0, 1, 1, 0, "s", false},              // string field: int read is a silent 0
        {&user, 1, 0, 0, 0, "<<ERROR>>", true},       // no such type
        {&user, -1, 0, 0, 0, "<<ERROR>>", true},
        {&user, 0, 5, 0, 9, "<<ERROR>>", true},       // no such data: the default, with a message
        {&variable, 0, 5, 0, 9, "<<ERROR>>", false},  // ...silently in the variable database
        {&variable, 0, 5, 1, 0, "", false},           // a string field gives an empty text there
        {&user, 0, 0, 2, 0, "<<ERROR>>", true},       // no such field
        {&noDefinitions, 0, 5, 0, 0, "<<ERROR>>", true},
        {&noDefinitions, 0, 1, 0, 1, "<<ERROR>>", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(GetDatabaseInt(*c.db, c.t, c.d, c.f), c.intResult) << c.t << "/" << c.d << "/" << c.f;
        EXPECT_EQ(Shown(), c.message) << c.t << "/" << c.d << "/" << c.f;
        EXPECT_EQ(GetDatabaseString(*c.db, c.t, c.d, c.f), c.stringResult) << c.t << "/" << c.d << "/" << c.f;
        EXPECT_EQ(Shown(), c.message);
        EXPECT_EQ(DatabaseAccessError, c.message ? 1 : 0);
        DatabaseAccessError = 0;
    }
}

TEST_F(DatabaseAccessTest, SettersStoreOnlyIntoTheirKind) {
    Database db = MakeDatabase(0);
    EXPECT_TRUE(SetDatabaseInt(db, 0, 2, 0, 77));
    EXPECT_EQ(GetDatabaseInt(db, 0, 2, 0), 77);
    EXPECT_FALSE(SetDatabaseInt(db, 0, 2, 1, 5));
    EXPECT_TRUE(SetDatabaseString(db, 0, 2, 1, "x"));
    EXPECT_FALSE(SetDatabaseString(db, 0, 2, 0, "x"));
    EXPECT_EQ(GetDatabaseString(db, 0, 2, 1), "x");
    // Cells that do not exist are refused, never written.
    EXPECT_FALSE(SetDatabaseInt(db, 0, 3, 0, 1));
    EXPECT_FALSE(SetDatabaseString(db, 4, 0, 1, "x"));
    EXPECT_FALSE(Shown());
}

TEST_F(DatabaseAccessTest, AVariableDatabaseWithoutTablesReportsAndRefuses) {
    Database empty;
    empty.kind = 1;
    EXPECT_EQ(GetDatabaseInt(empty, 0, 0, 0), 0);
    EXPECT_TRUE(Shown());
    EXPECT_FALSE(SetDatabaseInt(empty, 0, 0, 0, 1));
    EXPECT_TRUE(Shown());
    EXPECT_FALSE(SetDatabaseString(empty, 0, 0, 0, "x"));
    EXPECT_EQ(DatabaseAccessError, 1);
}

TEST_F(DatabaseAccessTest, DataNamesFollowTheirSourcesWithALoopGuard) {
    Database system = MakeDatabase(2);
    Database user = MakeDatabase(0);
    for (Database* db : {&system, &user}) {
        db->systemDatabase = &system;
        db->userDatabase = &user;
    }
    // Source 2 walks back over other types of source 2 to the first of another source.
    user.tables.resize(4);
    user.typeDefs.resize(4, user.typeDefs[0]);
    for (int t = 1; t < 4; ++t) user.tables[t].dataNameSource = 2;
    EXPECT_EQ(user.DataName(3, 2, 0), "c");
    user.tables[0].dataNameSource = 2;  // nothing before type 0
    EXPECT_EQ(user.DataName(3, 2, 0), "×NoData");

    // Two sources pointing at each other across databases: equal sources stop at once, different
    // ones bounce until the depth guard.
    user.tables[0].dataNameSource = 10000;  // system type 0
    system.tables[0].dataNameSource = 10000;
    EXPECT_EQ(user.DataName(0, 1, 0), "×NoData");
    system.tables[0].dataNameSource = 20000;  // user type 0
    EXPECT_EQ(user.DataName(0, 1, 0), "×LoopError");
    EXPECT_EQ(user.DataName(0, 7, 0), "×NoData");
    user.tables[0].dataNameSource = 30000;  // no variable database attached
    EXPECT_EQ(user.DataName(0, 1, 0), "");
}

class VariableDatabaseShape : public DatabaseAccessTest {
protected:
    void SetUp() override {
        DatabaseAccessTest::SetUp();
        VariableDatabase = MakeDatabase(1);
    }
    void TearDown() override { VariableDatabase = Database(); }
};

TEST_F(VariableDatabaseShape, InsertRemoveAndCopy) {
    SetDatabaseInt(VariableDatabase, 0, 1, 0, 50);
    ASSERT_TRUE(InsertVariableDatabaseData(0, 1, 2));
    EXPECT_EQ(VariableDatabase.DataCount(0), 5);
    EXPECT_EQ(GetDatabaseInt(VariableDatabase, 0, 1, 0), 9);  // new entries take the default
    EXPECT_EQ(GetDatabaseInt(VariableDatabase, 0, 3, 0), 50);

    ASSERT_TRUE(InsertVariableDatabaseData(0, 8, 1));  // grows to 8 first, then inserts
    EXPECT_EQ(VariableDatabase.DataCount(0), 9);
    EXPECT_FALSE(InsertVariableDatabaseData(0, 0, kMaxDatabaseEntries));
    EXPECT_FALSE(InsertVariableDatabaseData(0, -1, 1));

    ASSERT_TRUE(RemoveVariableDatabaseData(0, 1, 2));
    EXPECT_EQ(GetDatabaseInt(VariableDatabase, 0, 1, 0), 50);
    EXPECT_FALSE(RemoveVariableDatabaseData(0, 7, 1));
    EXPECT_TRUE(RemoveVariableDatabaseData(0, 5, 100));  // a range past the end removes what is there
    EXPECT_EQ(VariableDatabase.DataCount(0), 5);

    ASSERT_TRUE(CopyVariableDatabaseData(0, 12, 1));
    EXPECT_EQ(VariableDatabase.DataCount(0), 13);
    EXPECT_EQ(GetDatabaseInt(VariableDatabase, 0, 12, 0), 50);
    EXPECT_FALSE(CopyVariableDatabaseData(0, kMaxDatabaseEntries, 1));
    EXPECT_FALSE(CopyVariableDatabaseData(0, 1, 13));
}

TEST_F(VariableDatabaseShape, InitResetsToDefaultsAndReportsBadNumbers) {
    SetDatabaseInt(VariableDatabase, 0, 0, 0, 5);
    SetDatabaseString(VariableDatabase, 0, 0, 1, "x");
    InitVariableDatabaseData(0, 0);
    EXPECT_EQ(GetDatabaseInt(VariableDatabase, 0, 0, 0), 9);
    EXPECT_EQ(GetDatabaseString(VariableDatabase, 0, 0, 1), "");
    EXPECT_FALSE(Shown());
    InitVariableDatabaseData(3, -1);
    EXPECT_EQ(ErrorPopupHistory().size(), 2u);
    ErrorPopupHistory().clear();
    InitVariableDatabaseData(0, 99);  // past the last entry: silently nothing
    EXPECT_FALSE(Shown());
}

// A type with a great many field codes (codes of no kind take no bytes in its entries, so a small
// file may give a type a million of them): growing it, shrinking it, resetting it and bringing a
// saved type up to the game's fields walk its codes (or its new fields) a few times, however many
// entries it holds.
TEST_F(VariableDatabaseShape, ChangesToATypeWalkItsFieldCodesOnceNotOncePerEntry) {
    constexpr size_t kCodes = 1000;
    constexpr int kEntries = 1000;
    struct Case {
        const char* what;
        std::function<void()> change;
        std::function<void()> check;
    };
    const Case cases[] = {
        {"grown", [] { VariableDatabase.SetDataCount(0, kEntries + 10); },
         [] {
             EXPECT_EQ(GetDatabaseInt(VariableDatabase, 0, kEntries - 1, 0), 1);
             EXPECT_EQ(GetDatabaseInt(VariableDatabase, 0, kEntries + 9, 0), 9);
             EXPECT_EQ(GetDatabaseString(VariableDatabase, 0, kEntries + 9, 1), "");
         }},
        {"shrunk", [] { VariableDatabase.SetDataCount(0, kEntries / 2); },
         [] {
             EXPECT_EQ(VariableDatabase.DataCount(0), kEntries / 2);
             EXPECT_EQ(GetDatabaseString(VariableDatabase, 0, kEntries / 2 - 1, 1), "s");
         }},
        {"reset to its entries at load", [] { ResetVariableDatabaseType(0, kEntries - 1); },
         [] {
             EXPECT_EQ(VariableDatabase.DataCount(0), kEntries - 1);
             for (int d : {0, kEntries - 2}) {
                 EXPECT_EQ(GetDatabaseInt(VariableDatabase, 0, d, 0), 9) << d;
                 EXPECT_EQ(GetDatabaseString(VariableDatabase, 0, d, 1), "") << d;
             }
         }},
        {"brought up to more fields",
         [] {
             // The game's layout: the type's fields, as many more of no kind, then an int field.
             std::vector<int32_t> kinds{1, 2};
             kinds.resize(2 + 2 * kCodes, 0);
             kinds.push_back(1);
             std::vector<int32_t> defaults(kinds.size(), 0);
             defaults.back() = 4;
             ApplyDatabaseFieldKinds(VariableDatabase, 0, kinds, static_cast<int>(kinds.size()), defaults);
         },
         [] {
             const int last = VariableDatabase.FieldCount(0) - 1;
             EXPECT_EQ(last, static_cast<int>(2 + 2 * kCodes));
             EXPECT_EQ(GetDatabaseInt(VariableDatabase, 0, kEntries - 1, last), 4);
             EXPECT_EQ(GetDatabaseInt(VariableDatabase, 0, kEntries - 1, 0), 1);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        VariableDatabase = MakeDatabase(1);
        DbDataTable& table = VariableDatabase.tables[0];
        table.fieldCodes.resize(2 + kCodes, 0);
        table.entries.resize(kEntries, DbDataEntry{{1}, {"s"}, {}});
        const uint64_t before = FieldCodeWalkCount();
        c.change();
        EXPECT_LE(FieldCodeWalkCount() - before, 4 * (2 + 2 * kCodes + 1));
        c.check();
    }
    EXPECT_FALSE(Shown());
}

TEST_F(VariableDatabaseShape, ResizeTypes) {
    ResizeDatabaseTypes(VariableDatabase, 3);
    EXPECT_EQ(VariableDatabase.TypeCount(), 3);
    EXPECT_EQ(VariableDatabase.DataCount(2), 1);
    EXPECT_EQ(VariableDatabase.FieldKind(2, 0), 2);
    SetDatabaseString(VariableDatabase, 2, 0, 0, "new");
    EXPECT_EQ(GetDatabaseString(VariableDatabase, 2, 0, 0), "new");
    ResizeDatabaseTypes(VariableDatabase, 1);
    EXPECT_EQ(VariableDatabase.TypeCount(), 1);
    VariableDatabase.SetDataCount(5, 1);  // no such type: a message, nothing else
    EXPECT_TRUE(Shown());
    EXPECT_EQ(DatabaseAccessError, 0);
}

}  // namespace
