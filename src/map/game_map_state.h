// The current map: a copy of its tile set, the map file record with its three tile layers and its
// event records, the live events, the runners of the parallel common events, the display (scroll)
// position, the scroll, shake and zoom in progress, the loop mode and the frame counter of the
// autotile animation; one instance, CurrentMap.
//
// Units: character and cell positions in half tiles; the display position and every real
// position in quarter pixels (4 per screen pixel); the map size in tiles.
//
// Sources: game_map_state.cpp (set-up, sound, per-frame update, refresh, test-play reload),
// map_scroll.cpp (display moves, scroll, shake, zoom), map_passability.cpp (chips, passability,
// bush, counter, terrain) and map_state_save.cpp (part A of a save).
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "data/map_data.h"
#include "data/tileset.h"
#include "interpreter/common_event_runner.h"
#include "map/character_cell_index.h"
#include "map/game_event.h"

// TileFlags of a chip.
inline constexpr int32_t kTileBlocksDown = 0x01;
inline constexpr int32_t kTileBlocksLeft = 0x02;
inline constexpr int32_t kTileBlocksRight = 0x04;
inline constexpr int32_t kTileBlocksUp = 0x08;
inline constexpr int32_t kTileWall = 0x0F;
inline constexpr int32_t kTileAbove = 0x10;
inline constexpr int32_t kTileQuarterMode = 0x20;
inline constexpr int32_t kTileBush = 0x40;
inline constexpr int32_t kTileCounter = 0x80;
inline constexpr int32_t kTileRowLevel = 0x100;
inline constexpr int32_t kTileTransparent = 0x200;

// The autotile animation counter wraps here.
inline constexpr int32_t kFrameCounterModulus = 2400000;
// Shakes of this many frames or more never run out.
inline constexpr int32_t kEndlessShakeFrames = 100000;
// Autotile image names a map keeps (autotiles 1 to 31 and one unused entry).
inline constexpr size_t kAutotileImageSlots = 32;
// The format part A is written in.
inline constexpr int32_t kMapSaveFormat = 142;

// The live events, found by id as the first event with that id.
struct GameEventId {
    int32_t operator()(const Game_Event& event) const { return event.characterId; }
};
using GameEventList = IdIndexedList<Game_Event, GameEventId>;

struct Game_MapState {
    TilesetRecord tileset;
    MapData mapData;
    // The tile layers were left out of the save this state was read into (a snapshot): they hold
    // no cells, only the size, and every cell counts as 0. The live map never has it set: there the
    // layers are made whole and the map file fills them.
    bool tileLayersOmitted = false;
    // The current map's number; -1 none.
    int32_t mapId = -1;
    // The screen's top-left corner in quarter pixels.
    int32_t displayX = 0;
    int32_t displayY = 0;
    // Scroll in progress: 4 left or 6 right, 8 up or 2 down; quarter pixels left and per frame.
    int32_t scrollDirX = 0;
    int32_t scrollDirY = 0;
    int32_t scrollRemainX = 0;
    int32_t scrollRemainY = 0;
    int32_t scrollStepX = 4;
    int32_t scrollStepY = 4;
    std::string tilesetImage;
    // Entry k - 1 names autotile k; the last entry is not used.
    std::array<std::string, kAutotileImageSlots> autotileImages;
    uint8_t refreshRequested = 0;
    // Per ChipNumber: terrain tags, TileFlags, and the flags as they were at set-up.
    std::vector<uint8_t> terrainTags;
    std::vector<int32_t> tileFlags;
    std::vector<int32_t> tileFlagsBackup;
    GameEventList events;
    // The events by cell for the collision test; it keeps itself up to date (not saved).
    mutable CharacterCellIndex eventCells;
    std::vector<CommonEventRunner> runners;
    int32_t frameCounter = 0;
    uint8_t loopX = 0;
    uint8_t loopY = 0;
    // Current shake displacement in pixels, added where the map is drawn.
    int32_t shakeOffsetX = 0;
    int32_t shakeOffsetY = 0;
    // Amplitude 2^a and speed 2^b of each axis, frames left, value (128 units per unit of
    // amplitude) and the way the value moves (+1 or -1).
    int32_t shakeAmplitudeX = 0;
    int32_t shakeSpeedX = 0;
    int32_t shakeAmplitudeY = 0;
    int32_t shakeSpeedY = 0;
    int32_t shakeFramesX = 0;
    int32_t shakeFramesY = 0;
    int32_t shakeValueX = 0;
    int32_t shakeValueY = 0;
    int32_t shakeDirX = 0;
    int32_t shakeDirY = 0;
    // Kept only for the save format (always empty).
    std::vector<int32_t> reservedList;
    TilesetList tilesets;
    // Zoom: centre (screen pixels) and percent at the end and at the start, its length and the
    // frames left, and the current values that every map drawing uses.
    int32_t zoomTargetX = 0;
    int32_t zoomStartX = 0;
    int32_t zoomTargetY = 0;
    int32_t zoomStartY = 0;
    int32_t zoomTargetPercent = 100;
    int32_t zoomStartPercent = 100;
    int32_t zoomDuration = 0;
    int32_t zoomFramesLeft = 0;
    int32_t zoomX = 0;
    int32_t zoomY = 0;
    int32_t zoomPercent = 100;
    // Map event name to id (a later record of the same name wins).
    std::map<std::string, int32_t> eventIdByName;

