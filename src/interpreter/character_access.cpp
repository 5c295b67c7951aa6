// The interpreter's accesses to the map records.
#include "interpreter/character_access.h"

#include <algorithm>
#include <cstdint>

#include "core/run_values.h"
#include "data/basic_settings.h"
#include "map/character_sprite.h"
#include "map/game_character.h"
#include "map/game_event.h"
#include "map/game_map_state.h"
#include "map/game_player.h"
#include "map/tile_layer_renderer.h"
#include "state/screen_state.h"
#include "state/shell_state.h"

namespace {

// Lets EventPageCommands return a reference when there is no such page; a temporary list would be
// gone before the caller read it.
const std::vector<EventCommand> kNoCommands;

// Basic byte settings: frames per direction row, full-height collision.
constexpr size_t kByteCharacterFrames = 7;
constexpr size_t kByteFullHeight = 9;

// a modulo b with the sign of b (b > 0).
int64_t FloorMod(int64_t a, int64_t b) {
    // The C++ remainder takes the sign of a, so b is added and the remainder taken again: -10
    // modulo 640 gives 630, and 650 gives 10.
    return (a % b + b) % b;
}

}  // namespace

Game_Event* FindMapEvent(int id) {
    // Negative ids stand for the player, the followers or the running event, so they are never
    // looked up among the map events.
    return id < 0 ? nullptr : CurrentMap.events.Find(id);
}

Game_Character* FindFollower(int index) {
    // The sign is tested before the cast, which would turn -1 into a huge index.
    if (index < 0 || static_cast<size_t>(index) >= Player.followers.size()) return nullptr;
    return &Player.followers[static_cast<size_t>(index)];
}

int FollowerCount() { return static_cast<int>(Player.followers.size()); }

Game_Character* PartyMember(int index) {
    if (index == 0) return &Player;
    // Index 1 is follower 0. A negative index passes this comparison, but FindFollower then
    // answers null.
    return index <= FollowerCount() ? FindFollower(index - 1) : nullptr;
}

int CharacterEventId(const Game_Character& character) {
    // Folds every negative id into one answer: the player's -2 and a follower's -3 both give -1.
    return character.characterId >= 0 ? character.characterId : -1;
}

int CharacterHalfTileX(const Game_Character& character) { return character.x; }
int CharacterHalfTileY(const Game_Character& character) { return character.y; }
void SetCharacterHalfTileX(Game_Character& character, int x) { character.x = x; }
void SetCharacterHalfTileY(Game_Character& character, int y) { character.y = y; }

int CharacterHeight(const Game_Character& character) { return character.altitude; }
void SetCharacterHeight(Game_Character& character, int height) { character.altitude = height; }

int CharacterShadow(const Game_Character& character) {
    return character.pageOptions.empty() ? 0 : character.pageOptions[0];
}

void SetCharacterShadow(Game_Character& character, int shadow) {
    // An empty list first gets one entry to hold the shadow. The entry is a byte, so 256 is stored
    // as 0 and -1 reads back as 255.
    if (character.pageOptions.empty()) character.pageOptions.resize(1);
    character.pageOptions[0] = static_cast<uint8_t>(shadow);
}

// Writes only the screen state's record; the shadow on the character itself is set apart, by
// SetCharacterShadow.
void SetPartyShadow(int member, int shadow) {
    ScreenState& screen = CurrentScreenState;
    if (member == 0) {
        screen.heroShadow = static_cast<int16_t>(shadow);
        return;
    }
    const size_t follower = static_cast<size_t>(member - 1);
    // Member 1 is entry 0. The member > 0 test rejects negative members, and a member beyond the
    // record is ignored.
    if (member > 0 && follower < screen.followerShadows.size()) screen.followerShadows[follower] = shadow;
}

int CharacterDirection(const Game_Character& character) { return character.direction; }
void SetCharacterDirection(Game_Character& character, int direction) {
    character.direction = static_cast<int16_t>(direction);
}

bool CharacterMayFaceDiagonally(const Game_Character& character) { return character.eightDirectionChips != 0; }

int CharacterPixelOffsetX(const Game_Character& character) { return character.pixelOffsetX; }
int CharacterPixelOffsetY(const Game_Character& character) { return character.pixelOffsetY; }

void MoveCharacterByPixels(Game_Character& character, int dx, int dy) { character.MoveByPixels(dx, dy); }

const std::string& CharacterGraphic(const Game_Character& character) { return character.graphicFile; }
void SetCharacterGraphic(Game_Character& character, const std::string& file) { character.SetGraphic(file); }
void RefreshCharacter(Game_Character& character, int flag) { character.Refresh(flag); }

