// Part A of a save: the map state. The writer writes the current format; the reader follows the
// older formats by SaveFormatVersion. Every count in the data is checked against the bytes that
// are left before anything is sized from it.
#include <algorithm>

#include "catalogue/message_catalogue.h"
#include "core/error_front.h"
#include "data/data_cursor.h"
#include "map/game_map_state.h"
#include "state/screen_state.h"
#include "state/shell_state.h"

namespace {

// The formats that added or changed items of part A.
constexpr int32_t kFormatInt32Flags = 100;
constexpr int32_t kFormatTileLayers = 105;
constexpr int32_t kFormatZoom = 114;
constexpr int32_t kFormatFifteenAutotiles = 115;
constexpr int32_t kFormatAllAutotiles = 138;
// Autotile names read per format, and the count the writer writes.
constexpr int kOldestAutotileNames = 7;
constexpr int kMiddleAutotileNames = 15;
constexpr int kAutotileNames = 31;
// Formats before 138 lack the flags of autotiles 16 to 31.
constexpr size_t kMissingAutotileFlagsAt = 16;
constexpr size_t kMissingAutotileFlags = 16;
// The tile layers' place holds this one value when the writer left them out.
constexpr int32_t kTilesOmitted = -1;

void WriteInts(std::initializer_list<int32_t> values) {
    for (int32_t v : values) SaveDataCursor.WriteInt32(v);
}

bool ReadInts(std::initializer_list<int32_t*> targets) {
    for (int32_t* target : targets)
        if (!SaveDataCursor.ReadInt32(*target)) return false;
    return true;
}

// Marks the save as damaged.
bool Damaged() {
    SaveDataCursor.overrun = true;
    return false;
}

}  // namespace

void Game_MapState::WriteSave() const {
    SaveCursor& c = SaveDataCursor;
    WriteInts({mapId, displayX, displayY});
    const int32_t w = Width();
    const int32_t h = Height();
    WriteInts({w, h});
    if (CurrentScreenState.mapTilesNotSaved != 0) {
        c.WriteInt32(kTilesOmitted);
    } else {
        for (const auto& layer : mapData.tiles)
            for (int32_t x = 0; x < w; ++x)
                for (int32_t y = 0; y < h; ++y) {
                    const size_t ux = static_cast<size_t>(x), uy = static_cast<size_t>(y);
                    const bool stored = ux < layer.size() && uy < layer[ux].size();
                    c.WriteInt32(stored ? layer[ux][uy] : tileLayersOmitted ? 0 : kEmptyTileId);
                }
    }
    c.WriteString32(tilesetImage);
    for (int i = 0; i < kAutotileNames; ++i) c.WriteString32(autotileImages[static_cast<size_t>(i)]);
    c.WriteInt32(static_cast<int32_t>(tileFlags.size()));
    for (int32_t flags : tileFlags) c.WriteInt32(flags);
    c.WriteInt32(static_cast<int32_t>(events.size()));
    for (const Game_Event& event : events) event.WriteSave();
    WriteInts({zoomTargetX, zoomStartX, zoomTargetY, zoomStartY, zoomTargetPercent, zoomStartPercent, zoomDuration,
               zoomFramesLeft, zoomX, zoomY, zoomPercent});
    c.WriteInt32(static_cast<int32_t>(reservedList.size()));
    for (int32_t value : reservedList) c.WriteInt32(value);
}

