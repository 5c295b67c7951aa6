// The mask screen and its record. The masked frame is compared with the reviewed golden
// tests/golden/screen_masked.png (GAME_UPDATE_GOLDENS=1 writes it anew; look at it before
// committing).
#include "services/mask_screen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>

#include "core/error_front.h"
#include "core/run_values.h"
#include "data/paths.h"
#include "platform/graphics.h"
#include "platform/window.h"
#include "state/shell_state.h"
#include "support/bmp_writer.h"
#include "support/fresh_graphics.h"
#include "support/golden.h"
#include "support/run_wide_values.h"
#include "support/temp_folder.h"

// Shows recorded operations in failure messages.
void PrintTo(const MaskOperation& op, std::ostream* os) {
    *os << "(" << op.x << ", " << op.y << ", " << op.value << ")";
}

namespace {

using platform::RgbColour;

constexpr int kMaskScreenWidth = 96;
constexpr int kMaskScreenHeight = 64;

// A w x h mask image: a white disc (marked) on black, or white all over.
std::string MaskBmp(int w, int h, bool disc) {
    std::vector<uint32_t> pixels(static_cast<size_t>(w) * h, 0xFF000000u);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Each pixel centre is measured from the middle of the image in units of half its
            // size, so the disc's edge lies at 1 and uneven sides give an ellipse. In the 40 x 30
            // image the corner pixel has dx = -0.975 and dy = -0.967, whose squares add up to
            // about 1.88, so it stays black.
            const double dx = (x + 0.5 - w / 2.0) / (w / 2.0), dy = (y + 0.5 - h / 2.0) / (h / 2.0);
            if (!disc || dx * dx + dy * dy <= 1.0) pixels[static_cast<size_t>(y) * w + x] = 0xFFFFFFFFu;
        }
    return testsupport::MakeBmp(w, h, pixels);
}

// ScreenScale and DataPath are globals: the member initialisers copy them while the fixture is
// built, before SetUp overwrites them, and TearDown puts them back.
class MaskScreenTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(platform::OpenWindow(kMaskScreenWidth, kMaskScreenHeight, 32));
        ScreenScale = 1;
        DataPath = folder.Path() + "/";
        folder.Write("Mask/disc.bmp", MaskBmp(40, 30, true));
        // The odd sides show which way centring rounds when it halves them.
        folder.Write("Mask/wide.bmp", MaskBmp(101, 51, false));
        folder.Write("Mask/dot.bmp", MaskBmp(4, 4, false));
        // The missing-image test counts the entries, so the history must start empty.
        ErrorPopupHistory().clear();
    }
    void TearDown() override {
        ScreenScale = savedScale;
        DataPath = savedDataPath;
        ErrorPopupHistory().clear();
    }

    static std::vector<MaskOperation> Ops(const MaskScreen& m) { return m.maskOperations; }

    testsupport::TestGameFolder gameFolder;
    testsupport::FreshGraphics graphics;
    testsupport::TempFolder folder;
    int savedScale = ScreenScale;
    std::string savedDataPath = DataPath;
};

// The first draw puts a fill with 0 in front of itself, so a record starts from a known mask.
// Operations and names run in parallel, and a fill has an empty name.
TEST_F(MaskScreenTest, TheFirstDrawMakesTheMaskAndAFillReplacesTheRecord) {
    MaskScreen m;
    m.DrawMask(5, 6, 1, 0, "Mask/dot.bmp");
    EXPECT_TRUE(platform::MaskScreenExists());
    EXPECT_EQ(m.maskScreenState, 1);
    EXPECT_EQ(Ops(m), (std::vector<MaskOperation>{{kMaskFillMarker, -1, 0}, {5, 6, 1}}));
    EXPECT_EQ(m.maskOperationNames, (std::vector<std::string>{"", "Mask/dot.bmp"}));
    m.DrawMask(7, 8, 0, 0, "Mask/dot.bmp");
    m.DrawMask(9, 9, 1, 0, "Mask/disc.bmp");
    m.Fill(1);
    EXPECT_EQ(Ops(m), (std::vector<MaskOperation>{{kMaskFillMarker, -1, 1}}));
    EXPECT_EQ(m.maskOperationNames, std::vector<std::string>{""});
    // The fill drops the earlier operations but not the loaded images: dot and disc keep their
    // handles.
    EXPECT_EQ(m.maskHandles.size(), 2u);
}

