// What the interpreter reads and changes of the map scene: the characters (map events, the player
// and the followers) with their properties, their forced move routes, the events' start flags and
// pages, the map's scroll and its refresh request. The interpreter reaches the map only through
// these functions, one per access, so that the map's records can change behind them.
#pragma once

#include <string>
#include <vector>

#include "data/event_command.h"

class Game_Character;
class Game_Event;

// ---- Finding characters ----

// The map event with this id on the current map, or null.
Game_Event* FindMapEvent(int id);
// Follower `index` (0..4) of the player, or null when the party has no such follower.
Game_Character* FindFollower(int index);
// The number of followers walking with the player.
int FollowerCount();
// Party member `index`: 0 the player, 1..5 the followers; null beyond the party.
Game_Character* PartyMember(int index);
// The map-event id of a character; -1 for the player and the followers.
int CharacterEventId(const Game_Character& character);

// ---- Properties (units of the map scene: half tiles, pixels, keypad directions) ----

int CharacterHalfTileX(const Game_Character& character);
int CharacterHalfTileY(const Game_Character& character);
void SetCharacterHalfTileX(Game_Character& character, int x);
void SetCharacterHalfTileY(Game_Character& character, int y);
// The height value.
int CharacterHeight(const Game_Character& character);
void SetCharacterHeight(Game_Character& character, int height);
// The first entry of the character's shadow list, 0 when the list is empty.
int CharacterShadow(const Game_Character& character);
void SetCharacterShadow(Game_Character& character, int shadow);
// The party's shadow record in the screen state: member 0 the player, 1..5 the followers.
void SetPartyShadow(int member, int shadow);
// The facing direction.
int CharacterDirection(const Game_Character& character);
void SetCharacterDirection(Game_Character& character, int direction);
// Whether the character may face the diagonal directions.
bool CharacterMayFaceDiagonally(const Game_Character& character);
// The pixel offsets of the character from its cell.
int CharacterPixelOffsetX(const Game_Character& character);
int CharacterPixelOffsetY(const Game_Character& character);
// Moves the character by a number of pixels (Game_Character::MoveByPixels).
void MoveCharacterByPixels(Game_Character& character, int dx, int dy);
const std::string& CharacterGraphic(const Game_Character& character);
void SetCharacterGraphic(Game_Character& character, const std::string& file);
// Game_Character::Refresh with its flag (a map event chooses its page again).
void RefreshCharacter(Game_Character& character, int flag);
// The overlay graphic files drawn over the character, layer 1 first.
const std::vector<std::string>& CharacterOverlayGraphics(const Game_Character& character);
// The tile the character shows in place of a graphic file; -1 when it shows none.
int CharacterTileGraphic(const Game_Character& character);

// ---- Effects (the effect command) ----

// Game_Character::StartFlash, StartShake, StartColorLoop and StartOpacityFade.
void StartCharacterFlash(Game_Character& character, int color, int frames);
void StartCharacterShake(Game_Character& character, int amplitudeX, int amplitudeY, int count, int period);
void StartCharacterColorLoop(Game_Character& character, int color, int mode, int frames);
void StartCharacterOpacityFade(Game_Character& character, int target, int frames);
// The cell the sprite always shows (1 or more), and whether the walking animation goes on.
void SetCharacterFixedCell(Game_Character& character, int cell);
void SetCharacterKeepWalkAnimation(Game_Character& character, int keep);
// Game_Character::SetOverlayGraphic.
void SetCharacterOverlayGraphic(Game_Character& character, const std::string& file, int layer);
// Loads the image of the sprite that draws the character again (nothing while none draws it).
void RefreshCharacterSprite(Game_Character& character);
// Whether the characters whose CharacterId lies in first..last draw through the mask screen: the
// followers (-3 to -7), the player (-2), the map event `runningMapEvent` for -1 (none when it is
// -1) and the map events by id.
void SetCharactersMaskUse(int first, int last, int runningMapEvent, bool use);
// Game_MapState::StartZoom.
void StartMapZoom(int centreX, int centreY, int percent, int frames);

// ---- Forced move routes ----

// Whether the character runs a forced move route.
bool HasForcedRoute(const Game_Character& character);
// Whether the player, a follower or a map event runs a forced move route.
bool AnyCharacterHasForcedRoute();
// Clears the forced-route flag of the player, every follower and every map event.
void ClearAllForcedRoutes();

// ---- Starting events ----

// The first map event in the map's event order whose start flag is set and that is not being
// erased, or null.
Game_Event* FirstStartingEvent();
// Whether the event's active page starts automatically (autorun).
bool EventIsAutorun(const Game_Event& event);
// Clears the event's start flag.
void ClearEventStartFlag(Game_Event& event);
// The command list of the event's active page (empty when it has none).
const std::vector<EventCommand>& EventCommandList(const Game_Event& event);
// Turns the event toward the player and back (Game_Character::Lock and Unlock).
void LockCharacter(Game_Character& character);
void UnlockCharacter(Game_Character& character);

