/*
 * Builds database commands as event data, runs them through an interpreter world and checks the
 * cells, variables, files and popup messages they leave behind. Small builders pack the arguments
 * and the option word, and the fixture's Run executes a list and hands back the popups, so an
 * empty result means nothing was reported. The databases, their name indexes and the variable
 * store are globals shared by the tests and the commands. The fixture therefore names and indexes
 * them before each test and clears the indexes and counts afterwards. Expected values rest on the
 * world's fill: integer field f of entry d starts as 100 * d + f, so entry 2, field 1 holds 201.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "data/database.h"
#include "data/database_access.h"
#include "data/database_loading.h"
#include "interpreter/commands/database.h"
#include "interpreter/variable_store.h"
#include "support/compiled_bytes.h"
#include "support/interpreter_world.h"
#include "support/records_writer.h"
#include "support/temp_folder.h"
#include "support/variable_numbers.h"
#include "text/compiled_text.h"

namespace {

using testsupport::kNormalVariable0;
using testsupport::kStringVariable0;

using test_support::ToHex;
using testsupport::Command;

constexpr int32_t kDatabase = 250;
constexpr int32_t kDatabaseCsv = 251;
constexpr int32_t kInsertRemove = 252;

// The option word of the database commands.
constexpr int kIndirect = 1;
// The value comes from the command's first string instead of from the side argument.
constexpr int kText = 2;
// The order gives the numbers packed into the option word. kAtLeast keeps the larger of cell and
// value, kAtMost the smaller.
enum Assign { kSet, kAddTo, kSubFrom, kMulBy, kDivBy, kRemBy, kAtLeast, kAtMost };
// The order matters twice: it is the code in the option word and the first subscript of the
// DatabaseXIndexByName arrays. The tests use 3 and 5 as codes that name no database.
enum Db { kVariableDb, kSystemDb, kUserDb };
// Bit 12 has a different meaning for each command: read for kDatabase, export for kDatabaseCsv and
// remove for kInsertRemove. Without it those commands write, import and insert.
constexpr int kRead = 1 << 12;
// The by-name bits make a command look up strings 1, 2 and 3 (type, entry, field) in place of its
// numbers, and this needs at least four strings.
constexpr int kTypeByName = 1 << 16;
constexpr int kDataByName = 1 << 17;
constexpr int kFieldByName = 1 << 18;
constexpr int kExport = 1 << 12;
constexpr int kRemove = 1 << 12;
constexpr int kCopy = 2 << 12;

// The mode sits in the low bits, the assignment from bit 4, the database from bit 8 and the flags
// from bit 12. Options(0, kAddTo, kSystemDb, kRead) is 0x10 + 0x100 + 0x1000 = 0x1110.
int Options(int mode, int assign, int db, int more = 0) {
    return mode | assign << 4 | db << 8 | more;
}

// The side argument is the value or source variable of a write and the receiving variable of a
// read. String 0 is the literal text, and names follow from string 1.
EventCommand Db(int t, int d, int f, int options, int side, std::vector<std::string> strings = {""}) {
    return Command(kDatabase, {t, d, f, options, side}, std::move(strings));
}
// The path takes string 0, so the names land in strings 1 to 3 just as they do for Db. The count
// goes last in the argument list although it comes third here.
EventCommand Csv(int t, int d, int count, int options, const std::string& path, std::vector<std::string> names = {}) {
    std::vector<std::string> strings = {path};
    strings.insert(strings.end(), names.begin(), names.end());
    return Command(kDatabaseCsv, {t, d, 0, options, count}, strings);
}
// The last argument is a number of entries for an insertion or removal, but the destination entry
// for a copy.
EventCommand Shape(int t, int d, int countOrTarget, int options) {
    return Command(kInsertRemove, {t, d, 0, options, countOrTarget}, {""});
}

int32_t& Normal(int i) {
    return Variables.series[0][static_cast<size_t>(i)];
}
// Grows the string variables on demand. A resize may move them, so a reference from an earlier
// call must not be kept across a call with a higher number.
std::string& Text(int i) {
    if (Variables.strings.size() <= static_cast<size_t>(i)) Variables.strings.resize(static_cast<size_t>(i) + 1);
    return Variables.strings[static_cast<size_t>(i)];
}

// The compiled form of "\c[2]", which is what a cell holds once the command's text has been
// compiled.
const std::string kRed = ControlSequence(TextControlCode::Color, 2);

// The world's databases with names: variable-database type 0 "勇者" with the fields HP, MP and
// 名前 (int, int, string; int defaults 7 and 8) and three entries; system type 2 (the sound
// effects) with five entries and the ten temporary ones.
class DatabaseCommands : public ::testing::Test {
protected:
    // The world member is constructed before this body runs, so its databases are there to be
    // named. The indexes must be built after the names are set, or lookups by name would miss
    // them. Type 0 gets five field names for its three fields, so that names beyond the real
    // fields can be read too. The counts {3, 1} stand for the loaded layout, to which a whole
    // reset returns.
    DatabaseCommands() {
        DbTypeDef& hero = VariableDatabase.typeDefs[0];
        hero.typeName = "勇者";
        hero.dataNames = {"アレク", "ブライ", "クリフト"};
        hero.fieldNames = {"HP", "MP", "名前", "予備", "技\\d[1]"};
        VariableDatabase.typeDefs[1].typeName = "宝";
        SystemDatabase.SetDataCount(2, 5 + kTemporarySoundEntries);
        BuildDatabaseNameIndexes();
        VariableDbDataCounts = {3, 1};
    }
    // The indexes and counts are globals that outlive the fixture, so names left here would still
    // be found by the next test.
    ~DatabaseCommands() override {
        for (int i = 0; i < 3; ++i) {
            DatabaseTypeIndexByName[i].clear();
            DatabaseDataIndexByName[i].clear();
            DatabaseFieldIndexByName[i].clear();
        }
        VariableDbDataCounts.clear();
    }
    std::vector<std::string> Run(std::vector<EventCommand> commands) {
        world.RunCommands(std::move(commands));
        return world.TakePopups();
    }
    int Cell(int t, int d, int f) { return GetDatabaseInt(VariableDatabase, t, d, f); }
    // Field 2 is the type's first string field. Strings are stored apart from integers, so this is
    // strings[0] of the entry.
    std::string TextCell(int t, int d) { return GetDatabaseString(VariableDatabase, t, d, 2); }

    testsupport::InterpreterWorld world;
};

// Matches a part of a popup, so the cases can leave out the rest of a message. An empty list gives
// false.
bool Holds(const std::vector<std::string>& popups, const std::string& text) {
    for (const std::string& popup : popups)
        if (popup.find(text) != std::string::npos) return true;
    return false;
}

TEST_F(DatabaseCommands, WritesTheVariableDatabaseWithEachAssignment) {
    struct Case {
        int32_t current;
        int assign;
        int32_t value, expected;
    };
    // Division by 0 leaves the 7 alone while remainder by 0 gives 0. The remainder keeps the sign
    // of the dividend (-7 by 3 is -1), and addition wraps around at the top of the range.
    // Assignment 9 is no known operation and leaves the cell as it was.
    const Case cases[] = {
        {5, kSet, 42, 42},    {5, kAddTo, 8, 13},
        {5, kSubFrom, 8, -3}, {6, kMulBy, 7, 42},
        {7, kDivBy, 0, 7},    {7, kRemBy, 0, 0},
        {-7, kRemBy, 3, -1},  {5, kAtLeast, 9, 9},
        {5, kAtMost, 9, 5},   {INT32_MAX, kAddTo, 1, INT32_MIN},
        {5, 9, 1, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.current << " op " << c.assign << " " << c.value);
        VariableDatabase.tables[0].entries[1].ints[0] = c.current;
        EXPECT_TRUE(Run({Db(0, 1, 0, Options(0, c.assign, kVariableDb), c.value)}).empty());
        EXPECT_EQ(Cell(0, 1, 0), c.expected);
    }
    // The database code of a write is not used: the variable database's cell changes.
    Normal(3) = 77;
    // The first side value is a variable number and is resolved to that variable's 77; the second,
    // 66, is taken as the literal value.
    Run({Db(0, 2, 1, Options(0, kSet, kUserDb), kNormalVariable0 + 3), Db(0, 0, 1, Options(0, kSet, kSystemDb), 66)});
    EXPECT_EQ(Cell(0, 2, 1), 77);
    EXPECT_EQ(Cell(0, 0, 1), 66);
    EXPECT_EQ(GetDatabaseInt(UserDatabase, 0, 2, 1), 201);
    // Indirect: normal variable 4 names normal variable 3.
    Normal(4) = kNormalVariable0 + 3;
    // Two steps: variable 4 holds the number of variable 3, and the 77 found there is written.
    Run({Db(0, 2, 0, Options(kIndirect, kSet, kVariableDb), kNormalVariable0 + 4)});
    EXPECT_EQ(Cell(0, 2, 0), 77);
    // A data number past the entries grows the type.
    Run({Db(0, 6, 0, Options(0, kSet, kVariableDb), 5)});
    // Writing entry 6 needs 6 + 1 = 7 entries. Those between the old end and the target are filled
    // with the defaults, hence the 7 in entry 5.
    EXPECT_EQ(VariableDatabase.DataCount(0), 7);
    EXPECT_EQ(Cell(0, 6, 0), 5);
    EXPECT_EQ(Cell(0, 5, 0), 7);
}

TEST_F(DatabaseCommands, WritesAndReadsTexts) {
    Text(1) = "アレク";
    // The first write takes its literal string and compiles it; the second appends the contents of
    // string variable 1.
    Run({Db(0, 0, 2, Options(kText, kSet, kVariableDb), 0, {"\\c[2]赤"}),
         Db(0, 0, 2, Options(0, kAddTo, kVariableDb), kStringVariable0 + 1)});
    EXPECT_EQ(TextCell(0, 0), kRed + "赤アレク");
    // The set and the add read the same cell into one variable, so its text ends up there twice.
    Run({Db(0, 0, 2, Options(0, kSet, kVariableDb, kRead), kStringVariable0 + 2),
         Db(0, 0, 2, Options(0, kAddTo, kVariableDb, kRead), kStringVariable0 + 2)});
    EXPECT_EQ(Text(2), kRed + "赤アレク" + kRed + "赤アレク");
}

TEST_F(DatabaseCommands, ReadsCellsOfEachDatabase) {
    Normal(1) = 1000;
    SystemDatabase.tables[0].entries[2].ints[1] = 5;
    // The receiving variable is the left operand of a read's assignment: variable 1 starts at 1000
    // and the 5 from the system database makes it 1005.
    Run({Db(0, 2, 1, Options(0, kSet, kUserDb, kRead), kNormalVariable0 + 2),
         Db(0, 2, 1, Options(0, kAddTo, kSystemDb, kRead), kNormalVariable0 + 1),
         Db(0, 1, 0, Options(0, kSet, kVariableDb, kRead), kNormalVariable0 + 3)});
    EXPECT_EQ(Normal(2), 201);
    EXPECT_EQ(Normal(1), 1005);
    EXPECT_EQ(Normal(3), 100);
    // Indirect: normal variable 4 names the receiving variable.
    Normal(4) = kNormalVariable0 + 5;
    Run({Db(0, 2, 0, Options(kIndirect, kSet, kUserDb, kRead), kNormalVariable0 + 4)});
    EXPECT_EQ(Normal(5), 200);
    // A database code beyond the three reads nothing.
    Run({Db(0, 2, 0, Options(0, kSet, 3, kRead), kNormalVariable0 + 6)});
    EXPECT_EQ(Normal(6), 0);
}

TEST_F(DatabaseCommands, CellsAndVariablesOfTheWrongKindAreReported) {
    // Marks the receiving variable, so the check at the end would show a refused read that still
    // stored something.
    Text(1) = "x";
    Normal(2) = -1;
    struct Case {
        EventCommand command;
        const char* message;
    };
    // The first five cases pair an integer cell with a string or a string cell with a number:
    // ERROR1, 2 and 5 for writes, 6 and 7 for reads. The cases share one world, so each refusal
    // must leave it as it found it.
    const std::vector<Case> cases = {
        {Db(0, 0, 0, Options(0, kSet, kVariableDb), kStringVariable0 + 1), "DB書込 ERROR1"},
        {Db(0, 0, 2, Options(0, kSet, kVariableDb), kNormalVariable0 + 1), "DB書込 ERROR2"},
        {Db(0, 0, 0, Options(kText, kSet, kVariableDb), 0), "DB書込 ERROR5"},
        {Db(0, 0, 0, Options(0, kSet, kVariableDb, kRead), kStringVariable0 + 1), "DB読込 ERROR6"},
        {Db(0, 0, 2, Options(0, kSet, kVariableDb, kRead), kNormalVariable0 + 1), "DB読込 ERROR7"},
        {Db(-1, 0, 0, Options(0, kSet, kVariableDb), 1), "タイプ番号がマイナスです"},
        // (a literal -1 would ask for the count; the variable holds -1)
        {Db(0, kNormalVariable0 + 2, 0, Options(0, kSet, kVariableDb, kRead), kNormalVariable0 + 1),
         "データ番号がマイナスです！ => データ -1"},
        {Db(0, 0, -1, Options(0, kSet, kVariableDb), 1), "内容番号がマイナスです"},
        // A part wider than its digits would address another cell: refused as an access outside.
        {Db(0, 0, 100, Options(0, kSet, kVariableDb), 1), "DBの存在しない部分"},
        {Db(0, 10000, 0, Options(0, kSet, kVariableDb, kRead), kNormalVariable0 + 1), "DBの存在しない部分"},
        {Db(100, 0, 0, Options(0, kSet, kUserDb, kRead), kNormalVariable0 + 1), "DBの存在しない部分"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        std::vector<std::string> popups = Run({c.command});
        EXPECT_TRUE(Holds(popups, c.message));
    }
    // These cells still hold the world's own values, and the type has not grown from its 3
    // entries.
    EXPECT_EQ(Cell(0, 0, 0), 0);
    EXPECT_EQ(Cell(0, 0, 1), 1);
    EXPECT_EQ(Cell(1, 0, 0), 0);
    EXPECT_EQ(Normal(1), 0);
    EXPECT_EQ(Text(1), "x");
    EXPECT_EQ(VariableDatabase.DataCount(0), 3);
}

TEST_F(DatabaseCommands, AddressesTypesEntriesAndFieldsByName) {
    const int byName = kTypeByName | kDataByName | kFieldByName;
    // The numbers 9, 9, 9 match nothing. The names lead to type 0, entry 1, field 1.
    Run({Db(9, 9, 9, Options(0, kSet, kVariableDb, byName), 55, {"", "勇者", "ブライ", "MP"})});
    EXPECT_EQ(Cell(0, 1, 1), 55);
    // Fewer than four strings: the names are not used.
    Run({Db(0, 2, 0, Options(0, kSet, kVariableDb, byName), 44, {"", "宝", "x"})});
    EXPECT_EQ(Cell(0, 2, 0), 44);

    // Each lookup fails on its own level, and the message reports the levels above it by number.
    std::vector<std::string> popups =
        Run({Db(0, 0, 0, Options(0, kSet, kVariableDb, kTypeByName), 1, {"", "魔王", "", ""})});
    EXPECT_TRUE(Holds(popups, "以下のタイプ名は存在しません\n魔王"));
    popups = Run({Db(0, 0, 0, Options(0, kSet, kVariableDb, kDataByName), 1, {"", "", "ミネア", ""})});
    EXPECT_TRUE(Holds(popups, "タイプ0  には以下のデータ名は存在しません\nミネア"));
    popups = Run({Db(0, 1, 0, Options(0, kSet, kVariableDb, kFieldByName), 1, {"", "", "", "SP"})});
    EXPECT_TRUE(Holds(popups, "タイプ0 データ1 には以下の項目名は存在しません\nSP"));
    // Names of a database code beyond the three are never found.
    popups = Run({Db(0, 0, 0, Options(0, kSet, 5, kTypeByName), 1, {"", "勇者", "", ""})});
    EXPECT_TRUE(Holds(popups, "以下のタイプ名は存在しません"));
    EXPECT_EQ(Cell(0, 0, 0), 0);
}

TEST_F(DatabaseCommands, ReadsNamesAndCounts) {
    Normal(1) = 100;
    // Literal negative numbers ask about the layout instead of a cell. With -3 for entry and field
    // the answer is the type's name, with -3 for the field alone the entry's name, with -3 for the
    // entry alone the field's name. An entry of -1 asks for the number of entries, a field of -1
    // for the number of fields.
    const std::vector<std::string> countPopups = Run({
        Db(0, -3, -3, Options(0, kSet, kVariableDb, kRead), kStringVariable0 + 1),
        Db(0, 1, -3, Options(0, kSet, kVariableDb, kRead), kStringVariable0 + 2),
        Db(0, 2, -3, Options(0, kAddTo, kVariableDb, kRead), kStringVariable0 + 2),
        Db(0, -3, 1, Options(0, kSet, kVariableDb, kRead), kStringVariable0 + 3),
        // "\d[1]" counts from the field number: field 4 gives 5.
        Db(0, -3, 4, Options(0, kSet, kVariableDb, kRead), kStringVariable0 + 4),
        // By name the read gives the number instead of the name.
        Db(0, -3, -3, Options(0, kAddTo, kVariableDb, kRead | kTypeByName), kNormalVariable0 + 1, {"", "宝", "", ""}),
        Db(0, -1, 0, Options(0, kSet, kVariableDb, kRead), kNormalVariable0 + 2),
        Db(0, 0, -1, Options(0, kSet, kVariableDb, kRead), kNormalVariable0 + 3),
        // The sound types of the system database leave out their ten temporary entries.
        Db(2, -1, 0, Options(0, kSet, kSystemDb, kRead), kNormalVariable0 + 4),
        Db(4, -1, 0, Options(0, kSet, kSystemDb, kRead), kNormalVariable0 + 5),
        Db(2, -1, 0, Options(0, kSet, kUserDb, kRead), kNormalVariable0 + 6),
    });
    EXPECT_EQ(Text(1), "勇者");
    EXPECT_EQ(Text(2), "ブライクリフト");
    EXPECT_EQ(Text(3), "MP");
    EXPECT_EQ(Text(4), "技5");
    // The name belongs to type 1, which is added to the 100 already in the variable.
    EXPECT_EQ(Normal(1), 101);
    EXPECT_EQ(Normal(2), 3);
    // Counts the fields of the type, not its five field names.
    EXPECT_EQ(Normal(3), 3);
    // The fixture gave type 2 fifteen entries; without the ten temporary ones 5 remain.
    EXPECT_EQ(Normal(4), 5);
    EXPECT_EQ(Normal(5), 1);
    // The user database has no type 2: the message, and the variable keeps its value.
    EXPECT_EQ(Normal(6), 0);
    EXPECT_EQ(countPopups.size(), 1u);

    // An escape without its "]" is dropped; the read ends.
    VariableDatabase.typeDefs[0].fieldNames[4] = "技\\d[2\\d[";
    Run({Db(0, -3, 4, Options(0, kSet, kVariableDb, kRead), kStringVariable0 + 4)});
    // Both "\d[" openings are dropped and the digit 2 between them stays as plain text.
    EXPECT_EQ(Text(4), "技2");
    // A name into a number variable is refused; so is the count of a type that does not exist.
    std::vector<std::string> popups = Run({
        Db(0, -3, -3, Options(0, kSet, kVariableDb, kRead), kNormalVariable0 + 7),
        Db(40, -1, 0, Options(0, kSet, kSystemDb, kRead), kNormalVariable0 + 7),
    });
    ASSERT_EQ(popups.size(), 2u);
    // The message gives the full number of the refused variable, kNormalVariable0 + 7.
    EXPECT_TRUE(Holds(popups, "(タイプ名を2000007に)"));
    EXPECT_TRUE(Holds(popups, "読み込もうとしたタイプ番号が存在しません \nｼｽﾃﾑDB タイプ40"));
    EXPECT_EQ(Normal(7), 0);
}

TEST_F(DatabaseCommands, TheResetFormsRestoreTheLoadedShapeAndDefaults) {
    // Three entries more than the loaded layout, so a whole reset has something to cut back.
    VariableDatabase.SetDataCount(0, 6);
    VariableDatabase.tables[0].entries[1].strings[0] = "x";
    Normal(1) = -2;
    // A variable that holds -2 is an ordinary data number.
    std::vector<std::string> popups = Run({Db(0, kNormalVariable0 + 1, 0, Options(0, kSet, kVariableDb), 9)});
    EXPECT_EQ(VariableDatabase.DataCount(0), 6);
    EXPECT_TRUE(Holds(popups, "データ番号がマイナスです"));
    // A literal -2 as the field resets one entry: entry 2 gets the defaults 7 and 8 while entry 1
    // keeps its 100.
    Run({Db(0, 2, -2, Options(0, kSet, kVariableDb), 0)});
    EXPECT_EQ(Cell(0, 2, 0), 7);
    EXPECT_EQ(Cell(0, 2, 1), 8);
    EXPECT_EQ(Cell(0, 1, 0), 100);
    // A literal -2 as the entry resets the whole type: the count returns to the loaded 3, and each
    // entry gets its defaults, an empty text for the string field.
    Run({Db(0, -2, 0, Options(0, kSet, kVariableDb), 0)});
    EXPECT_EQ(VariableDatabase.DataCount(0), 3);
    EXPECT_EQ(Cell(0, 1, 0), 7);
    EXPECT_EQ(TextCell(0, 1), "");
    // The type of a whole reset must exist in the loaded layout.
    for (int t : {-1, 2, 50}) {
        // The loaded layout has two counts, so 2 is the first type number past its end.
        popups = Run({Db(t, -2, 0, Options(0, kSet, kVariableDb), 0)});
        EXPECT_TRUE(Holds(popups, "初期化しようとしたタイプ番号")) << t;
    }
    EXPECT_EQ(VariableDatabase.TypeCount(), 2);
}

TEST_F(DatabaseCommands, CsvRoundTripKeepsQuotesCommasAndControlSequences) {
    VariableDatabase.tables[0].entries[0].strings[0] = "say \"hi\"";
    VariableDatabase.tables[0].entries[1].strings[0] = "a,b";
    VariableDatabase.tables[0].entries[2].strings[0] = kRed + "赤\n次";
    EXPECT_TRUE(Run({Csv(0, 0, 3, Options(0, 0, kVariableDb, kExport), "Save/勇者.csv")}).empty());
    // The file begins with the UTF-8 byte order mark and a header row of the three real fields.
    // Each row ends in a comma before CR LF, texts are quoted with inner quotes doubled, and
    // integers stand bare. The control sequence is written as its raw bytes.
    const std::string expected =
        "\xEF\xBB\xBF\"HP\",\"MP\",\"名前\",\r\n"
        "0,1,\"say \"\"hi\"\"\",\r\n"
        "100,101,\"a,b\",\r\n"
        "200,201,\"" +
        kRed + "赤\n次\",\r\n";
    // Compared as hex so that a difference in control bytes or line ends is visible in the failure
    // output.
    EXPECT_EQ(ToHex(testsupport::ReadFileText(world.folder / "Save/勇者.csv")), ToHex(expected));

    // Overwrites the cells first, so the values checked below can come from the import alone.
    for (DbDataEntry& entry : VariableDatabase.tables[0].entries) {
        entry.ints = {-1, -1};
        entry.strings = {""};
    }
    EXPECT_TRUE(Run({Csv(0, 0, 3, Options(0, 0, kVariableDb), "Save/勇者.csv")}).empty());
    EXPECT_EQ(Cell(0, 2, 1), 201);
    EXPECT_EQ(TextCell(0, 0), "say \"hi\"");
    EXPECT_EQ(TextCell(0, 1), "a,b");
    // A line feed inside quotes comes back as CR LF.
    EXPECT_EQ(ToHex(TextCell(0, 2)), ToHex(kRed + "赤\r\n次"));
    // By name, and from the system database.
    EXPECT_TRUE(Run({Csv(9, 9, 1, Options(0, 0, kVariableDb, kExport | kTypeByName | kDataByName), "one.csv",
                         {"勇者", "ブライ", ""})})
                    .empty());
    EXPECT_NE(testsupport::ReadFileText(world.folder / "one.csv").find("100,101,\"a,b\","), std::string::npos);
}

TEST_F(DatabaseCommands, CsvLimitsItsRowsToTheEntries) {
    VariableDatabase.SetDataCount(0, 100);
    // Exporting 100 entries from entry 95 writes 95 to 99; from beyond, the header row alone.
    Run({Csv(0, 95, 100, Options(0, 0, kVariableDb, kExport), "a.csv"),
         Csv(0, 100, 5, Options(0, 0, kVariableDb, kExport), "b.csv")});
    const std::string a = testsupport::ReadFileText(world.folder / "a.csv");
    // The header row and the rows of entries 95 to 99 make six line ends.
    EXPECT_EQ(std::count(a.begin(), a.end(), '\n'), 6);
    EXPECT_EQ(testsupport::ReadFileText(world.folder / "b.csv"), "\xEF\xBB\xBF\"HP\",\"MP\",\"名前\",\r\n");

    // Written without a byte order mark, which the import does not need. The first field of row i
    // is i, so a cell tells which row reached it.
    std::string rows = "\"HP\",\"MP\",\"名前\",\r\n";
    for (int i = 0; i < 8; ++i) rows += std::to_string(i) + ",0,\"r\",\r\n";
    world.folder.Write("eight.csv", rows);
    // Ten rows at 95 from a file of eight: the type grows to 103.
    Run({Csv(0, 95, 10, Options(0, 0, kVariableDb), "eight.csv")});
    // 95 + 8 = 103: the rows in the file count, not the ten asked for. The last row, 7, lands in
    // entry 102.
    EXPECT_EQ(VariableDatabase.DataCount(0), 103);
    EXPECT_EQ(Cell(0, 102, 0), 7);
    // Three rows at 10: no counting pass, no growth.
    Run({Csv(0, 10, 3, Options(0, 0, kVariableDb), "eight.csv")});
    EXPECT_EQ(VariableDatabase.DataCount(0), 103);
    // Rows 0 to 2 fill entries 10 to 12. Entry 13 keeps the default 7; a fourth row would have
    // made it 3.
    EXPECT_EQ(Cell(0, 12, 0), 2);
    EXPECT_EQ(Cell(0, 13, 0), 7);
    // Growth stops at 10,000 entries.
    Run({Csv(0, 9996, 8, Options(0, 0, kVariableDb), "eight.csv")});
    // 9996 + 8 would be 10004. The four rows that fit go to entries 9996 to 9999, the last of them
    // row 3.
    EXPECT_EQ(VariableDatabase.DataCount(0), 10000);
    EXPECT_EQ(Cell(0, 9999, 0), 3);
}

TEST_F(DatabaseCommands, CsvRefusals) {
    world.folder.Write("in.csv", "\"HP\",\r\n5,\r\n");
    struct Case {
        EventCommand command;
        const char* message;
    };
    // A folder already bears the export's file name, so the file cannot be created.
    world.folder.MakeFolder("taken.csv");
    const std::vector<Case> cases = {
        {Csv(0, -1, 1, Options(0, 0, kVariableDb), "in.csv"), "データ番号がマイナスです！ => データ -1"},
        {Csv(-1, 0, 1, Options(0, 0, kVariableDb), "in.csv"), "タイプ番号がマイナスです"},
        {Csv(0, 0, 1, Options(0, 0, 3), "in.csv"), "データベース指定がおかしいです"},
        {Csv(0, 0, 1, Options(0, 0, kVariableDb), "../in.csv"), "ゲームフォルダ外部には"},
        {Csv(0, 0, 1, Options(0, 0, kVariableDb, kExport), "/tmp/out.csv"), "ゲームフォルダ外部には"},
        {Csv(0, 0, 1, Options(0, 0, kVariableDb, kExport), "taken.csv"), "ファイルを出力できませんでした"},
        {Csv(0, 0, 1, Options(0, 0, kVariableDb), "none.csv"), "データファイル none.csv がありません"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        EXPECT_TRUE(Holds(Run({c.command}), c.message));
    }
    // The 5 in the input file never reached the cell.
    EXPECT_EQ(Cell(0, 0, 0), 0);
    EXPECT_EQ(VariableDatabase.DataCount(0), 3);
}

TEST_F(DatabaseCommands, InsertRemoveAndCopyStayWithinTenThousandEntries) {
    VariableDatabase.SetDataCount(1, 9990);
    // Only 10 of the 50 entries fit.
    Run({Shape(1, 0, 50, Options(0, 0, kVariableDb))});
    EXPECT_EQ(VariableDatabase.DataCount(1), 10000);
    // A copy may reach the last entry but not beyond.
    VariableDatabase.SetDataCount(1, 10);
    VariableDatabase.tables[1].entries[3].ints[0] = 33;
    EXPECT_TRUE(Run({Shape(1, 3, 9999, Options(0, 0, kVariableDb, kCopy))}).empty());
    EXPECT_EQ(VariableDatabase.DataCount(1), 10000);
    EXPECT_EQ(GetDatabaseInt(VariableDatabase, 1, 9999, 0), 33);
    EXPECT_TRUE(Holds(Run({Shape(1, 3, 10000, Options(0, 0, kVariableDb, kCopy))}), "データのコピーに失敗しました"));
    // An insertion past the last entry grows the type to it first: the room counts from there.
    VariableDatabase.SetDataCount(1, 10);
    // Room counted from the 10 entries still there would admit all 50, and together with the
    // growth to entry 9998 the type would pass the limit.
    Run({Shape(1, 9998, 50, Options(0, 0, kVariableDb))});
    EXPECT_EQ(VariableDatabase.DataCount(1), 10000);
    // Removing 5 entries from entry 8 of 10 removes 8 and 9.
    VariableDatabase.SetDataCount(1, 10);
    VariableDatabase.tables[1].entries[7].ints[0] = 77;
    // The range 8 to 12 is cut at the last entry, so entry 7 and its 77 must survive.
    Run({Shape(1, 8, 5, Options(0, 0, kVariableDb, kRemove))});
    EXPECT_EQ(VariableDatabase.DataCount(1), 8);
    EXPECT_EQ(GetDatabaseInt(VariableDatabase, 1, 7, 0), 77);
    // Only the variable database.
    EXPECT_TRUE(Holds(Run({Shape(1, 0, 5, Options(0, 0, kUserDb))}), "CDB以外のデータベース操作はできません"));
    EXPECT_EQ(VariableDatabase.DataCount(1), 8);
}

TEST_F(DatabaseCommands, InsertAndRemoveMoveTheDataNames) {
    // Entries 1 and 2 are new and hold defaults; the old entry 1 moves to 3 with its 100, and its
    // name must move with it.
    Run({Shape(0, 1, 2, Options(0, 0, kVariableDb))});
    EXPECT_EQ(VariableDatabase.DataCount(0), 5);
    EXPECT_EQ(Cell(0, 1, 0), 7);
    EXPECT_EQ(Cell(0, 3, 0), 100);
    // The index of the variable database's type 0, held by reference so that the checks after the
    // removal see the updated numbers.
    auto& names = DatabaseDataIndexByName[0][0];
    EXPECT_EQ(names["アレク"], 0);
    EXPECT_EQ(names["ブライ"], 3);
    EXPECT_EQ(names["クリフト"], 4);
    // Addressed by name after the move.
    Run({Db(0, 0, 0, Options(0, kSet, kVariableDb, kDataByName), 9, {"", "", "ブライ", ""})});
    EXPECT_EQ(Cell(0, 3, 0), 9);
    // Entries 2 and 3 go. The name of the removed entry 3 stays in the index with -1, and the one
    // behind it moves from 4 to 2.
    Run({Shape(0, 2, 2, Options(0, 0, kVariableDb, kRemove))});
    EXPECT_EQ(names["ブライ"], -1);
    EXPECT_EQ(names["クリフト"], 2);
}

}  // namespace
