#include "map/game_event.h"

namespace {

// Route option bits that start the event half a tile up or to the left.
constexpr uint8_t kHalfTileShiftY = 0x40;
constexpr uint8_t kHalfTileShiftX = 0x80;

}  // namespace

Game_Event::Game_Event(int32_t map, const MapEventData& source) : mapId(map), record(source) {
    characterId = record.id;
    erased = 0;
    through = 1;
    MoveTo(record.x, record.y, false);
    if (!record.pages.empty()) {
        uint8_t options = record.pages[0].route.options;
        if (options & kHalfTileShiftY) {
            y = static_cast<int32_t>(int64_t{record.y} * 2 - 1);
            realY = HalfTilesToQuarterPixels(y);
        }
        if (options & kHalfTileShiftX) {
            x = static_cast<int32_t>(int64_t{record.x} * 2 - 1);
            realX = HalfTilesToQuarterPixels(x);
        }
    }
    Refresh(0);
}

void Game_Event::Refresh(int flag) {
    (void)flag;
}

void Game_Event::Update() {
    Game_Character::Update();
}

void Game_Event::ApplyTextInputColors() {}
