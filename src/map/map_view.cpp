#include "map/map_view.h"

void TileLayerRenderer::BuildPriorities() {}
void TileLayerRenderer::LoadTileImages() {}

void MapView::Reset() {}
void MapView::UpdateLayers() {}
void MapView::Draw() {}
void MapView::RefreshEventSprites() {}
