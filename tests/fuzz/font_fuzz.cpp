// Font files a game ships: the input is the file's bytes, added as the runtime adds a game's font
// file (written into the data folder and added through AddGameFontFile: its bytes become a font
// private to the program), then a short text is drawn with the family of its first face at two
// sizes, smoothed and one-bit with an edge, bold and slanted, plain, scaled, turned and into
// pixels, and measured.

#include <string>
#include <vector>

#include "data/paths.h"
#include "fuzz/fuzz_target.h"
#include "platform/font.h"
#include "platform/graphics.h"
#include "services/kit_text.h"
#include "support/bitmap_font_writer.h"
#include "support/font_file_writer.h"
#include "support/leak_check_pause.h"

namespace {

// Characters of the seed fonts, a line feed and one they lack (the last), drawn from a fallback
// face.
constexpr const char* kText = "Ago 漢\n字";
constexpr const char* kMissingCharacter = "字";
constexpr int kTargetWidth = 96;
constexpr int kTargetHeight = 48;

std::vector<fuzz::Seed> Seeds();

// What one input changes in the drawing side goes back at its end: the replay runs the other
// targets in the same process.
class DrawScope {
public:
    DrawScope() : target_(platform::MakeScreenImage(kTargetWidth, kTargetHeight, true)) {
        platform::SetDrawTarget(target_);
    }
    ~DrawScope() {
        platform::SetDrawTarget(savedTarget_);
        platform::SetDrawSampling(savedSampling_);
        platform::DeleteImage(target_);
    }
    DrawScope(const DrawScope&) = delete;
    DrawScope& operator=(const DrawScope&) = delete;

private:
    int savedTarget_ = platform::DrawTarget();
    platform::SamplingMode savedSampling_ = platform::DrawSampling();
    int target_;
};

void DrawWith(const std::string& family) {
    DrawScope scope;
    const int smooth = platform::CreateFontHandle(family, 16, -1, platform::kFontTypeAntialiasing8x8);
    const int edged =
        platform::CreateFontHandle(family, 40, 8, platform::kFontTypeEdge, platform::kFontCharSetUtf8, 2, true);
    platform::GetStringWidth(smooth, kText);
    platform::DrawFontString(smooth, 2, 2, kText, 0xFFFFFF);
    platform::SetDrawSampling(platform::SamplingMode::Bilinear);
    platform::DrawFontStringScaled(smooth, 3.5f, 20.25f, 1.5, 0.75, kText, 0x80FF40);
    platform::DrawFontStringRotated(edged, 40, 10, 4, 8, 0.5, 0.5, 0.7, kText, 0xFFFFFF, 0x400000);
    platform::DrawFontString(edged, -10, 5, kText, 0x2040FF, 0xFFFFFF);
    platform::PixelBuffer pixels(kTargetWidth / 2, kTargetHeight / 2);
    platform::DrawFontStringToPixels(pixels, smooth, 1, 1, kText, 0xFFFFFF);
    platform::DeleteFontHandle(smooth);
    platform::DeleteFontHandle(edged);
}

bool RunFont(const uint8_t* data, size_t size) {
    const std::string path = fuzz::WriteFile(DataFolder + "game_font.ttf", data, size);
    const bool added = AddGameFontFile(path);
    const std::vector<std::string> families = platform::AddedFontFamilies();
    // A family that no added face answers to (a name of blanks only) would draw an installed font.
    if (added && !families.empty() && platform::IsFontInstalled(families.front())) DrawWith(families.front());
    RemoveGameFonts();
    return added;
}

// A font of the seeds that has drawn the character they lack, and so holds the fallback face
// open that every input's font draws it from: opening that face (a system font of megabytes)
// for each input took a fifth of the time.
void HoldFallbackFaceOpen() {
    static int holder = -1;
    if (platform::IsFontHandle(holder)) return;
    AddGameFontFile(fuzz::WriteFile(DataFolder + "fallback_holder.ttf", Seeds().front().bytes));
    holder = platform::CreateFontHandle(platform::AddedFontFamilies().front(), 16);
    platform::GetStringWidth(holder, kMissingCharacter);
    RemoveGameFonts();
}

// The font library reads fontconfig's configuration and finds its fallback faces on first use,
// and keeps them for the life of the process: one pass over the seeds does it before any input
// counts.
void WarmUp() {
    static bool done = false;
    if (!done) {
        done = true;
        testsupport::LeakCheckPause processCaches;
        for (const fuzz::Seed& seed : Seeds()) RunFont(seed.bytes.data(), seed.bytes.size());
    }
    HoldFallbackFaceOpen();
}

// A file of every format that FreeType opens for a game, whatever its name: TrueType, OpenType
// with CFF outlines, a TrueType collection, and the bitmap formats BDF, PCF (also gzip-wrapped)
// and Windows FNT; and a PCF file whose one glyph declares 23170 x 23170 pixels for 256
// characters, which is passed over (adding it took a minute).
std::vector<fuzz::Seed> Seeds() {
    using testsupport::MakeFontFile;
    testsupport::FontFileOptions bold;
    bold.family = "Fixture Bold";
    bold.weight = 700;
    testsupport::FontFileOptions fine;
    fine.unitsPerEm = 2048;
    fine.ascender = 1700;
    fine.descender = -348;
    const fuzz::Bytes plain = MakeFontFile();
    return {
        plain,
        MakeFontFile(bold),
        MakeFontFile(fine),
        testsupport::MakeDamagedFontFile(),
        fuzz::Seed(fuzz::Bytes(plain.begin(), plain.begin() + 200), false),
        testsupport::MakeCffFontFile(),
        testsupport::MakeFontCollection({{}, bold}),
        testsupport::MakeBdfFile(),
        testsupport::MakePcfFile(),
        testsupport::MakeFntFile(),
        testsupport::GzipWrap(testsupport::MakeBoxedPcfFile(testsupport::TerminalFont())),
        fuzz::Seed(testsupport::MakeBoxedPcfFile(testsupport::OversizedGlyphFont(23170, 23170, 256)), false),
    };
}

}  // namespace

FUZZ_TARGET(font, Seeds) {
    WarmUp();
    return RunFont(data, size);
}
