#include "map/game_map_state.h"

#include <algorithm>

#include "core/run_values.h"
#include "data/common_event.h"
#include "data/database.h"
#include "data/database_access.h"
#include "data/database_loading.h"
#include "interpreter/variable_store.h"
#include "platform/crt.h"
#include "services/sound_manager.h"
#include "state/screen_state.h"
#include "state/shell_state.h"

Game_MapState CurrentMap;
int ResetPassUpdating = 0;

namespace {

// System database type 0 holds one entry per map.
constexpr int kMapSettingsType = 0;
constexpr int kFieldMapFile = 0;
constexpr int kFieldBgm = 1;
constexpr int kFieldBgs = 2;
constexpr int kFieldLoop = 3;
constexpr int kFieldPanorama = 4;
constexpr int kFieldBgmFile = 5;
constexpr int kFieldBgsFile = 6;
constexpr int kFieldPanoramaText = 7;
// Loop mode values of the loop field.
constexpr int32_t kLoopHorizontal = 1;
constexpr int32_t kLoopVertical = 2;
constexpr int32_t kLoopBoth = 3;
// Panorama, BGM and BGS fields: -1 none, 0 and above an entry, -3 a file named by a text field.
// -2 is the panorama number of a panorama named by its file.
constexpr int32_t kChosenByText = -3;
constexpr int32_t kPanoramaFromFile = -2;
// A map's music is started and changed with a five-frame fade.
constexpr int kMapSoundFade = 5;
// What PlayFile is given for a file played by the map: full volume, normal tempo.
constexpr int kFullVolume = 100;
constexpr int kNormalTempo = 100;
// Autotile images are images 1 to 31 of the tile set.
constexpr size_t kAutotileImageCount = kTilesetImageCount - 1;

bool FieldExists(int field) {
    return SystemDatabase.FieldCount(kMapSettingsType) > field;
}

std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (true) {
        size_t end = text.find('\n', start);
        lines.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return lines;
}

// Reads the file of map `id` (the system database names it) into `map`. A map that cannot be
// loaded has been reported by the loader and ends the game.
bool LoadMapOfId(int id, MapData& map, std::string& file) {
    file = GetDatabaseString(SystemDatabase, kMapSettingsType, id, kFieldMapFile);
    if (LoadMapFile(map, file)) return true;
    ShellState.SceneState = kSceneEnd;
    return false;
}

}  // namespace

Game_MapState::Game_MapState() {
    Reset();
}

void Game_MapState::Reset() {
    mapId = -1;
    displayX = displayY = 0;
    zoomTargetX = zoomStartX = zoomTargetY = zoomStartY = 0;
    zoomDuration = zoomFramesLeft = 0;
    zoomTargetPercent = zoomStartPercent = zoomPercent = 100;
    refreshRequested = 0;
    frameCounter = 0;
    shakeAmplitudeX = shakeSpeedX = shakeAmplitudeY = shakeSpeedY = 0;
    shakeFramesX = shakeFramesY = shakeValueX = shakeValueY = 0;
    shakeDirX = shakeDirY = 0;
    events.clear();
    runners.clear();
    reservedList.clear();
}

void Game_MapState::TakeTileset(const TilesetRecord& source) {
    tileset = source;
    tilesetImage = source.imageFiles[0];
    for (size_t i = 0; i < kAutotileImageCount; ++i) autotileImages[i] = source.imageFiles[i + 1];
    tileFlags = source.chipFlags;
    tileFlagsBackup = source.chipFlags;
    terrainTags = source.terrainTags;
}

void Game_MapState::Setup(int id) {
    mapId = id;
    // The map is read aside and taken only when it and its tile set are usable, so that a failed
    // set-up leaves the current map as it was.
    std::string file;
    MapData loaded;
    if (!LoadMapOfId(id, loaded, file)) return;
    const int32_t number = loaded.header.tilesetNumber;
    if (number < 0 || number >= tilesets.Count()) {
        ShowDamagedMap(file);
        ShellState.SceneState = kSceneEnd;
        return;
    }
    mapData = std::move(loaded);
    tileLayersOmitted = false;
    TakeTileset(tilesets.tilesets[static_cast<size_t>(number)]);
    displayX = displayY = 0;
    refreshRequested = 0;

    events.clear();
    events.reserve(mapData.events.size());
    for (const MapEventData& record : mapData.events) events.emplace_back(id, record);

    // Runners persist across map changes until a reset.
    if (runners.empty()) {
        for (size_t n = 0; n < CommonEventList.size(); ++n) {
            int kind = CommonEventList[n].trigger & 0x0F;
            if (kind == kTriggerParallelWhile || kind == kTriggerParallelAlways)
                runners.emplace_back(static_cast<int>(n));
        }
    }

    scrollDirX = scrollDirY = 0;
    scrollRemainX = scrollRemainY = 0;
    scrollStepX = scrollStepY = 4;
    SetupPanorama();

    loopX = loopY = 0;
    const int32_t loop = GetDatabaseInt(SystemDatabase, kMapSettingsType, id, kFieldLoop);
    if (loop == kLoopHorizontal || loop == kLoopBoth) loopX = 1;
    if (loop == kLoopVertical || loop == kLoopBoth) loopY = 1;

    eventIdByName.clear();
    for (const MapEventData& record : mapData.events) eventIdByName[record.name] = record.id;
}

