#include "data/map_data.h"

#include <climits>
#include <map>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "data/archive_layer.h"
#include "data/data_cursor.h"
#include "data/game_files.h"
#include "data/paths.h"
#include "platform/files.h"
#include "data/text_encoding.h"
#include "support/archive_writer.h"
#include "support/data_path_scope.h"
#include "support/memory_budget_scope.h"
#include "support/records_writer.h"
#include "support/temp_folder.h"

namespace {

using namespace testsupport;

const char* const kDamagedCaption = "[マップ移動エラー]";
const char* const kMissingCaption = "[読み込みエラー]";

// Writes the map into a fresh data folder and loads it; returns what the message boxes said.
struct MapLoad {
    bool loaded = false;
    std::string messages;
};

MapLoad LoadBytes(MapData& map, const std::vector<uint8_t>& bytes) {
    static TempFolder data;
    data.Write("Map001.mps", AsText(bytes));
    testing::internal::CaptureStderr();
    MapLoad result;
    DataPathScope scope(data.Path() + "/");
    result.loaded = LoadMapFile(map, "Map001.mps");
    result.messages = testing::internal::GetCapturedStderr();
    return result;
}

bool IsReset(const MapData& map) {
    MapData fresh;
    return map.events.empty() && map.header.text == fresh.header.text && map.header.width == 20 &&
           map.header.height == 15 && map.tiles[0].size() == 20 && map.tiles[2][19].size() == 15 &&
           map.tiles[1][3][4] == kEmptyTileId;
}

// A map with a little of everything: tiles, an event with two pages, routes and conditions.
MapFileContent RichMap() {
    MapFileContent content;
    content.text = "Village";
    content.tilesetNumber = 3;
    content.width = 2;
    content.height = 3;
    for (int i = 0; i < 3 * 2 * 3; ++i) content.tiles.push_back(1000 + i);
    EventPage first = Page({Command(101, {}, {"Hello"}), Command(0)});
    first.graphicFile = "hero.png";
    first.tileGraphicId = 44;
    first.direction = 8;
    first.pattern = 2;
    first.opacity = 128;
    first.blendMode = 1;
    first.condition = Conditions({{1000003, ConditionComparison::Equal, 1}}, 2);
    first.route = Route({Step(1), Step(40, {}, "x.png")}, kRouteRepeat);
    first.route.options = 0x28;
    first.pageBytes = {1, 2, 3, 4};
    EventPage second = Page({WithRoute(Command(201, {-2}), Route({Step(2)})), Command(0)});
    second.pageBytes = {9};
    MapEventData event = Event(7, 1, 2, {first, second}, "Sign");
    event.extraBytes = {5, 6};
    content.events = {event};
    return content;
}

TEST(MapData, LoadsHeaderTilesEventsAndPages) {
    MapData map;
    MapLoad load = LoadBytes(map, MapFileBytes(RichMap()));
    ASSERT_TRUE(load.loaded) << load.messages;
    EXPECT_EQ(load.messages, "");
    EXPECT_EQ(map.header.text, "Village");
    EXPECT_EQ(map.header.wideText, u"Village");
    EXPECT_EQ(map.header.tilesetNumber, 3);
    ASSERT_EQ(map.tiles[0].size(), 2u);
    ASSERT_EQ(map.tiles[0][0].size(), 3u);
    // Layer by layer, x outer, y inner.
    EXPECT_EQ(map.tiles[0][0][1], 1001);
    EXPECT_EQ(map.tiles[0][1][0], 1003);
    EXPECT_EQ(map.tiles[2][1][2], 1017);

    ASSERT_EQ(map.events.size(), 1u);
    const MapEventData& event = map.events[0];
    EXPECT_EQ(event.id, 7);
    EXPECT_EQ(event.name, "Sign");
    EXPECT_EQ(event.wideName, u"Sign");
    EXPECT_EQ(event.x, 1);
    EXPECT_EQ(event.y, 2);
    EXPECT_EQ(event.pageCount, 2);
    EXPECT_EQ(event.extraBytes, (std::vector<uint8_t>{5, 6}));
    ASSERT_EQ(event.pages.size(), 2u);
    const EventPage& page = event.pages[0];
    EXPECT_EQ(page.graphicFile, "hero.png");
    EXPECT_EQ(page.tileGraphicId, 44);
    EXPECT_EQ(page.direction, 8);
    EXPECT_EQ(page.pattern, 2);
    EXPECT_EQ(page.opacity, 128);
    EXPECT_EQ(page.blendMode, 1);
    EXPECT_EQ(page.condition.startType, 2);
    EXPECT_EQ(page.condition.conditionBytes[0], 0x21);
    EXPECT_EQ(page.condition.conditionBytes[1], 0x20);
    EXPECT_EQ(page.condition.variables[0], 1000003);
    EXPECT_EQ(page.condition.values[0], 1);
    EXPECT_EQ(page.route.ThroughOption(), 1);
    EXPECT_EQ(page.route.commands.size(), 2u);
    EXPECT_EQ(page.route.commands[1].text, "x.png");
    EXPECT_EQ(page.commandCount, 2);
    ASSERT_EQ(page.commands.size(), 2u);
    EXPECT_EQ(page.commands[0].strings[0], "Hello");
    EXPECT_EQ(page.commands[1].Code(), kTerminatorCommandCode);
    EXPECT_EQ(page.pageBytes, (std::vector<uint8_t>{1, 2, 3, 4}));
    // Fewer stored page bytes keep the trailing zeros.
    EXPECT_EQ(event.pages[1].pageBytes, (std::vector<uint8_t>{9, 0, 0}));
    EXPECT_EQ(event.pages[1].commands[0].routes.at(0).commands.size(), 1u);
}

TEST(MapData, MapWithoutStoredTilesIsEmptyAndReadsItsEventsRightAfter) {
    MapFileContent content;
    content.width = 4;
    content.height = 5;
    content.events = {Event(1, 0, 0, {Page({Command(0)})})};
    MapData map;
    ASSERT_TRUE(LoadBytes(map, MapFileBytes(content)).loaded);
    for (const auto& layer : map.tiles) {
        ASSERT_EQ(layer.size(), 4u);
        for (const auto& column : layer) EXPECT_EQ(column, std::vector<int32_t>(5, kEmptyTileId));
    }
    ASSERT_EQ(map.events.size(), 1u);
    EXPECT_EQ(map.events[0].id, 1);
}

TEST(MapData, EventsAreSortedByIdKeepingTheFileOrderOfEqualIds) {
    MapFileContent content;
    content.events = {Event(5, 0, 0, {Page({Command(0)})}, "five"), Event(2, 0, 0, {Page({Command(0)})}, "first two"),
                   Event(9, 0, 0, {Page({Command(0)})}, "nine"), Event(2, 0, 0, {Page({Command(0)})}, "second two")};
    MapData map;
    ASSERT_TRUE(LoadBytes(map, MapFileBytes(content)).loaded);
    std::vector<std::string> names;
    for (const MapEventData& event : map.events) names.push_back(event.name);
    EXPECT_EQ(names, (std::vector<std::string>{"first two", "second two", "five", "nine"}));
    EXPECT_EQ(map.FindEventIndex(2), 0);
    EXPECT_EQ(map.FindEventIndex(5), 2);
    EXPECT_EQ(map.FindEventIndex(9), 3);
    EXPECT_EQ(map.FindEventIndex(7), -1);
}

// The look-up by id must answer as a search for the first event with the id from the front would,
// whatever was done to the list: repeated, negative and huge ids, events added anywhere, removed,
// replaced, reordered in place and lists copied or moved over one another.
TEST(MapData, EventLookUpByIdAgreesWithAFirstMatchSearchThroughEveryChange) {
    const std::vector<int32_t> ids = {INT32_MIN, -7, -1, 0, 1, 2, 3, 5, 8, 13, 40, 70, 99999, INT32_MAX};
    std::mt19937 random(47);
    auto pick = [&](size_t n) { return static_cast<size_t>(random() % n); };
    auto record = [&](int32_t id) {
        MapEventData event;
        event.id = id;
        return event;
    };
    auto firstMatch = [](const MapEventList& events, int32_t id) {
        for (size_t i = 0; i < events.size(); ++i)
            if (events[i].id == id) return static_cast<int>(i);
        return -1;
    };
    MapEventList events;
    MapEventList other = {record(3), record(-1), record(3)};
    for (int step = 0; step < 2000; ++step) {
        const size_t n = events.empty() ? 0 : pick(events.size());
        switch (random() % 10) {
            case 0:
            case 1:
                events.push_back(record(ids[pick(ids.size())]));
                break;
            case 2:
                events.insert(events.begin() + static_cast<std::ptrdiff_t>(n), record(ids[pick(ids.size())]));
                break;
            case 3:
                if (!events.empty()) events.erase(events.begin() + static_cast<std::ptrdiff_t>(n));
                break;
            case 4:
                // An id rewritten in place, as a save read does.
                if (!events.empty()) {
                    events[n].id = ids[pick(ids.size())];
                    events.IdsChanged();
                }
                break;
            case 5:
                if (events.size() > 1) {
                    std::swap(events[n], events[pick(events.size())]);
                    events.IdsChanged();
                }
                break;
            case 6:
                if (random() % 8 == 0) {
                    std::swap(events, other);
                } else if (random() % 8 == 0) {
                    events = other;
                } else if (random() % 16 == 0) {
                    events.clear();
                }
                break;
            case 7:
                if (!events.empty()) {
                    // Even without being told, a look-up whose entry lost the id looks again.
                    const int32_t id = events[n].id;
                    const int found = events.IndexOf(id);
                    events[static_cast<size_t>(found)].id = id == INT32_MAX ? 0 : id + 1;
                    ASSERT_EQ(events.IndexOf(id), firstMatch(events, id)) << "step " << step;
                    events.IdsChanged();
                }
                break;
            default:
                break;
        }
        for (int32_t id : ids) ASSERT_EQ(events.IndexOf(id), firstMatch(events, id)) << "step " << step << " id " << id;
    }
}

TEST(MapData, EveryPageCommandListEndsWithItsTerminator) {
    MapFileContent content;
    // No stored pages: the default page stays and is ended like the others. No stored commands:
    // the page gets a lone terminator.
    content.events = {Event(1, 0, 0, {}), Event(2, 0, 0, {Page({})})};
    MapData map;
    ASSERT_TRUE(LoadBytes(map, MapFileBytes(content)).loaded);
    for (const MapEventData& event : map.events) {
        ASSERT_EQ(event.pages.size(), 1u);
        ASSERT_EQ(event.pages[0].commands.size(), 1u);
        EXPECT_EQ(event.pages[0].commands[0].Code(), kTerminatorCommandCode);
    }
    EXPECT_EQ(map.events[0].pageCount, 0);
    EXPECT_EQ(map.events[1].pages[0].commandCount, 0);
}

TEST(MapData, PageConditionsRebaseThisEventsVariables) {
    // Variables: the event's self variables lie at 1,000,000 + id x 10 + n, its properties at
    // 9,100,000 + id x 10 + p. Numbers below 1,000,000 read as themselves.
    std::map<int32_t, int32_t> variables = {{1000123, 7}, {1000053, 40}, {9100124, 3}, {5000000, 6}, {1000001, 6}, {5000001, 12}};
    std::vector<int32_t> reads;
    NumberVariableReader read = [&](int32_t v) {
        reads.push_back(v);
        if (v < 1000000) return v;
        auto it = variables.find(v);
        return it == variables.end() ? 0 : it->second;
    };
    using C = ConditionComparison;
    struct Case {
        const char* what;
        PageCondition condition;
        bool met;
        std::vector<int32_t> reads;
    };
    PageCondition unusedFirst = Conditions({{5, C::Equal, 6}, {5, C::Equal, 6}});
    unusedFirst.conditionBytes[0] = 0x20;
    PageCondition badNibble = Conditions({{5, C::Equal, 5}});
    badNibble.conditionBytes[0] = 0x71;
    PageCondition stopAtUnused = Conditions({{5000001, C::Equal, 12}, {5000001, C::Equal, 12}, {5000001, C::Equal, 0}});
    stopAtUnused.conditionBytes[1] = 0x20;
    const Case cases[] = {
        {"first condition unused", unusedFirst, true, {}},
        {"self variable 3 of event 12", Conditions({{1100003, C::Equal, 7}}), true, {1000123, 7}},
        {"the variable side rebases the whole band", Conditions({{1000053, C::Equal, 7}}), true, {1000123, 7}},
        {"the value side does not rebase below 1,100,000", Conditions({{1000053, C::Equal, 1000053}}), false,
         {1000123, 1000053}},
        {"the value side rebases its upper band", Conditions({{1000053, C::Equal, 1100003}}), true, {1000123, 1000123}},
        {"this event's property", Conditions({{9190004, C::Equal, 9195004}}), true, {9100124, 9100124}},
        {"greater", Conditions({{5000001, C::Greater, 11}}), true, {5000001, 11}},
        {"greater fails", Conditions({{5000001, C::Greater, 12}}), false, {5000001, 12}},
        {"at least", Conditions({{5000001, C::GreaterOrEqual, 12}}), true, {5000001, 12}},
        {"at most", Conditions({{5000001, C::LessOrEqual, 11}}), false, {5000001, 11}},
        {"less", Conditions({{5000001, C::Less, 13}}), true, {5000001, 13}},
        {"not equal", Conditions({{5000001, C::NotEqual, 12}}), false, {5000001, 12}},
        {"all bits of the stored value", Conditions({{5000000, C::AllBitsSet, 6}}), true, {5000000, 6}},
        {"all bits of a variable value compare with the stored number",
         Conditions({{5000000, C::AllBitsSet, 1000001}}), false, {5000000, 1000001}},
        {"an unknown comparison never holds", badNibble, false, {5, 5}},
        {"a failing condition stops the test",
         Conditions({{5000001, C::Less, 0}, {5000001, C::Equal, 12}}), false, {5000001, 0}},
        {"conditions after the first unused one are not looked at", stopAtUnused, true, {5000001, 12}},
        {"all four used", Conditions({{1, C::Equal, 1}, {2, C::Equal, 2}, {3, C::Equal, 3}, {4, C::Equal, 4}}), true,
         {1, 1, 2, 2, 3, 3, 4, 4}},
    };
    for (const Case& c : cases) {
        reads.clear();
        EXPECT_EQ(c.condition.IsMet(12, read), c.met) << c.what;
        EXPECT_EQ(reads, c.reads) << c.what;
    }
}

TEST(MapData, MissingFilesAreReportedAndLeaveTheRecordAlone) {
    TempFolder data;
    MapData map;
    map.header.text = "kept";
    testing::internal::CaptureStderr();
    DataPathScope scope(data.Path() + "/");
    EXPECT_FALSE(LoadMapFile(map, ""));
    EXPECT_FALSE(LoadMapFile(map, "Nowhere.mps"));
    std::string messages = testing::internal::GetCapturedStderr();
    EXPECT_NE(messages.find(std::string(kMissingCaption) + "\nマップファイル名が設定されていないマップに移動しようとしました。"),
              std::string::npos)
        << messages;
    EXPECT_NE(messages.find("マップファイル " + data.Path() + "/Nowhere.mps がありません"), std::string::npos) << messages;
    EXPECT_EQ(map.header.text, "kept");
}

// A map the size of a large one (300 x 300 tiles) packed into the data folder's archive is read
// whole; one that unpacks to more than the data-file limit is refused as a missing file is.
TEST(MapData, ArchivedMapsAreReadUpToTheDataFileLimit) {
    MapFileContent content = RichMap();
    content.width = 300;
    content.height = 300;
    content.tiles.clear();
    for (int i = 0; i < 3 * 300 * 300; ++i) content.tiles.push_back(1000 + (i / 40) % 700);
    const std::vector<uint8_t> bytes = MapFileBytes(content);
    TempFolder game;
    ArchiveWriter writer;
    writer.AddFile("MapData/Map001.mps", bytes, ArchiveEntryKind::LzHuffman);
    const std::vector<uint8_t> archive = writer.Write({});
    game.Write("Data.zelk", archive.data(), archive.size());
    ResetArchiveLayer();
    SetUseArchive(1);
    SetArchiveExtension("zelk");
    DataPathScope scope(game.Path() + "/Data/");

    MapData map;
    ASSERT_TRUE(LoadMapFile(map, "MapData/Map001.mps"));
    EXPECT_EQ(map.header.width, 300);
    EXPECT_EQ(map.tiles[2][299][299], content.tiles.back());
    ASSERT_EQ(map.events.size(), 1u);
    EXPECT_EQ(map.events[0].name, "Sign");

    DataFileReadLimit = static_cast<int64_t>(bytes.size()) - 1;
    map.header.text = "kept";
    testing::internal::CaptureStderr();
    EXPECT_FALSE(LoadMapFile(map, "MapData/Map001.mps"));
    const std::string messages = testing::internal::GetCapturedStderr();
    DataFileReadLimit = kDataFileReadLimit;
    ResetArchiveLayer();
    EXPECT_NE(messages.find("マップファイル " + game.Path() + "/Data/MapData/Map001.mps がありません"),
              std::string::npos)
        << messages;
    EXPECT_EQ(map.header.text, "kept");
}

// Events, pages, commands and layers cost many times their stored bytes; each is charged to the
// file's budget before it is made. The charge covers what the records take, a budget of the file
// and its records loads the map, and one a byte short refuses it as a file that cannot be read for
// want of memory: no damage is reported.
TEST(MapData, FilesWhoseRecordsPassTheMemoryBudgetAreRefusedForTheirMemory) {
    constexpr int64_t kEvent = sizeof(MapEventData), kPage = sizeof(EventPage), kCommand = sizeof(EventCommand);
    struct Case {
        const char* what;
        MapFileContent content;
        // What the records take at the least.
        int64_t held;
    };
    std::vector<Case> cases(5);
    cases[0].what = "events";
    for (int i = 0; i < 300; ++i) cases[0].content.events.push_back(Event(i, 0, 0, {Page({Command(0)})}));
    cases[0].held = 300 * (kEvent + kPage + kCommand);
    cases[1].what = "events out of id order, sorted with a buffer";
    for (int i = 0; i < 300; ++i) cases[1].content.events.push_back(Event(300 - i, 0, 0, {Page({Command(0)})}));
    cases[1].held = 300 * (2 * kEvent + kPage + kCommand);
    cases[2].what = "pages";
    cases[2].content.events = {Event(1, 0, 0, std::vector<EventPage>(300, Page({Command(0)})))};
    cases[2].held = 300 * (kPage + kCommand);
    cases[3].what = "commands";
    cases[3].content.events = {Event(1, 0, 0, {Page(std::vector<EventCommand>(2000, Command(150)))})};
    cases[3].held = 2000 * kCommand;
    cases[4].what = "layers made without stored tiles";
    cases[4].content.width = 500;
    cases[4].content.height = 400;
    cases[4].held = 3 * 500 * 400 * 4;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<uint8_t> bytes = MapFileBytes(c.content);
        MapData map;
        bool loaded = false;
        const int64_t charged = BytesChargedBy([&] { loaded = LoadBytes(map, bytes).loaded; });
        ASSERT_TRUE(loaded);
        EXPECT_GE(charged, c.held);

        MemoryBudgetScope exact(static_cast<int64_t>(bytes.size()) + charged);
        EXPECT_TRUE(LoadBytes(map, bytes).loaded);
        DataFileMemoryBudget -= 1;
        MapLoad refused = LoadBytes(map, bytes);
        EXPECT_FALSE(refused.loaded);
        EXPECT_NE(refused.messages.find(kMissingCaption), std::string::npos) << refused.messages;
        EXPECT_NE(refused.messages.find("/Map001.mps\r\nメモリが確保できませんでした"), std::string::npos)
            << refused.messages;
        EXPECT_EQ(refused.messages.find(kDamagedCaption), std::string::npos) << refused.messages;
        EXPECT_TRUE(IsReset(map));
    }
}

