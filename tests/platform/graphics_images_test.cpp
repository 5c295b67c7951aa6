// Images: handles, decoding PNG, JPEG and BMP, derived images and cells, reloads, the file
// reader, soft images, captures and screenshots.
#include <gtest/gtest.h>

#include "platform/files.h"
#include "platform/graphics.h"
#include "platform/image_codec.h"
#include "platform/jpeg_scans.h"
#include "platform/png_file.h"
#include "platform/window.h"
#include "support/bmp_writer.h"
#include "support/fresh_graphics.h"
#include "support/inflate_counter.h"
#include "support/jpeg_writer.h"
#include "support/png_writer.h"
#include "support/temp_folder.h"

namespace {

using platform::PixelBuffer;
using testsupport::BmpOptions;
using testsupport::FreshGraphics;
using testsupport::Pixels;
using testsupport::TempFolder;

int LoadString(const std::string& bytes) {
    return platform::LoadImageFromBytes(bytes.data(), bytes.size());
}

TEST(GraphicsImages, HandlesAreNeverZeroOrMinusOneAndStaleDeletesDoNothing) {
    FreshGraphics fresh;
    const int first = platform::MakeScreenImage(2, 2, true);
    ASSERT_GT(first, 0);
    EXPECT_EQ(platform::CountImages(), 1);
    platform::DeleteImage(first);
    platform::DeleteImage(first);  // a second delete does nothing
    EXPECT_EQ(platform::CountImages(), 0);
    const int second = platform::MakeScreenImage(3, 3, true);  // reuses the slot
    ASSERT_GT(second, 0);
    EXPECT_NE(second, first);
    platform::DeleteImage(first);  // stale: the newer image stays
    EXPECT_TRUE(platform::IsImage(second));
    EXPECT_EQ(platform::GetImageSize(second).width, 3);
    EXPECT_EQ(platform::GetImageSize(first).width, 0);
    EXPECT_TRUE(platform::ReadImagePixels(first).pixels.empty());
    platform::DeleteAllImages();
    EXPECT_FALSE(platform::IsImage(second));
    EXPECT_EQ(platform::MakeScreenImage(0, 5, true), -1);
    EXPECT_EQ(platform::MakeScreenImage(20000, 1, true), -1);
    EXPECT_EQ(platform::MakeImageFromPixels(PixelBuffer()), -1);
}

TEST(GraphicsImages, PixelsFromOutsideAreKeptPremultiplied) {
    FreshGraphics fresh;
    const int image = platform::MakeImageFromPixels(Pixels(2, 1, {0x40FF2010u, 0x80804000u}));
    EXPECT_EQ(platform::ReadImagePixels(image).pixels, (std::vector<uint32_t>{0x40402010u, 0x80804000u}));
}

TEST(GraphicsImages, DecodesPngWithStraightAlphaIntoPremultipliedPixels) {
    FreshGraphics fresh;
    TempFolder tmp;
    const PixelBuffer source = Pixels(3, 1, {0xFF102030u, 0x80400000u, 0x00000000u});
    ASSERT_TRUE(platform::SavePng(tmp / "a.png", source));
    auto bytes = platform::ReadFileBytes(tmp / "a.png");
    ASSERT_TRUE(bytes);
    const int image = platform::LoadImageFromBytes(bytes->data(), bytes->size());
    ASSERT_GT(image, 0);
    EXPECT_EQ(platform::ReadImagePixels(image).pixels, source.pixels);
    // Cut short, the file is refused.
    EXPECT_EQ(platform::LoadImageFromBytes(bytes->data(), 40), -1);
}

// The sampling factors byte of JPEG component `index` in the frame header.
int JpegSampling(const std::string& file, int index) {
    for (size_t i = 0; i + 1 < file.size(); ++i)
        if (static_cast<uint8_t>(file[i]) == 0xFF && static_cast<uint8_t>(file[i + 1]) == 0xC0)
            return static_cast<uint8_t>(file[i + 10 + 3 * static_cast<size_t>(index) + 1]);
    return -1;
}

TEST(GraphicsImages, JpegRoundTripAndChromaSubsampling) {
    FreshGraphics fresh;
    TempFolder tmp;
    PixelBuffer source(16, 8);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 16; ++x) source.At(x, y) = x < 8 ? 0xFFC04020u : 0xFF2080E0u;
    struct Case {
        platform::JpegChroma chroma;
        int luma;
    } cases[] = {{platform::JpegChroma::Full, 0x11},
                 {platform::JpegChroma::Half2x1, 0x21},
                 {platform::JpegChroma::Quarter2x2, 0x22}};
    for (const Case& c : cases) {
        ASSERT_TRUE(platform::SaveJpeg(tmp / "a.jpg", source, 95, c.chroma));
        const std::string file = testsupport::ReadFileText(tmp / "a.jpg");
        EXPECT_EQ(JpegSampling(file, 0), c.luma);
        EXPECT_EQ(JpegSampling(file, 1), 0x11);
        const int image = LoadString(file);
        ASSERT_GT(image, 0);
        const PixelBuffer decoded = platform::ReadImagePixels(image);
        ASSERT_EQ(decoded.width, 16);
        // Away from the colour edge the colours come back within a few steps.
        for (int x : {1, 14}) {
            const uint32_t got = decoded.At(x, 4), want = source.At(x, 4);
            for (int shift = 0; shift < 32; shift += 8)
                EXPECT_NEAR(static_cast<int>((got >> shift) & 0xFF), static_cast<int>((want >> shift) & 0xFF), 4)
                    << std::hex << got << " " << want;
        }
    }
    EXPECT_EQ(LoadString(testsupport::ReadFileText(tmp / "a.jpg").substr(0, 20)), -1);
}

