#include "save/save_snapshot.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "catalogue/message_catalogue.h"
#include "data/data_cursor.h"
#include "data/database_access.h"
#include "platform/files.h"
#include "services/game_random.h"
#include "support/data_file_writer.h"
#include "support/map_save_writer.h"
#include "support/memory_budget_scope.h"
#include "support/save_file_writer.h"
#include "support/save_game_world.h"
#include "support/temp_folder.h"
#include "support/variable_part_writer.h"

namespace {

using namespace testsupport;

// The size and body hash of the save that AFixedGameIsWrittenToTheSameBytesAsEver writes.
constexpr size_t kSaveSnapshotTestFixedSize = 2940;
constexpr uint64_t kSaveSnapshotTestFixedHash = 0xd0c76c96eab89cf2ull;

const std::string kBrokenMessage = GetLocalizedText(u"セーブデータが破損しています、.brokenファイルに置き換えました");
const std::string kMemoryMessage = GetLocalizedText(u"セーブデータチェック:メモリが確保できませんでした");

// Gives the message language back at the end of a test.
struct LanguageKept {
    int language = SystemLanguage;
    ~LanguageKept() { SystemLanguage = language; }
};

// Writes the save into the game folder and reads it back into a fresh snapshot.
struct SaveReading {
    explicit SaveReading(SaveGameWorld& game) : world(game) {}

    SaveGameWorld& world;
    SaveSnapshot snapshot;

