#include "platform/window.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cstdlib>
#include <string>

#include "data/archive_format.h"
#include "platform/message_box.h"
#include "platform/png_file.h"
#include "platform/window_modes.h"
#include "support/temp_folder.h"

namespace {

TEST(Window, PresentsTheExactPixelsOfTheBackBuffer) {
    ASSERT_TRUE(platform::OpenWindow(64, 48, 32));
    platform::SetWindowTitle("Test");
    EXPECT_EQ(platform::WindowTitle(), "Test");
    platform::PixelBuffer& back = platform::BackBuffer();
    ASSERT_EQ(back.width, 64);
    ASSERT_EQ(back.height, 48);
    for (int y = 0; y < back.height; ++y)
        for (int x = 0; x < back.width; ++x) back.At(x, y) = platform::RgbColour(x * 4, y * 5, (x ^ y) & 0xFF);
    EXPECT_TRUE(platform::PumpMessages());
    platform::PresentBackBuffer();
    platform::PixelBuffer shown = platform::ReadPresentedFrame();
    ASSERT_EQ(shown.width, 64);
    ASSERT_EQ(shown.height, 48);
    for (int y = 0; y < back.height; ++y)
        for (int x = 0; x < back.width; ++x)
            ASSERT_EQ(shown.At(x, y) | 0xFF000000u, back.At(x, y)) << x << "," << y;
    platform::CloseWindow();
}

// An opaque frame is copied into the window; a frame with translucent pixels is still shown over
// black, never over the frame presented before it.
TEST(Window, PresentsTranslucentPixelsOverBlackAfterAnOpaqueFrame) {
    ASSERT_TRUE(platform::OpenWindow(4, 2, 32));
    platform::PixelBuffer& back = platform::BackBuffer();
    back.Fill(0xFFFFFFFFu);
    platform::PresentBackBuffer();
    EXPECT_EQ(platform::ReadPresentedFrame().At(1, 1) & 0xFFFFFFu, 0xFFFFFFu);
    back.At(1, 1) = 0x00FFFFFFu;
    back.At(2, 1) = 0x80204060u;
    platform::PresentBackBuffer();
    platform::PixelBuffer shown = platform::ReadPresentedFrame();
    ASSERT_EQ(shown.width, 4);
    EXPECT_EQ(shown.At(0, 0) & 0xFFFFFFu, 0xFFFFFFu);
    EXPECT_EQ(shown.At(1, 1) & 0xFFFFFFu, 0x000000u);
    // Half of each channel, give or take SDL's rounding.
    const uint32_t half = shown.At(2, 1);
    EXPECT_NEAR(static_cast<int>((half >> 16) & 0xFF), 0x10, 1);
    EXPECT_NEAR(static_cast<int>((half >> 8) & 0xFF), 0x20, 1);
    EXPECT_NEAR(static_cast<int>(half & 0xFF), 0x30, 1);
    // Opaque again: copied exactly.
    back.Fill(0xFF123456u);
    platform::PresentBackBuffer();
    EXPECT_EQ(platform::ReadPresentedFrame().At(1, 1) & 0xFFFFFFu, 0x123456u);
    platform::CloseWindow();
}

TEST(Window, ScalesTheBackBufferToTheWindowNearestOrLinear) {
    platform::SetWindowSizeRate(4.0);
    ASSERT_TRUE(platform::OpenWindow(2, 1, 32));
    platform::BackBuffer().pixels = {0xFF000000u, 0xFFFFFFFFu};
    // Nearest: each back-buffer pixel becomes a block of 4 x 4 window pixels.
    platform::SetPresentSmoothing(false);
    platform::PresentBackBuffer();
    platform::PixelBuffer shown = platform::ReadPresentedFrame();
    ASSERT_EQ(shown.width, 8);
    ASSERT_EQ(shown.height, 4);
    for (int x = 0; x < 8; ++x) EXPECT_EQ(shown.At(x, 2) & 0xFFFFFFu, x < 4 ? 0x000000u : 0xFFFFFFu) << x;
    // Linear: the pixels at the seam are blends of both, and the edges keep their colours.
    platform::SetPresentSmoothing(true);
    platform::PresentBackBuffer();
    shown = platform::ReadPresentedFrame();
    ASSERT_EQ(shown.width, 8);
    EXPECT_EQ(shown.At(0, 2) & 0xFFu, 0x00u);
    EXPECT_EQ(shown.At(7, 2) & 0xFFu, 0xFFu);
    const uint32_t seam = shown.At(3, 2) & 0xFFu;
    EXPECT_GT(seam, 0x00u);
    EXPECT_LT(seam, 0xFFu);
    platform::SetPresentSmoothing(false);
    platform::SetWindowSizeRate(1.0);
    platform::CloseWindow();
}

TEST(Window, BackBufferOfAnotherSizeIsNotPresented) {
    ASSERT_TRUE(platform::OpenWindow(4, 4, 32));
    platform::BackBuffer().Fill(0xFF0000FFu);
    platform::PresentBackBuffer();
    // A smaller buffer put in its place would be read past its end; the window keeps its frame.
    platform::BackBuffer() = platform::PixelBuffer(2, 2, 0xFFFF0000u);
    platform::PresentBackBuffer();
    platform::PixelBuffer shown = platform::ReadPresentedFrame();
    ASSERT_EQ(shown.width, 4);
    EXPECT_EQ(shown.At(0, 0) | 0xFF000000u, 0xFF0000FFu);
    platform::CloseWindow();
}

TEST(Window, PumpReportsQuitAfterTheGivenNumberOfFrames) {
    ASSERT_TRUE(platform::OpenWindow(16, 16, 32));
    platform::QuitAfterPumps(3);
    EXPECT_TRUE(platform::PumpMessages());
    EXPECT_TRUE(platform::PumpMessages());
    EXPECT_FALSE(platform::PumpMessages());
    EXPECT_FALSE(platform::PumpMessages());
    platform::CloseWindow();
}

TEST(Window, RefusesAnEmptySize) { EXPECT_FALSE(platform::OpenWindow(0, 10, 32)); }

TEST(MessageBox, HeadlessGivesTheDefaultAnswer) {
    if (!platform::IsHeadless()) GTEST_SKIP() << "a display is present";
    EXPECT_EQ(platform::ShowMessageBox("Caption", "Text", platform::MessageBoxButtons::YesNo,
                                       platform::MessageBoxAnswer::No),
              platform::MessageBoxAnswer::No);
}

TEST(MessageBox, ASimulatedVideoDriverIsHeadlessEvenWithADisplaySet) {
    // As when the tests run from a desktop session: the box must not wait for a person.
    const char* oldDisplay = std::getenv("DISPLAY");
    const std::string savedDisplay = oldDisplay ? oldDisplay : "";
    const char* oldDriver = std::getenv("SDL_VIDEODRIVER");
    const std::string savedDriver = oldDriver ? oldDriver : "";
    // The video system starts without the display (with one, SDL would reach for the session's
    // services); the display appears afterwards.
    unsetenv("DISPLAY");
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    ASSERT_TRUE(platform::OpenWindow(8, 8, 32));
    setenv("DISPLAY", ":97", 1);
    EXPECT_TRUE(platform::IsHeadless());  // by the driver in use
    platform::CloseWindow();
    EXPECT_TRUE(platform::IsHeadless());  // by the driver asked for
    EXPECT_EQ(platform::ShowMessageBox("Caption", "Text", platform::MessageBoxButtons::OkCancel,
                                       platform::MessageBoxAnswer::Cancel),
              platform::MessageBoxAnswer::Cancel);
    unsetenv("SDL_VIDEODRIVER");
    EXPECT_FALSE(platform::IsHeadless());
    if (oldDisplay)
        setenv("DISPLAY", savedDisplay.c_str(), 1);
    else
        unsetenv("DISPLAY");
    if (oldDriver) setenv("SDL_VIDEODRIVER", savedDriver.c_str(), 1);
}

// The most memory the process has held so far, in KB.
long PeakMemoryKb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

TEST(PngFile, RoundTripKeepsOpaqueAndTransparentPixels) {
    testsupport::TempFolder tmp;
    platform::PixelBuffer buffer(3, 2);
    buffer.pixels = {0xFF102030u, 0x00000000u, 0xFFFFFFFFu, 0x80400000u, 0xFF000000u, 0xFF00FF00u};
    ASSERT_TRUE(platform::SavePng(tmp / "a.png", buffer));
    auto loaded = platform::LoadPng(tmp / "a.png");
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->pixels, buffer.pixels);
    EXPECT_FALSE(platform::LoadPng(tmp / "missing.png"));
    tmp.Write("bad.png", "not a png");
    EXPECT_FALSE(platform::LoadPng(tmp / "bad.png"));
    buffer.pixels.pop_back();  // pixels that do not fill the size
    EXPECT_FALSE(platform::SavePng(tmp / "short.png", buffer));
}

