/*
 * Builds the sprites and layers of the current map and draws them in order each frame. Reset
 * builds the members and hands their addresses to globals and to the characters; Unpublish takes
 * back those that still point here, before a rebuild and at destruction. Draw asks the draw order
 * for one entry at a time and passes it to a sprite or to the tile renderer. The event sprites
 * match the event list by index as it stood at the last Reset, so a changed list needs another
 * Reset.
 */
#include "map/map_view.h"

#include <algorithm>
#include <functional>
#include <utility>

#include "map/game_map_state.h"
#include "map/game_player.h"
#include "pictures/screen_state.h"
#include "platform/graphics.h"
#include "shell/frame_update.h"
#include "shell/shell_state.h"
#include "shell/startup.h"
#include "shell/startup_globals.h"

namespace {

constexpr int kFullBrightness = 255;

// The smoothed mode is used only when smoothZoom is exactly 1; other values draw with nearest
// sampling.
platform::SamplingMode MapSampling(platform::SamplingMode smoothed) {
    return CurrentScreenState.smoothZoom == 1 ? smoothed : platform::SamplingMode::Nearest;
}

// Clears a character's back pointer when it points at one of `sprites`.
void ForgetSprites(Game_Character& character, const std::vector<CharacterSprite>& sprites) {
    // Calling back() on an empty vector is undefined, so an empty list leaves here.
    if (sprites.empty()) return;
    // The pointer may belong to another array. std::less_equal orders unrelated pointers
    // consistently, which the built-in comparison does not promise.
    const std::less_equal<const CharacterSprite*> atMost;
    if (atMost(sprites.data(), character.sprite) && atMost(character.sprite, &sprites.back()))
        character.sprite = nullptr;
}

}  // namespace

MapView::MapView(MapPicturePainter paintPictures) : paintPictures_(std::move(paintPictures)) {
    Reset();
}

MapView::~MapView() {
    Unpublish();
}

// Each address is cleared only if it points into this view, so what another view has published
// since stays in place.
void MapView::Unpublish() {
    if (CurrentPanoramaLayer == &panorama) CurrentPanoramaLayer = nullptr;
    if (CurrentFogLayer == &fog) CurrentFogLayer = nullptr;
    if (ShellState.CurrentTileRenderer == &tileRenderer) ShellState.CurrentTileRenderer = nullptr;
    if (Player.sprite == &playerSprite) Player.sprite = nullptr;
    for (Game_Character& follower : Player.followers) ForgetSprites(follower, followerSprites);
    for (Game_Event& event : CurrentMap.events) ForgetSprites(event, eventSprites);
}

void MapView::Reset() {
    // This has to come before the lists are cleared: ForgetSprites recognises old pointers by the
    // vectors' present storage and does nothing for an empty list.
    Unpublish();
    // The sprites load their images; they are drawn from the next frame on.
    playerSprite = CharacterSprite(SpriteSubject::Player());
    Player.overlaysChanged = 1;
    followerSprites.clear();
    followerSprites.reserve(kFollowerCount);
    for (int i = 0; i < kFollowerCount; ++i) {
        followerSprites.emplace_back(SpriteSubject::Follower(i));
        if (static_cast<size_t>(i) < Player.followers.size())
            Player.followers[static_cast<size_t>(i)].overlaysChanged = 1;
    }
    eventSprites.clear();
    eventSprites.reserve(CurrentMap.events.size());
    for (size_t i = 0; i < CurrentMap.events.size(); ++i)
        eventSprites.emplace_back(SpriteSubject::Event(static_cast<int32_t>(i)));
    // The sprites' back pointers name where the sprites now live.
    Player.sprite = &playerSprite;
    // Addresses are taken only once the lists are full, since a vector that grows may move its
    // elements.
    for (size_t i = 0; i < followerSprites.size() && i < Player.followers.size(); ++i)
        Player.followers[i].sprite = &followerSprites[i];
    for (size_t i = 0; i < eventSprites.size(); ++i) CurrentMap.events[i].sprite = &eventSprites[i];

    tileRenderer = TileLayerRenderer();
    panorama = PanoramaLayer();
    fog = FogLayer();
    // The layers are members and are assigned in place, so these addresses hold for the life of
    // the view.
    CurrentPanoramaLayer = &panorama;
    CurrentFogLayer = &fog;
    drawOrder = DrawOrderLists();
}