// ---- Map-event pages and erasing ----

// The pages of the event's map-file record, and the command list of page `page` (0 up to the
// count; an empty list for a page the record does not have).
int EventPageCount(const Game_Event& event);
const std::vector<EventCommand>& EventPageCommands(const Game_Event& event, int page);
// The event's name in the map file.
const std::string& EventName(const Game_Event& event);
// Erases the event over `frames` frames (Game_Event::EraseOverTime; 0 erases it at the next
// update).
void EraseEventOverTime(Game_Event& event, int frames);
// Marks the event as starting (only when its active page has commands and no erase runs).
void StartEvent(Game_Event& event);

// ---- The map ----

// The last map event in the map's event order with this id, or null.
const Game_Event* FindLastMapEvent(int id);
// The name of a map event as the map file gives it.
const std::string& MapEventName(const Game_Event& event);
// The id of the map event of this name (a later event of the same name wins); -1 when none.
int MapEventIdByName(const std::string& name);
// Image file k (0..31) of the current map's tile set; null outside that range.
const std::string* TilesetImageFile(int k);

// The id of the current map (-1 before the first map).
int CurrentMapId();
// Whether the map still scrolls.
bool MapIsScrolling();
// Asks the map to choose event pages again on its next update; whether it was asked; doing it now.
void RequestMapRefresh();
bool MapRefreshRequested();
void RefreshMapNow();

// ---- Readings of the extended set-variable command ----

// The current map's size in tiles, its loop flags, its tile set and its number of map events.
int CurrentMapWidth();
int CurrentMapHeight();
bool MapLoopsX();
bool MapLoopsY();
int CurrentTilesetNumber();
int MapEventCount();
// The map a pending transfer goes to, else the current map.
int PendingOrCurrentMapId();
// Whether the character is a map event that has been erased.
bool IsErasedMapEvent(const Game_Character& character);
// Screen position in pixels (Game_Character::ScreenX/Y; `wrap` folds looping maps into view).
int CharacterScreenX(const Game_Character& character, bool wrap);
int CharacterScreenY(const Game_Character& character, bool wrap);
// The terrain tag under the character's feet.
int CharacterTerrainTag(const Game_Character& character);
// The first of the character's page byte settings (its shadow number), -1 when it has none.
int CharacterShadowOrNone(const Game_Character& character);
// Whether the map event has an active page; its start type and the hit size it adds on an axis
// (0 x, 1 y).
bool EventHasActivePage(const Game_Event& event);
int EventStartType(const Game_Event& event);
int EventHitHalfSize(const Game_Event& event, int axis);
// The page whose look the event shows (-1 none).
int EventShownPage(const Game_Event& event);
// The cell of its char-chip the character shows now, by its layout kind.
int CharacterDrawnCell(const Game_Character& character);
// Whether the character moves now: the player also counts its recent steps and pixel moves.
bool CharacterMovesNow(Game_Character& character);
// Game_Character::sprite's ChipInfo (kind 0 cells per row, 1 rows, 2 the cell now) after the
// sprite's images were refreshed; 0 without a sprite.
int CharacterSpriteChipInfo(Game_Character& character, int kind);
bool CharacterHasSprite(const Game_Character& character);

// Half-tile positions of the current map: the ChipNumber in a layer (-1 none), the terrain tag of
// the tile row below the position (Game_MapState::TerrainTag), a chip's terrain tag (0 outside the
// table) and its TileFlags (false outside the table).
int MapChipAt(int x, int y, int layer);
int MapTerrainTagAt(int x, int y);
int ChipTerrainTag(int chip);
bool ChipTileFlags(int chip, int& flags);
// Whether a point may be stood on (Game_MapState::IsPassableAt), and whether a character of the
// game's step unit and collision height may stand on tile (tx, ty): its lower half row, and the
// upper half row as well for full-height characters.
bool MapPointPassable(int x, int y);
bool MapTilePassable(int tx, int ty);
// No solid event with a graphic overlaps the half-tile position.
bool MapFreeForPlayer(int x, int y);
// The first map event in event order on the position that is not being erased: its half-tile
// position equals (x, y), or with `halfTile` false its tile does; -1 when none.
int MapEventIdAt(int x, int y, bool halfTile);
// The lowest id of the map events whose cell holds the map point (px, py) in pixels; -1 none.
int MapEventIdAtPixel(int px, int py);
// The map's top-left corner on screen in pixels.
int MapDisplayPixelX();
int MapDisplayPixelY();
// TileLayerRenderer::AutotileInfo of the current map view; -1 without a map view.
int MapAutotileInfo(int kind, int chip, int x, int y, int layer, bool quarterAddressed);