// The largest map the reader accepts is a file the data-file read admits with its tiles stored,
// and its layers fit the memory budget beside such a file.
TEST(MapData, TheLargestMapFitsTheReadLimitAndTheMemoryBudget) {
    MapFileContent content;
    content.width = kMaxMapSide;
    content.height = static_cast<int32_t>(kMaxMapCells / kMaxMapSide);
    ASSERT_TRUE(ValidMapSize(content.width, content.height));
    ASSERT_FALSE(ValidMapSize(content.width, content.height + 1));
    const std::vector<uint8_t> withoutTiles = MapFileBytes(content);
    // The file with its tiles: the word -1 gives way to three layers of int32 cells.
    const int64_t withTiles = static_cast<int64_t>(withoutTiles.size()) - 4 + 3 * 4 * kMaxMapCells;
    EXPECT_LE(withTiles, kDataFileReadLimit);

    // Without stored tiles the reader makes the same layers.
    MapData map;
    bool loaded = false;
    const int64_t charged = BytesChargedBy([&] { loaded = LoadBytes(map, withoutTiles).loaded; });
    ASSERT_TRUE(loaded);
    EXPECT_EQ(map.tiles[2][static_cast<size_t>(content.width - 1)][static_cast<size_t>(content.height - 1)],
              kEmptyTileId);
    EXPECT_GE(charged, 3 * 4 * kMaxMapCells);
    EXPECT_LE(withTiles + charged, kDataFileMemoryBudget);
}

