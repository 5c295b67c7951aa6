// The text renderer over any compiled text: sequences cut short or with lengths past the end,
// stray marks, numbers at their limits, ruby and inline images without their brackets, icon
// numbers beyond the list, as string variables, downloads and saves may hand it. The text is
// measured, then fed and drawn for a few frames as a window draws it, turned and zoomed as a
// string picture may be, with the game's fonts, icons and an inline image in the data folder.
//
// Input: two head bytes, then the text (at most kMaxTextBytes of it).
//   byte 0: bits 0-1 the data version, bit 2 instant feed, bit 3 choice mode, bits 4-5 the angle,
//           bits 6-7 the zoom;
//   byte 1: bit 0 screen scale 2, bit 1 soft mode, bit 2 double-size text, bits 3-4 frames less
//           one, bit 5 two frames' time per frame.

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "core/run_values.h"
#include "data/basic_settings.h"
#include "data/database.h"
#include "data/paths.h"
#include "fuzz/fuzz_target.h"
#include "platform/files.h"
#include "platform/font.h"
#include "platform/graphics.h"
#include "platform/movie.h"
#include "services/game_ini.h"
#include "services/image_cache.h"
#include "shell/frame_update.h"
#include "shell/startup.h"
#include "state/screen_state.h"
#include "support/cell_image_writer.h"
#include "support/compiled_text_writer.h"
#include "support/fresh_graphics.h"
#include "support/interpreter_world.h"
#include "support/leak_check_pause.h"
#include "support/screen_globals_scope.h"
#include "text/font_manager.h"
#include "text/text_renderer.h"

namespace {

// Layout passes walk the whole text and draw every glyph of turned text: long texts only repeat.
constexpr size_t kMaxTextBytes = 4096;
constexpr int kDataVersions[] = {325, 230, 229, 150};
constexpr double kAngles[] = {0.0, 0.5, 3.0, -1.5};
constexpr double kZooms[] = {1.0, 2.0, 0.5, 0.25};
constexpr int kColourCount = 14;
constexpr int kSmoothingDoubleSize = 2;
// Icons that exist: their numbers and sizes.
constexpr int kIcons[][3] = {{0, 16, 16}, {5, 24, 12}, {12, 32, 32}};
constexpr int kScreenWidth = 640;
constexpr int kScreenHeight = 480;

std::vector<fuzz::Seed> Seeds();

// The game's fonts, chosen once and kept made from one input to the next: making them again is
// most of an input's time. Each input takes them over (TakeWarmFonts) and hands the cache back
// (GiveBackWarmFonts). In the fuzzing process they also keep the icon list (KeptImages).
FontManager& WarmFonts() {
    static FontManager fonts = [] {
        FontManager made;
        made.ChooseDefaultFont();
        return made;
    }();
    return fonts;
}

// Marks the handles of a font handle list that name no live font as not made (0), so that they
// are made again on their next use. An entry is 0 (not made), below 1 (a failed request) or a
// handle. The hundred lists hold some twenty thousand entries, nearly all 0, and the fuzzing
// build traces every comparison of the target's code: walked entry by entry they took a few
// percent of an input's time. Blocks of entries are compared with zeros by memcmp instead, and
// only the few blocks that hold something are walked, in about a sixth of the time.
void ForgetDeletedHandles(std::vector<int32_t>& list) {
    constexpr size_t kBlock = 128;
    static constexpr int32_t kZeros[kBlock] = {};
    for (size_t at = 0; at < list.size(); at += kBlock) {
        const size_t end = std::min(at + kBlock, list.size());
        if (std::memcmp(list.data() + at, kZeros, (end - at) * sizeof(int32_t)) == 0) continue;
        for (size_t i = at; i < end; ++i)
            if (list[i] > 0 && !platform::IsFontHandle(list[i])) list[i] = 0;
    }
}

// GameFonts becomes the warm fonts; their handle lists and icon list move over rather than being
// copied (a copy of every list for every input cost more than the text).
void TakeWarmFonts() {
    FontManager& warm = WarmFonts();
    std::vector<std::vector<int32_t>> lists = std::move(warm.handleLists);
    IconList icons = std::move(warm.icons);
    warm.handleLists.clear();
    warm.icons = IconList();
    GameFonts = warm;
    GameFonts.handleLists = std::move(lists);
    GameFonts.icons = std::move(icons);
    // Every kept handle is checked for every input, in the fuzzing process as in the replay, so
    // that each input starts from live handles only and a finding replays from its own bytes: a
    // handle deleted meanwhile (all font handles go at once, elsewhere too; an input may delete
    // them and make others, which leaves the count of handles as it was) is made again.
    for (std::vector<int32_t>& list : GameFonts.handleLists) ForgetDeletedHandles(list);
}

// The cache GameFonts holds goes back to the warm fonts, and GameFonts is fresh again.
void GiveBackWarmFonts() {
    FontManager& warm = WarmFonts();
    warm.handleLists = std::move(GameFonts.handleLists);
    warm.handleCount = GameFonts.handleCount;
    warm.icons = std::move(GameFonts.icons);
    GameFonts = FontManager();
}

// The colour table's database, made once: the text renderer only reads it, so each input swaps
// it in and back out.
Database& WarmColourDatabase() {
    static Database database = [] {
        std::vector<testsupport::TestDbType> types(13);
        types[12] = {{false, false, false}, kColourCount, {}};
        Database made = testsupport::TestDatabase(2, types);
        for (int i = 0; i < kColourCount; ++i)
            for (int f = 0; f < 3; ++f) *made.IntFieldSlot(12, i, f) = i * 18 * (f + 1) % 256;
        return made;
    }();
    return database;
}

// The images an input starts with: a cleared draw target of the screen's size and the icons
// (their handles and sizes in `icons`, of kIconNumberCount entries). Making and filling an image
// of the screen's size took half of an input's time, and the icon list's tables and images most
// of the rest, so the fuzzing process makes them once and clears the target for each input (a
// cleared image is what a fresh one is; the text only reads the icons). Whatever else an input
// leaves goes: when other images remain beside them, or one of them is gone, all go and the next
// input makes them afresh. The replay, which runs other targets in the same process, keeps
// nothing.
class KeptImages {
public:
    // Sets up the target and the icons in `icons` (made when not kept) and returns the target,
    // set as the draw target and cleared.
    static int Prepare(IconList& icons) {
        int& target = Target();
        if (!fuzz::IsFuzzingProcess() || !Intact(icons)) {
            platform::DeleteAllImages();
            target = platform::MakeScreenImage(kScreenWidth, kScreenHeight, false);
            MakeIcons(icons);
        }
        platform::SetDrawTarget(target);
        platform::ClearDrawTarget();
        return target;
    }

