// A map as its file stores it: the header, three layers of tiles and the map events with their
// pages. The map scene loads one whenever it enters a map.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "data/event_command.h"
#include "data/move_route.h"
#include "data/shared_command_list.h"

// The value of a cell without a tile: the empty autotile slot.
constexpr int32_t kEmptyTileId = 100000;
constexpr int kMapLayerCount = 3;
// The largest map side and cell count per layer that a map file may give. A map file that stores
// no tiles still makes the layers this large, so the limits keep a damaged file from asking for
// more memory than any real map needs (three layers at the cell limit take about 100 MB).
constexpr int32_t kMaxMapSide = 10000;
constexpr int64_t kMaxMapCells = 8000000;
// The longest map texts (name, event names, graphic files), in bytes without the NUL.
constexpr size_t kMaxMapTextBytes = 511;

struct MapHeader {
    std::string text;
    std::u16string wideText;
    int32_t tilesetNumber = 0;
    // Size in tiles.
    int32_t width = 20;
    int32_t height = 15;
    int32_t eventCount = 0;

    // The default text is the catalogue's word for "none".
    MapHeader();
};

// The conditions of an event page: up to four variable comparisons, used in order until the
// first one whose "used" bit is clear.
struct PageCondition {
    // How the page's event starts (action key, autorun, parallel, player touch, event touch).
    uint8_t startType = 0;
    // Bit 0: the condition is used. High nibble: a ConditionComparison.
    std::array<uint8_t, 4> conditionBytes{0x20, 0x20, 0x20, 0x20};
    std::array<int32_t, 4> variables{};
    // Comparison values; a value may itself be a variable number.
    std::array<int32_t, 4> values{};

    // Whether the page's conditions hold for the map event `eventId`; this-event self variables
    // and properties are rebased to that event before they are read through `readVariable`.
    bool IsMet(int32_t eventId, const NumberVariableReader& readVariable) const;
};

struct EventPage {
    // The tile-set tile that serves as the graphic, or -1.
    int32_t tileGraphicId = -1;
    std::string graphicFile;
    std::u16string wideGraphicFile;
    uint8_t direction = 2;
    uint8_t pattern = 1;
    uint8_t opacity = 255;
    uint8_t blendMode = 0;
    PageCondition condition;
    MoveRoute route;
    // The stored command count.
    int32_t commandCount = 0;
    // Shared with the copies of the page that the map's live events hold.
    SharedCommandList commands{EventCommand()};
    // Further byte settings: [0] shadow, [1] and [2] the hit size.
    std::vector<uint8_t> pageBytes{0, 0, 0};
};

struct MapEventData {
    int32_t id = -1;
    std::string name;
    std::u16string wideName;
    int32_t x = 0;
    int32_t y = 0;
    // The stored page count.
    int32_t pageCount = 1;
    std::vector<uint8_t> extraBytes;
    std::vector<EventPage> pages{EventPage()};
};

struct MapData {
    MapHeader header;
    // Three layers of TileIds indexed [layer][x][y].
    std::array<std::vector<std::vector<int32_t>>, kMapLayerCount> tiles;
    // Sorted by ascending id; events with the same id keep their file order.
    std::vector<MapEventData> events;

    MapData() { ResetLayers(); }
    // Sizes the layers to the header's width and height, every cell empty.
    void ResetLayers();
    // Resets the layers as ResetLayers does.
    void Clear() { ResetLayers(); }
    // The index of the first event with the id, -1 when there is none.
    int FindEventIndex(int32_t id) const;
};

// Whether a map of width x height tiles is within the limits above.
bool ValidMapSize(int32_t width, int32_t height);
// The message box of a map file that is damaged or no map file (`name` as the system database
// names it).
void ShowDamagedMap(const std::string& name);

// Loads DataPath + `name`. Failures are shown in a message box and give false: a missing file
// leaves the record as it was; a damaged file leaves it reset. A file whose check sum fails is
// renamed and ends the program.
bool LoadMapFile(MapData& map, const std::string& name);

// Record readers on DataFileCursor; each gives false when the file is damaged.
bool ReadMapHeader(MapHeader& header);
bool ReadMapEvent(MapEventData& event);
// The event's fields before its pages.
bool ReadMapEventHead(MapEventData& event);
bool ReadEventPage(EventPage& page);
// The page's fields before its command count: graphic, look, condition and route.
bool ReadEventPageHead(EventPage& page);