void Game_MapState::SetupPanorama() {
    if (!FieldExists(kFieldPanorama)) return;
    ScreenState& screen = CurrentScreenState;
    const int32_t v = GetDatabaseInt(SystemDatabase, kMapSettingsType, mapId, kFieldPanorama);
    if (v >= -1) {
        screen.panoramaNumber = v;
        return;
    }
    if (v != kChosenByText || !FieldExists(kFieldPanoramaText)) return;
    screen.panoramaNumber = kPanoramaFromFile;
    std::string text = GetDatabaseString(SystemDatabase, kMapSettingsType, mapId, kFieldPanoramaText);
    text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
    screen.panoramaImageName.clear();
    screen.panoramaSpeedX = screen.panoramaSpeedY = screen.panoramaParallax = 0;
    if (!text.empty()) {
        // Line 1 the image file; lines 2 to 4 the scroll speeds and the parallax divisor.
        std::vector<std::string> lines = SplitLines(text);
        lines.resize(std::max<size_t>(lines.size(), 4));
        screen.panoramaImageName = lines[0];
        screen.panoramaSpeedX = platform::CrtAtoi(lines[1]);
        screen.panoramaSpeedY = platform::CrtAtoi(lines[2]);
        screen.panoramaParallax = platform::CrtAtoi(lines[3]);
    }
    if (screen.panoramaImageName.empty()) {
        ShellState.PanoramaFilePending = 0;
        screen.panoramaNumber = -1;
    } else {
        ShellState.PanoramaFilePending = 1;
    }
}

void Game_MapState::ReloadTiles(int id) {
    mapId = id;
    std::string file;
    MapData loaded;
    if (!LoadMapOfId(id, loaded, file)) return;
    // The layers come with the size they were made for, so that they always agree with the size
    // every map query reads.
    mapData.tiles = std::move(loaded.tiles);
    tileLayersOmitted = false;
    mapData.header.width = loaded.header.width;
    mapData.header.height = loaded.header.height;
}

void Game_MapState::AutoplaySound() {
    struct Channel {
        int kind;
        int idField;
        int fileField;
        int32_t& currentVolume;
        int32_t& correction;
        int32_t& soundVolume;
        int32_t& soundStartVolume;
        int32_t& fadeLeft;
    };
    ScreenState& screen = CurrentScreenState;
    Channel channels[2] = {
        {kSoundBgm, kFieldBgm, kFieldBgmFile, screen.bgmSettings[kSoundSettingVolume], screen.bgmVolumeCorrection, SoundManager.bgmVolume,
         SoundManager.bgmStartVolume, SoundManager.bgmFadeLeft},
        {kSoundBgs, kFieldBgs, kFieldBgsFile, screen.bgsSettings[kSoundSettingVolume], screen.bgsVolumeCorrection, SoundManager.bgsVolume,
         SoundManager.bgsStartVolume, SoundManager.bgsFadeLeft},
    };
    for (Channel& channel : channels) {
        const int32_t v = GetDatabaseInt(SystemDatabase, kMapSettingsType, mapId, channel.idField);
        if (v == kChosenByText) {
            // A file named by the map: only when the type has the file field.
            if (FieldExists(channel.fileField)) {
                const std::string file = GetDatabaseString(SystemDatabase, kMapSettingsType, mapId, channel.fileField);
                const int entry =
                    SoundManager.PlayFile(channel.kind, kMapSoundFade, 0, kFullVolume, kNormalTempo, 0, file);
                if (entry != kPlayFileDone) SoundManager.Play(channel.kind, entry, kMapSoundFade, 0, -1);
                channel.currentVolume = kFullVolume;
            }
        } else if (v >= -1) {
            SoundManager.Play(channel.kind, v, kMapSoundFade, 0, -1);
        }
        // The playing sound takes the channel's volume with the correction at once.
        const int32_t previous = channel.soundVolume;
        channel.soundVolume = static_cast<int32_t>(int64_t{channel.currentVolume} * channel.correction / 100);
        channel.soundStartVolume = previous;
        channel.fadeLeft = 0;
    }
}

void Game_MapState::Update() {
    if (refreshRequested) Refresh();
    ShellState.FrameCommandCount = 0;
    UpdateScroll();
    UpdateShake();
    UpdateZoom();
    for (Game_Event& event : events) {
        event.Update();
        if (AbortFrameUpdate != 0) return;
    }
    frameCounter = (frameCounter + 1) % kFrameCounterModulus;
}

void Game_MapState::Refresh() {
    if (mapId >= 0) {
        Variables.selfVariableMap = mapId;
        for (Game_Event& event : events) event.Refresh(0);
        for (CommonEventRunner& runner : runners) runner.Refresh();
    }
    refreshRequested = 0;
}

void Game_MapState::ReloadAllData() {
    const int32_t keptX = displayX;
    const int32_t keptY = displayY;
    CommonEventNameIndex.clear();
    LoadCommonEvents(kCommonEventFile);
    RebuildCommonEventNameIndex();
    CurrentScreenState.panoramaNumber = -1;
    LoadAllDatabases(false);
    BuildDatabaseNameIndexes();
    Variables.CompileCommonEventLists();
    LoadTilesets(tilesets);
    SoundManager.Reset();
    runners.clear();
    CurrentScreenState.mainInterpreter.Reset(true);
    for (Database* database : {&SystemDatabase, &UserDatabase, &VariableDatabase}) {
        database->systemDatabase = &SystemDatabase;
        database->userDatabase = &UserDatabase;
        database->variableDatabase = &VariableDatabase;
    }
    Setup(mapId);
    AutoplaySound();
    displayX = keptX;
    displayY = keptY;
}