    // After an input, with the icon list back in `icons`: in the replay, or when the input left
    // other images, all images go.
    static void Settle(IconList& icons) {
        if (fuzz::IsFuzzingProcess() && Intact(icons)) return;
        platform::DeleteAllImages();
        Target() = -1;
        icons = IconList();
    }

private:
    static int& Target() {
        static int target = -1;
        return target;
    }

    static bool Intact(const IconList& icons) {
        if (platform::CountImages() != 1 + static_cast<int>(std::size(kIcons)) || !platform::IsImage(Target()) ||
            icons.iconWidths.size() != kIconNumberCount)
            return false;
        for (const auto& icon : kIcons) {
            const int32_t handle = icons.Handle(icon[0]);
            if (handle <= 0 || !platform::IsImage(handle)) return false;
        }
        return true;
    }

    static void MakeIcons(IconList& icons) {
        icons = IconList();
        icons.iconWidths.assign(kIconNumberCount, 0);
        icons.iconHeights.assign(kIconNumberCount, 0);
        for (const auto& icon : kIcons) {
            const size_t n = static_cast<size_t>(icon[0]);
            if (icons.iconHandles.size() <= n) icons.iconHandles.resize(n + 1, 0);
            icons.iconHandles[n] = platform::MakeImageFromPixels(platform::PixelBuffer(icon[1], icon[2], 0xFF8040C0u));
            icons.iconWidths[n] = icon[1];
            icons.iconHeights[n] = icon[2];
        }
    }
};

// The game around one input: the colour table, the fonts (double-size text or not), the icons,
// an inline image in the data folder and a draw target of the screen's size. Everything it
// changes goes back at its end, so that the replay's other targets find the process as it was.
class TextWorld {
public:
    explicit TextWorld(bool doubleSize) {
        testsupport::ResetGraphicsKeepingImages();
        ScreenWidth = kScreenWidth;
        ScreenHeight = kScreenHeight;
        ScreenScale = 1;
        TileSize = 32;
        std::swap(SystemDatabase, WarmColourDatabase());
        static const bool imageWritten = [] {
            const bool written = testsupport::WriteCellGridPng(DataPath + "grid.png", 64, 32, 32, 32);
            platform::ForgetGamePathCache();
            return written;
        }();
        (void)imageWritten;
        TheBasicSettings = BasicSettings();
        TakeWarmFonts();
        if (doubleSize) {
            // As the double-size setting chooses them; the cache, not keyed by type, is shared.
            TheBasicSettings.byteSettings[BasicSettings::kByteDefaultFont] = kSmoothingDoubleSize;
            GameFonts.textScalePercent = kTextScaleDouble;
            GameFonts.plainFontType = platform::kFontTypeNormal;
            GameFonts.edgeFontType = platform::kFontTypeEdge;
        }
        target = KeptImages::Prepare(GameFonts.icons);
    }
    ~TextWorld() {
        // Inline images loaded by the text, and the names it found missing, go with the input.
        ReleaseCachedImages();
        GiveBackWarmFonts();
        KeptImages::Settle(WarmFonts().icons);
        testsupport::ResetGraphicsKeepingImages();
        std::swap(SystemDatabase, WarmColourDatabase());
        TheBasicSettings = savedSettings_;
        SoftModeFlag = savedSoftMode_;
        DrawSamplingMode = savedSampling_;
    }
    TextWorld(const TextWorld&) = delete;
    TextWorld& operator=(const TextWorld&) = delete;

