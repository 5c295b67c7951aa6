#include "interpreter/variable_store.h"

#include <gtest/gtest.h>

#include <climits>
#include <set>
#include <string>
#include <vector>

#include "data/data_cursor.h"
#include "data/database.h"
#include "data/text_encoding.h"
#include "map/game_event.h"
#include "map/game_map_state.h"
#include "map/game_player.h"
#include "services/game_random.h"
#include "state/shell_state.h"
#include "support/data_file_writer.h"
#include "support/interpreter_world.h"
#include "support/variable_part_writer.h"

namespace {

const std::string kError = "<<ERROR>>";

// The world with a value in every area of the store.
class VariableStoreTest : public ::testing::Test {
protected:
    VariableStoreTest() {
        world.SetCommonEvents({testsupport::Common({}), testsupport::Common({}), testsupport::Common({})});
        Variables.mapSelf.resize(2);
        Variables.mapSelf[1].resize(13);
        Variables.mapSelf[1][0] = {9};
        Variables.mapSelf[1][12] = {0, 0, 0, 0, 41};
        Variables.series[0][5] = 55;
        Variables.series[1][2] = 12;
        Variables.strings = {"", "", "", "", "four"};
        Variables.commonSelf[2][3] = 23;
        Variables.commonSelfStrings[2][1] = "six";
        UserDatabase.tables[0].entries[2].strings[0] = "u-str";
        Game_Event& event = world.AddEvent(3, 8, 6);
        event.graphicFile = "ev3.png";
        Player.x = 5;
        Player.graphicFile = "hero.png";
    }
    // The first line of each popup since the last call (the position line for E1 and E2).
    std::vector<std::string> FirstLines() {
        std::vector<std::string> lines;
        for (const std::string& popup : world.TakePopups()) lines.push_back(popup.substr(0, popup.find('\n')));
        return lines;
    }

