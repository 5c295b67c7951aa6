// The drawing side of the map inside the game scene: panorama, tile layers, character sprites and
// fog.
//
// Minimal for now: it draws nothing.
#pragma once

// Draws the tile layers; keeps the per-chip drawing priorities and the chip images.
struct TileLayerRenderer {
    // Rebuilds the drawing priorities of the chips from the tile set.
    void BuildPriorities();
    // Loads the chip images of the chip-image drawing mode.
    void LoadTileImages();
};

struct MapView {
    // The map's display position in screen pixels, set by the frame update before drawing.
    int pixelX = 0;
    int pixelY = 0;
    TileLayerRenderer tileRenderer;

    // Forgets the sprites and layer images (when the frame loop starts and after a load).
    void Reset();
    // Advances the panorama and fog scroll by one frame.
    void UpdateLayers();
    // Draws the map with its pictures below 0.
    void Draw();
    // Takes the image of every map event's sprite again.
    void RefreshEventSprites();
};