    int target = -1;

private:
    // Declared first: built before the changes above and put back after the graphics are.
    testsupport::ScreenGlobalsScope screen_;
    BasicSettings savedSettings_ = TheBasicSettings;
    int savedSoftMode_ = SoftModeFlag;
    int savedSampling_ = DrawSamplingMode;
};

bool RunText(const uint8_t* data, size_t size) {
    if (size < 2) return false;
    const uint8_t look = data[0], run = data[1];
    TextWorld world((run & 4) != 0);
    TheBasicSettings.wordSettings[BasicSettings::kWordDataVersion] = static_cast<int16_t>(kDataVersions[look & 3]);
    ScreenScale = (run & 1) != 0 ? 2 : 1;
    SoftModeFlag = (run & 2) != 0 ? 1 : 0;
    FrameTimeFactor = (run & 0x20) != 0 ? 2 : 1;
    const int frames = 1 + ((run >> 3) & 3);
    const double angle = kAngles[(look >> 4) & 3];
    const double zoom = kZooms[(look >> 6) & 3];

    TextRenderer renderer;
    renderer.instantFeed = (look & 4) != 0 ? 1 : 0;
    renderer.choiceMode = (look & 8) != 0 ? 1 : 0;
    renderer.source.assign(reinterpret_cast<const char*>(data + 2), std::min(size - 2, kMaxTextBytes));
    renderer.originX = 20.0f;
    renderer.originY = 30.0f;
    int width = 0, height = 0;
    renderer.Measure(width, height);
    for (int frame = 0; frame < frames; ++frame) {
        renderer.Advance();
        renderer.LayoutAndDraw(true, angle, zoom, zoom);
        // The owner lets a key wait go on, as a key press would.
        renderer.keyWaitActive = 0;
        ++CurrentScreenState.frameCount;
    }
    return !renderer.lineTops.empty();
}

// The font library builds caches on first use that live as long as the process: one pass over
// the seeds builds them before any input counts.
void WarmUp() {
    static bool done = false;
    if (done) return;
    done = true;
    testsupport::LeakCheckPause processCaches;
    for (const fuzz::Seed& seed : Seeds()) RunText(seed.bytes.data(), seed.bytes.size());
}

fuzz::Seed Seed(uint8_t look, uint8_t run, const std::string& text, bool valid = true) {
    fuzz::Bytes bytes{look, run};
    bytes.insert(bytes.end(), text.begin(), text.end());
    return fuzz::Seed(bytes, valid);
}

std::vector<fuzz::Seed> Seeds() {
    using namespace testsupport::compiled;
    const std::string styled = Color(2) + "勇者" + Color(0) + "は" + FontSize(30) + "大きく" + EdgeOn() + EdgeWidth(2) +
                               EdgeColor(3) + "縁" + EdgeOff() + ShadowOn() + ShadowColor(4) + "影" + ShadowOff() +
                               "\n" + AlignCenter() + "中央\n" + AlignRight() + "右" + LetterSpacing(4) +
                               LineSpacing(6) + "\n" + FontSlot(1) + AntialiasOff() + "plain" + AntialiasOn();
    const std::string items = Ruby("漢字", "かんじ") + Icon(5) + Icon(12, true) + Icon(9999) + Image("grid.png") +
                              ImageScale(50) + Image("<CUT/X32-64/Y0-32>grid.png", true) +
                              Image("<ANIME/X2/Y1/3>grid.png") + Image("<DIV/X2/Y1/2>grid.png") + Image("none.png") +
                              Backslash();
    const std::string feed = Speed(30) + "ゆっくり" + Pause() + "待つ" + WaitKey() + InstantBegin() + "一度に" +
                             InstantEnd() + MoveX(10) + MoveY(-4) + PosX(100) + PosY(40) + LineStartX(8) +
                             FontSizeAdd(6) + LineHeight(40) + "\n" + AutoClose();
    return {
        Seed(0x00, 0x00, styled),
        Seed(0x04, 0x01, styled),
        Seed(0x15, 0x04, styled + items),
        Seed(0x01, 0x18, items),
        Seed(0x26, 0x22, items),
        Seed(0x43, 0x08, feed),
        Seed(0x88, 0x10, "一\n\n三\n" + Color(1) + "四"),
        Seed(0xC0, 0x03, feed + styled),
        Seed(0x00, 0x00, "", false),
    };
}

}  // namespace

FUZZ_TARGET(text_renderer, Seeds) {
    WarmUp();
    return RunText(data, size);
}