int LoadBytes(const std::vector<uint8_t>& bytes) {
    return platform::LoadImageFromBytes(bytes.data(), bytes.size());
}

// Whether every channel of `got` is within `tolerance` of `want`.
bool NearColour(uint32_t got, uint32_t want, int tolerance) {
    for (int shift = 0; shift < 32; shift += 8)
        if (std::abs(static_cast<int>((got >> shift) & 0xFF) - static_cast<int>((want >> shift) & 0xFF)) > tolerance)
            return false;
    return true;
}

TEST(GraphicsImages, ProgressiveJpegsAsEncodersWriteThemDecode) {
    FreshGraphics fresh;
    using testsupport::JpegColour;
    // Two colours, split at x = 16 (a whole MCU at either sampling).
    const auto twoColours = [](int x, int) { return x < 16 ? 0x2060A0u : 0xE0C040u; };
    // CMYK as an Adobe file stores it (255 is no ink): cyan ink only over the left part.
    const auto inks = [](int x, int) { return x < 16 ? 0x00FFFFFFu : 0xFFFFFFFFu; };
    const std::vector<testsupport::JpegSampling> full4x4(4, testsupport::JpegSampling{4, 4});
    struct Case {
        const char* what;
        testsupport::JpegFixture jpeg;
        uint32_t left, right;
        int tolerance;
        int scans;
    } cases[] = {
        {"baseline", {48, 24, JpegColour::YCbCr, false, false, true, 0, twoColours}, 0xFF2060A0u, 0xFFE0C040u, 2, 1},
        {"10 scans", {48, 24, JpegColour::YCbCr, false, true, true, 0, twoColours}, 0xFF2060A0u, 0xFFE0C040u, 2, 10},
        {"10 scans, 4:2:0, full HD", {1920, 1080, JpegColour::YCbCr, true, true, true, 0, twoColours},
         0xFF2060A0u, 0xFFE0C040u, 3, 10},
        {"grey, 6 scans", {40, 8, JpegColour::Grey, false, true, true, 0, twoColours}, 0xFF545454u, 0xFFBBBBBBu, 1, 6},
        {"CMYK, 18 scans", {40, 8, JpegColour::Cmyk, false, true, true, 0, inks}, 0xFF00FFFFu, 0xFFFFFFFFu, 0, 18},
        {"YCCK, 18 scans", {40, 8, JpegColour::Ycck, false, true, true, 0, inks}, 0xFF00FFFFu, 0xFFFFFFFFu, 2, 18},
        // MCUs of 16 blocks: the DC scans name one component each.
        {"CMYK at 4 x 4 each, 24 scans", {40, 8, JpegColour::Cmyk, false, true, true, 0, inks, full4x4}, 0xFF00FFFFu,
         0xFFFFFFFFu, 0, 24},
        // As many scans as a file may have: 10 of the picture, 90 that add nothing.
        {"100 scans", {48, 24, JpegColour::YCbCr, false, true, true, 90, twoColours}, 0xFF2060A0u, 0xFFE0C040u, 2, 100},
    };
    for (const Case& c : cases) {
        const int image = LoadBytes(testsupport::JpegFile(c.jpeg));
        ASSERT_GT(image, 0) << c.what;
        const PixelBuffer pixels = platform::ReadImagePixels(image);
        ASSERT_EQ(pixels.width, c.jpeg.width) << c.what;
        ASSERT_EQ(pixels.height, c.jpeg.height) << c.what;
        // Away from the edge between the colours (where upsampled chroma blends them).
        for (int y : {0, c.jpeg.height - 1}) {
            EXPECT_TRUE(NearColour(pixels.At(4, y), c.left, c.tolerance)) << c.what << std::hex << " " << pixels.At(4, y);
            EXPECT_TRUE(NearColour(pixels.At(c.jpeg.width - 1, y), c.right, c.tolerance))
                << c.what << std::hex << " " << pixels.At(c.jpeg.width - 1, y);
        }
        EXPECT_EQ(platform::LastImageDecodeWork().jpegScansRead, c.scans) << c.what;
        platform::DeleteImage(image);
    }
}

