// Writers of the game's record files for tests and the demo game: event commands and move routes,
// map files, common-event files and import files, and tile-set files, each built byte by byte
// from the stored layouts (never by the readers under test).
//
// Commands, pages and events are described with the runtime's own records and a few helpers
// that read like the editor's lists:
//
//   MapFileContent map;
//   map.events = {Event(5, 3, 4, {Page({Command(101, {}, {"Hello"}), Command(0)})}, "Sign")};
//   map.events[0].pages[0].condition = Conditions({{1000003, ConditionComparison::Equal, 1}});
//   temp.Write("Data/Map001.mps", AsText(MapFileBytes(map)));
//
// Every count is written from the size of its list; tests that need a damaged count patch the
// bytes (ByteWriter::PatchInt32) or cut them short. Each file takes the header options of the
// shared data-file writer (form, seeds, UTF-8 mark); its layout and kind letter are set here.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "data/common_event.h"
#include "data/event_command.h"
#include "data/map_data.h"
#include "data/move_route.h"
#include "data/tileset.h"
#include "support/data_file_writer.h"

namespace testsupport {

// ---- Describing commands, routes, pages and events ----

// A command: its code, the int arguments after the code, its strings. It holds one int argument
// more than the list given (argument 0 is the code); build it at exactly the editor's size.
EventCommand Command(int32_t code, std::vector<int32_t> arguments = {}, std::vector<std::string> strings = {},
                     uint8_t indent = 0);
// The command with `route` as the route it carries.
EventCommand WithRoute(EventCommand command, MoveRoute route);
// One step of a move route.
MoveCommand Step(uint8_t code, std::vector<int32_t> arguments = {}, std::string text = {});
// A route of the steps; the other fields keep their defaults.
MoveRoute Route(std::vector<MoveCommand> steps, uint8_t routeFlags = kRouteSkipBlocked);

// One comparison of a page condition: variable, comparison, value.
struct VariableCondition {
    int32_t variable = 0;
    ConditionComparison comparison = ConditionComparison::Equal;
    int32_t value = 0;
};
// A page condition that uses the given comparisons in order (up to four).
PageCondition Conditions(std::vector<VariableCondition> conditions, uint8_t startType = 0);
// A page with the commands; every other field at its default.
EventPage Page(std::vector<EventCommand> commands);
// A map event at tile (x, y) with its pages.
MapEventData Event(int32_t id, int32_t x, int32_t y, std::vector<EventPage> pages, std::string name = {});

// ---- Record layouts ----

void WriteMoveCommand(ByteWriter& out, const MoveCommand& command);
// The route in the form that data files and save data share.
void WriteMoveRoute(ByteWriter& out, const MoveRoute& route);
void WriteEventCommand(ByteWriter& out, const EventCommand& command);
// An int32 count, then the commands.
void WriteCommandList(ByteWriter& out, const std::vector<EventCommand>& commands);
void WriteEventPage(ByteWriter& out, const EventPage& page);
// The event with pages.size() as its page count.
void WriteMapEvent(ByteWriter& out, const MapEventData& event);

// ---- Files ----

struct MapFileContent {
    DataFileOptions header;
    char formatLetter = 'f';
    std::string text = "Map";
    int32_t tilesetNumber = 0;
    int32_t width = 20;
    int32_t height = 15;
    // 3 x width x height cells, layer by layer, each layer x outer and y inner; empty writes the
    // word -1 (no stored tiles).
    std::vector<int32_t> tiles;
    std::vector<MapEventData> events;
};
// A whole map file: 20-byte header, header record, tiles, events, end byte.
std::vector<uint8_t> MapFileBytes(const MapFileContent& map);
// Offset of the header record's width in a map file whose text is `text`.
size_t MapWidthOffset(std::string_view text);

struct CommonEventEntry {
    CommonEventRecord record;
    // Sections written (1 to 5); each is closed by the marker that ends the event after it or
    // introduces the next one.
    int sections = 5;
    // Markers to write in place of the usual ones: entry k follows section k + 1.
    std::vector<uint8_t> markers;
    // False leaves out the marker after the last section.
    bool writeFinalMarker = true;
    uint8_t startByte = 1;
};
// A common event with a name and its commands.
CommonEventEntry CommonEvent(std::string name, std::vector<EventCommand> commands);
void WriteCommonEvent(ByteWriter& out, const CommonEventEntry& event);

struct CommonEventFileContent {
    DataFileOptions header;
    uint8_t version = 0x90;
    std::vector<CommonEventEntry> events;
    uint8_t trailer = 0x90;
};
// "CommonEvent.dat": 10-byte header (kind 'C'), version, count, events, trailer.
std::vector<uint8_t> CommonEventFileBytes(const CommonEventFileContent& file);
// An import file: the magic of its text form, count, events.
std::vector<uint8_t> CommonEventImportBytes(const std::vector<CommonEventEntry>& events, bool utf8 = true);

struct TilesetEntry {
    std::string name;
    // As many image names as the format stores (8, 16 or 32); missing ones are written empty.
    std::vector<std::string> images;
    std::vector<uint8_t> terrainTags;
    // Written as one byte each in format 1.
    std::vector<int32_t> chipFlags;
    uint8_t marker = 0xFF;
};

struct TilesetFileContent {
    DataFileOptions header;
    // 1 to 4: the version byte 0xCF to 0xD2.
    int format = 4;
    std::vector<TilesetEntry> tilesets;
    uint8_t trailer = 0xCF;
};
// "TileSetData.dat": 10-byte header (kind 'M'), version, count, tile sets, trailer.
std::vector<uint8_t> TilesetFileBytes(const TilesetFileContent& file);

}  // namespace testsupport