bool Game_MapState::ReadSave(bool setUp) {
    SaveCursor& c = SaveDataCursor;
    const int32_t format = SaveFormatVersion;
    int32_t id = 0;
    if (!c.ReadInt32(id)) return false;
    mapId = id;
    if (setUp) Setup(id);
    if (!ReadInts({&displayX, &displayY})) return false;

    if (format >= kFormatTileLayers) {
        int32_t w = 0, h = 0, first = 0;
        if (!ReadInts({&w, &h, &first})) return false;
        // The layers and the size every query reads are taken from the save together, so that a
        // map edited to another size since the save cannot be read past its layers.
        if (!ValidMapSize(w, h)) return Damaged();
        if (first == kTilesOmitted) {
            mapData.header.width = w;
            mapData.header.height = h;
            // The live map needs whole layers until the map file's arrive. A snapshot keeps only the
            // size: layers of up to 8,000,000 cells with no bytes behind them would make every
            // cached save of a few bytes cost about 100 MB. Both are charged the layers: the check
            // of a save before it is loaded must count all that loading it takes.
            if (!c.Charge(MapLayersHeapBytes(w, h))) return false;
            for (auto& layer : mapData.tiles) {
                if (setUp)
                    layer.assign(static_cast<size_t>(w), std::vector<int32_t>(static_cast<size_t>(h), 0));
                else
                    std::vector<std::vector<int32_t>>().swap(layer);
            }
            tileLayersOmitted = !setUp;
            ShellState.tilesOmitted = 1;
        } else {
            const int64_t cells = int64_t{kMapLayerCount} * w * h;
            if (!c.FitsCount(cells - 1, 4) || !c.Charge(MapLayersHeapBytes(w, h))) return false;
            mapData.header.width = w;
            mapData.header.height = h;
            tileLayersOmitted = false;
            bool firstCell = true;
            for (auto& layer : mapData.tiles) {
                layer.assign(static_cast<size_t>(w), std::vector<int32_t>(static_cast<size_t>(h), 0));
                for (auto& column : layer)
                    for (int32_t& cell : column) {
                        if (firstCell) {
                            cell = first;
                            firstCell = false;
                        } else if (!c.ReadInt32(cell)) {
                            return false;
                        }
                    }
            }
            ShellState.tilesOmitted = 0;
        }
    }

    const int names = format < kFormatFifteenAutotiles ? kOldestAutotileNames
                      : format < kFormatAllAutotiles   ? kMiddleAutotileNames
                                                       : kAutotileNames;
    if (!c.ReadString32(tilesetImage)) return false;
    for (int i = 0; i < names; ++i)
        if (!c.ReadString32(autotileImages[static_cast<size_t>(i)])) return false;

    int32_t flagCount = 0;
    const bool int32Flags = format >= kFormatInt32Flags;
    if (!c.ReadInt32(flagCount) || !c.FitsCount(flagCount, int32Flags ? 4 : 1) || !c.ChargeBlock(flagCount, 4))
        return false;
    std::vector<int32_t> flags(static_cast<size_t>(flagCount), 0);
    for (int32_t& value : flags) {
        if (int32Flags) {
            if (!c.ReadInt32(value)) return false;
        } else {
            uint8_t byte = 0;
            if (!c.ReadUint8(byte)) return false;
            value = byte;
        }
    }
    if (format < kFormatAllAutotiles && flags.size() > kMissingAutotileFlagsAt) {
        // The insert moves the flags into a list of up to twice their number.
        if (!c.ChargeBlock(2 * static_cast<int64_t>(flags.size()) + kMissingAutotileFlags, 4)) return false;
        flags.insert(flags.begin() + kMissingAutotileFlagsAt, kMissingAutotileFlags, 0);
    }
    tileFlags = std::move(flags);

    int32_t eventCount = 0;
    if (!c.ReadInt32(eventCount) || !c.FitsCount(eventCount, kMinCharacterSaveBytes)) return false;
    if (events.size() < static_cast<size_t>(eventCount)) {
        // A new list of events, each with its list of page options.
        if (!c.ChargeBlock(eventCount, sizeof(Game_Event)) || !c.ChargeBlock(eventCount, HeapBlockBytes(1)))
            return false;
        if (setUp)
            ShowErrorPopup(
                false,
                GetLocalizedText(u"【警告】エディットにより、これから表示しようとしているマップのイベント数が、セーブ時"
                                 u"より少なくなっています！"),
                GetLocalizedText(
                    u"安全のため、この後、マップを再移動するなどして、マップの再読み込みを行ってください。"),
                GetLocalizedText(u"このままイベントを起動させると、IDズレや強制終了エラーが発生する可能性があります"));
        events.resize(static_cast<size_t>(eventCount));
    }
    // The save gives the events their ids in place.
    bool eventsRead = true;
    for (int32_t i = 0; i < eventCount && eventsRead; ++i) eventsRead = events[static_cast<size_t>(i)].ReadSave();
    events.IdsChanged();
    if (!eventsRead) return false;

    if (format >= kFormatZoom &&
        !ReadInts({&zoomTargetX, &zoomStartX, &zoomTargetY, &zoomStartY, &zoomTargetPercent, &zoomStartPercent,
                   &zoomDuration, &zoomFramesLeft, &zoomX, &zoomY, &zoomPercent}))
        return false;

    int32_t reservedCount = 0;
    if (!c.ReadInt32(reservedCount) || !c.FitsCount(reservedCount, 4) || !c.ChargeBlock(reservedCount, 4))
        return false;
    reservedList.assign(static_cast<size_t>(reservedCount), 0);
    for (int32_t& value : reservedList)
        if (!c.ReadInt32(value)) return false;

    // Before format 115 the tile set and its flags come from the game data again.
    const int32_t number = mapData.header.tilesetNumber;
    if (format < kFormatFifteenAutotiles && number >= 0 && number < tilesets.Count()) {
        tileset = tilesets.tilesets[static_cast<size_t>(number)];
        tileFlags = tileset.chipFlags;
    }
    return true;
}