// A page as the editor writes one for a town's people: a character graphic, a walking route, a
// condition and ten commands (messages, a variable operation, a branch), about 300 stored bytes.
EventPage TownsfolkPage(int number) {
    EventPage page = Page({Command(101, {}, {"Good morning! The market opens at noon."}),
                           Command(121, {2000000 + number, 0, 1, 0x100}),
                           Command(111, {1, 2000000 + number, 5, 0x21}, {}, 0),
                           Command(101, {}, {"You have asked me five times already."}, 1),
                           Command(121, {2000000 + number, 0, 0, 0}, {}, 1),
                           Command(499, {}, {}, 1),
                           Command(112, {}, {}, 0),
                           Command(101, {}, {"Come back later."}, 1),
                           Command(499, {}, {}, 1),
                           Command(0)});
    page.graphicFile = "CharaChip/[Town]Merchant_" + std::to_string(number % 8) + ".png";
    page.route = Route({Step(1), Step(2), Step(3), Step(4), Step(21, {30})}, kRouteRepeat | kRouteSkipBlocked);
    page.condition = Conditions({{2000100 + number, ConditionComparison::GreaterOrEqual, 1}});
    return page;
}

// Real maps are large where the editor lets them be: a map of 500 x 500 tiles with 2,000 events
// of 100 pages each is a file of 37 MB or more whose records take 300 MB or more. The same map at a hundredth
// (50 x 50 tiles, 20 events of 100 pages) loads within a hundredth of the budget, its pages
// charged at what they cost.
TEST(MapData, AMapOfTwoThousandEventsOfAHundredPagesLoads) {
    MapFileContent content;
    content.width = content.height = 50;
    content.tiles.resize(3 * 50 * 50);
    for (size_t i = 0; i < content.tiles.size(); ++i) content.tiles[i] = static_cast<int32_t>(i % 600);
    for (int e = 0; e < 20; ++e) {
        std::vector<EventPage> pages;
        for (int p = 0; p < 100; ++p) pages.push_back(TownsfolkPage(p));
        content.events.push_back(Event(e, e % 50, e / 50, std::move(pages), "Townsfolk"));
    }
    const std::vector<uint8_t> bytes = MapFileBytes(content);
    MemoryBudgetScope hundredth(kDataFileMemoryBudget / 100);
    MapData map;
    MapLoad load;
    const int64_t charged = BytesChargedBy([&] { load = LoadBytes(map, bytes); });
    ASSERT_TRUE(load.loaded) << load.messages;
    ASSERT_EQ(map.events.size(), 20u);
    ASSERT_EQ(map.events[19].pages.size(), 100u);
    EXPECT_EQ(map.events[19].pages[99].commands[7].strings.at(0), "Come back later.");
    // The pages are charged at least what their records and their command lists hold.
    const int64_t pageRecords = 2000 * (static_cast<int64_t>(sizeof(EventPage)) + 10 * sizeof(EventCommand));
    EXPECT_GE(charged, pageRecords);
}

