// The index of map events by cell behind the collision test: it gives the answers of the test
// that looks at every event, and it follows every way the event list and the events' places
// change between two collision tests.
#include "map/character_cell_index.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <utility>
#include <vector>

#include "map/game_character.h"
#include "map/game_map_state.h"
#include "map/game_player.h"
#include "support/map_fixture.h"

namespace {

using namespace testsupport;

// A full-height character steps up to the top row; it covers the half row above it too, so the
// step is also tested from one half row higher, toward the row above the map's top edge (row -1).
// The old test
// compared that row with each event's folded row, which is -1 for an event standing a whole map
// height and one half row further up (a place only writes to its position can give): such an
// event blocks the step, and keeps doing so through the index.
TEST(CharacterCellIndex, EventsFarOutsideTheMapBlockAsTheyDid) {
    MapGlobals globals;
    TestMap(10, 8).Apply();
    Player.x = 30;
    Player.y = 12;
    Game_Event mover = EventAt(1, 6, 1);
    mover.fullHeight = 1;
    EXPECT_TRUE(mover.CanPass(6, 1, kDirectionUp));
    CurrentMap.events.push_back(EventAt(2, 6, -2 * 8 - 1));
    EXPECT_FALSE(mover.CanPass(6, 1, kDirectionUp));
    CurrentMap.events.back().y = 5;  // back on the map, away from the step
    EXPECT_TRUE(mover.CanPass(6, 1, kDirectionUp));
}

// The answers for a few movers at a few places in every direction.
std::vector<bool> CellIndexAnswers(std::mt19937& random) {
    std::vector<bool> answers;
    std::vector<const Game_Character*> movers = {&Player, &Player.followers[0]};
    if (!CurrentMap.events.empty()) movers.push_back(&CurrentMap.events[random() % CurrentMap.events.size()]);
    const int32_t w2 = 2 * CurrentMap.Width(), h2 = 2 * CurrentMap.Height();
    for (const Game_Character* mover : movers) {
        for (int place = 0; place < 3; ++place) {
            const int32_t x = static_cast<int32_t>(random() % static_cast<uint32_t>(w2));
            const int32_t y = static_cast<int32_t>(random() % static_cast<uint32_t>(h2));
            for (int d = 0; d <= 9; ++d) answers.push_back(mover->CanPass(x, y, d));
        }
    }
    return answers;
}

// Random changes to the events of a small crowded map, each followed by collision tests through
// the index as it kept itself up to date, which must answer as an index built afresh does.
TEST(CharacterCellIndex, FollowsEveryChangeOfTheEvents) {
    MapGlobals globals;
    std::mt19937 random(77);
    auto coordinate = [&](int32_t size) {
        // Mostly on the map, sometimes beyond it, now and then far outside.
        const uint32_t r = random() % 20;
        if (r == 0) return static_cast<int32_t>(random() % 1000) - 500;
        if (r == 1) return size + static_cast<int32_t>(random() % 5);
        return static_cast<int32_t>(random() % static_cast<uint32_t>(size));
    };
    auto anEvent = [&](int32_t id) {
        Game_Event e = EventAt(id, coordinate(2 * CurrentMap.Width()), coordinate(2 * CurrentMap.Height()),
                               random() % 4 != 0, random() % 6 == 0);
        e.fullHeight = random() % 3 == 0 ? 1 : 0;
        e.stepUnit = random() % 4 == 0 ? 2 : 1;
        return e;
    };
    TestMap(6, 5).Apply();
    Player.followers[0].through = 0;
    for (int i = 0; i < 30; ++i) CurrentMap.events.push_back(anEvent(i));
    int nextId = 30;
    for (int step = 0; step < 3000; ++step) {
        GameEventList& events = CurrentMap.events;
        const size_t n = events.empty() ? 0 : random() % events.size();
        switch (random() % 14) {
            case 0:
                if (!events.empty()) events[n].x = coordinate(2 * CurrentMap.Width());
                break;
            case 1:
                if (!events.empty()) events[n].y += static_cast<int32_t>(random() % 3) - 1;
                break;
            case 2:
                if (!events.empty()) events[n].MoveInDirection(1 + static_cast<int>(random() % 9), false);
                break;
            case 3:
                if (!events.empty())
                    events[n].Jump(static_cast<int32_t>(random() % 5) - 2, static_cast<int32_t>(random() % 5) - 2);
                break;
            case 4:
                if (!events.empty()) events[n].MoveByPixels(static_cast<int32_t>(random() % 41) - 20, 7);
                break;
            case 5:
                events.push_back(anEvent(nextId++));
                break;
            case 6:
                events.insert(events.begin(), anEvent(nextId++));
                break;
            case 7:
                if (!events.empty()) events.erase(events.begin() + static_cast<std::ptrdiff_t>(n));
                break;
            case 8:
                if (events.size() > 1) std::swap(events[n], events[random() % events.size()]);
                break;
            case 9:
                if (events.size() > 1) events[n] = events[random() % events.size()];
                break;
            case 10: {
                // The same number of events built again in the same storage.
                const size_t count = events.size();
                events.clear();
                for (size_t i = 0; i < count; ++i) events.push_back(anEvent(nextId++));
                break;
            }
            case 11:
                if (!events.empty()) {
                    events[n].through = events[n].through ? 0 : 1;
                    events[n].fullHeight = events[n].fullHeight ? 0 : 1;
                    events[n].graphicFile = events[n].graphicFile.empty() ? "event.png" : "";
                }
                break;
            case 12: {
                // Another map size, loops and all, under the same events.
                TestMap map(4 + static_cast<int32_t>(random() % 4), 4 + static_cast<int32_t>(random() % 4));
                map.Loop(random() % 2 == 0, random() % 2 == 0);
                map.state.events = std::move(events);
                map.Apply();
                break;
            }
            default:
                Player.x = coordinate(2 * CurrentMap.Width());
                Player.y = coordinate(2 * CurrentMap.Height());
                Player.fullHeight = random() % 2;
                break;
        }
        std::mt19937 queries(static_cast<uint32_t>(step));
        const std::vector<bool> kept = CellIndexAnswers(queries);
        CurrentMap.eventCells = CharacterCellIndex();
        queries.seed(static_cast<uint32_t>(step));
        ASSERT_EQ(kept, CellIndexAnswers(queries)) << "after step " << step;
    }
}

}  // namespace