// Each scan of a progressive JPEG walks every block of its components, however few bytes it
// holds, and the whole picture's coefficients are kept until the last: a file is refused when
// its scans, the blocks they walk, or its coefficients with its pixels go beyond the limits,
// as soon as its header is read.
TEST(GraphicsImages, JpegsThatAskTooMuchWorkAreRefusedAfterTheirHeader) {
    FreshGraphics fresh;
    using testsupport::JpegColour;
    struct Case {
        const char* what;
        testsupport::JpegFixture jpeg;
    } cases[] = {
        {"8192 x 8192, 1000 empty scans", {8192, 8192, JpegColour::YCbCr, false, true, false, 1000}},
        {"8192 x 8192, 4000 empty scans", {8192, 8192, JpegColour::YCbCr, false, true, false, 4000}},
        {"8192 x 8192 CMYK, 1000 empty scans", {8192, 8192, JpegColour::Cmyk, false, true, false, 1000}},
        {"a scan over the count", {48, 24, JpegColour::YCbCr, false, true, true, 91}},
        {"49 scans over 8192 x 4096: over 24 passes of the largest picture",
         {8192, 4096, JpegColour::Grey, false, true, false, 49}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(LoadBytes(testsupport::JpegFile(c.jpeg)), -1) << c.what;
        // The library read the header, which ends with the first scan's, and nothing more.
        EXPECT_LE(platform::LastImageDecodeWork().jpegScansRead, 1) << c.what;
    }
}

// A progressive picture of the largest size (2^26 pixels, or 16384 pixels a side) keeps the
// coefficients of all its components until its last scan: every form an encoder writes is
// admitted at that size, with the scans of libjpeg's default progression, sides that leave MCUs
// part-filled included; one pass more over the picture than that progression makes is not. A
// motion-JPEG frame of the same bytes is measured alike.
TEST(GraphicsImages, ProgressiveJpegsOfTheLargestSizeAreAdmittedInEveryForm) {
    using testsupport::JpegColour;
    using testsupport::JpegSampling;
    const std::vector<JpegSampling> full4x4(4, JpegSampling{4, 4});
    struct Case {
        const char* what;
        int width, height;
        JpegColour colour;
        std::vector<JpegSampling> sampling;
        int extraScans = 0;
        bool admitted = true;
    } cases[] = {
        {"grey", 8192, 8192, JpegColour::Grey, {}},
        {"4:2:0", 8192, 8192, JpegColour::YCbCr, {{2, 2}, {1, 1}, {1, 1}}},
        {"4:2:2", 16384, 4096, JpegColour::YCbCr, {{2, 1}, {1, 1}, {1, 1}}},
        {"4:4:0", 4096, 16384, JpegColour::YCbCr, {{1, 2}, {1, 1}, {1, 1}}},
        {"4:4:4", 8192, 8192, JpegColour::YCbCr, {}},
        {"4:4:4, 16384 wide", 16384, 4096, JpegColour::YCbCr, {}},
        {"luma 3 x 2, odd sides", 8191, 8193, JpegColour::YCbCr, {{3, 2}, {1, 1}, {1, 1}}},
        {"luma 4 x 2, odd sides", 8191, 8193, JpegColour::YCbCr, {{4, 2}, {1, 1}, {1, 1}}},
        {"CMYK", 8192, 8192, JpegColour::Cmyk, {}},
        {"YCCK", 8192, 8192, JpegColour::Ycck, {}},
        // Four full-size components in MCUs of 32 x 32 pixels, the sides leaving the most of them
        // part-filled: the most coefficients any allowed picture has.
        {"CMYK at 4 x 4 each, 4193 x 16004", 4193, 16004, JpegColour::Cmyk, full4x4},
        {"the same with a scan more", 4193, 16004, JpegColour::Cmyk, full4x4, 1, false},
    };
    for (const Case& c : cases) {
        testsupport::JpegFixture jpeg;
        jpeg.width = c.width;
        jpeg.height = c.height;
        jpeg.colour = c.colour;
        jpeg.sampling = c.sampling;
        jpeg.scanData = false;
        jpeg.emptyScans = c.extraScans;
        const std::vector<uint8_t> file = testsupport::JpegFile(jpeg);
        EXPECT_EQ(platform::JpegHeaderWithinLimits(file.data(), file.size()), c.admitted) << c.what;
        const std::optional<platform::jpeg::ScanWork> frame = platform::jpeg::MeasureFrame(file.data(), file.size());
        EXPECT_EQ(frame && platform::jpeg::ScansAllowed(*frame), c.admitted) << c.what;
    }
}

// Text chunks, however many and however large once inflated, and colour profiles after the
// first, never reach the PNG library: the picture decodes having read little more than its header
// and pixels.
TEST(GraphicsImages, PngTextChunksAndExtraProfilesAreNeverInflated) {
    FreshGraphics fresh;
    const PixelBuffer pixel = Pixels(1, 1, {0xFF102030u});
    const testsupport::PngChunk usualText = testsupport::PngTextChunk("tEXt", 20);
    const testsupport::PngChunk profile = testsupport::PngProfileChunk(4096);
    struct Case {
        const char* what;
        std::vector<testsupport::PngChunk> chunks;
        size_t maxRead;  // bytes of the file the library may be given
    } cases[] = {
        {"the usual text and profile", {usualText, profile, testsupport::PngTextChunk("zTXt", 100)},
         200 + profile.data.size()},
        {"100 zTXt of 7 MB", std::vector(100, testsupport::PngTextChunk("zTXt", 7000000)), 200},
        {"100 iTXt of 7 MB", std::vector(100, testsupport::PngTextChunk("iTXt", 7000000)), 200},
        {"100 tEXt", std::vector(100, testsupport::PngTextChunk("tEXt", 1000)), 200},
    };
    std::vector<testsupport::PngChunk> profiles(100, testsupport::PngProfileChunk(7000000));
    const size_t oneProfile = profiles[0].data.size();
    for (const Case& c : cases) {
        const std::vector<uint8_t> file = testsupport::PngFile(pixel, c.chunks);
        const int image = LoadBytes(file);
        ASSERT_GT(image, 0) << c.what;
        EXPECT_EQ(platform::ReadImagePixels(image).pixels, pixel.pixels) << c.what;
        EXPECT_LE(platform::LastImageDecodeWork().pngBytesRead, c.maxRead) << c.what << " of " << file.size();
    }
    const std::vector<uint8_t> manyProfiles = testsupport::PngFile(pixel, profiles);
    ASSERT_GT(LoadBytes(manyProfiles), 0);
    EXPECT_LE(platform::LastImageDecodeWork().pngBytesRead, 200 + oneProfile);
}

// Every colour type and bit depth, plain and interlaced, comes out as 8-bit premultiplied ARGB:
// expanded, with transparent colours and palette alphas as alpha, 16-bit samples scaled, and
// 16-bit samples of a file that tells no gamma taken as linear and encoded as sRGB. (Interlaced
// 16-bit files came out with rows of other rows in their place.)
TEST(GraphicsImages, DecodesEveryKindOfPng) {
    FreshGraphics fresh;
    using testsupport::PngImage;
    auto image = [](int width, int height, int colourType, int bitDepth, std::vector<uint16_t> samples) {
        PngImage png;
        png.width = width;
        png.height = height;
        png.colourType = colourType;
        png.bitDepth = bitDepth;
        png.samples = std::move(samples);
        return png;
    };
    PngImage greyBits = image(3, 1, 0, 1, {1, 0, 1});
    PngImage greyTransparent = image(2, 1, 0, 8, {0x40, 0x80});
    greyTransparent.transparent = {0x40};
    PngImage palette = image(3, 1, 3, 4, {0, 1, 2});
    palette.palette = {0x80FF0000u, 0xFF00FF00u, 0x000000FFu};
    PngImage greyAlpha = image(1, 1, 4, 8, {0x60, 0x80});
    // Each pixel its own colour, so that interlacing of an odd size puts each in its place.
    PngImage rgb = image(9, 7, 2, 8, {});
    std::vector<uint32_t> rgbWant;
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 9; ++x) {
            rgb.samples.insert(rgb.samples.end(), {uint16_t(x * 20), uint16_t(y * 30), uint16_t(x + y)});
            rgbWant.push_back(0xFF000000u | uint32_t(x * 20) << 16 | uint32_t(y * 30) << 8 | uint32_t(x + y));
        }
    // 16 bits with the gamma of sRGB: scaled to 8 bits, and nothing else.
    PngImage deepGrey = image(8, 8, 0, 16, {});
    deepGrey.extra = {testsupport::PngGammaChunk(45455)};
    std::vector<uint32_t> deepGreyWant;
    for (int i = 0; i < 64; ++i) {
        deepGrey.samples.push_back(static_cast<uint16_t>((i * 3 + 20) * 257));
        deepGreyWant.push_back(0xFF000000u | static_cast<uint32_t>(i * 3 + 20) * 0x010101u);
    }
    // A picture of the size games show, opaque.
    PngImage large = image(640, 480, 6, 8, {});
    std::vector<uint32_t> largeWant;
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x) {
            large.samples.insert(large.samples.end(),
                                 {uint16_t(x & 0xFF), uint16_t(y & 0xFF), uint16_t((x ^ y) & 0xFF), 0xFF});
            largeWant.push_back(0xFF000000u | uint32_t(x & 0xFF) << 16 | uint32_t(y & 0xFF) << 8 |
                                uint32_t((x ^ y) & 0xFF));
        }
    // No gamma told: linear samples, so half of full is 255 x 0.5^(1 / 2.2) = 186 once encoded.
    PngImage deepLinear =
        image(4, 1, 6, 16, {65535, 0, 0, 65535, 65535, 65535, 65535, 32896, 0, 0, 0, 0, 32768, 32768, 32768, 65535});
    const struct {
        const char* what;
        PngImage png;
        std::vector<uint32_t> want;
        int tolerance;
    } cases[] = {
        {"grey, 1 bit", greyBits, {0xFFFFFFFFu, 0xFF000000u, 0xFFFFFFFFu}, 0},
        {"grey with a transparent grey", greyTransparent, {0x00000000u, 0xFF808080u}, 0},
        {"palette of 4 bits with alphas", palette, {0x80800000u, 0xFF00FF00u, 0x00000000u}, 0},
        {"grey and alpha", greyAlpha, {0x80303030u}, 0},
        {"RGB, 9 x 7", rgb, rgbWant, 0},
        {"grey, 16 bits, sRGB gamma", deepGrey, deepGreyWant, 0},
        {"RGBA, 640 x 480", large, largeWant, 0},
        {"RGBA, 16 bits, linear", deepLinear, {0xFFFF0000u, 0x80808080u, 0x00000000u, 0xFFBABABAu}, 1},
    };
    for (auto c : cases) {
        for (bool interlace : {false, true}) {
            c.png.interlaced = interlace;
            const std::vector<uint8_t> file = testsupport::PngImageFile(c.png);
            const std::optional<PixelBuffer> got = platform::DecodeImage(file.data(), file.size());
            ASSERT_TRUE(got) << c.what << (interlace ? ", interlaced" : "");
            ASSERT_EQ(got->pixels.size(), c.want.size()) << c.what;
            for (size_t i = 0; i < c.want.size(); ++i)
                EXPECT_TRUE(NearColour(got->pixels[i], c.want[i], c.tolerance))
                    << c.what << (interlace ? ", interlaced" : "") << ", pixel " << i << std::hex << ": "
                    << got->pixels[i] << ", expected " << c.want[i];
        }
    }
}