    bool Read(const std::string& name, const std::vector<uint8_t>& file) {
        world.folder.Write(name, file.data(), file.size());
        snapshot = SaveSnapshot();
        return ReadSaveFile(file, name, snapshot);
    }
    bool Exists(const std::string& name) const { return platform::IsRegularFile(world / name); }
};

TEST(SaveSnapshot, ReadsTheSavesOfEveryFormatItsPartsAccept) {
    SaveGameWorld world;
    SaveReading reading(world);
    for (int format : {142, 138, 137, 125, 111, 110, 105, 104, 99}) {
        SCOPED_TRACE(format);
        ASSERT_TRUE(reading.Read("old.sav", SaveFileBytes(DefaultSaveContent(format))));
        const SaveSnapshot& s = reading.snapshot;
        EXPECT_EQ(s.hasData, 1);
        EXPECT_EQ(SaveFormatVersion, format);
        EXPECT_EQ(s.map.mapId, 1);
        EXPECT_EQ(s.player.x, 8);
        EXPECT_EQ(s.player.stepHistory, (std::vector<int32_t>{2, 2, 6}));
        EXPECT_EQ(s.player.pixelStepHistoryX.size(), format >= 138 ? 2u : 0u);
        ASSERT_FALSE(s.variables.series.empty());
        EXPECT_EQ(s.variables.series[0][2], 30);
        ASSERT_FALSE(s.variables.strings.empty());
        EXPECT_EQ(s.variables.strings[0], "saved");
        EXPECT_EQ(s.variables.state, &s.screen);
        EXPECT_EQ(GetDatabaseInt(const_cast<Database&>(s.variableDatabase), 0, 0, 0), 7);
        EXPECT_EQ(s.screen.playTimeSeconds, 3600);
        EXPECT_TRUE(reading.Exists("old.sav"));
    }
    EXPECT_TRUE(world.TakePopups().empty());
}

TEST(SaveSnapshot, TheTitleOfASaveInTheGamesCodePageIsComparedInUtf8) {
    GameFolderContent content = SaveTestGameContent();
    content.title = "冒険の書";
    SaveGameWorld world(content);
    SaveReading reading(world);
    SaveFileContent save = DefaultSaveContent(142);
    save.utf8 = false;
    save.title = CodePageText(932, "冒険の書");
    EXPECT_TRUE(reading.Read("japanese.sav", SaveFileBytes(save)));
    save.title = CodePageText(932, "別の書");
    EXPECT_FALSE(reading.Read("other.sav", SaveFileBytes(save)));
    const std::vector<std::string> popups = world.TakePopups();
    ASSERT_EQ(popups.size(), 1u);
    EXPECT_NE(popups[0].find("別の書"), std::string::npos) << popups[0];
}

TEST(SaveSnapshot, UpTo200BytesMayFollowTheBodyCountingTheEndMark) {
    SaveGameWorld world;
    SaveReading reading(world);
    SaveFileContent save = DefaultSaveContent(142);
    save.trailing.assign(199, 0xEE);
    EXPECT_TRUE(reading.Read("a.sav", SaveFileBytes(save)));
    save.trailing.assign(200, 0xEE);
    EXPECT_FALSE(reading.Read("b.sav", SaveFileBytes(save)));
    EXPECT_FALSE(reading.Exists("b.sav"));
    EXPECT_TRUE(reading.Exists("b.sav.broken"));
    const std::vector<std::string> popups = world.TakePopups();
    ASSERT_EQ(popups.size(), 1u);
    EXPECT_EQ(popups[0], "b.sav\n" + kBrokenMessage + "\n");
}

TEST(SaveSnapshot, ASaveWithoutSeedsIsStoredPlainAndItsSumIsNotTested) {
    SaveGameWorld world;
    SaveReading reading(world);
    SaveFileContent save = DefaultSaveContent(142);
    save.seeds = {0, 0, 0};
    save.checksum = 0x99;
    const std::vector<uint8_t> file = SaveFileBytes(save);
    EXPECT_EQ(std::string(file.begin() + 23, file.begin() + 32), "Demo Game");
    EXPECT_TRUE(reading.Read("plain.sav", file));
}

TEST(SaveSnapshot, DamagedSavesAreRenamedBrokenAndLeaveNothingInTheSnapshot) {
    SaveGameWorld world;
    SaveReading reading(world);
    const SaveFileContent good = DefaultSaveContent(142);
    const std::vector<uint8_t> whole = SaveFileBytes(good);

    std::vector<std::pair<std::string, std::vector<uint8_t>>> cases;
    SaveFileContent save = good;
    save.startMark = 0x18;
    cases.emplace_back("start mark", SaveFileBytes(save));
    save = good;
    save.endMark = 0x18;
    cases.emplace_back("end mark", SaveFileBytes(save));
    // Counts that no data can hold, in the parts of the map, the variables, the player, the
    // pictures and the variable database.
    VariablePart hugeStrings;
    hugeStrings.stringCount = 0x7FFFFFF0;
    save = good;
    save.parts[kPartVariables] = VariablePartBytes(hugeStrings);
    cases.emplace_back("string count", SaveFileBytes(save));
    PlayerPartContent hugeParty;
    hugeParty.followerCount = 0x40000000;
    save = good;
    save.parts[kPartPlayer] = PlayerPartBytes(hugeParty, 142);
    cases.emplace_back("follower count", SaveFileBytes(save));
    save = good;
    save.parts[kPartPictures] = {0xFF, 0xFF};
    cases.emplace_back("picture count", SaveFileBytes(save));
    save = good;
    save.parts[kPartDatabase][4] = 0x7F;  // the type count's high byte
    cases.emplace_back("type count", SaveFileBytes(save));
    MapPartContent hugeMap;
    hugeMap.width = 1 << 20;
    hugeMap.height = 1 << 20;
    save = good;
    save.parts[kPartMap] = MapPartBytes(hugeMap, 142);
    cases.emplace_back("map size", SaveFileBytes(save));
    // Cut anywhere after the header: in every part, just before the end mark.
    for (size_t keep = 21; keep < whole.size(); keep += keep < 40 || keep + 40 > whole.size() ? 1 : 37)
        cases.emplace_back("cut to " + std::to_string(keep),
                           std::vector<uint8_t>(whole.begin(), whole.begin() + static_cast<long>(keep)));

    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].first);
        const std::string name = "damaged" + std::to_string(i) + ".sav";
        EXPECT_FALSE(reading.Read(name, cases[i].second));
        EXPECT_EQ(reading.snapshot.hasData, 0);
        EXPECT_TRUE(reading.snapshot.variables.strings.empty());
        EXPECT_FALSE(reading.Exists(name));
        EXPECT_TRUE(reading.Exists(name + ".broken"));
        const std::vector<std::string> popups = world.TakePopups();
        ASSERT_EQ(popups.size(), 1u);
        EXPECT_NE(popups[0].find(kBrokenMessage), std::string::npos);
    }
    // A name that is taken gets one more "x".
    world.folder.Write("again.sav.broken", "old");
    EXPECT_FALSE(reading.Read("again.sav", cases[0].second));
    EXPECT_TRUE(reading.Exists("again.sav.brokenx"));
    EXPECT_EQ(ReadFileText(world / "again.sav.broken"), "old");
}