// Records cost up to some twenty times their stored bytes; the budget admits a map of the
// costliest records the editor writes up to the read limit of data files. For each kind, the
// charge of a small file of nothing else is scaled to a file at the read limit, with the largest
// layers of a map that stores no tiles beside it.
TEST(MapData, TheCostliestMapsWithinTheReadLimitFitTheBudget) {
    struct Case {
        const char* what;
        MapFileContent content;
    };
    std::vector<Case> cases(4);
    cases[0].what = "steps of walking routes";
    for (int p = 0; p < 4; ++p) {
        EventPage page = Page({Command(0)});
        page.route = Route(std::vector<MoveCommand>(5000, Step(1)));
        cases[0].content.events.push_back(Event(p, 0, 0, {page}));
    }
    cases[1].what = "commands without arguments";
    cases[1].content.events = {Event(1, 0, 0, {Page(std::vector<EventCommand>(5000, Command(499)))})};
    cases[2].what = "pages";
    cases[2].content.events = {Event(1, 0, 0, std::vector<EventPage>(2000, Page({Command(0)})))};
    cases[3].what = "events of one page";
    for (int i = 0; i < 2000; ++i) cases[3].content.events.push_back(Event(i, 0, 0, {Page({Command(0)})}));
    const int64_t largestLayers =
        MapLayersHeapBytes(kMaxMapSide, static_cast<int32_t>(kMaxMapCells / kMaxMapSide));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<uint8_t> bytes = MapFileBytes(c.content);
        MapData map;
        bool loaded = false;
        const int64_t charged = BytesChargedBy([&] { loaded = LoadBytes(map, bytes).loaded; });
        ASSERT_TRUE(loaded);
        const double perStoredByte = static_cast<double>(charged) / static_cast<double>(bytes.size());
        EXPECT_GT(perStoredByte, 4.0);
        EXPECT_LE(static_cast<double>(kDataFileReadLimit) * (1 + perStoredByte) + static_cast<double>(largestLayers),
                  static_cast<double>(kDataFileMemoryBudget));
    }
}