    // Every member empty, then Reset.
    Game_MapState();

    // ---- game_map_state.cpp ----
    // No map, display and zoom at rest, no shake, no events, runners or reserved entries; the
    // tile data, the scroll fields and the loop flags stay.
    void Reset();
    // Enters map `id`: its file, its tile set, its events, the parallel common events (once), the
    // panorama and the loop mode.
    void Setup(int id);
    // Replaces the tile layers by those of map `id`'s file (after a save that left them out).
    void ReloadTiles(int id);
    // Starts the map's BGM and BGS.
    void AutoplaySound();
    // One frame: refresh, scroll, shake, zoom, the events, the autotile counter.
    void Update();
    // Chooses the pages of every event and refreshes the parallel common events.
    void Refresh();
    // Test play: reloads the game data and the current map, keeping the display position.
    void ReloadAllData();
    // Copies a tile set's images and tables into the map; its flags become the ones the chip
    // command restores.
    void TakeTileset(const TilesetRecord& source);
    int32_t Width() const { return mapData.header.width; }
    int32_t Height() const { return mapData.header.height; }

    // ---- map_passability.cpp ----
    // The ChipNumber in `layer` at the half-tile position (wrapped into the map), or -1.
    int32_t ChipAt(int32_t x, int32_t y, int layer) const;
    // May a character (full height or not) stand at (x, y) without sticking out of the map?
    bool IsValid(int32_t x, int32_t y, bool fullHeight) const;
    // The map part of a step test: may a character leave (x, y) in `direction`?
    bool IsPassable(int32_t x, int32_t y, int direction, int32_t stepUnit, bool fullHeight) const;
    // Is the half-tile point (x, y) passable at all?
    bool IsPassableAt(int32_t x, int32_t y) const;
    bool IsBush(int32_t x, int32_t y) const;
    bool IsCounter(int32_t x, int32_t y) const;
    uint8_t TerrainTag(int32_t x, int32_t y) const;

    // ---- map_scroll.cpp ----
    // Move the display by n quarter pixels.
    void ScrollRight(int32_t n);
    void ScrollLeft(int32_t n);
    void ScrollDown(int32_t n);
    void ScrollUp(int32_t n);
    // Scrolls by (dx, dy) quarter pixels at `speed` (8 at once).
    void StartScroll(int32_t dx, int32_t dy, int32_t speed);
    bool IsScrolling() const { return scrollRemainX > 0 || scrollRemainY > 0; }
    // Axis 1 horizontal, 0 vertical: amplitude 2^a, speed 2^b for `frames` frames.
    void StartShake(int32_t a, int32_t b, int32_t axis, int32_t frames);
    void StopShake();
    // Zooms to `percent` around the screen point (centreX, centreY) over `frames`.
    void StartZoom(int32_t centreX, int32_t centreY, int32_t percent, int32_t frames);
    // One frame of both shakes, then the map's shake offsets.
    void UpdateShake();
    // One frame of the scroll in progress.
    void UpdateScroll();
    // One frame of the zoom in progress.
    void UpdateZoom();

    // ---- map_state_save.cpp ----
    // Part A of a save on SaveDataCursor (the count-only pass included).
    void WriteSave() const;
    // Reads part A; with `setUp` the map is entered right after its id is read and a shorter
    // event list is reported. False (overrun flag set) when the data ends early or is impossible.
    bool ReadSave(bool setUp);

private:
    // The TileFlags of a chip for the bush and counter tests: a chip outside the table reads the
    // last entry; an empty table has no flags.
    int32_t FlagsForSurface(int32_t chip) const;
    // The layer a test judges first at or below `layer`: empty chips are skipped while a lower
    // layer exists.
    int DescendPastEmpty(int32_t x, int32_t y, int layer) const;
    void SetupPanorama();
};

extern Game_MapState CurrentMap;

// Set while the frame update's reset pass updates the map (events read it when they refresh).
extern int ResetPassUpdating;