// The image data of a PNG file may go on past its last row, and deflate gives up to about a
// thousand bytes for one: the library is given the file up to the rows and at most one piece of
// image data more, whether the data past the rows is in the same chunk or in chunks of its own.
TEST(GraphicsImages, PngImageDataPastTheRowsIsNotRead) {
    FreshGraphics fresh;
    testsupport::PngImage oneChunk;
    oneChunk.samples = {0x10, 0x20, 0x30, 0xFF};
    oneChunk.bytesPastRows = size_t{1} << 20;
    testsupport::PngImage manyChunks = oneChunk;
    manyChunks.dataChunkBytes = 4096;
    testsupport::PngImage interlaced = oneChunk;
    interlaced.width = interlaced.height = 3;
    interlaced.interlaced = true;
    interlaced.samples.clear();
    for (int i = 0; i < 9; ++i) interlaced.samples.insert(interlaced.samples.end(), {0x10, 0x20, 0x30, 0xFF});
    for (const testsupport::PngImage& png : {oneChunk, manyChunks, interlaced}) {
        testsupport::PngImage plain = png;
        plain.bytesPastRows = 0;
        const std::vector<uint8_t> plainFile = testsupport::PngImageFile(plain);
        uint64_t before = testsupport::BytesInflated();
        ASSERT_TRUE(platform::DecodeImage(plainFile.data(), plainFile.size()));
        const uint64_t rows = testsupport::BytesInflated() - before;
        ASSERT_GT(rows, 0u);
        const std::vector<uint8_t> file = testsupport::PngImageFile(png);
        before = testsupport::BytesInflated();
        const std::optional<PixelBuffer> got = platform::DecodeImage(file.data(), file.size());
        ASSERT_TRUE(got) << png.dataChunkBytes;
        EXPECT_EQ(got->pixels, std::vector<uint32_t>(png.samples.size() / 4, 0xFF102030u));
        // The rows, and at most one row more.
        EXPECT_LE(testsupport::BytesInflated() - before, 2 * rows) << png.dataChunkBytes;
        EXPECT_LE(platform::LastImageDecodeWork().pngBytesRead,
                  testsupport::PngImageFile(plain).size() + platform::kPngImageDataPiece)
            << png.dataChunkBytes << " of " << file.size();
    }
}

