// MAP STAND-IN ADAPTERS (see the header): today's map records hold a position, a graphic and the
// event ids; every other access answers its neutral value until the map scene replaces them.
#include "interpreter/character_access.h"

#include "map/game_character.h"
#include "map/game_event.h"
#include "map/game_map_state.h"
#include "map/game_player.h"

namespace {

// The stand-in map has no refresh request of its own yet.
bool refreshRequested = false;

const std::vector<EventCommand> kNoCommands;

}  // namespace

Game_Event* FindMapEvent(int id) {
    if (id < 0) return nullptr;
    for (Game_Event& event : CurrentMap.events)
        if (event.id == id) return &event;
    return nullptr;
}

Game_Character* FindFollower(int index) {
    (void)index;
    return nullptr;
}

int FollowerCount() { return 0; }

int CharacterEventId(const Game_Character& character) {
    const auto* event = dynamic_cast<const Game_Event*>(&character);
    return event ? event->id : -1;
}

int CharacterHalfTileX(const Game_Character& character) { return character.x; }
int CharacterHalfTileY(const Game_Character& character) { return character.y; }
void SetCharacterHalfTileX(Game_Character& character, int x) { character.x = x; }
void SetCharacterHalfTileY(Game_Character& character, int y) { character.y = y; }

int CharacterHeight(const Game_Character& character) {
    (void)character;
    return 0;
}

void SetCharacterHeight(Game_Character& character, int height) {
    (void)character;
    (void)height;
}

int CharacterShadow(const Game_Character& character) {
    (void)character;
    return 0;
}

void SetCharacterShadow(Game_Character& character, int shadow) {
    (void)character;
    (void)shadow;
}

void SetPartyShadow(int member, int shadow) {
    (void)member;
    (void)shadow;
}

int CharacterDirection(const Game_Character& character) {
    (void)character;
    return 2;
}

void SetCharacterDirection(Game_Character& character, int direction) {
    (void)character;
    (void)direction;
}

bool CharacterMayFaceDiagonally(const Game_Character& character) {
    (void)character;
    return true;
}

int CharacterPixelOffsetX(const Game_Character& character) {
    (void)character;
    return 0;
}

int CharacterPixelOffsetY(const Game_Character& character) {
    (void)character;
    return 0;
}

void MoveCharacterByPixels(Game_Character& character, int dx, int dy) {
    (void)character;
    (void)dx;
    (void)dy;
}

const std::string& CharacterGraphic(const Game_Character& character) { return character.graphic; }
void SetCharacterGraphic(Game_Character& character, const std::string& file) { character.SetGraphic(file); }
void RefreshCharacter(Game_Character& character, int flag) { character.Refresh(flag); }

bool HasForcedRoute(const Game_Character& character) {
    (void)character;
    return false;
}

bool AnyCharacterHasForcedRoute() { return false; }
void ClearAllForcedRoutes() {}

Game_Event* FirstStartingEvent() { return nullptr; }

bool EventIsAutorun(const Game_Event& event) {
    (void)event;
    return false;
}

void ClearEventStartFlag(Game_Event& event) { (void)event; }

const std::vector<EventCommand>& EventCommandList(const Game_Event& event) {
    (void)event;
    return kNoCommands;
}

void LockCharacter(Game_Character& character) { (void)character; }
void UnlockCharacter(Game_Character& character) { (void)character; }

int CurrentMapId() { return CurrentMap.mapId; }

bool MapIsScrolling() { return false; }

void RequestMapRefresh() { refreshRequested = true; }
bool MapRefreshRequested() { return refreshRequested; }
void RefreshMapNow() { refreshRequested = false; }