const std::vector<std::string>& CharacterOverlayGraphics(const Game_Character& character) {
    return character.overlayGraphics;
}

int CharacterTileGraphic(const Game_Character& character) { return character.tileGraphic; }

void StartCharacterFlash(Game_Character& character, int color, int frames) { character.StartFlash(color, frames); }

void StartCharacterShake(Game_Character& character, int amplitudeX, int amplitudeY, int count, int period) {
    character.StartShake(amplitudeX, amplitudeY, count, period);
}

void StartCharacterColorLoop(Game_Character& character, int color, int mode, int frames) {
    character.StartColorLoop(color, mode, frames);
}

void StartCharacterOpacityFade(Game_Character& character, int target, int frames) {
    character.StartOpacityFade(target, frames);
}

void SetCharacterFixedCell(Game_Character& character, int cell) { character.fixedCell = cell; }
void SetCharacterKeepWalkAnimation(Game_Character& character, int keep) { character.keepWalkAnimation = keep; }

void SetCharacterOverlayGraphic(Game_Character& character, const std::string& file, int layer) {
    character.SetOverlayGraphic(file, layer);
}

void RefreshCharacterSprite(Game_Character& character) {
    if (character.sprite != nullptr) character.sprite->RefreshImage();
}

// Both ends are inclusive. The range -4 to -1 reaches followers 1 and 0, the player and the
// running map event. Characters outside the range keep their setting, and first above last changes
// nothing.
void SetCharactersMaskUse(int first, int last, int runningMapEvent, bool use) {
    const auto inRange = [first, last](int id) { return id >= first && id <= last; };
    const uint8_t value = use ? 1 : 0;
    // Follower k is CharacterId -3 - k.
    for (size_t k = 0; k < Player.followers.size(); ++k)
        if (inRange(-3 - static_cast<int>(k))) Player.followers[k].useMaskScreen = value;
    if (inRange(-2)) Player.useMaskScreen = value;
    if (inRange(-1) && runningMapEvent != -1)
        if (Game_Event* event = FindMapEvent(runningMapEvent)) event->useMaskScreen = value;
    // The id test keeps a map event with a negative id from matching the special numbers handled
    // above.
    for (Game_Event& event : CurrentMap.events)
        if (event.characterId >= 0 && inRange(event.characterId)) event.useMaskScreen = value;
}

void StartMapZoom(int centreX, int centreY, int percent, int frames) {
    CurrentMap.StartZoom(centreX, centreY, percent, frames);
}

bool HasForcedRoute(const Game_Character& character) { return character.routeForced != 0; }

bool AnyCharacterHasForcedRoute() {
    if (Player.routeForced != 0) return true;
    for (const Game_Character& follower : Player.followers)
        if (follower.routeForced != 0) return true;
    for (const Game_Event& event : CurrentMap.events)
        if (event.routeForced != 0) return true;
    return false;
}

// Covers the same three groups as AnyCharacterHasForcedRoute, which therefore answers false right
// afterwards. Only the flags are reset here, not the steps of the routes.
void ClearAllForcedRoutes() {
    Player.routeForced = 0;
    for (Game_Character& follower : Player.followers) follower.routeForced = 0;
    for (Game_Event& event : CurrentMap.events) event.routeForced = 0;
}

// Leaves the start flag set, so the same event is found again until its flag is cleared, for
// example through ClearEventStartFlag.
Game_Event* FirstStartingEvent() {
    for (Game_Event& event : CurrentMap.events)
        if (event.starting != 0 && !event.IsBeingErased()) return &event;
    return nullptr;
}

bool EventIsAutorun(const Game_Event& event) { return event.triggerKind == kPageTriggerAutorun; }

void ClearEventStartFlag(Game_Event& event) { event.ClearStarting(); }

const std::vector<EventCommand>& EventCommandList(const Game_Event& event) { return event.commands; }

int EventPageCount(const Game_Event& event) { return static_cast<int>(event.record.pages.size()); }

// The reference points into the event's own record, so it must not be used after the event is
// gone.
const std::vector<EventCommand>& EventPageCommands(const Game_Event& event, int page) {
    if (page < 0 || page >= EventPageCount(event)) return kNoCommands;
    return event.record.pages[static_cast<size_t>(page)].commands;
}

const std::string& EventName(const Game_Event& event) { return event.record.name; }

void EraseEventOverTime(Game_Event& event, int frames) { event.EraseOverTime(frames); }

void StartEvent(Game_Event& event) { event.Start(); }

void LockCharacter(Game_Character& character) { character.Lock(); }
void UnlockCharacter(Game_Character& character) { character.Unlock(); }