TEST(GraphicsImages, DecodesTheBmpForms) {
    FreshGraphics fresh;
    const uint32_t red = 0xFFFF0000u, green = 0xFF00FF00u, blue = 0xFF0000FFu, white = 0xFFFFFFFFu;
    struct Case {
        const char* what;
        std::string file;
        std::vector<uint32_t> want;
    };
    BmpOptions top;
    top.topDown = true;
    BmpOptions indexed8;
    indexed8.bitsPerPixel = 8;
    indexed8.palette = {0xFF0000, 0x00FF00, 0x0000FF};
    BmpOptions indexed4 = indexed8;
    indexed4.bitsPerPixel = 4;
    BmpOptions mono;
    mono.bitsPerPixel = 1;
    mono.palette = {0x000000, 0xFFFFFF};
    BmpOptions rgb555;
    rgb555.bitsPerPixel = 16;
    BmpOptions rgb565;
    rgb565.bitsPerPixel = 16;
    rgb565.bitFields = true;
    rgb565.masks[0] = 0xF800, rgb565.masks[1] = 0x07E0, rgb565.masks[2] = 0x001F;
    BmpOptions plain32;
    plain32.bitsPerPixel = 32;
    BmpOptions alpha32;
    alpha32.bitsPerPixel = 32;
    alpha32.bitFields = true;
    alpha32.masks[0] = 0x00FF0000, alpha32.masks[1] = 0x0000FF00, alpha32.masks[2] = 0x000000FF,
    alpha32.masks[3] = 0xFF000000;
    BmpOptions core = indexed8;
    core.coreHeader = true;
    const Case cases[] = {
        {"24 bits, bottom up", testsupport::MakeBmp(2, 2, {red, green, blue, white}), {red, green, blue, white}},
        {"24 bits, top down", testsupport::MakeBmp(3, 1, {red, green, blue}, top), {red, green, blue}},
        {"8 bits", testsupport::MakeBmp(3, 1, {2, 1, 0}, indexed8), {blue, green, red}},
        {"8 bits, index past the palette", testsupport::MakeBmp(1, 1, {7}, indexed8), {0xFF000000u}},
        {"4 bits", testsupport::MakeBmp(3, 1, {1, 2, 0}, indexed4), {green, blue, red}},
        {"1 bit",
         testsupport::MakeBmp(9, 1, {1, 0, 1, 1, 0, 0, 0, 0, 1}, mono),
         {white, 0xFF000000u, white, white, 0xFF000000u, 0xFF000000u, 0xFF000000u, 0xFF000000u, white}},
        {"16 bits 5-5-5", testsupport::MakeBmp(2, 1, {0x7C00, 0x001F}, rgb555), {red, blue}},
        {"16 bits 5-6-5", testsupport::MakeBmp(2, 1, {0x07E0, 0xFFFF}, rgb565), {green, white}},
        {"32 bits, fourth byte ignored", testsupport::MakeBmp(1, 1, {0x00FF0000u}, plain32), {red}},
        {"32 bits with alpha", testsupport::MakeBmp(2, 1, {0x80FF0000u, 0x00FFFFFFu}, alpha32), {0x80800000u, 0}},
        {"oldest header", testsupport::MakeBmp(2, 1, {1, 2}, core), {green, blue}},
    };
    for (const Case& c : cases) {
        const int image = LoadString(c.file);
        ASSERT_GT(image, 0) << c.what;
        EXPECT_EQ(platform::ReadImagePixels(image).pixels, c.want) << c.what;
    }
}