TEST(MapData, DamagedFilesAreRefusedWithTheirMessageAndLeaveTheRecordReset) {
    std::vector<uint8_t> whole = MapFileBytes(RichMap());
    MapData loaded;
    ASSERT_TRUE(LoadBytes(loaded, whole).loaded);

    // Cut short: through the header and the header record byte by byte, then at a stride (writing
    // files is slow; the events are cut at every byte below).
    std::vector<size_t> lengths;
    for (size_t length = 0; length < whole.size(); length += length < 60 ? 1 : 7) lengths.push_back(length);
    lengths.push_back(whole.size() - 1);
    for (size_t length : lengths) {
        MapData map;
        map.events.resize(2);
        MapLoad load = LoadBytes(map, std::vector<uint8_t>(whole.begin(), whole.begin() + length));
        ASSERT_FALSE(load.loaded) << length;
        ASSERT_NE(load.messages.find(kDamagedCaption), std::string::npos) << length;
        ASSERT_TRUE(IsReset(map)) << length;
    }

    // Counts and sizes no file can hold, patched into the whole file.
    MapFileContent content = RichMap();
    size_t width = MapWidthOffset(content.text);
    size_t tiles = width + 12;
    size_t event = tiles + 4 * 18;
    size_t pageCount = event + 1 + 4 + 4 + 4 + 5 + 4 + 4;
    size_t extraBytes = pageCount + 4;
    size_t page = extraBytes + 4 + 2;
    size_t graphic = page + 1 + 4;
    size_t routeCount = graphic + 4 + 9 + 4 + 37 + 6;
    size_t firstStep = routeCount + 4;
    // Two steps of 4 and 9 bytes, then the page's command count.
    size_t commandCount = firstStep + 4 + 9;
    struct Patch {
        const char* what;
        size_t offset;
        int32_t value;
    };
    const Patch patches[] = {
        {"width 0", width, 0},
        {"negative height", width + 4, -3},
        {"width beyond the side limit", width, kMaxMapSide + 1},
        {"more cells than a map may have", width, 5000},
        {"huge event count", width + 8, 0x7FFFFFFF},
        {"negative event count", width + 8, -1},
        {"tiles beyond the end", width, 1000},
        {"huge page count", pageCount, 0x7FFFFFFF},
        {"negative page count", pageCount, -5},
        {"huge extra byte count", extraBytes, 0x7FFFFFFF},
        {"graphic name longer than the file", graphic, 0x7FFFFFFF},
        {"route step count beyond the limit", routeCount, 65537},
        {"route step count beyond the end", routeCount, 60000},
    };
    for (const Patch& p : patches) {
        ByteWriter out;
        out.Bytes(whole);
        out.PatchInt32(p.offset, p.value);
        if (p.offset == width && p.value == 5000) out.PatchInt32(width + 4, 5000);
        MapData map;
        MapLoad load = LoadBytes(map, out.Data());
        EXPECT_FALSE(load.loaded) << p.what;
        EXPECT_NE(load.messages.find(kDamagedCaption), std::string::npos) << p.what;
        EXPECT_TRUE(IsReset(map)) << p.what;
    }
    // The offsets above point where they should.
    EXPECT_EQ(whole.at(firstStep), 1);
    EXPECT_EQ(whole.at(commandCount), 2);

    // A command count of zero in a page is no damage (it ends with a terminator), a negative one is.
    ByteWriter negative;
    negative.Bytes(whole);
    negative.PatchInt32(commandCount, -1);
    MapData map;
    EXPECT_FALSE(LoadBytes(map, negative.Data()).loaded);
}

