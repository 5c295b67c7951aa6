// The drawing side of the map inside the game scene: the sprites of the player, the followers and
// the map events, the tile-layer renderer, the panorama and the fog, and the per-frame draw order.
//
// Draw draws the whole map in one fixed order: the panorama, the pictures numbered -100,000 and
// below, the tiles below the characters, the pictures numbered -99,999 to -1 (both bands through
// the picture painter the view was given), then the characters
// from top to bottom with each map row's same-row tiles right after the characters standing on it
// (through events first, always-on-top events last), the tiles above the characters, and the fog.
// The screen tone's negative components darken all of it through the draw brightness.
//
// The view publishes its renderer and its two layers (ShellState.CurrentTileRenderer,
// CurrentPanoramaLayer, CurrentFogLayer) and the characters' back pointers to its sprites, so it
// stays where it was built: it is neither copied nor moved.
#pragma once

#include <functional>
#include <vector>

#include "map/backdrop_layer.h"
#include "map/character_sprite.h"
#include "map/draw_order_lists.h"
#include "map/tile_layer_renderer.h"

// The picture bands the map draws between its layers: numbers -100,000 and below behind the
// tiles, -99,999 to -1 between the lower tiles and the characters.
inline constexpr int kMapPicturesBehindMap = -2;
inline constexpr int kMapPicturesOverLowerTiles = -1;
// Draws the pictures of one of those bands.
using MapPicturePainter = std::function<void(int band)>;

class MapView {
public:
    // Builds everything for the current map (Reset). Without a painter the map is drawn without
    // pictures.
    explicit MapView(MapPicturePainter paintPictures = nullptr);
    ~MapView();
    MapView(const MapView&) = delete;
    MapView& operator=(const MapView&) = delete;

    // Builds every member anew for the current map: when the frame loop starts, after a load and
    // after a map change.
    void Reset();
    // Advances the panorama and fog scroll by one frame.
    void UpdateLayers();
    // Draws the map with its pictures below 0.
    void Draw();
    // Takes the image of every map event's sprite again.
    void RefreshEventSprites();

    CharacterSprite playerSprite;
    // Followers 1 to 5.
    std::vector<CharacterSprite> followerSprites;
    TileLayerRenderer tileRenderer;
    PanoramaLayer panorama;
    FogLayer fog;
    // One sprite per live map event, in the order of the map's event list.
    std::vector<CharacterSprite> eventSprites;
    DrawOrderLists drawOrder;

private:
    MapPicturePainter paintPictures_;
    // The map's vertical display position in pixels, folded into the map as the draw order
    // expects it.
    int32_t ViewOffsetY() const;
    // Clears the published addresses that point into this view.
    void Unpublish();
};