TEST(GraphicsImages, RefusesDamagedFiles) {
    FreshGraphics fresh;
    const std::string good = testsupport::MakeBmp(4, 4, std::vector<uint32_t>(16, 0xFF102030u));
    std::string hugeWidth = good;
    hugeWidth[18] = '\x00', hugeWidth[19] = '\x00', hugeWidth[20] = '\x10', hugeWidth[21] = '\x00';  // 1048576
    std::string zeroHeight = good;
    zeroHeight[22] = zeroHeight[23] = zeroHeight[24] = zeroHeight[25] = '\0';
    std::string pixelsPastEnd = good;
    pixelsPastEnd[10] = '\xF0';
    std::string headerPastEnd = good;
    headerPastEnd[14] = '\x7F', headerPastEnd[15] = '\x7F';
    std::string runLength = good;
    runLength[30] = '\x01';
    // The oldest header stores an unsigned 16-bit height: 60000 rows is far too tall, not 5536
    // rows stored from the top (the bytes for those are there).
    testsupport::BmpOptions coreOptions;
    coreOptions.coreHeader = true;
    std::string tallCore = testsupport::MakeBmp(1, 1, {0xFF102030u}, coreOptions);
    tallCore[20] = '\x60', tallCore[21] = '\xEA';
    tallCore += std::string(5536 * 4, '\0');
    const std::string cases[] = {
        good.substr(0, good.size() - 1),
        hugeWidth,
        zeroHeight,
        pixelsPastEnd,
        headerPastEnd,
        runLength,
        tallCore,
        "BM",
        "not an image at all",
        std::string("\x89PNG\r\n\x1a\n", 8) + "garbage",
        "\xFF\xD8\xFF\xE0garbage",
    };
    for (const std::string& bytes : cases) EXPECT_EQ(LoadString(bytes), -1) << bytes.size();
    EXPECT_GT(LoadString(good), 0);
    EXPECT_EQ(platform::LoadImageFromBytes(nullptr, 10), -1);
}