void MapView::UpdateLayers() {
    panorama.Update();
    fog.Update();
}

void MapView::RefreshEventSprites() {
    for (CharacterSprite& sprite : eventSprites) sprite.RefreshImage();
}

int32_t MapView::ViewOffsetY() const {
    const Game_MapState& map = CurrentMap;
    const int64_t mapHeight = int64_t{map.Height()} * TileSize;
    // A map without rows has nothing to fold into.
    if (mapHeight <= 0) return 0;
    int64_t a = (map.displayY / 4) % mapHeight;
    // The remainder keeps the sign of displayY. With a map 640 pixels high, a displayY of -40
    // gives -10, which mode 0 folds to 630.
    if (CurrentScreenState.mapDrawMode == 0 && a < 0) a += mapHeight;
    if (CurrentScreenState.mapDrawMode == 1) {
        // Folded up while it lies below the last screenful of the map.
        const int64_t highest = mapHeight - ScreenHeight;
        // The excess is rounded up to whole map heights. With a height of 640 and a screen of 480,
        // highest is 160: 160 stays, while 200 becomes -440. A screen taller than the map can take
        // off several heights.
        if (a > highest) a -= ((a - highest + mapHeight - 1) / mapHeight) * mapHeight;
    }
    return static_cast<int32_t>(a);
}

void MapView::Draw() {
    ScreenState& screen = CurrentScreenState;
    screen.ApplyTone(false, false);
    panorama.Draw();
    if (paintPictures_) paintPictures_(kMapPicturesBehindMap);
    screen.ApplyTone(false, false);

    platform::SetDrawSampling(MapSampling(platform::SamplingMode::Anisotropic));
    ShellState.MapVisibleRange[kRangeFirstColumn] = kDrawCacheUnset;
    tileRenderer.Draw(kPassBelow, -1);
    // The pictures are drawn with the general sampling mode; the map's own choice is set again
    // after them for the characters.
    platform::SetDrawSampling(static_cast<platform::SamplingMode>(DrawSamplingMode));
    if (paintPictures_) paintPictures_(kMapPicturesOverLowerTiles);
    platform::SetDrawSampling(MapSampling(platform::SamplingMode::Bilinear));
    screen.ApplyTone(false, false);

    drawOrder.Build();
    int brightness[3] = {kFullBrightness, kFullBrightness, kFullBrightness};
    screen.ApplyTone(false, false, brightness);
    const int32_t a = ViewOffsetY();
    while (true) {
        // Set again before each entry, so a brightness changed while drawing one does not carry
        // over to the next. It also runs before the end entry, so the tiles above start from the
        // same brightness.
        platform::SetDrawBrightness(brightness[0], brightness[1], brightness[2]);
        const int32_t entry = drawOrder.Next(a);
        if (entry == kDrawEntryEnd) break;
        if (entry >= 0) {
            // Entries from 0 up are event indexes. An event added since the last Reset has no
            // sprite yet and is skipped.
            if (static_cast<size_t>(entry) < eventSprites.size())
                eventSprites[static_cast<size_t>(entry)].UpdateAndDraw();
        } else if (entry == kDrawEntryPlayer) {
            playerSprite.UpdateAndDraw();
        } else if (entry <= kDrawEntryFirstFollower && entry >= kDrawEntryLastFollower) {
            // Follower entries count downwards: if the first is -3, entry -5 is index 2.
            const size_t follower = static_cast<size_t>(kDrawEntryFirstFollower - entry);
            if (follower < followerSprites.size()) followerSprites[follower].UpdateAndDraw();
        } else if (entry <= kDrawEntryTileRowLimit) {
            // Tile rows are coded downwards from the base too, so an entry 4 below it draws row 4.
            tileRenderer.Draw(kPassRow, kDrawEntryTileRowBase - entry);
        }
    }
    tileRenderer.Draw(kPassAbove, -1);
    fog.Draw();
}