// The parts of a save cost several times their stored bytes (an empty self-variable event of one
// byte is a list of 24, an event's record of some 100 bytes one of about 1,000); each is charged to
// the save's memory budget before it is made. The charge covers what the parts take, a budget of
// that much reads the save, and one a byte short refuses it where it is, with the message of a
// save that cannot be read for want of memory: it is not set aside, since it may be a real save.
TEST(SaveSnapshot, SavesWhosePartsPassTheMemoryBudgetAreRefusedWhereTheyAre) {
    SaveGameWorld world;
    SaveReading reading(world);
    struct Case {
        const char* what;
        SaveFileContent save = DefaultSaveContent(142);
        // What the parts take at the least.
        int64_t held = 0;
    };
    std::vector<Case> cases(5);
    VariablePart variables;
    cases[0].what = "a map's empty self-variable events";
    variables.mapSelf = {{}, std::vector<std::vector<int32_t>>(20000)};
    cases[0].save.parts[kPartVariables] = VariablePartBytes(variables);
    cases[0].held = 20000 * static_cast<int64_t>(sizeof(std::vector<int32_t>));
    cases[1].what = "self variables";
    variables.mapSelf = {std::vector<std::vector<int32_t>>(2000, std::vector<int32_t>(10, 7))};
    cases[1].save.parts[kPartVariables] = VariablePartBytes(variables);
    cases[1].held = 2000 * (static_cast<int64_t>(sizeof(std::vector<int32_t>)) + 40);
    cases[2].what = "empty string variables";
    variables = VariablePart();
    variables.strings.assign(20000, "");
    cases[2].save.parts[kPartVariables] = VariablePartBytes(variables);
    cases[2].held = 20000 * static_cast<int64_t>(sizeof(std::string));
    cases[3].what = "map events";
    MapPartContent map;
    map.events.resize(300);
    cases[3].save.parts[kPartMap] = MapPartBytes(map, 142);
    cases[3].held = 300 * static_cast<int64_t>(sizeof(Game_Event));
    cases[4].what = "steps of the player's route";
    PlayerPartContent player;
    player.player.route.commands.assign(5000, MoveCommand());
    cases[4].save.parts[kPartPlayer] = PlayerPartBytes(player, 142);
    cases[4].held = 5000 * static_cast<int64_t>(sizeof(MoveCommand));
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.what);
        const std::string name = "costly" + std::to_string(i) + ".sav";
        const std::vector<uint8_t> file = SaveFileBytes(c.save);
        bool read = false;
        const int64_t charged = SaveBytesChargedBy([&] { read = reading.Read(name, file); });
        ASSERT_TRUE(read);
        EXPECT_GE(charged, c.held);
        EXPECT_TRUE(world.TakePopups().empty());

        SaveMemoryBudgetScope exact(charged);
        EXPECT_TRUE(reading.Read(name, file));
        SaveMemoryBudget -= 1;
        const int64_t refusedCharge = SaveBytesChargedBy([&] { EXPECT_FALSE(reading.Read(name, file)); });
        EXPECT_LT(refusedCharge, charged);
        EXPECT_EQ(reading.snapshot.hasData, 0);
        EXPECT_TRUE(reading.snapshot.variables.mapSelf.empty());
        EXPECT_TRUE(reading.Exists(name));
        EXPECT_FALSE(reading.Exists(name + ".broken"));
        const std::vector<std::string> popups = world.TakePopups();
        ASSERT_EQ(popups.size(), 1u);
        EXPECT_NE(popups[0].find(name), std::string::npos) << popups[0];
        EXPECT_NE(popups[0].find(kMemoryMessage), std::string::npos) << popups[0];
    }
}