TEST(GraphicsImages, DerivedImagesShareTheirSourcePixels) {
    FreshGraphics fresh;
    std::vector<uint32_t> values;
    for (uint32_t i = 1; i <= 8; ++i) values.push_back(0xFF000000u | i);
    const int source = platform::MakeImageFromPixels(Pixels(4, 2, values));
    const int derived = platform::MakeDerivedImage(source, 1, 0, 2, 2);
    EXPECT_EQ(platform::ReadImagePixels(derived).pixels,
              (std::vector<uint32_t>{values[1], values[2], values[5], values[6]}));
    const int nested = platform::MakeDerivedImage(derived, 1, 1, 5, 5);  // cut to the derived image
    EXPECT_EQ(platform::ReadImagePixels(nested).pixels, (std::vector<uint32_t>{values[6]}));
    const int huge = platform::MakeDerivedImage(source, 1, 1, 2147483647, 2147483647);
    EXPECT_EQ(platform::ReadImagePixels(huge).pixels, (std::vector<uint32_t>{values[5], values[6], values[7]}));
    EXPECT_EQ(platform::MakeDerivedImage(source, 4, 0, 1, 1), -1);
    EXPECT_EQ(platform::MakeDerivedImage(source, -3, 0, 2, 1), -1);
    // Changing the derived pixels changes the source; deleting the source keeps the derived alive.
    platform::FilterInvert(derived);
    const std::vector<uint32_t> inverted = {values[0], 0xFFFFFFFDu, 0xFFFFFFFCu, values[3],
                                            values[4], 0xFFFFFFF9u, 0xFFFFFFF8u, values[7]};
    EXPECT_EQ(platform::ReadImagePixels(source).pixels, inverted);
    platform::DeleteImage(source);
    EXPECT_EQ(platform::ReadImagePixels(derived).pixels,
              (std::vector<uint32_t>{0xFFFFFFFDu, 0xFFFFFFFCu, 0xFFFFFFF9u, 0xFFFFFFF8u}));
}

TEST(GraphicsImages, DividesIntoCellsRowByRow) {
    FreshGraphics fresh;
    PixelBuffer pixels(100, 50);
    for (int y = 0; y < 50; ++y)
        for (int x = 0; x < 100; ++x) pixels.At(x, y) = 0xFF000000u | static_cast<uint32_t>(y << 8 | x);
    const int image = platform::MakeImageFromPixels(pixels);
    const std::vector<int> cells = platform::DivideImage(image, 3, 2);
    ASSERT_EQ(cells.size(), 6u);
    for (size_t i = 0; i < cells.size(); ++i) {
        EXPECT_EQ(platform::GetImageSize(cells[i]).width, 33);
        EXPECT_EQ(platform::GetImageSize(cells[i]).height, 25);
        const int column = static_cast<int>(i % 3), row = static_cast<int>(i / 3);
        EXPECT_EQ(platform::ReadImagePixels(cells[i]).At(0, 0), pixels.At(column * 33, row * 25));
    }
    EXPECT_TRUE(platform::DivideImage(image, 0, 2).empty());
    EXPECT_TRUE(platform::DivideImage(image, 101, 1).empty());
    EXPECT_TRUE(platform::DivideImage(-1, 1, 1).empty());
}

TEST(GraphicsImages, ReloadKeepsTheHandleAndItsDerivedImages) {
    FreshGraphics fresh;
    const int image = platform::MakeImageFromPixels(Pixels(2, 1, {0xFF000001u, 0xFF000002u}));
    const int right = platform::MakeDerivedImage(image, 1, 0, 1, 1);
    const std::string bmp = testsupport::MakeBmp(3, 1, {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu});
    ASSERT_TRUE(platform::ReloadImageFromBytes(image, bmp.data(), bmp.size()));
    EXPECT_EQ(platform::GetImageSize(image).width, 3);
    EXPECT_EQ(platform::ReadImagePixels(right).pixels, (std::vector<uint32_t>{0xFF00FF00u}));
    EXPECT_FALSE(platform::ReloadImageFromBytes(image, "junk", 4));
    EXPECT_EQ(platform::GetImageSize(image).width, 3);
    // A derived image reloaded gets pixels of its own.
    ASSERT_TRUE(platform::ReplaceImagePixels(right, Pixels(1, 1, {0xFF123456u})));
    EXPECT_EQ(platform::ReadImagePixels(image).At(1, 0), 0xFF00FF00u);
    EXPECT_FALSE(platform::ReloadImageFromBytes(987654, bmp.data(), bmp.size()));
}

