// The icon list: the list file "EncodedIconList.xxxxx" as a game's data folder or archive may hold
// it (any lines, numbers of any size, names of anything), an icon image that is damaged, and the
// names a folder search may meet. The icons are loaded as every outer-loop pass loads them.
//
// Input: a head byte (bit 0: the data folder holds the list file; without it the folder is
// searched), then two parts (fuzz::SplitInput): the list file, and the bytes of the image
// "BasicData/icon001.png". Beside it lies an intact image, "BasicData/icon1234.png". The lines of the
// list file also go, as names, through the folder search's rule.

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_target.h"
#include "platform/files.h"
#include "platform/graphics.h"
#include "platform/png_file.h"
#include "support/fresh_graphics.h"
#include "support/leak_check_pause.h"
#include "text/font_manager.h"
#include "text/icon_list.h"

namespace {

constexpr const char* kListFile = "Data/BasicData/EncodedIconList.xxxxx";
constexpr const char* kFuzzedIcon = "Data/BasicData/icon001.png";
constexpr const char* kIntactIcon = "Data/BasicData/icon1234.png";

fuzz::Bytes IntactPng() {
    platform::PixelBuffer pixels(4, 3, 0xFF204080u);
    const std::string path = fuzz::Folder() + "icon-seed.png";
    fuzz::Bytes bytes;
    if (!platform::SavePng(path, pixels)) return bytes;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return bytes;
    for (int c; (c = std::fgetc(file)) != EOF;) bytes.push_back(static_cast<uint8_t>(c));
    std::fclose(file);
    return bytes;
}

fuzz::Seed Seed(uint8_t head, const std::string& list, const fuzz::Bytes& image, bool valid = true) {
    fuzz::Bytes bytes{head};
    const fuzz::Bytes joined = fuzz::JoinInput(fuzz::AsBytes(list), image);
    bytes.insert(bytes.end(), joined.begin(), joined.end());
    return fuzz::Seed(bytes, valid);
}

std::vector<fuzz::Seed> Seeds() {
    const fuzz::Bytes png = IntactPng();
    fuzz::Bytes damaged = png;
    if (damaged.size() > 40) damaged.resize(40);
    return {
        Seed(1, "icon001.png\r\nicon1234.png\n", png),
        Seed(1, "icon001.png\nicon0012.png\nab\n  -7x.png\nicon1234.png", damaged),
        Seed(1, "icon99999999.png\nicon-1.png\nicon001.png", png),
        Seed(0, "icon001.png\nICON1234.PNG\nicon12.png\nicon0005.png\nicona.png\nicon.png", png),
        // Only the damaged image could give an icon.
        Seed(1, "icon001.png", damaged, false),
    };
}

// The image files stay between inputs; the list file only while an input has one. Folder
// listings are cached: a changed folder is forgotten.
void PlaceFiles(bool withList, const fuzz::Bytes& list, const fuzz::Bytes& image) {
    static const bool intactWritten = [] {
        fuzz::WriteFile(kIntactIcon, IntactPng());
        return true;
    }();
    (void)intactWritten;
    fuzz::WriteFile(kFuzzedIcon, image);
    const std::string listPath = fuzz::Folder() + kListFile;
    if (withList) {
        fuzz::WriteFile(kListFile, list);
    } else {
        std::error_code error;
        if (std::filesystem::remove(listPath, error)) platform::ForgetGamePathCache();
    }
}

std::vector<std::string> Lines(std::string_view text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        lines.emplace_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

bool LoadIcons(const uint8_t* data, size_t size);

// Loading the icons clears the font cache, whose first use starts the font library; its caches
// live as long as the process (and the leak check cannot follow all of them): one pass over the
// seeds builds them before any input counts.
void WarmUp() {
    static bool done = false;
    if (done) return;
    done = true;
    testsupport::LeakCheckPause processCaches;
    for (const fuzz::Seed& seed : Seeds()) LoadIcons(seed.bytes.data(), seed.bytes.size());
}

bool LoadIcons(const uint8_t* data, size_t size) {
    if (size < 1) return false;
    const bool withList = (data[0] & 1) != 0;
    const auto [list, image] = fuzz::SplitInput(data + 1, size - 1);
    const std::string_view listText(reinterpret_cast<const char*>(list.data()), list.size());
    IconFilesOfFolder(Lines(listText));

    const testsupport::FreshGraphics graphics;
    PlaceFiles(withList, list, image);
    GameFonts = FontManager();
    LoadIconList();
    const std::vector<int32_t>& handles = GameFonts.icons.iconHandles;
    const bool anyLoaded = std::any_of(handles.begin(), handles.end(), [](int32_t h) { return h > 0; });
    GameFonts = FontManager();
    return anyLoaded;
}

}  // namespace

FUZZ_TARGET(icon_list, Seeds) {
    WarmUp();
    return LoadIcons(data, size);
}