// A map of 12,000,000 self-variable events of one byte each (12 MB) would take 288 MB of lists:
// the save is refused where it is before any list is made.
TEST(SaveSnapshot, ASaveOfMillionsOfEmptySelfVariableEventsIsRefusedBeforeItsListsAreMade) {
    SaveGameWorld world;
    SaveReading reading(world);
    constexpr int32_t kEvents = 12000000;
    ByteWriter part;
    part.Int32(12345).Int32(2).Int32(0).Int32(kEvents).Zeros(kEvents);
    // The rest of the part as an empty store writes it, after its random state and map count.
    const std::vector<uint8_t> empty = VariablePartBytes(VariablePart());
    part.Bytes(std::vector<uint8_t>(empty.begin() + 8, empty.end()));
    SaveFileContent save = DefaultSaveContent(142);
    save.parts[kPartVariables] = part.Data();
    save.seeds = {0, 0, 0};
    const std::vector<uint8_t> file = SaveFileBytes(save);
    save = SaveFileContent();
    bool read = true;
    const int64_t charged = SaveBytesChargedBy([&] { read = reading.Read("millions.sav", file); });
    EXPECT_FALSE(read);
    EXPECT_TRUE(SaveDataCursor.overBudget);
    EXPECT_LT(charged, 1 << 20);
    EXPECT_TRUE(reading.Exists("millions.sav"));
    const std::vector<std::string> popups = world.TakePopups();
    ASSERT_EQ(popups.size(), 1u);
    EXPECT_NE(popups[0].find(kMemoryMessage), std::string::npos) << popups[0];
}

// A file no longer than the header holds no save: the load fails and nothing else happens.
TEST(SaveSnapshot, AFileNoLongerThanTheHeaderFailsWithoutRenameOrMessage) {
    SaveGameWorld world;
    SaveReading reading(world);
    const std::vector<uint8_t> whole = SaveFileBytes(DefaultSaveContent(142));
    for (size_t keep : {size_t{0}, size_t{1}, size_t{20}}) {
        SCOPED_TRACE(keep);
        EXPECT_FALSE(reading.Read("short.sav", std::vector<uint8_t>(whole.begin(), whole.begin() + keep)));
        EXPECT_TRUE(SaveDataCursor.overrun);
        EXPECT_EQ(reading.snapshot.hasData, 0);
        EXPECT_TRUE(reading.Exists("short.sav"));
        EXPECT_FALSE(reading.Exists("short.sav.broken"));
    }
    EXPECT_TRUE(world.TakePopups().empty());
}

// A whole body with the wrong check sum is set aside with the message of a damaged or tampered
// file, in the player's language; the game goes on.
TEST(SaveSnapshot, AFailedCheckSumRenamesTheFileAndSaysItMayBeDamaged) {
    SaveGameWorld world;
    SaveReading reading(world);
    SaveFileContent save = DefaultSaveContent(142);
    const std::vector<uint8_t> good = SaveFileBytes(save);
    save.checksum = static_cast<uint8_t>(good[2] + 1);
    const LanguageKept language;
    for (int lang : {kLanguageJapanese, kLanguageEnglish}) {
        SystemLanguage = lang;
        const std::string name = "sum" + std::to_string(lang) + ".sav";
        EXPECT_FALSE(reading.Read(name, SaveFileBytes(save)));
        EXPECT_EQ(reading.snapshot.hasData, 0);
        EXPECT_TRUE(reading.snapshot.variables.strings.empty());
        EXPECT_TRUE(reading.Exists(name + ".broken"));
        const std::vector<std::string> popups = world.TakePopups();
        ASSERT_EQ(popups.size(), 1u);
        const std::string expected =
            lang == kLanguageEnglish
                ? "The file " + name + " may be corrupted or missing. The file has been renamed."
                : "ファイル " + name + " が改竄されたか、破損している可能性があります。\nファイル名を変更しました。";
        EXPECT_EQ(popups[0], expected + "\n\n");
    }
}

TEST(SaveSnapshot, SavesOfAnotherGameOrANewerProgramAreSetAside) {
    SaveGameWorld world;
    SaveReading reading(world);
    SaveFileContent other = DefaultSaveContent(142);
    other.title = "Old Title";
    EXPECT_FALSE(reading.Read("other.sav", SaveFileBytes(other)));
    EXPECT_TRUE(reading.Exists("other.sav.anotherGame"));
    std::vector<std::string> popups = world.TakePopups();
    ASSERT_EQ(popups.size(), 1u);
    EXPECT_NE(popups[0].find("Old Title"), std::string::npos) << popups[0];
    EXPECT_NE(popups[0].find("other.sav.anotherGame"), std::string::npos) << popups[0];

    EXPECT_FALSE(reading.Read("newer.sav", SaveFileBytes(DefaultSaveContent(143))));
    EXPECT_TRUE(reading.Exists("newer.sav.anotherGame"));
    popups = world.TakePopups();
    ASSERT_EQ(popups.size(), 1u);
    EXPECT_NE(popups[0].find(GetLocalizedText(u"新しい実行ファイルで生成されたセーブデータをロードしようとしました。\n"
                                              u"読み込めないためセーブファイル名を変更します。")),
              std::string::npos);
    EXPECT_EQ(reading.snapshot.hasData, 0);
}