TEST(PngFile, RefusesADeclaredSizeBeyondTheImageLimit) {
    // A small file whose header claims 16000 x 16000 pixels (a gigabyte as RGBA) is refused
    // before anything of that size is allocated: the peak memory of the process stays where it
    // was.
    testsupport::TempFolder tmp;
    ASSERT_TRUE(platform::SavePng(tmp / "small.png", platform::PixelBuffer(2, 2, 0xFF102030u)));
    std::string bytes = testsupport::ReadFileText(tmp / "small.png");
    // The IHDR chunk: length at 8, type at 12, width and height (big-endian) at 16 and 20, its
    // CRC over type and data at 29.
    ASSERT_EQ(bytes.substr(12, 4), "IHDR");
    auto put32 = [&bytes](size_t at, uint32_t value) {
        for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>(value >> (24 - 8 * i));
    };
    put32(16, 16000);
    put32(20, 16000);
    put32(29, ArchiveCrc32(bytes.data() + 12, 17));  // PNG chunks carry zlib's CRC-32
    tmp.Write("huge.png", bytes);
    const long peakBefore = PeakMemoryKb();
    EXPECT_FALSE(platform::LoadPng(tmp / "huge.png"));
    EXPECT_LT(PeakMemoryKb() - peakBefore, 100 * 1024);
}

}  // namespace