TEST_F(MaskScreenTest, DrawPositionsAreScaledCentredAndKeptRightOfTheFillMarker) {
    struct Case {
        int scale, x, y, centred;
        MaskOperation recorded;
    };
    // The position is multiplied by the scale first, then half the image size is taken off if
    // centred. For the 101 x 51 image the halves are 50 and 25, so (10, 10) at scale 2 gives 20 -
    // 50 = -30 and 20 - 25 = -5. An x that would reach the fill marker is held one above it, or
    // the draw would read as a fill. Products beyond 32 bits stop at the limits instead of
    // wrapping.
    const Case cases[] = {
        {1, 10, 10, 1, {-40, -15, 1}},
        {2, 10, 10, 1, {-30, -5, 1}},
        {2, 10, 10, 0, {20, 20, 1}},
        {1, -20000, 3, 0, {kMaskFillMarker + 1, 3, 1}},
        {1, 2000000000, -2000000000, 0, {2000000000, -2000000000, 1}},
        {3, 2000000000, -2000000000, 0, {2147483647, -2147483647 - 1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "scale " << c.scale << " at " << c.x << ", " << c.y);
        ScreenScale = c.scale;
        MaskScreen m;
        m.DrawMask(c.x, c.y, 1, c.centred, "Mask/wide.bmp");
        // Entry 0 is the fill added by the first draw of a fresh record; the draw itself is entry
        // 1.
        ASSERT_EQ(m.maskOperations.size(), 2u);
        EXPECT_EQ(m.maskOperations[1], c.recorded);
    }
}

TEST_F(MaskScreenTest, AnUnknownModeLoadsTheImageButDrawsAndRecordsNothing) {
    MaskScreen m;
    m.Fill(0);
    m.DrawMask(0, 0, 2, 0, "Mask/dot.bmp");
    EXPECT_EQ(m.maskOperations.size(), 1u);
    ASSERT_EQ(m.maskHandles.count("Mask/dot.bmp"), 1u);
    EXPECT_NE(m.maskHandles["Mask/dot.bmp"], -1);
    // The dot is white all over, so drawing it as a marking operation would leave ones here.
    const std::vector<uint8_t> mask = platform::ReadMaskScreen();
    EXPECT_EQ(std::count(mask.begin(), mask.end(), 1), 0);
}

TEST_F(MaskScreenTest, MaskUseSwitchesOnlyOnceTheMaskWasMade) {
    // SetMaskScreenUse goes by the global record, so this test works on ScreenMask itself and
    // resets it at both ends.
    MaskScreen& m = ScreenMask;
    m = MaskScreen();
    platform::CreateMaskScreen();  // as the game scene makes it, without the record knowing
    SetMaskScreenUse(1);
    EXPECT_FALSE(platform::MaskInUse());
    m.Fill(0);
    const struct {
        int flag;
        bool on;
    } steps[] = {{1, true}, {5, true}, {0, false}, {1, true}, {-1, false}, {-2, false}};
    // Positive flags switch the mask on, zero and negative ones off. The steps run in order: the
    // second 1 turns it on again so that -1 has something to switch off.
    for (const auto& step : steps) {
        SetMaskScreenUse(step.flag);
        EXPECT_EQ(platform::MaskInUse(), step.on) << step.flag;
    }
    m = MaskScreen();
}

TEST_F(MaskScreenTest, DeleteAllForgetsTheImagesAndClearsAMaskThatExists) {
    MaskScreen m;
    m.DeleteAll();  // before any mask: nothing to fill or record
    EXPECT_FALSE(platform::MaskScreenExists());
    EXPECT_TRUE(m.maskOperations.empty());

    // The mask is filled with ones first, so the zero count at the end shows that DeleteAll really
    // cleared it.
    m.Fill(1);
    m.DrawMask(0, 0, 0, 0, "Mask/dot.bmp");
    const int image = m.maskHandles["Mask/dot.bmp"];
    m.DeleteAll();
    EXPECT_TRUE(m.maskHandles.empty());
    // A width of 0 shows that the platform freed the image too, not just the handle kept in the
    // record.
    EXPECT_EQ(platform::GetMaskImageSize(image).width, 0);
    EXPECT_EQ(Ops(m), (std::vector<MaskOperation>{{kMaskFillMarker, -1, 0}}));
    const std::vector<uint8_t> mask = platform::ReadMaskScreen();
    EXPECT_EQ(std::count(mask.begin(), mask.end(), 1), 0);
}

TEST_F(MaskScreenTest, AMissingImageIsReportedOncePerRunAndTriedAgainInEveryReplay) {
    MaskScreen m;
    m.DrawMask(1, 1, 1, 0, "Mask/none.bmp");
    m.DrawMask(2, 2, 1, 0, "Mask/none.bmp");
    ASSERT_EQ(ErrorPopupHistory().size(), 1u);
    EXPECT_NE(ErrorPopupHistory()[0].find("Mask/none.bmp"), std::string::npos);
    // The failure is stored as -1. Looking up a name that is not in the map would add it with 0,
    // so -1 can only come from the load.
    EXPECT_EQ(m.maskHandles["Mask/none.bmp"], -1);
    EXPECT_EQ(m.maskOperations.size(), 3u);  // the draws are recorded all the same
    // The replay loads the image again; the file was reported already.
    m.maskHandles.clear();
    m.Replay();
    EXPECT_EQ(m.maskHandles["Mask/none.bmp"], -1);
    EXPECT_EQ(ErrorPopupHistory().size(), 1u);
}

TEST_F(MaskScreenTest, ReplayAfterAResetBuildsTheSameMaskFromTheRecord) {
    ScreenScale = 2;
    MaskScreen m;
    m.Fill(0);
    m.DrawMask(10, 15, 1, 0, "Mask/disc.bmp");  // recorded at (20, 30)
    m.DrawMask(30, 20, 1, 1, "Mask/disc.bmp");
    // The dot is recorded at (48 - 2, 32 - 2) = (46, 30), where both discs have marked pixels, and
    // clears them again. A replay in another order would therefore build a different mask.
    m.DrawMask(24, 16, 0, 1, "Mask/dot.bmp");
    const std::vector<uint8_t> before = platform::ReadMaskScreen();
    const std::vector<MaskOperation> record = m.maskOperations;
    ASSERT_EQ(record[1], (MaskOperation{20, 30, 1}));

    // A screen reset loses the mask screen and every mask image.
    platform::DeleteMaskScreen();
    // The handles still held by m now name deleted images, so the replay has to load both files
    // again.
    platform::DeleteAllMaskImages();
    m.Replay();
    EXPECT_EQ(platform::ReadMaskScreen(), before);
    EXPECT_EQ(m.maskOperations, record);
    // The record came out unchanged, so the replay did not append its own operations, and
    // recording is on again for later draws.
    EXPECT_EQ(m.maskRecording, 1);
    EXPECT_EQ(m.maskScreenState, 1);
    EXPECT_EQ(m.maskHandles.size(), 2u);
}

TEST_F(MaskScreenTest, AMaskedFrame) {
    // Everything held back but a centred disc and a dot, less a dot inside the disc.
    ScreenMask = MaskScreen();
    ScreenMask.Fill(1);
    // Here 1 holds pixels back and 0 lets them through. Centred, the 40 x 30 disc starts at (28,
    // 17), so the last dot, from (56, 30), falls inside it.
    ScreenMask.DrawMask(48, 32, 0, 1, "Mask/disc.bmp");
    ScreenMask.DrawMask(4, 4, 0, 0, "Mask/dot.bmp");
    ScreenMask.DrawMask(56, 30, 1, 0, "Mask/dot.bmp");
    // This is painted before the mask is switched on, so it covers the whole frame and stays
    // visible wherever the bars are held back.
    platform::BackBuffer().Fill(RgbColour(20, 20, 40));
    SetMaskScreenUse(1);
    // Eight bars of 12 pixels span the 96-pixel width, each in its own colour, so a shifted mask
    // changes the picture.
    for (int i = 0; i < 8; ++i)
        platform::DrawBox(i * 12, 0, i * 12 + 12, kMaskScreenHeight, RgbColour(255 - i * 30, 60 + i * 24, 40 + i * 20), true);
    // The mask and its global record outlast this test, so both are put back before the
    // comparison.
    SetMaskScreenUse(0);
    ScreenMask = MaskScreen();
    EXPECT_TRUE(testsupport::MatchesGolden(platform::BackBuffer(), "screen_masked"));
}

}  // namespace