TEST(SaveSnapshot, WritingTwiceDiffersInTheHeaderAloneAndReadsBackToTheSameParts) {
    SaveGameWorld world;
    world.RunFrames(2);
    SaveSnapshot snapshot;
    snapshot.TakeLiveGame();
    snapshot.variables.series[0][3] = 1234;
    const std::vector<uint8_t> first = EncodeSaveFile(snapshot);
    std::this_thread::sleep_for(std::chrono::microseconds(5));
    const std::vector<uint8_t> second = EncodeSaveFile(snapshot);
    ASSERT_EQ(first.size(), second.size());
    EXPECT_NE(std::vector<uint8_t>(first.begin(), first.begin() + 20),
              std::vector<uint8_t>(second.begin(), second.begin() + 20));
    EXPECT_EQ(SaveFileBody(first), SaveFileBody(second));
    EXPECT_EQ(first[6], 'U');
    EXPECT_EQ(first[8], 0);

    SaveReading reading(world);
    ASSERT_TRUE(reading.Read("twice.sav", second));
    EXPECT_EQ(reading.snapshot.variables.series[0][3], 1234);
    EXPECT_EQ(WriteSavePasses([&] { reading.snapshot.Write(); }), WriteSavePasses([&] { snapshot.Write(); }));
}

// FNV-1a over a save body: the reference below was taken from the bytes this program wrote when
// the save container and the save file were one file, so that moving code between them cannot
// change a byte unnoticed.
uint64_t SaveSnapshotTestBodyHash(const std::vector<uint8_t>& bytes) {
    uint64_t hash = 0xCBF29CE484222325ull;
    for (uint8_t byte : bytes) {
        hash ^= byte;
        hash *= 0x100000001B3ull;
    }
    return hash;
}

TEST(SaveSnapshot, AFixedGameIsWrittenToTheSameBytesAsEver) {
    // A save read from the test writers' bytes, then changed in every part the writers leave plain.
    SaveGameWorld world;
    SaveReading reading(world);
    ASSERT_TRUE(reading.Read("fixed.sav", SaveFileBytes(DefaultSaveContent(142))));
    SaveSnapshot& snapshot = reading.snapshot;
    snapshot.variables.series[0][3] = -123456;
    snapshot.variables.strings[0] = "fixed 固定";
    snapshot.screen.messageSpeed = 3;
    snapshot.screen.playTimeSeconds = 7201;
    snapshot.player.x = 14;
    snapshot.map.mapId = 2;
    // Part C starts with the state of the game's random generator.
    const uint32_t random = GameRandom(kRandomRead);
    GameRandom(kRandomSet, 0x5EED1234u);
    const std::vector<uint8_t> file = EncodeSaveFile(snapshot);
    GameRandom(kRandomSet, random);
    ASSERT_GT(file.size(), 20u);
    const std::vector<uint8_t> body = SaveFileBody(file);
    uint8_t sum = 0;
    for (uint8_t byte : body) sum = static_cast<uint8_t>(sum + byte);
    EXPECT_EQ(file[2], sum);
    EXPECT_EQ(file[6], 'U');
    EXPECT_EQ(file[8], 0);
    EXPECT_EQ(file.size(), kSaveSnapshotTestFixedSize);
    EXPECT_EQ(SaveSnapshotTestBodyHash(body), kSaveSnapshotTestFixedHash) << std::hex << SaveSnapshotTestBodyHash(body);
}

TEST(SaveSnapshot, CopiesAimTheirVariablesAtTheirOwnScreenState) {
    SaveSnapshot original;
    original.screen.messageSpeed = 7;
    SaveSnapshot copy = original;
    EXPECT_EQ(copy.variables.state, &copy.screen);
    SaveSnapshot moved = std::move(copy);
    EXPECT_EQ(moved.variables.state, &moved.screen);
    original = moved;
    EXPECT_EQ(original.variables.state, &original.screen);
}

}  // namespace