// Runs through the whole list without stopping, so that a later event with the same id replaces an
// earlier one.
const Game_Event* FindLastMapEvent(int id) {
    const Game_Event* found = nullptr;
    for (const Game_Event& event : CurrentMap.events)
        if (event.characterId == id) found = &event;
    return found;
}

const std::string& MapEventName(const Game_Event& event) { return event.record.name; }

int MapEventIdByName(const std::string& name) {
    const auto found = CurrentMap.eventIdByName.find(name);
    return found == CurrentMap.eventIdByName.end() ? -1 : found->second;
}

const std::string* TilesetImageFile(int k) {
    const auto& files = CurrentMap.tileset.imageFiles;
    return k >= 0 && static_cast<size_t>(k) < files.size() ? &files[static_cast<size_t>(k)] : nullptr;
}

int CurrentMapId() { return CurrentMap.mapId; }

bool MapIsScrolling() { return CurrentMap.IsScrolling(); }

void RequestMapRefresh() { CurrentMap.refreshRequested = 1; }
bool MapRefreshRequested() { return CurrentMap.refreshRequested != 0; }
void RefreshMapNow() { CurrentMap.Refresh(); }

int CurrentMapWidth() {
    return CurrentMap.Width();
}
int CurrentMapHeight() {
    return CurrentMap.Height();
}
bool MapLoopsX() {
    return CurrentMap.loopX != 0;
}
bool MapLoopsY() {
    return CurrentMap.loopY != 0;
}
int CurrentTilesetNumber() {
    return CurrentMap.mapData.header.tilesetNumber;
}
int MapEventCount() {
    return static_cast<int>(CurrentMap.events.size());
}

int PendingOrCurrentMapId() {
    // While a transfer is pending, CurrentMap still has the old map's id; entry 0 of the target
    // holds the new one.
    return ShellState.transferPending != 0 ? ShellState.transferTarget[0] : CurrentMap.mapId;
}

bool IsErasedMapEvent(const Game_Character& character) {
    // The id test comes first so that the erased flag of the player or a follower never counts.
    return CharacterEventId(character) >= 0 && character.erased != 0;
}

int CharacterScreenX(const Game_Character& character, bool wrap) {
    return character.ScreenX(wrap);
}
int CharacterScreenY(const Game_Character& character, bool wrap) {
    return character.ScreenY(wrap);
}

int CharacterTerrainTag(const Game_Character& character) {
    return character.TerrainTag();
}

// Differs from CharacterShadow only for an empty list: -1 lets the caller tell "no settings" from
// shadow 0.
int CharacterShadowOrNone(const Game_Character& character) {
    return character.pageOptions.empty() ? -1 : character.pageOptions[0];
}

bool EventHasActivePage(const Game_Event& event) {
    return event.pageIndex >= 0;
}
int EventStartType(const Game_Event& event) {
    // Read without looking at pageIndex, so whether a page is active has to be asked through
    // EventHasActivePage.
    return event.activePage.condition.startType;
}
int EventHitHalfSize(const Game_Event& event, int axis) {
    return event.HitHalfSize(axis);
}
int EventShownPage(const Game_Event& event) {
    return event.shownPageIndex;
}

int CharacterDrawnCell(const Game_Character& character) {
    switch (character.layoutKind) {
        case kLayoutSingleCell:
            return 0;
        case kLayoutStandingFirst:
            // Cell 0 is the standing picture and the walking cells follow it: pattern 2 shows cell
            // 3 while walking and cell 0 at rest.
            return character.RecentlyMoved() ? character.pattern + 1 : 0;
        case kLayoutStandingHalf:
            // The walking cells come after one full set of standing cells. With 3 frames per
            // direction, pattern 1 shows cell 4 while walking and cell 1 at rest.
            return character.RecentlyMoved() ? character.pattern + TheBasicSettings.Byte(kByteCharacterFrames)
                                             : character.pattern;
        default:
            return character.pattern;
    }
}

// The player counts both pairs of pixel deltas and its recent steps. Other characters count
// IsMoving and the first pair only, so a change in the second pair alone leaves them still.
bool CharacterMovesNow(Game_Character& character) {
    if (character.isPlayer != 0)
        return character.RecentlyMoved() || character.pixelDeltaX1 != 0 || character.pixelDeltaX2 != 0 ||
               character.pixelDeltaY1 != 0 || character.pixelDeltaY2 != 0;
    return character.IsMoving() || character.pixelDeltaX1 != 0 || character.pixelDeltaY1 != 0;
}

// A reading with a side effect: the sprite's image is refreshed before it is asked, which is why
// the character is not const.
int CharacterSpriteChipInfo(Game_Character& character, int kind) {
    if (character.sprite == nullptr) return 0;
    character.sprite->RefreshImage();
    return character.sprite->ChipInfo(kind);
}

