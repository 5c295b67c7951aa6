/*
 * Swaps the map scene's globals for known defaults and back, and builds small maps and events to
 * use with them. MapGlobals copies the globals in its initialiser list, before its body overwrites
 * them, and its destructor writes the copies back. TestMap works on a state of its own and touches
 * CurrentMap only in Apply, so a MapGlobals must exist by then for the old map to return.
 */
#include "support/map_fixture.h"

#include "core/run_values.h"
#include "data/data_cursor.h"
#include "services/game_random.h"
#include "shell/startup.h"

namespace testsupport {

MapGlobals::MapGlobals()
    : tileSize_(TileSize),
      screenWidth_(ScreenWidth),
      screenHeight_(ScreenHeight),
      screenScale_(ScreenScale),
      frameTimeFactor_(FrameTimeFactor),
      saveFormat_(SaveFormatVersion),
      random_(GameRandom(kRandomRead)),
      settings_(TheBasicSettings),
      map_(CurrentMap),
      player_(Player),
      screen_(CurrentScreenState),
      shell_(ShellState),
      soundPass_(SoundManager::pass),
      animation_(CharacterAnimation) {
    // The random generator is saved but not reset here, so a test that needs fixed numbers sets it
    // itself.
    TileSize = 32;
    ScreenWidth = 640;
    ScreenHeight = 480;
    ScreenScale = 1;
    FrameTimeFactor = 1;
    SaveFormatVersion = kMapSaveFormat;
    TheBasicSettings = BasicSettings();
    CharacterAnimation = CharacterAnimationTable();
    CurrentScreenState = ScreenState();
    ShellState = decltype(ShellState)();
    SoundManager::ResetPassState();
    CurrentMap = Game_MapState();
    Player = Game_Player();
}

MapGlobals::~MapGlobals() {
    TileSize = tileSize_;
    ScreenWidth = screenWidth_;
    ScreenHeight = screenHeight_;
    ScreenScale = screenScale_;
    FrameTimeFactor = frameTimeFactor_;
    SaveFormatVersion = saveFormat_;
    GameRandom(kRandomSet, random_);
    TheBasicSettings = settings_;
    CurrentMap = map_;
    Player = player_;
    CurrentScreenState = screen_;
    ShellState = shell_;
    SoundManager::pass = soundPass_;
    CharacterAnimation = animation_;
}

TestMap::TestMap(int32_t width, int32_t height, int tiles) {
    state.mapData.header.width = width;
    state.mapData.header.height = height;
    state.mapData.ResetLayers();
    // Autotiles take chips 0 to 31 and tile-set tiles follow: with 16 tiles the table has 48
    // entries, and tile 5 is entry 37.
    state.tileFlags.assign(static_cast<size_t>(32 + tiles), 0);
    state.tileFlagsBackup = state.tileFlags;
    state.terrainTags.assign(state.tileFlags.size(), 0);
}

TestMap& TestMap::SetTile(int layer, int32_t x, int32_t y, int32_t tileId) {
    // The indexes run column before row and go unchecked, so the caller keeps them inside the map.
    state.mapData.tiles[static_cast<size_t>(layer)][static_cast<size_t>(x)][static_cast<size_t>(y)] = tileId;
    return *this;
}

TestMap& TestMap::SetFlags(int32_t chip, int32_t flags) {
    state.tileFlags[static_cast<size_t>(chip)] = flags;
    return *this;
}

TestMap& TestMap::SetTerrainTag(int32_t chip, uint8_t tag) {
    state.terrainTags[static_cast<size_t>(chip)] = tag;
    return *this;
}

TestMap& TestMap::Loop(bool horizontal, bool vertical) {
    state.loopX = horizontal ? 1 : 0;
    state.loopY = vertical ? 1 : 0;
    return *this;
}

void TestMap::Apply() const {
    // This is a copy: setter calls made later need another Apply.
    CurrentMap = state;
    CurrentMap.mapId = 1;
}

Game_Event EventAt(int32_t id, int32_t x, int32_t y, bool graphic, bool through) {
    Game_Event event;
    event.characterId = id;
    event.x = x;
    event.y = y;
    // The real position is derived from x and y, so the two agree from the start.
    event.realX = HalfTilesToQuarterPixels(x);
    event.realY = HalfTilesToQuarterPixels(y);
    event.through = through ? 1 : 0;
    if (graphic) event.graphicFile = "event.png";
    return event;
}

}  // namespace testsupport
