// The panorama and the fog: screen-covering images that wrap around in both directions, scroll
// by their own speeds, follow the map's scroll at a fraction set by a parallax divisor, shake with
// the screen and zoom with the map. The panorama is drawn first, behind everything, the fog last,
// over the characters and the upper tiles.
//
// What a layer shows is held in the screen state, so that saves keep it: a layer number (-1 none,
// -2 named by the file text, 0 and above an entry of system database type 13: field 0 the image,
// 1 and 2 the scroll speeds, 3 the parallax divisor), the scroll speeds in eighths of a pixel per
// frame, the parallax divisor (0: the layer stays with the screen) and the file text (system
// string 30 or 31: the image name, optionally followed by "\n"-separated speed x, speed y and
// divisor lines). The fog also has its blend and opacity.
//
// The two layers are one design: BackdropLayer, with PanoramaLayer and FogLayer as its two kinds.
// The map view owns one of each and publishes them in CurrentPanoramaLayer and CurrentFogLayer,
// through which a written layer number takes effect at once.
#pragma once

#include <cstdint>
#include <string>

enum class BackdropKind { Panorama, Fog };

class BackdropLayer {
public:
    explicit BackdropLayer(BackdropKind kind);

    // Sets the layer up for its current layer number.
    void ChangeImage();
    // Sets the layer up from its file text (when the text was written).
    void CheckImage();
    // Advances the scroll by one frame.
    void Update();
    // Draws the layer for this frame.
    void Draw();

    BackdropKind kind;
    // The layer number this record was last set up for.
    int32_t shownNumber = -1;
    // Image cache index of the loaded image (-1 none) and its size in pixels.
    int32_t imageCacheIndex = -1;
    int32_t imageWidth = 0;
    int32_t imageHeight = 0;
    // Wrap offset of the image and accumulated scroll, in eighths of a pixel.
    int32_t drawOffsetX = 0;
    int32_t drawOffsetY = 0;
    int32_t scrollAccumulatorX = 0;
    int32_t scrollAccumulatorY = 0;

private:
    // The image handle of the loaded image, or -1.
    int32_t Image() const;
    // Reports an image that could not be loaded for a layer number / the file text.
    void ReportMissingByNumber(int32_t number, const std::string& name) const;
    void ReportMissingByText(const std::string& name) const;
    // Loads `name` whole: true with the index and size stored.
    bool Load(const std::string& name);
    void ResetScroll();
    // The blend of this frame.
    void ApplyBlend() const;
};

class PanoramaLayer : public BackdropLayer {
public:
    PanoramaLayer() : BackdropLayer(BackdropKind::Panorama) {}
};

class FogLayer : public BackdropLayer {
public:
    // Also resets the fog's parallax divisor: every map starts its fog fixed to the screen.
    FogLayer();
};

// The map view's two layers; null while no map view exists.
extern PanoramaLayer* CurrentPanoramaLayer;
extern FogLayer* CurrentFogLayer;

// The largest parallax divisor a file text can give (either sign).
inline constexpr int32_t kMaxParallaxDivisor = 999;