    testsupport::InterpreterWorld world;
};

TEST_F(VariableStoreTest, ReadsEveryBand) {
    struct Case {
        int number;
        int value;
        std::string text;
        bool message;
    } cases[] = {
        {5, 5, kError, false},                   // literals
        {-7, -7, kError, false},
        {999999, 999999, kError, false},
        {1000000, 9, kError, false},             // map event 0's self variable 0 on map 1
        {1000124, 41, kError, false},            // map event 12's self variable 4
        {1000125, 0, kError, false},             // not stored
        {1100000, 9, kError, false},             // this event's band unrebased: map event 0
        {1500003, 0, kError, true},              // the old common self variables are refused
        {1600003, 0, kError, false},             // this common event's band unrebased
        {1700000, 0, kError, false},
        {2000005, 55, kError, false},            // normal variables
        {2000010, 0, kError, false},             // beyond the series
        {2100002, 12, kError, false},            // spare series 1
        {2200000, 0, kError, false},             // spare series 2 has no entries
        {3000004, -1, "four", true},             // string variables: no number
        {3000009, -1, "", true},
        {4000000, 0, kError, false},
        {8000000, 0, kError, false},             // random 0..0
        {9100030, 4, kError, false},             // event 3: x in tiles
        {9100032, 8, kError, false},             // x in half tiles
        {9100033, 6, kError, false},
        {9100039, 0, "ev3.png", false},          // the graphic is a string
        {9100050, 0, kError, false},             // no event 5
        {9180002, 5, kError, false},             // the player
        {9180009, 0, "hero.png", false},
        {9180012, 0, kError, false},             // the first follower
        {9180062, -1, kError, false},            // no sixth party member
        {9190000, 0, kError, false},             // this character's band unrebased
        {9200000, 0, kError, false},
        {10000000, 0, kError, false},
        {15000203, 23, kError, false},           // common event 2's self variable 3
        {15000206, 0, "six", false},             // its string self variable 6
        {15000207, 0, "", false},
        {15999903, 0, kError, false},            // no common event 9,999
        {16000000, 0, kError, false},
        {1000000201, 201, kError, false},        // user database: type 0, data 2, field 1
        {1000000202, 0, "u-str", false},         // field 2 is a string field
        {1100000201, 201, kError, false},        // variable database
        {1300000201, 201, kError, false},        // system database
        {1234567890, 0, kError, false},
        {1400000000, 0, kError, false},
        {INT_MAX, 0, kError, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(GetNumberVariable(c.number), c.value) << c.number;
        EXPECT_EQ(FirstLines().size(), c.message ? 1u : 0u) << c.number;
        EXPECT_EQ(GetStringVariable(c.number), c.text) << c.number;
        EXPECT_EQ(FirstLines().size(), c.message && c.number < 3000000 ? 1u : 0u) << c.number;
    }
    // The system variables and strings are the screen state's: the store passes the number on.
    EXPECT_EQ(GetNumberVariable(9000028), ReadSystemNumber(Variables, 28));
    EXPECT_EQ(GetNumberVariable(9099999), ReadSystemNumber(Variables, 99999));
    EXPECT_EQ(GetStringVariable(9900026), ReadSystemString(26));
    EXPECT_EQ(GetNumberVariable(9900026), 0);
    EXPECT_EQ(GetStringVariable(9000028), kError);
}

TEST_F(VariableStoreTest, WritesEveryBandOrSaysWhyNot) {
    struct Case {
        int number;
        int value;
        int readBack;            // what GetNumberVariable gives afterwards
        std::string message;     // the popup's first line; empty: none
    } cases[] = {
        {5, 9, 5, ""},
        {1000124, 7, 7, ""},
        {1099993, 3, 3, ""},                     // map event 9,999 grows the map's table
        {1500000, 1, 0, ""},                     // refused silently for numbers
        {2000005, 9, 9, ""},
        {2000010, 1, 0, "処理地点:【行 0 】"},    // E1 and E2 show the position first
        {2100005, 1, 0, "処理地点:【行 0 】"},
        {3000000, 1, -1, ""},
        {8000000, 1, 0, ""},
        {9100030, 4, 4, ""},                     // event 3 moves to half tile 8
        {9100042, 4, 0, ""},                     // no event 4
        {15000203, 8, 8, ""},
        {15000205, 1, 0, "整数をコモンセルフの文字列域に代入しようとしました"},
        {15999903, 1, 0, ""},                    // no common event 9,999
        {1000000201, 5, 5, ""},
        {1000000202, 5, 0, "ユーザDBの「変数」を格納すべき場所に「文字列変数」を代入しようとしました"},
        {1100000901, 6, 6, ""},                  // the variable database grows to entry 9
        {1300000001, 3, 3, ""},
        {1234567890, 3, 0, "格納先 1234567890 代入値 3  変数処理:エラー、代入できません"},
        {1400000000, 3, 0, "格納先 1400000000 代入値 3  変数処理:エラー、代入できません"},
    };
    for (const Case& c : cases) {
        SetNumberVariable(c.number, c.value);
        std::vector<std::string> lines = FirstLines();
        if (c.message.empty()) {
            EXPECT_TRUE(lines.empty()) << c.number;
        } else {
            ASSERT_EQ(lines.size(), 1u) << c.number;
            EXPECT_EQ(lines[0], c.message) << c.number;
        }
        EXPECT_EQ(GetNumberVariable(c.number), c.readBack) << c.number;
        world.TakePopups();
    }
    EXPECT_EQ(CurrentMap.events[0].x, 8);
    EXPECT_EQ(VariableDatabase.DataCount(0), 10);
    // E1 and E2 name the size the series would need.
    SetNumberVariable(2000010, 1);
    EXPECT_NE(world.TakePopups()[0].find("通常変数のサイズを11個に増やしてください\n2000010"), std::string::npos);
    SetNumberVariable(2100005, 1);
    EXPECT_NE(world.TakePopups()[0].find("予備変数1のサイズを6個に増やしてください"), std::string::npos);
}

TEST_F(VariableStoreTest, WritesTextsWhereTextsGo) {
    struct Case {
        int number;
        std::string message;  // empty: stored, read back the same
    } cases[] = {
        {3000007, ""},
        {15000206, ""},
        {15999906, ""},  // the string self variables grow to common event 9,999
        {1000000202, ""},
        {9100039, ""},   // the graphic of event 3
        {9180009, ""},   // the player's
        {5, "格納先 5 代入値「text」  文字列操作：「文字列」を格納すべき場所に「変数」を代入しようとしました"},
        {1000124, "格納先 1000124 代入値「text」  文字列操作：「文字列」を格納すべき場所に「変数」を代入しようとしました"},
        {2000000, "格納先 2000000 代入値「text」  文字列操作：「文字列」を格納すべき場所に「変数」を代入しようとしました"},
        {9100031, "格納先 9100031 代入値「text」  文字列操作：「文字列」を格納すべき場所に「変数」を代入しようとしました"},
        {1500000, "格納先IDが1500000～1600000[旧ｺﾓﾝｲﾍﾞﾝﾄｾﾙﾌ変数指定]です､格納できません"},
        {15000203, "文字列をコモンセルフの整数域に代入しようとしました"},
        {1000000201, "ユーザDBの「変数」を格納すべき場所に「文字列」を代入しようとしました"},
        {1100000201, "可変DBの「変数」を格納すべき場所に「文字列」を代入しようとしました"},
        {1300000201, "システムDBの「変数」を格納すべき場所に「文字列」を代入しようとしました"},
    };
    for (const Case& c : cases) {
        ShellState.EventSpriteRefreshPending = 0;
        SetStringVariable(c.number, "text");
        std::vector<std::string> lines = FirstLines();
        if (c.message.empty()) {
            EXPECT_TRUE(lines.empty()) << c.number;
            EXPECT_EQ(GetStringVariable(c.number), "text") << c.number;
        } else {
            ASSERT_EQ(lines.size(), 1u) << c.number;
            EXPECT_EQ(lines[0], c.message) << c.number;
        }
    }
    EXPECT_EQ(Variables.strings.size(), 8u);
    EXPECT_EQ(CurrentMap.events[0].graphicFile, "text");
    EXPECT_EQ(ShellState.EventSpriteRefreshPending, 0);  // the last case stored no graphic
    SetStringVariable(9180009, "hero2.png");
    EXPECT_EQ(ShellState.EventSpriteRefreshPending, 1);
}

TEST_F(VariableStoreTest, RandomNumbersStayInTheirRange) {
    std::set<int> seen;
    for (int i = 0; i < 200; ++i) {
        EXPECT_EQ(GetNumberVariable(8000000), 0);
        int value = GetNumberVariable(8000010);
        EXPECT_GE(value, 0);
        EXPECT_LE(value, 10);
        seen.insert(value);
    }
    EXPECT_GT(seen.size(), 5u);
    int top = GetNumberVariable(8999999);
    EXPECT_GE(top, 0);
    EXPECT_LE(top, 999999);
}

TEST_F(VariableStoreTest, TheSelfVariableMapLastsForOneAccess) {
    Variables.selfVariableMap = 2;
    SetNumberVariable(1000124, 5);
    EXPECT_EQ(Variables.selfVariableMap, -1);
    EXPECT_EQ(GetNumberVariable(1000124), 41);  // map 1 again
    Variables.selfVariableMap = 2;
    EXPECT_EQ(GetNumberVariable(1000124), 5);
    // A string write puts it back too; a database access and a string read do not.
    Variables.selfVariableMap = 2;
    GetNumberVariable(1000000201);
    GetStringVariable(3000004);
    EXPECT_EQ(Variables.selfVariableMap, 2);
    SetStringVariable(3000004, "x");
    EXPECT_EQ(Variables.selfVariableMap, -1);
    // For map ids no game has, and before the first map is loaded, nothing is stored.
    for (int map : {70000, INT_MAX}) {
        Variables.selfVariableMap = map;
        SetNumberVariable(1000001, 3);
        Variables.selfVariableMap = map;
        EXPECT_EQ(GetNumberVariable(1000001), 0) << map;
    }
    CurrentMap.mapId = -1;
    SetNumberVariable(1000001, 3);
    EXPECT_EQ(GetNumberVariable(1000001), 0);
    EXPECT_EQ(Variables.mapSelf.size(), 3u);
}

TEST_F(VariableStoreTest, VariableDatabaseReadsGrowTheTypeOnlyInOlderGames) {
    world.SetDataVersion(318);
    EXPECT_EQ(GetNumberVariable(1100000501), 8);  // the default of a new entry
    EXPECT_EQ(VariableDatabase.DataCount(0), 6);
    world.SetDataVersion(319);
    EXPECT_EQ(GetNumberVariable(1100000901), 8);  // the default, read without growing
    EXPECT_EQ(VariableDatabase.DataCount(0), 6);
    // The database a caller passes takes the variable database's place, and never grows.
    Database snapshot = testsupport::TestDatabase(1, {testsupport::TestDbType{{false, false}, 2, {}}});
    snapshot.tables[0].entries[1].ints[1] = 66;
    world.SetDataVersion(318);
    EXPECT_EQ(GetNumberVariable(1100000101, &snapshot), 66);
    EXPECT_EQ(GetNumberVariable(1100000501, &snapshot), 0);
    EXPECT_EQ(snapshot.DataCount(0), 2);
    SetNumberVariable(1100000001, 4, &snapshot);
    EXPECT_EQ(snapshot.tables[0].entries[0].ints[1], 4);
    EXPECT_EQ(GetNumberVariable(1100000001), 1);
}

TEST_F(VariableStoreTest, NumericNumbersAndLocatedSlots) {
    struct Case {
        int number;
        bool numeric;
    } cases[] = {
        {5, true},           {1600004, true},     {1600005, false},    {1600009, false},    {1600010, true},
        {2000000, true},     {3000000, false},    {9100038, true},     {9100039, false},    {9180009, false},
        {9190009, false},    {9900000, false},    {15000205, false},   {15000210, true},    {1000000201, true},
        {1000000202, false}, {1000000203, false}, {1002000001, false}, {1200000000, true},  {1400000000, true},
    };
    for (const Case& c : cases) EXPECT_EQ(IsNumericVariable(c.number), c.numeric) << c.number;

    EXPECT_EQ(Variables.Locate(2000005, 0), &Variables.series[0][5]);
    EXPECT_EQ(Variables.Locate(2100004, 0), &Variables.series[1][4]);
    EXPECT_EQ(Variables.Locate(2100005, 0), nullptr);
    EXPECT_EQ(Variables.Locate(1600003, 2), &Variables.commonSelf[2][3]);
    EXPECT_EQ(Variables.Locate(1600006, 2), nullptr);
    EXPECT_EQ(Variables.Locate(1600003, -1), nullptr);
    EXPECT_EQ(Variables.Locate(1600003, 3), nullptr);
    EXPECT_EQ(Variables.Locate(1600100, 2), nullptr);
    EXPECT_EQ(Variables.Locate(1300000201, 0), &SystemDatabase.tables[0].entries[2].ints[1]);
    EXPECT_EQ(Variables.Locate(1000000202, 0), nullptr);
    EXPECT_EQ(Variables.Locate(15000203, 0), nullptr);
}

TEST_F(VariableStoreTest, ResetSizesTheSeriesFromTheSystemDatabase) {
    EXPECT_EQ(Variables.series.size(), 10u);
    EXPECT_EQ(Variables.series[0].size(), 10u);
    EXPECT_EQ(Variables.series[1].size(), 5u);
    EXPECT_TRUE(Variables.series[2].empty());
    EXPECT_EQ(Variables.commonSelf.size(), 3u);
    EXPECT_EQ(Variables.commonSelfStrings[2].size(), 5u);
    // With 15 types or fewer the system database sizes nothing.
    SystemDatabase.tables.resize(15);
    VariableStore fresh;
    EXPECT_TRUE(fresh.series[0].empty());
}

// ---- Save part C ----

class VariableSavePart : public VariableStoreTest {
protected:
    VariableSavePart() {
        SaveFormatVersion = 142;
        SaveDataCursor.isUtf8 = 1;
    }
    ~VariableSavePart() override {
        SaveFormatVersion = 142;
        SaveDataCursor.isUtf8 = 1;
        CodePageSlot = 1;
    }
    static std::vector<uint8_t> Written(const VariableStore& store) {
        SaveDataCursor.StartWriting(true);
        store.WriteSave();
        const int32_t measured = SaveDataCursor.position;
        SaveDataCursor.StartWriting(false, static_cast<size_t>(measured));
        store.WriteSave();
        EXPECT_EQ(SaveDataCursor.position, measured);
        return SaveDataCursor.buffer;
    }
    // Reads the bytes into a fresh (unsized) store; false when the reader refused them.
    static bool Read(const std::vector<uint8_t>& bytes, VariableStore& store, bool restoreRandom = false) {
        SaveDataCursor.LoadForReading(bytes);
        bool read = store.ReadSave(restoreRandom);
        EXPECT_EQ(read, !SaveDataCursor.overrun);
        return read;
    }
    static testsupport::VariablePart SmallPart() {
        testsupport::VariablePart part;
        part.mapSelf = {{}, {{1, 2}, {}, {3}}};
        part.series = {{5, 6}, {7}};
        part.strings = {"a", "", "b"};
        part.commonSelf = {{1, 2, 3}};
        part.commonSelfStrings = {{"x", "y"}};
        return part;
    }
};

TEST_F(VariableSavePart, WritesItsLayoutAndReadsItBack) {
    Variables.strings[3] = std::string("\x01\x06\x02\x10\x2A\x1D\x01", 7) + "色";
    GameRandom(kRandomSet, 4242);
    testsupport::VariablePart expected;
    expected.randomState = 4242;
    expected.mapSelf = Variables.mapSelf;
    expected.series = Variables.series;
    expected.strings = Variables.strings;
    expected.commonSelf = Variables.commonSelf;
    expected.commonSelfStrings = Variables.commonSelfStrings;
    std::vector<uint8_t> bytes = Written(Variables);
    EXPECT_EQ(bytes, testsupport::VariablePartBytes(expected));

    VariableStore copy{VariableStore::Unsized{}};
    GameRandom(kRandomSet, 1);
    ASSERT_TRUE(Read(bytes, copy));
    EXPECT_EQ(GameRandom(kRandomRead), 1u);  // a snapshot leaves the generator alone
    EXPECT_EQ(copy.mapSelf, Variables.mapSelf);
    EXPECT_EQ(copy.series, Variables.series);
    EXPECT_EQ(copy.strings, Variables.strings);
    EXPECT_EQ(copy.commonSelf, Variables.commonSelf);
    EXPECT_EQ(copy.commonSelfStrings, Variables.commonSelfStrings);
    ASSERT_TRUE(Read(bytes, copy, true));
    EXPECT_EQ(GameRandom(kRandomRead), 4242u);
}

TEST_F(VariableSavePart, ReadingFitsTheStoreToTheSave) {
    testsupport::VariablePart part = SmallPart();
    VariableStore store;  // sized for the world: series 0 of 10, 1 of 5; three common events
    store.strings = {"p", "q", "r", "s"};
    ASSERT_TRUE(Read(testsupport::VariablePartBytes(part), store));
    // Series keep their size and the entries beyond the save's become 0; the save's count wins.
    ASSERT_EQ(store.series.size(), 2u);
    EXPECT_EQ(store.series[0], (std::vector<int32_t>{5, 6, 0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(store.series[1], (std::vector<int32_t>{7, 0, 0, 0, 0}));
    // Strings beyond the save's are emptied.
    EXPECT_EQ(store.strings, (std::vector<std::string>{"a", "", "b", ""}));
    // Common events the save lacks get fresh self variables.
    ASSERT_EQ(store.commonSelf.size(), 3u);
    EXPECT_EQ(store.commonSelf[0], (std::vector<int32_t>{1, 2, 3}));
    EXPECT_EQ(store.commonSelf[2], std::vector<int32_t>(100, 0));
    EXPECT_EQ(store.commonSelfStrings[0], (std::vector<std::string>{"x", "y"}));
    EXPECT_EQ(store.commonSelfStrings[1].size(), 5u);
}

TEST_F(VariableSavePart, AnOldSaveWithShortLengthsInTheGamesCodePageLoads) {
    testsupport::VariablePart part = SmallPart();
    part.int16Lengths = true;
    part.strings = {testsupport::CodePageText(932, "あいう"), "plain"};
    part.commonSelfStrings = {{testsupport::CodePageText(932, "名前")}};
    SaveFormatVersion = 110;
    SaveDataCursor.isUtf8 = 0;
    CodePageSlot = 1;
    VariableStore store{VariableStore::Unsized{}};
    ASSERT_TRUE(Read(testsupport::VariablePartBytes(part), store));
    EXPECT_EQ(store.strings, (std::vector<std::string>{"あいう", "plain"}));
    EXPECT_EQ(store.commonSelfStrings[0][0], "名前");
}

TEST_F(VariableSavePart, DamagedDataIsRefusedWithoutReachingForMemory) {
    std::vector<uint8_t> bytes = testsupport::VariablePartBytes(SmallPart());
    // Cut anywhere, the part is refused.
    for (size_t cut = 0; cut < bytes.size(); ++cut) {
        VariableStore store{VariableStore::Unsized{}};
        EXPECT_FALSE(Read(std::vector<uint8_t>(bytes.begin(), bytes.begin() + cut), store)) << cut;
    }
    // Counts the remaining bytes cannot hold are refused before anything is sized from them.
    struct Case {
        const char* name;
        void (*damage)(testsupport::VariablePart&);
    } cases[] = {
        {"maps", [](testsupport::VariablePart& p) { p.mapCount = INT32_MAX; }},
        {"negative maps", [](testsupport::VariablePart& p) { p.mapCount = -1; }},
        {"series", [](testsupport::VariablePart& p) { p.seriesCount = 9999; }},
        {"too many series", [](testsupport::VariablePart& p) { p.seriesCount = 10000; }},
        {"strings", [](testsupport::VariablePart& p) { p.stringCount = 100000000; }},
        {"negative strings", [](testsupport::VariablePart& p) { p.stringCount = -5; }},
        {"common events", [](testsupport::VariablePart& p) { p.commonCount = 10001; }},
        {"negative common events", [](testsupport::VariablePart& p) { p.commonCount = -1; }},
        {"common strings", [](testsupport::VariablePart& p) { p.commonStringCount = 9000; }},
    };
    for (const Case& c : cases) {
        testsupport::VariablePart part = SmallPart();
        c.damage(part);
        VariableStore store{VariableStore::Unsized{}};
        EXPECT_FALSE(Read(testsupport::VariablePartBytes(part), store)) << c.name;
        EXPECT_TRUE(SaveDataCursor.overrun) << c.name;
    }
    // Counts inside the areas: events of a map, values of a series, the length of a string.
    testsupport::ByteWriter events, values, length;
    events.Int32(1).Int32(1).Int32(INT32_MAX);
    values.Int32(1).Int32(0).Int32(1).Int32(0x40000000);
    length.Int32(1).Int32(0).Int32(0).Int32(1).Int32(1000).Bytes("ab");
    for (const auto* damaged : {&events, &values, &length}) {
        VariableStore store{VariableStore::Unsized{}};
        EXPECT_FALSE(Read(damaged->Data(), store));
    }
}

TEST_F(VariableSavePart, ALongTextIsSavedCutBetweenCharactersAndSequences) {
    const std::string colour("\x01\x06\x02\x10\x2A\x1D\x01", 7);
    struct Case {
        std::string text;
        size_t saved;
    } cases[] = {
        {std::string(32000, 'a'), 32000},
        {std::string(32001, 'a'), 32000},
        {std::string(31999, 'a') + "あ", 31999},
        {std::string(31998, 'a') + "éé", 32000},
        {std::string(31998, 'a') + colour + "b", 31998},
        {std::string(31993, 'a') + colour + "b", 32000},
        {colour + std::string(40000, 'a'), 32000},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CompiledTextCut(c.text, kMaxSavedStringBytes), c.saved) << c.text.size();
        VariableStore store{VariableStore::Unsized{}};
        store.series.assign(10, {});
        store.strings = {c.text};
        VariableStore back{VariableStore::Unsized{}};
        ASSERT_TRUE(Read(Written(store), back));
        EXPECT_EQ(back.strings[0], c.text.substr(0, c.saved));
    }
}

}  // namespace