TEST(GraphicsImages, GameFilesComeThroughTheInstalledReader) {
    FreshGraphics fresh;
    TempFolder tmp;
    const std::string bmp = testsupport::MakeBmp(1, 1, {0xFF0000FFu});
    tmp.Write("Data/Picture/Face.BMP", bmp);
    // The default reader resolves the game path's separators and letter case.
    const int image = platform::LoadImage(tmp.Path() + "/data\\picture\\face.bmp");
    ASSERT_GT(image, 0);
    EXPECT_EQ(platform::ReadImagePixels(image).At(0, 0), 0xFF0000FFu);
    EXPECT_EQ(platform::LoadImage(tmp.Path() + "/Data/Missing.png"), -1);
    std::vector<std::string> asked;
    platform::SetGameFileReader([&](const std::string& path) -> std::optional<std::vector<uint8_t>> {
        asked.push_back(path);
        if (path != "Picture\\A.bmp") return std::nullopt;
        return std::vector<uint8_t>(bmp.begin(), bmp.end());
    });
    EXPECT_GT(platform::LoadImage("Picture\\A.bmp"), 0);
    EXPECT_EQ(platform::LoadImage("Picture\\B.bmp"), -1);
    EXPECT_TRUE(platform::ReloadImage(image, "Picture\\A.bmp"));
    EXPECT_EQ(asked, (std::vector<std::string>{"Picture\\A.bmp", "Picture\\B.bmp", "Picture\\A.bmp"}));
    platform::SetGameFileReader({});
    EXPECT_EQ(platform::LoadImage("Picture\\A.bmp"), -1);
}

TEST(GraphicsImages, SoftImagesCaptureTheScreenAndOutliveImages) {
    FreshGraphics fresh;
    ASSERT_TRUE(platform::OpenWindow(4, 2, 32));
    platform::BackBuffer().pixels = {1, 2, 3, 4, 5, 6, 7, 8};
    const int soft = platform::MakeSoftImage(3, 2);
    ASSERT_GT(soft, 0);
    EXPECT_EQ(platform::GetSoftImageSize(soft).width, 3);
    // The rectangle starts left of the screen: its part on the screen lands one column in.
    ASSERT_TRUE(platform::CaptureToSoftImage(soft, -1, 0, 3, 2));
    platform::DeleteAllImages();
    const int image = platform::MakeImageFromSoftImage(soft);
    EXPECT_EQ(platform::ReadImagePixels(image).pixels,
              (std::vector<uint32_t>{0xFF000000u, 0xFF000001u, 0xFF000002u, 0xFF000000u, 0xFF000005u, 0xFF000006u}));
    platform::DeleteSoftImage(soft);
    platform::DeleteSoftImage(soft);
    EXPECT_EQ(platform::MakeImageFromSoftImage(soft), -1);
    EXPECT_FALSE(platform::CaptureToSoftImage(soft, 0, 0, 1, 1));
    EXPECT_EQ(platform::MakeSoftImage(0, 1), -1);
    platform::CloseWindow();
}

TEST(GraphicsImages, CapturesAndScreenshotsOfTheDrawTarget) {
    FreshGraphics fresh;
    TempFolder tmp;
    const int target = platform::MakeImageFromPixels(Pixels(3, 2,
                                                            {0x80800000u, 0xFF00FF00u, 0xFF0000FFu,  //
                                                             0xFF111111u, 0xFF222222u, 0xFF333333u}));
    platform::SetDrawTarget(target);
    const int opaque = platform::MakeScreenImage(2, 2, false);
    ASSERT_TRUE(platform::CaptureDrawTarget(opaque, 0, 0, 2, 2));
    EXPECT_EQ(platform::ReadImagePixels(opaque).pixels,
              (std::vector<uint32_t>{0xFF800000u, 0xFF00FF00u, 0xFF111111u, 0xFF222222u}));
    const int withAlpha = platform::MakeScreenImage(2, 1, true);
    ASSERT_TRUE(platform::CaptureDrawTarget(withAlpha, 0, 0, 2, 1));
    EXPECT_EQ(platform::ReadImagePixels(withAlpha).At(0, 0), 0x80800000u);
    EXPECT_FALSE(platform::CaptureDrawTarget(-1, 0, 0, 1, 1));
    EXPECT_EQ(platform::ReadDrawTarget(2, 1, 9, 9).pixels, (std::vector<uint32_t>{0xFF333333u}));

    ASSERT_TRUE(platform::SaveDrawTargetPng(tmp / "shot.png", 0, 0, 3, 2));
    auto png = platform::LoadPng(tmp / "shot.png");
    ASSERT_TRUE(png);
    EXPECT_EQ(png->pixels, platform::ReadImagePixels(target).pixels);
    ASSERT_TRUE(platform::SaveDrawTargetJpeg(tmp / "shot.jpg", 0, 0, 3, 2, 85, platform::JpegChroma::Half2x1));
    const int jpeg = LoadString(testsupport::ReadFileText(tmp / "shot.jpg"));
    EXPECT_EQ(platform::GetImageSize(jpeg).width, 3);
    EXPECT_FALSE(platform::SaveDrawTargetPng(tmp / "none.png", 5, 5, 9, 9));
    EXPECT_FALSE(platform::SaveDrawTargetJpeg(tmp / "no/such/folder.jpg", 0, 0, 3, 2, 85, platform::JpegChroma::Full));
}

}  // namespace