bool CharacterHasSprite(const Game_Character& character) {
    return character.sprite != nullptr;
}

int MapChipAt(int x, int y, int layer) {
    return CurrentMap.ChipAt(x, y, layer);
}
int MapTerrainTagAt(int x, int y) {
    return CurrentMap.TerrainTag(x, y);
}

int ChipTerrainTag(int chip) {
    const auto& tags = CurrentMap.terrainTags;
    // Tag 0 can also be a real entry, so the answer does not show whether the chip was in the
    // table.
    return chip >= 0 && static_cast<size_t>(chip) < tags.size() ? tags[static_cast<size_t>(chip)] : 0;
}

bool ChipTileFlags(int chip, int& flags) {
    const auto& table = CurrentMap.tileFlags;
    // On false, flags keeps the value the caller gave it.
    if (chip < 0 || static_cast<size_t>(chip) >= table.size()) return false;
    flags = table[static_cast<size_t>(chip)];
    return true;
}

bool MapPointPassable(int x, int y) {
    return CurrentMap.IsPassableAt(x, y);
}

bool MapTilePassable(int tx, int ty) {
    const bool fullHeight = TheBasicSettings.Byte(kByteFullHeight) == 1;
    const int32_t stepUnit = GameStepUnit();
    // Tiles become half tiles in 64 bits, because doubling can leave the 32-bit range: tile
    // 1073741824 gives 2147483648, one too many.
    const int64_t x = 2LL * tx, y = 2LL * ty;
    // The lower bound is tested on y - 1 because the full-height test below looks one half row
    // further up.
    if (x < INT32_MIN || x > INT32_MAX || y - 1 < INT32_MIN || y > INT32_MAX) return false;
    const auto hx = static_cast<int32_t>(x), hy = static_cast<int32_t>(y);
    if (!CurrentMap.IsPassable(hx, hy, 0, stepUnit, fullHeight)) return false;
    // For tile (3, 5) the first test is at half tile (6, 10); a full-height character also needs
    // (6, 9) to be passable.
    return !fullHeight || CurrentMap.IsPassable(hx, hy - 1, 0, stepUnit, fullHeight);
}

bool MapFreeForPlayer(int x, int y) {
    return IsFreeForPlayer(x, y);
}

int MapEventIdAt(int x, int y, bool halfTile) {
    for (const Game_Event& event : CurrentMap.events) {
        if (event.IsBeingErased()) continue;
        // An event at half tile (5, 4) is found there with halfTile set, and at tile (2, 2)
        // without it.
        const bool here = halfTile ? event.x == x && event.y == y : event.x / 2 == x && event.y / 2 == y;
        if (here) return event.characterId;
    }
    return -1;
}

// Unlike MapEventIdAt, this also counts events that are being erased, and it settles overlaps by
// lowest id, not by event order.
int MapEventIdAtPixel(int px, int py) {
    // Kept at 1 or more so that a cell always covers at least one pixel.
    const int64_t tile = std::max(TileSize, 1);
    const int64_t widthPx = tile * CurrentMap.Width(), heightPx = tile * CurrentMap.Height();
    int64_t x = px, y = py;
    // A looping map folds the point back into its width. The size test also keeps FloorMod from
    // dividing by zero on an empty map.
    if (CurrentMap.loopX && widthPx > 0) x = FloorMod(x, widthPx);
    if (CurrentMap.loopY && heightPx > 0) y = FloorMod(y, heightPx);
    int found = -1;
    for (const Game_Event& event : CurrentMap.events) {
        // A character covers two half tiles across and down from its position.
        const int64_t left = int64_t{event.x} * tile / 2, top = int64_t{event.y} * tile / 2;
        // The right and bottom edges belong to the next cell. With 32-pixel tiles, an event at
        // half tile 5 covers pixels 80 to 111.
        if (x < left || x >= left + tile || y < top || y >= top + tile) continue;
        if (found == -1 || event.characterId < found) found = event.characterId;
    }
    return found;
}

int MapDisplayPixelX() {
    // The scroll position is kept in quarter pixels: 130 gives 32, the fraction being dropped.
    return CurrentMap.displayX / 4;
}
int MapDisplayPixelY() {
    return CurrentMap.displayY / 4;
}

int MapAutotileInfo(int kind, int chip, int x, int y, int layer, bool quarterAddressed) {
    // Fetched anew on each call and not kept, since the renderer comes and goes with the map view.
    const TileLayerRenderer* renderer = ShellState.CurrentTileRenderer;
    if (renderer == nullptr) return -1;
    return renderer->AutotileInfo(kind, chip, x, y, layer, quarterAddressed);
}
