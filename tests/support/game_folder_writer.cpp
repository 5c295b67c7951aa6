#include "support/game_folder_writer.h"

#include <filesystem>
#include <vector>

#include "platform/files.h"
#include "platform/pixel_buffer.h"
#include "platform/png_file.h"
#include "support/database_writer.h"

namespace testsupport {

namespace {

// String settings that name the loading images, and the 16-bit settings of the gauge position.
constexpr size_t kStringLoadingBackground = 9;
constexpr size_t kStringLoadingGauge = 10;
constexpr size_t kWordGaugeX = 19;
constexpr size_t kWordGaugeY = 20;
// System database types the runtime reads by number.
constexpr int kSystemTypeCount = 14;
constexpr int kStartPositionType = 7;
constexpr int kFirstSoundType = 1;
constexpr int kLastSoundType = 3;

bool WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::error_code error;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), error);
    return platform::WriteFileBytes(path, bytes.data(), bytes.size());
}

bool WriteDatabase(const std::string& stem, const DbFileSpec& spec) {
    return WriteBytes(stem + ".dat", DatabaseDatFile(spec)) && WriteBytes(stem + ".project", DatabaseProjectFile(spec));
}

DbTypeSpec IntType(const std::string& name, const std::vector<std::string>& fields, const std::vector<int32_t>& values) {
    DbTypeSpec type;
    type.name = name;
    for (const std::string& field : fields) type.fields.push_back({field, false, 0});
    type.dataNames = {"Entry"};
    type.entries = {{values, {}}};
    return type;
}

DbTypeSpec EmptyType(const std::string& name) {
    DbTypeSpec type;
    type.name = name;
    type.fields = {{"Name", true, 0}};
    return type;
}

// Sound types: a file name, its volume, pitch and loop start.
DbTypeSpec SoundType(const std::string& name) {
    DbTypeSpec type;
    type.name = name;
    type.fields = {{"File", true, 0}, {"Volume", false, 0}, {"Pitch", false, 0}, {"Loop start", false, 0}};
    return type;
}

// A dark blue picture with a lighter frame: the loading background.
platform::PixelBuffer LoadingBackground(int width, int height) {
    platform::PixelBuffer image(width, height, platform::RgbColour(16, 24, 64));
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            if (x < 8 || y < 8 || x >= width - 8 || y >= height - 8) image.At(x, y) = platform::RgbColour(80, 110, 200);
        }
    }
    return image;
}

// A bar that runs from dark to light green: the loading gauge.
platform::PixelBuffer LoadingGauge(int width, int height) {
    platform::PixelBuffer image(width, height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) image.At(x, y) = platform::RgbColour(40, 100 + x * 155 / width, 60);
    }
    return image;
}

}  // namespace

bool WriteGameFolder(const std::string& gameFolder, const GameFolderSpec& spec) {
    std::string data = gameFolder + "/" + spec.dataFolder + "/";
    GameDatContents settings = spec.settings;
    settings.stringSettings[0] = spec.title;
    bool ok = true;
    if (spec.loadingImages) {
        constexpr int kGaugeWidth = 400;
        constexpr int kGaugeHeight = 16;
        settings.stringSettings[kStringLoadingBackground] = "Loading.png";
        settings.stringSettings[kStringLoadingGauge] = "Gauge.png";
        settings.wordSettings[kWordGaugeX] = 120;
        settings.wordSettings[kWordGaugeY] = 400;
        std::error_code error;
        std::filesystem::create_directories(data, error);
        ok &= platform::SavePng(data + "Loading.png", LoadingBackground(640, 480));
        ok &= platform::SavePng(data + "Gauge.png", LoadingGauge(kGaugeWidth, kGaugeHeight));
    }
    DataFileOptions options;
    ok &= WriteBytes(data + "BasicData/Game.dat", GameDatFile(settings, options));

    DbFileSpec system;
    for (int t = 0; t < kSystemTypeCount; ++t) {
        if (t == kStartPositionType) {
            system.types.push_back(IntType("Start", {"Map", "X", "Y"}, {spec.startMap, spec.startX, spec.startY}));
        } else if (t >= kFirstSoundType && t <= kLastSoundType) {
            system.types.push_back(SoundType("Sound " + std::to_string(t)));
        } else {
            system.types.push_back(EmptyType("Type " + std::to_string(t)));
        }
    }
    ok &= WriteDatabase(data + "BasicData/SysDataBase", system);
    DbFileSpec user;
    user.types.push_back(IntType("Items", {"Price"}, {100}));
    ok &= WriteDatabase(data + "BasicData/DataBase", user);
    DbFileSpec variable;
    variable.types.push_back(IntType("Party", {"Level"}, {1}));
    ok &= WriteDatabase(data + "BasicData/CDataBase", variable);
    return ok;
}

}  // namespace testsupport