TEST(MapData, EventsCutShortAnywhereAreRefused) {
    ByteWriter out;
    WriteMapEvent(out, RichMap().events[0]);
    const std::vector<uint8_t>& whole = out.Data();
    DataFileCursor.Load(whole);
    MapEventData complete;
    ASSERT_TRUE(ReadMapEvent(complete));
    for (size_t length = 0; length < whole.size(); ++length) {
        DataFileCursor.Load(std::vector<uint8_t>(whole.begin(), whole.begin() + length));
        MapEventData event;
        EXPECT_FALSE(ReadMapEvent(event)) << length;
        EXPECT_TRUE(DataFileCursor.overrun) << length;
    }
}

TEST(MapData, UnknownFormatLettersAreRefused) {
    MapFileContent content;
    content.formatLetter = 'g';
    MapData map;
    map.events.resize(1);
    MapLoad load = LoadBytes(map, MapFileBytes(content));
    EXPECT_FALSE(load.loaded);
    EXPECT_NE(load.messages.find("エラー：マップデータ Map001.mps が破損しているか、\r\nマップファイル形式ではありません。"),
              std::string::npos)
        << load.messages;
    EXPECT_TRUE(IsReset(map));
    content.formatLetter = 'e';
    EXPECT_TRUE(LoadBytes(map, MapFileBytes(content)).loaded);
}

