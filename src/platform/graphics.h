// Software drawing: images, draw targets, the draw state, image draws, primitives, filters, the
// mask screen and captures. Every draw goes to the current draw target (the back buffer of
// window.h unless changed) and uses the draw state that applies until changed: blend mode and its
// 0..255 parameter, draw brightness, sampling mode and mask use.
//
// Pixels are premultiplied ARGB32 (pixel_buffer.h). Coordinates are pixels of the draw target;
// rectangles given by two corners (x1, y1)-(x2, y2) cover x1 <= x < x2 and y1 <= y < y2. A pixel is
// drawn when its centre lies inside the drawn shape (left and top edges inside, right and bottom
// edges outside), so shapes that share an edge never draw a pixel twice.
//
// Images, soft images and mask images are int handles: never 0 or -1 when valid, -1 for a failed
// request; a delete of a stale or already deleted handle does nothing. Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/pixel_buffer.h"

namespace platform {

// ---------------------------------------------------------------------------------------------
// Draw state

// Blend modes by the numbers that game data and the drawing code use. The parameter p (0..255)
// is an opacity for every mode except None and Multiply. With source s (premultiplied, after the
// draw brightness) and target d, per channel c (formulas in blend.h):
enum class BlendMode : int {
    None = 0,             // d = s + d (1 - s.a): the image's own alpha only; p is ignored
    Alpha = 1,            // d = s p + d (1 - s.a p)
    Add = 2,              // d = min(1, d + s p), alpha too
    Subtract = 3,         // d.c = max(0, d.c - s.c p); target alpha unchanged
    Multiply = 4,         // d.c = d.c (1 - s.a + s.c): multiply by the source colour; p is ignored
    InvertedSource = 10,  // Alpha with the source colour inverted (s.a - s.c)
    MultiplyAlpha = 11,   // d.c = d.c (1 - s.a p + s.c p): multiply, faded toward no change by p
};
// Any other mode number draws like Alpha.

// How images are sampled when drawn scaled, rotated or by corners.
enum class SamplingMode : int { Nearest = 0, Bilinear = 1, Anisotropic = 2 /* drawn as Bilinear */ };

// Sets the blend mode and its parameter (clamped to 0..255) for the following draws.
void SetDrawBlendMode(BlendMode mode, int param);
// The current blend mode and parameter.
BlendMode DrawBlendMode();
int DrawBlendParam();
// Sets the draw brightness: each component, clamped to 0..255, multiplies the drawn colours.
void SetDrawBrightness(int r, int g, int b);
// The current draw brightness as an opaque colour (0xFFRRGGBB).
uint32_t DrawBrightness();
// Sets the sampling mode of scaled, rotated and cornered draws.
void SetDrawSampling(SamplingMode mode);
SamplingMode DrawSampling();
// Makes draws respect the mask screen (true) or ignore it; nothing happens while no mask screen
// exists, and mask use is off again when the mask screen is deleted.
void SetMaskUse(bool on);
bool MaskInUse();
// Blend None at 255, brightness 255, nearest sampling, mask use off, the back buffer as target.
void ResetDrawState();

// ---------------------------------------------------------------------------------------------
// Images

struct ImageSize {
    int width = 0;
    int height = 0;
};

// Reads a game file's bytes for LoadImage and LoadMaskImage. The data layer installs its archive
// reader here; the default reads ResolveGamePath(path) from disk. nullopt: no such file.
using GameFileReader = std::function<std::optional<std::vector<uint8_t>>(const std::string& gamePath)>;
// Installs the reader (an empty function restores the default).
void SetGameFileReader(GameFileReader reader);
// Reads a game file through the installed reader.
std::optional<std::vector<uint8_t>> ReadGameFile(const std::string& gamePath);

// Loads a PNG, JPEG or BMP game file as a new image; -1 when it is missing or not an image. A
// path with a movie's name (IsMovieFileName of movie.h) opens the movie as an image instead.
int LoadImage(const std::string& gamePath);
// Makes a new image from the bytes of a PNG, JPEG or BMP file; -1 when they are not an image.
int LoadImageFromBytes(const void* data, size_t size);
// Makes a new image (with alpha) holding a copy of the pixels (premultiplied ARGB); -1 when empty.
int MakeImageFromPixels(const PixelBuffer& pixels);
// Re-creates an image in place from a game file / file bytes / pixels; derived images of it keep
// showing their rectangles of the new pixels. False (image unchanged) on failure.
bool ReloadImage(int image, const std::string& gamePath);
bool ReloadImageFromBytes(int image, const void* data, size_t size);
bool ReplaceImagePixels(int image, const PixelBuffer& pixels);
// Makes an off-screen image usable as a draw target, cleared to transparent (withAlpha) or to
// opaque black; -1 for a size below 1 x 1 or too large.
int MakeScreenImage(int width, int height, bool withAlpha);
// Puts an image back into the state MakeScreenImage(width, height, withAlpha) gives a new one,
// keeping its handle and pixel store: true when the image covers a store of its own of that size
// and kind; false (and nothing changes) for any other. What deleting it would end ends too: a
// movie shown in it stops and, were it the draw target, drawing goes back to the back buffer.
bool RenewScreenImage(int image, int width, int height, bool withAlpha);
// A new image that shows the rectangle (x, y, width, height) of `source` and shares its pixels:
// drawing into or filtering either one shows in both. The rectangle is cut to the source; -1
// when nothing of it is left or the source is not an image.
int MakeDerivedImage(int source, int x, int y, int width, int height);
// Divides an image into across x down derived cells of (width / across) x (height / down) pixels,
// row by row from the top left; empty when the cells would be smaller than one pixel.
std::vector<int> DivideImage(int image, int across, int down);
// The size of an image; 0 x 0 for an invalid handle.
ImageSize GetImageSize(int image);
// Whether the handle names a live image.
bool IsImage(int image);
// A copy of an image's pixels; empty for an invalid handle.
PixelBuffer ReadImagePixels(int image);
// Deletes an image (derived images keep their pixels alive). Deleting the current draw target
// makes the back buffer the target.
void DeleteImage(int image);
// Deletes every image; the back buffer becomes the draw target.
void DeleteAllImages();
// The number of live image handles.
int CountImages();

// ---------------------------------------------------------------------------------------------
// Soft images: CPU-side copies of drawn screens, opaque, 8 bits per channel. They outlive
// DeleteAllImages, so a screen capture survives a reset of the drawing side.

// Makes a soft image of a size, black; -1 for a size below 1 x 1 or too large.
int MakeSoftImage(int width, int height);
// Copies the rectangle (x1, y1)-(x2, y2) of the draw target into the soft image at (0, 0).
bool CaptureToSoftImage(int softImage, int x1, int y1, int x2, int y2);
// Makes a new image (without alpha) from a soft image; -1 when the handle is invalid.
int MakeImageFromSoftImage(int softImage);
// Deletes one or every soft image.
void DeleteSoftImage(int softImage);
void DeleteAllSoftImages();
// The size of a soft image; 0 x 0 for an invalid handle.
ImageSize GetSoftImageSize(int softImage);

// ---------------------------------------------------------------------------------------------
// Draw targets

// The handle value that names the back buffer in SetDrawTarget and DrawTarget.
constexpr int kBackBufferTarget = 0;
// Makes an image (or kBackBufferTarget) the target of the following draws; false (target
// unchanged) for an invalid handle.
bool SetDrawTarget(int image);
// The current draw target: an image handle or kBackBufferTarget.
int DrawTarget();
// The size of the current draw target.
ImageSize DrawTargetSize();
// Clears the whole draw target: to transparent when it has alpha, else to opaque black.
void ClearDrawTarget();
// Copies the rectangle (x1, y1)-(x2, y2) of the draw target into `image` at (0, 0), replacing its
// pixels (an image without alpha keeps its alpha opaque).
bool CaptureDrawTarget(int image, int x1, int y1, int x2, int y2);
// A copy of the rectangle (x1, y1)-(x2, y2) of the draw target, cut to the target.
PixelBuffer ReadDrawTarget(int x1, int y1, int x2, int y2);

// ---------------------------------------------------------------------------------------------
// Image draws. `transparent` false draws the image as if it were opaque (its colours as they
// would show over black). All return false when nothing could be drawn for a bad handle.

// Draws the image with its top-left corner at (x, y).
bool DrawImage(int image, int x, int y, bool transparent);
// Draws the rectangle (srcX, srcY, width, height) of the image at (x, y).
bool DrawImageRegion(int image, int srcX, int srcY, int width, int height, int x, int y, bool transparent);
// Draws the image stretched into the rectangle (x1, y1)-(x2, y2); x2 < x1 or y2 < y1 mirrors.
bool DrawImageStretched(int image, int x1, int y1, int x2, int y2, bool transparent);
bool DrawImageStretchedF(int image, float x1, float y1, float x2, float y2, bool transparent);
// Draws the rectangle (srcX, srcY, srcWidth, srcHeight) of the image stretched into (x1, y1)-(x2, y2).
bool DrawImageRegionStretched(int image, int srcX, int srcY, int srcWidth, int srcHeight, int x1, int y1, int x2,
                              int y2, bool transparent);
// Draws the image scaled by `scale` and turned by `angle` (radians, clockwise on screen) about its
// centre, which lands on (x, y).
bool DrawImageRotated(int image, double x, double y, double scale, double angle, bool transparent);
// Draws the image scaled by (scaleX, scaleY) and turned by `angle` about its point (cx, cy), which
// lands on (x, y). A negative scale mirrors.
bool DrawImageRotatedAbout(int image, double x, double y, double cx, double cy, double scaleX, double scaleY,
                           double angle, bool transparent);
// Maps the image onto the quadrilateral of corners top left, top right, bottom right, bottom left,
// as two triangles (top left, top right, bottom left) and (top right, bottom right, bottom left),
// each with its own affine map; a parallelogram is drawn with one map.
bool DrawImageQuad(int image, float x0, float y0, float x1, float y1, float x2, float y2, float x3, float y3,
                   bool transparent);
// Fills (x1, y1)-(x2, y2) with copies of the image scaled by `scale`: one copy has its top-left
// corner at (x1 + offsetX, y1 + offsetY), and the pattern is turned by `angle` about the centre of
// the rectangle.
bool DrawImageTiled(int image, int x1, int y1, int x2, int y2, int offsetX, int offsetY, double scale, double angle,
                    bool transparent);
// Screen-transition blend: draws `image` at (x, y) where the rule image (stretched over it, its
// brightness 0..255 per pixel) lies above the threshold: the parts darkest in the rule vanish first
// as threshold runs from 0 (all shown) to 255 (nothing shown), with a soft edge `border` levels wide.
bool DrawImageRuleBlend(int image, int x, int y, int ruleImage, int threshold, int border, bool transparent);

// Draws a width x height block of premultiplied ARGB pixels (row stride in pixels) at (x, y).
void DrawPixels(const uint32_t* pixels, int width, int height, int stride, int x, int y);
// Draws an alpha-coverage bitmap (0 none .. 255 full, row stride in bytes) at (x, y) in an opaque
// colour (0xRRGGBB; the top byte is ignored): the way glyphs are drawn.
void DrawCoverage(const uint8_t* coverage, int width, int height, int stride, int x, int y, uint32_t colour);

// ---------------------------------------------------------------------------------------------
// Primitives, in an opaque colour (RgbColour; the top byte is ignored) with the draw state.

// A box (x1, y1)-(x2, y2): filled, or its one-pixel outline just inside it.
void DrawBox(int x1, int y1, int x2, int y2, uint32_t colour, bool filled);
// A line from (x1, y1) to (x2, y2) (the end pixel not drawn), `thickness` pixels wide (below 2: one).
void DrawLine(int x1, int y1, int x2, int y2, uint32_t colour, int thickness = 1);
// A triangle through three corners, filled or outlined.
void DrawTriangle(int x1, int y1, int x2, int y2, int x3, int y3, uint32_t colour, bool filled);
// An oval about (cx, cy) with radii rx, ry: filled, or a ring `thickness` pixels wide.
void DrawOval(int cx, int cy, int rx, int ry, uint32_t colour, bool filled, int thickness = 1);
// One pixel.
void DrawPoint(int x, int y, uint32_t colour);

// ---------------------------------------------------------------------------------------------
// Filters, applied in place to an image (and so to every image sharing its pixels).

// Hue, saturation and brightness. hueMode 0: hue turns every colour by `hue` degrees; hueMode 1:
// every colour takes the hue `hue` (0..360). saturation -255..: -255 grey, 0 unchanged, 255 twice
// as saturated. brightness -255..255: toward black below 0, toward white above.
bool FilterHsb(int image, int hueMode, int hue, int saturation, int brightness);
// Gauss blur over a window `pixelWidth` pixels wide (8, 16 or 32) with the strength in hundredths
// of a pixel of standard deviation (100: 1 pixel), the window limiting what strength can reach.
bool FilterGaussBlur(int image, int pixelWidth, int strength);
// Inverts the colours (alpha kept).
bool FilterInvert(int image);
// Levels: input range inMin..inMax stretched to 0..1, the gamma curve (gamma100 / 100; above 1
// brightens the middle tones), then mapped to outMin..outMax; all per colour channel, 0..255.
bool FilterLevels(int image, int inMin, int inMax, int gamma100, int outMin, int outMax);

// ---------------------------------------------------------------------------------------------
// The mask screen: one value per pixel of the back buffer's size. Where it is 0 draws reach the
// target; where it is 1 they are held back, while mask use is on (SetMaskUse). It applies to every
// draw target at the same pixel positions.

// Creates the mask screen at the back buffer's size, all 0; false without a back buffer.
bool CreateMaskScreen();
// Deletes the mask screen (mask use ends with it).
void DeleteMaskScreen();
bool MaskScreenExists();
// Sets the whole mask screen to `value` (0, or 1 for anything else).
void FillMaskScreen(int value);
// Loads a mask image from a game file / file bytes: its pixels at least half bright count as
// marked, dark and transparent ones as unmarked. -1 on failure.
int LoadMaskImage(const std::string& gamePath);
int LoadMaskImageFromBytes(const void* data, size_t size);
// Writes `value` (0 or 1) into the mask screen at the marked pixels of the mask image placed at
// (x, y); the unmarked pixels leave the mask screen as it was.
bool DrawMaskImage(int maskImage, int x, int y, int value);
ImageSize GetMaskImageSize(int maskImage);
// Deletes one or every mask image.
void DeleteMaskImage(int maskImage);
void DeleteAllMaskImages();
// A copy of the mask screen, one byte (0 or 1) per pixel, row by row; empty when it does not exist.
std::vector<uint8_t> ReadMaskScreen();

// ---------------------------------------------------------------------------------------------
// Saving images (screenshots). Paths are real file paths.

// Chroma subsampling of JPEG files: full, 2 x 1 (half the colour resolution across) or 2 x 2.
enum class JpegChroma { Full, Half2x1, Quarter2x2 };
// Writes the rectangle (x1, y1)-(x2, y2) of the draw target as a PNG / JPEG (quality 1..100).
bool SaveDrawTargetPng(const std::string& path, int x1, int y1, int x2, int y2);
bool SaveDrawTargetJpeg(const std::string& path, int x1, int y1, int x2, int y2, int quality, JpegChroma chroma);
// Writes pixels as a JPEG file (colours as they show over black).
bool SaveJpeg(const std::string& path, const PixelBuffer& pixels, int quality, JpegChroma chroma);
// Decodes a PNG, JPEG or BMP file held in memory into premultiplied pixels; nullopt when the
// bytes are not such a file, are damaged or name a size above 16384 x 16384.
std::optional<PixelBuffer> DecodeImage(const void* data, size_t size);

// The draw state (target, blend mode and parameter, brightness, mask use) as it was when the guard
// was made, put back when it goes: for code that draws into its own images in the middle of a frame.
class DrawStateGuard {
public:
    DrawStateGuard()
        : target_(DrawTarget()),
          mode_(DrawBlendMode()),
          param_(DrawBlendParam()),
          brightness_(DrawBrightness()),
          mask_(MaskInUse()) {}
    ~DrawStateGuard() {
        SetDrawTarget(target_);
        SetDrawBlendMode(mode_, param_);
        SetDrawBrightness((brightness_ >> 16) & 0xFF, (brightness_ >> 8) & 0xFF, brightness_ & 0xFF);
        SetMaskUse(mask_);
    }
    DrawStateGuard(const DrawStateGuard&) = delete;
    DrawStateGuard& operator=(const DrawStateGuard&) = delete;

private:
    int target_;
    BlendMode mode_;
    int param_;
    uint32_t brightness_;
    bool mask_;
};

}  // namespace platform
