/*
 * Turns in-memory records into the bytes of map, common-event and tile-set files. The first group
 * of functions builds records from short lists; the Write functions append them to a ByteWriter,
 * larger records calling the writers of the smaller ones they hold. The file functions put
 * version, counts and trailer around these and hand the body to WrapDataFile with a copy of the
 * caller's header options, in which they overwrite the layout and, where there is one, the kind
 * letter. The order of the calls on the writer is the stored layout, so moving one changes the
 * format.
 */
#include "support/records_writer.h"


namespace testsupport {

namespace {

// An int32 count comes first, so an empty list still takes four bytes.
void WriteByteVector(ByteWriter& out, const std::vector<uint8_t>& bytes) {
    out.Int32(static_cast<int32_t>(bytes.size()));
    for (uint8_t b : bytes) out.Int8(b);
}

void WriteStrings(ByteWriter& out, const std::vector<std::string>& texts) {
    out.Int32(static_cast<int32_t>(texts.size()));
    for (const std::string& text : texts) out.String(text);
}

void WriteInts(ByteWriter& out, const std::vector<int32_t>& values) {
    out.Int32(static_cast<int32_t>(values.size()));
    for (int32_t v : values) out.Int32(v);
}

// The usual marker after section k (1 to 5): the end marker when it is the last section written,
// else the one that introduces section k + 1.
uint8_t UsualMarker(int section, bool last) {
    // A byte's meaning depends on its place: 0x8F after section 1 introduces section 2, but after
    // section 2 it ends the event. Nothing follows section 5, so both tables hold 0x92 there.
    // `section` must be 1 to 5, as it indexes the tables less one.
    static const uint8_t kEnd[] = {0x8E, 0x8F, 0x90, 0x91, 0x92};
    static const uint8_t kNext[] = {0x8F, 0x90, 0x91, 0x92, 0x92};
    return last ? kEnd[section - 1] : kNext[section - 1];
}

}  // namespace

// ---- Descriptions ----

EventCommand Command(int32_t code, std::vector<int32_t> arguments, std::vector<std::string> strings, uint8_t indent) {
    EventCommand command;
    // The code goes in as argument 0: Command(101, {7}) holds the arguments 101 and 7.
    command.arguments = {code};
    command.arguments.insert(command.arguments.end(), arguments.begin(), arguments.end());
    command.strings = std::move(strings);
    command.indent = indent;
    return command;
}

EventCommand WithRoute(EventCommand command, MoveRoute route) {
    // Replaces any routes the command had; WriteEventCommand stores just the first one.
    command.routes = {std::move(route)};
    return command;
}

MoveCommand Step(uint8_t code, std::vector<int32_t> arguments, std::string text) {
    MoveCommand step;
    step.code = code;
    step.arguments = std::move(arguments);
    step.text = std::move(text);
    return step;
}

MoveRoute Route(std::vector<MoveCommand> steps, uint8_t routeFlags) {
    MoveRoute route;
    route.commands = std::move(steps);
    route.routeFlags = routeFlags;
    return route;
}

PageCondition Conditions(std::vector<VariableCondition> conditions, uint8_t startType) {
    PageCondition condition;
    condition.startType = startType;
    // Stops at the end of the list or of the record's slots, whichever comes first: surplus
    // conditions are dropped, and unused slots keep their defaults.
    for (size_t i = 0; i < conditions.size() && i < condition.conditionBytes.size(); ++i) {
        // The comparison sits in the high four bits and a 1 in the low ones marks the slot as
        // used: a comparison numbered 2 gives 0x21.
        condition.conditionBytes[i] = static_cast<uint8_t>((static_cast<int>(conditions[i].comparison) << 4) | 1);
        condition.variables[i] = conditions[i].variable;
        condition.values[i] = conditions[i].value;
    }
    return condition;
}

EventPage Page(std::vector<EventCommand> commands) {
    EventPage page;
    page.commands = std::move(commands);
    // Counted from the page's own list, because `commands` has been moved from by now.
    // WriteEventPage does not use this field: it stores the size of the list.
    page.commandCount = static_cast<int32_t>(page.commands.size());
    return page;
}

MapEventData Event(int32_t id, int32_t x, int32_t y, std::vector<EventPage> pages, std::string name) {
    MapEventData event;
    event.id = id;
    event.x = x;
    event.y = y;
    event.name = std::move(name);
    event.pages = std::move(pages);
    // Taken after the move, from the event's own list. WriteMapEvent stores pages.size() instead,
    // so changing this field alone does not alter the file.
    event.pageCount = static_cast<int32_t>(event.pages.size());
    return event;
}

// ---- Record layouts ----

void WriteMoveCommand(ByteWriter& out, const MoveCommand& command) {
    // The argument count takes one byte, so a step can have at most 255 arguments.
    out.Int8(command.code).Int8(static_cast<int>(command.arguments.size()));
    for (int32_t a : command.arguments) out.Int32(a);
    out.String8(command.text);
}

void WriteMoveRoute(ByteWriter& out, const MoveRoute& route) {
    // Stored order: the move type comes fourth.
    out.Int8(route.animationSpeed).Int8(route.moveSpeed).Int8(route.moveFrequency).Int8(route.moveType);
    out.Int8(route.options).Int8(route.routeFlags).Int32(static_cast<int32_t>(route.commands.size()));
    for (const MoveCommand& step : route.commands) WriteMoveCommand(out, step);
}

void WriteEventCommand(ByteWriter& out, const EventCommand& command) {
    // The count includes the code, which is argument 0, and is one byte wide, as is the string
    // count below.
    out.Int8(static_cast<int>(command.arguments.size()));
    for (int32_t a : command.arguments) out.Int32(a);
    out.Int8(command.indent).Int8(static_cast<int>(command.strings.size()));
    for (const std::string& text : command.strings) out.String(text);
    // This byte tells whether a route follows; without one, the command ends here.
    out.Int8(command.routes.empty() ? 0 : 1);
    if (!command.routes.empty()) WriteMoveRoute(out, command.routes.front());
}

void WriteCommandList(ByteWriter& out, const std::vector<EventCommand>& commands) {
    out.Int32(static_cast<int32_t>(commands.size()));
    for (const EventCommand& command : commands) WriteEventCommand(out, command);
}

void WriteEventPage(ByteWriter& out, const EventPage& page) {
    out.Int8(0).Int32(page.tileGraphicId).String(page.graphicFile);
    out.Int8(page.direction).Int8(page.pattern).Int8(page.opacity).Int8(page.blendMode);
    const PageCondition& condition = page.condition;
    out.Int8(condition.startType);
    // The three arrays are stored one after another, not slot by slot, and in full: no count is
    // written, so unused slots take up space too.
    for (uint8_t b : condition.conditionBytes) out.Int8(b);
    for (int32_t v : condition.variables) out.Int32(v);
    for (int32_t v : condition.values) out.Int32(v);
    WriteMoveRoute(out, page.route);
    WriteCommandList(out, page.commands);
    WriteByteVector(out, page.pageBytes);
    out.Int8(0);
}

void WriteMapEvent(ByteWriter& out, const MapEventData& event) {
    out.Int8(0).Int32(0).Int32(event.id).String(event.name).Int32(event.x).Int32(event.y);
    out.Int32(static_cast<int32_t>(event.pages.size()));
    // These bytes stand between the page count and the pages.
    WriteByteVector(out, event.extraBytes);
    for (const EventPage& page : event.pages) WriteEventPage(out, page);
    out.Int8(0);
}

// ---- Files ----

std::vector<uint8_t> MapFileBytes(const MapFileContent& map) {
    ByteWriter body;
    body.Int32(0).Int8(map.formatLetter);
    // MapWidthOffset repeats this order as a sum, so change both together. For the text "Map" the
    // width is at 20 + 4 + 1 + 4 + 3 + 1 + 4 = 37.
    body.String(map.text).Int32(map.tilesetNumber).Int32(map.width).Int32(map.height);
    body.Int32(static_cast<int32_t>(map.events.size()));
    if (map.tiles.empty()) {
        body.Int32(-1);
    } else {
        // No cell count is stored and none is checked here: a map of 20 x 15 needs exactly 900
        // cells, or the events that follow are not where the map's size puts them.
        for (int32_t cell : map.tiles) body.Int32(cell);
    }
    for (const MapEventData& event : map.events) WriteMapEvent(body, event);
    body.Int8(0);
    // A copy, so the caller's options stay as they were; a layout set in them is overridden.
    DataFileOptions options = map.header;
    options.layout = HeaderLayout::Map;
    return WrapDataFile(body.Data(), options);
}

// The map header, the unused word, the format letter and the text.
size_t MapWidthOffset(std::string_view text) { return 20 + 4 + 1 + 4 + text.size() + 1 + 4; }

CommonEventEntry CommonEvent(std::string name, std::vector<EventCommand> commands) {
    CommonEventEntry content;
    content.record.name = std::move(name);
    content.record.commands = std::move(commands);
    return content;
}

void WriteCommonEvent(ByteWriter& out, const CommonEventEntry& event) {
    const CommonEventRecord& r = event.record;
    out.Int8(event.startByte).Int32(r.number).Int8(r.trigger).Int32(r.conditionVariable).Int32(r.conditionValue);
    out.Int8(r.settingByteA).Int8(r.settingByteB).String(r.name);
    WriteCommandList(out, r.commands);
    WriteByteVector(out, r.byteList);
    // The text exists in the file only when the byte list before it is not empty.
    if (!r.byteList.empty()) out.String(r.byteListText);
    // Section 1 is already out, so its round adds just the marker. With three sections and no
    // markers of the test's own, the rounds write 0x8F, 0x90 and 0x90.
    for (int section = 1; section <= event.sections; ++section) {
        switch (section) {
            case 1: break;  // written above
            case 2:
                WriteStrings(out, r.textList);
                WriteByteVector(out, r.kindBytes);
                // A list of lists: the outer count, then each inner list with a count of its own.
                out.Int32(static_cast<int32_t>(r.textLists.size()));
                for (const auto& list : r.textLists) WriteStrings(out, list);
                out.Int32(static_cast<int32_t>(r.numberLists.size()));
                for (const auto& list : r.numberLists) WriteInts(out, list);
                WriteInts(out, r.numbers);
                break;
            case 3:
                out.Int32(r.extraNumber);
                // Written without a count, unlike the lists of section 2.
                for (const std::string& text : r.selfVariableTexts) out.String(text);
                break;
            case 4: out.String(r.extraText); break;
            case 5: out.String(r.extraText2).Int32(r.returnSelfVariable); break;
        }
        bool last = section == event.sections;
        // Leaves the loop, so the event ends right after the content of its last section.
        if (last && !event.writeFinalMarker) break;
        size_t k = static_cast<size_t>(section - 1);
        // A short `markers` list replaces the first ones only; later sections fall back to the
        // usual marker.
        out.Int8(k < event.markers.size() ? event.markers[k] : UsualMarker(section, last));
    }
}

std::vector<uint8_t> CommonEventFileBytes(const CommonEventFileContent& content) {
    ByteWriter body;
    body.Int8(content.version).Int32(static_cast<int32_t>(content.events.size()));
    for (const CommonEventEntry& event : content.events) WriteCommonEvent(body, event);
    body.Int8(content.trailer);
    DataFileOptions options = content.header;
    options.layout = HeaderLayout::Standard;
    options.kindLetter = 'C';
    return WrapDataFile(body.Data(), options);
}

std::vector<uint8_t> CommonEventImportBytes(const std::vector<CommonEventEntry>& events, bool utf8) {
    ByteWriter out;
    // An import file has neither the wrapped header nor a trailer. `utf8` selects the magic alone:
    // the strings are written as given, so they must already be in the matching encoding.
    out.Int32(utf8 ? kCommonImportMagicUtf8 : kCommonImportMagicCodePage).Int32(static_cast<int32_t>(events.size()));
    for (const CommonEventEntry& event : events) WriteCommonEvent(out, event);
    return out.Data();
}

std::vector<uint8_t> TilesetFileBytes(const TilesetFileContent& content) {
    // Image names per tile set, indexed by format less one; `format` must therefore be 1 to 4.
    static const size_t kStoredImages[] = {8, 8, 16, 32};
    ByteWriter body;
    // Format 4 gives 0xCE + 4 = 0xD2.
    body.Int8(0xCE + content.format).Int32(static_cast<int32_t>(content.tilesets.size()));
    for (const TilesetEntry& tileset : content.tilesets) {
        body.String(tileset.name);
        // No image count is stored, so the number written must fit the format exactly: missing
        // names become empty strings and surplus ones are left out.
        for (size_t i = 0; i < kStoredImages[content.format - 1]; ++i)
            body.String(i < tileset.images.size() ? tileset.images[i] : std::string());
        body.Int8(tileset.marker);
        WriteByteVector(body, tileset.terrainTags);
        // Counts the entries, not their bytes: ten flags take 10 bytes in format 1 and 40 in the
        // others.
        body.Int32(static_cast<int32_t>(tileset.chipFlags.size()));
        for (int32_t flags : tileset.chipFlags) {
            if (content.format == 1)
                body.Int8(flags);
            else
                body.Int32(flags);
        }
    }
    body.Int8(content.trailer);
    DataFileOptions options = content.header;
    options.layout = HeaderLayout::Standard;
    options.kindLetter = 'M';
    return WrapDataFile(body.Data(), options);
}

}  // namespace testsupport