TEST(MapData, TextsAreConvertedAndLimited) {
    MapFileContent content;
    content.header.utf8 = false;
    CodePageSlot = 1;
    content.text = "\x82\xA0";
    content.events = {Event(1, 0, 0, {Page({Command(0)})}, std::string(600, 'n'))};
    MapData map;
    ASSERT_TRUE(LoadBytes(map, MapFileBytes(content)).loaded);
    EXPECT_EQ(map.header.text, "\xE3\x81\x82");
    EXPECT_EQ(map.events[0].name, std::string(kMaxMapTextBytes, 'n'));
}

TEST(MapData, ScrambledFilesAreReadAndTheirCheckSumVerified) {
    MapFileContent content = RichMap();
    content.header.form = HeaderForm::Scrambled;
    content.header.seeds = {0x31, 0, 0xC4};
    MapData map;
    ASSERT_TRUE(LoadBytes(map, MapFileBytes(content)).loaded);
    EXPECT_EQ(map.events.at(0).pages.at(0).graphicFile, "hero.png");
    // Without seeds the check byte is not looked at.
    content.header.form = HeaderForm::Plain;
    content.header.seeds = {0, 0, 0};
    content.header.checksum = 0x55;
    EXPECT_TRUE(LoadBytes(map, MapFileBytes(content)).loaded);

    // A wrong check byte: the file is renamed and the program ends.
    content.header.form = HeaderForm::Scrambled;
    content.header.seeds = {0, 7, 0};
    std::vector<uint8_t> bytes = MapFileBytes(content);
    bytes[2] = static_cast<uint8_t>(bytes[2] + 1);
    TempFolder data;
    data.Write("Map002.mps", AsText(bytes));
    DataPathScope scope(data.Path() + "/");
    EXPECT_EXIT(LoadMapFile(map, "Map002.mps"), testing::ExitedWithCode(1), "");
    EXPECT_TRUE(platform::IsRegularFile(data / "Map002.mps.broken"));
}

}  // namespace
