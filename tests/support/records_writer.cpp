#include "support/records_writer.h"

#include <cstring>

namespace testsupport {

namespace {

constexpr size_t kTenByteHeader = 10;
constexpr size_t kMapHeader = 20;

// The 8-bit sum that the check byte holds: every byte after the header.
uint8_t BodySum(const std::vector<uint8_t>& file, size_t headerSize) {
    uint8_t sum = 0;
    for (size_t i = headerSize; i < file.size(); ++i) sum = static_cast<uint8_t>(sum + file[i]);
    return sum;
}

bool AnySeed(const FileHeaderFields& header) { return header.seeds[0] || header.seeds[1] || header.seeds[2]; }

// Seeds at bytes 0, 3 and 9, the check byte at 2.
void PutSeedsAndSum(std::vector<uint8_t>& file, const FileHeaderFields& header, size_t headerSize) {
    file[0] = header.seeds[0];
    file[3] = header.seeds[1];
    file[9] = header.seeds[2];
    file[2] = AnySeed(header) ? BodySum(file, headerSize) : 0;
}

std::vector<uint8_t> TenByteFile(const FileHeaderFields& header, char kind, const RecordsWriter& body) {
    std::vector<uint8_t> file(kTenByteHeader, 0);
    file[1] = 'Z';
    file[4] = 'E';
    file[5] = 'L';
    file[6] = header.utf8 ? 'U' : 0;
    file[7] = 'K';
    file[8] = static_cast<uint8_t>(kind);
    file.insert(file.end(), body.Bytes().begin(), body.Bytes().end());
    PutSeedsAndSum(file, header, kTenByteHeader);
    return file;
}

void WriteByteVector(RecordsWriter& out, const std::vector<uint8_t>& bytes) {
    out.I32(static_cast<int32_t>(bytes.size()));
    for (uint8_t b : bytes) out.U8(b);
}

void WriteStrings(RecordsWriter& out, const std::vector<std::string>& texts) {
    out.I32(static_cast<int32_t>(texts.size()));
    for (const std::string& text : texts) out.String(text);
}

void WriteInts(RecordsWriter& out, const std::vector<int32_t>& values) {
    out.I32(static_cast<int32_t>(values.size()));
    for (int32_t v : values) out.I32(v);
}

// The usual marker after section k (1 to 5): the end marker when it is the last section written,
// else the one that introduces section k + 1.
uint8_t UsualMarker(int section, bool last) {
    static const uint8_t kEnd[] = {0x8E, 0x8F, 0x90, 0x91, 0x92};
    static const uint8_t kNext[] = {0x8F, 0x90, 0x91, 0x92, 0x92};
    return last ? kEnd[section - 1] : kNext[section - 1];
}

}  // namespace

// ---- RecordsWriter ----

RecordsWriter& RecordsWriter::U8(int value) {
    bytes_.push_back(static_cast<uint8_t>(value));
    return *this;
}

RecordsWriter& RecordsWriter::I32(int32_t value) {
    uint32_t u = static_cast<uint32_t>(value);
    for (int i = 0; i < 4; ++i) bytes_.push_back(static_cast<uint8_t>(u >> (8 * i)));
    return *this;
}

RecordsWriter& RecordsWriter::Raw(std::string_view bytes) {
    bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
    return *this;
}

RecordsWriter& RecordsWriter::Append(const std::vector<uint8_t>& bytes) {
    bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
    return *this;
}

RecordsWriter& RecordsWriter::String(std::string_view text) {
    I32(static_cast<int32_t>(text.size() + 1));
    Raw(text);
    return U8(0);
}

RecordsWriter& RecordsWriter::String8(std::string_view text) {
    U8(static_cast<int>(text.size() + 1));
    Raw(text);
    return U8(0);
}

void RecordsWriter::PatchI32(size_t offset, int32_t value) {
    uint32_t u = static_cast<uint32_t>(value);
    for (size_t i = 0; i < 4; ++i) bytes_.at(offset + i) = static_cast<uint8_t>(u >> (8 * i));
}

void RecordsWriter::PatchU8(size_t offset, int value) { bytes_.at(offset) = static_cast<uint8_t>(value); }

std::string AsText(const std::vector<uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

// ---- Descriptions ----

EventCommand Command(int32_t code, std::vector<int32_t> arguments, std::vector<std::string> strings, uint8_t indent) {
    EventCommand command;
    command.arguments = {code};
    command.arguments.insert(command.arguments.end(), arguments.begin(), arguments.end());
    command.strings = std::move(strings);
    command.indent = indent;
    return command;
}

EventCommand WithRoute(EventCommand command, MoveRoute route) {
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
    for (size_t i = 0; i < conditions.size() && i < condition.conditionBytes.size(); ++i) {
        condition.conditionBytes[i] = static_cast<uint8_t>((static_cast<int>(conditions[i].comparison) << 4) | 1);
        condition.variables[i] = conditions[i].variable;
        condition.values[i] = conditions[i].value;
    }
    return condition;
}

EventPage Page(std::vector<EventCommand> commands) {
    EventPage page;
    page.commands = std::move(commands);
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
    event.pageCount = static_cast<int32_t>(event.pages.size());
    return event;
}

// ---- Record layouts ----

void WriteMoveCommand(RecordsWriter& out, const MoveCommand& command) {
    out.U8(command.code).U8(static_cast<int>(command.arguments.size()));
    for (int32_t a : command.arguments) out.I32(a);
    out.String8(command.text);
}

void WriteMoveRoute(RecordsWriter& out, const MoveRoute& route) {
    // Stored order: the move type comes fourth.
    out.U8(route.animationSpeed).U8(route.moveSpeed).U8(route.moveFrequency).U8(route.moveType);
    out.U8(route.options).U8(route.routeFlags).I32(static_cast<int32_t>(route.commands.size()));
    for (const MoveCommand& step : route.commands) WriteMoveCommand(out, step);
}

void WriteEventCommand(RecordsWriter& out, const EventCommand& command) {
    out.U8(static_cast<int>(command.arguments.size()));
    for (int32_t a : command.arguments) out.I32(a);
    out.U8(command.indent).U8(static_cast<int>(command.strings.size()));
    for (const std::string& text : command.strings) out.String(text);
    out.U8(command.routes.empty() ? 0 : 1);
    if (!command.routes.empty()) WriteMoveRoute(out, command.routes.front());
}

void WriteCommandList(RecordsWriter& out, const std::vector<EventCommand>& commands) {
    out.I32(static_cast<int32_t>(commands.size()));
    for (const EventCommand& command : commands) WriteEventCommand(out, command);
}

void WriteEventPage(RecordsWriter& out, const EventPage& page) {
    out.U8(0).I32(page.tileGraphicId).String(page.graphicFile);
    out.U8(page.direction).U8(page.pattern).U8(page.opacity).U8(page.blendMode);
    const PageCondition& condition = page.condition;
    out.U8(condition.startType);
    for (uint8_t b : condition.conditionBytes) out.U8(b);
    for (int32_t v : condition.variables) out.I32(v);
    for (int32_t v : condition.values) out.I32(v);
    WriteMoveRoute(out, page.route);
    WriteCommandList(out, page.commands);
    WriteByteVector(out, page.pageBytes);
    out.U8(0);
}

void WriteMapEvent(RecordsWriter& out, const MapEventData& event) {
    out.U8(0).I32(0).I32(event.id).String(event.name).I32(event.x).I32(event.y);
    out.I32(static_cast<int32_t>(event.pages.size()));
    WriteByteVector(out, event.extraBytes);
    for (const EventPage& page : event.pages) WriteEventPage(out, page);
    out.U8(0);
}

// ---- Files ----

std::vector<uint8_t> MapFileBytes(const MapFileContent& map) {
    std::vector<uint8_t> file(kMapHeader, 0);
    const char* letters = "ZELKM";
    for (size_t i = 0; i < 5; ++i) file[10 + i] = static_cast<uint8_t>(letters[i]);
    file[16] = map.header.utf8 ? 'U' : 0;
    RecordsWriter body;
    body.I32(0).U8(map.formatLetter);
    body.String(map.text).I32(map.tilesetNumber).I32(map.width).I32(map.height);
    body.I32(static_cast<int32_t>(map.events.size()));
    if (map.tiles.empty()) {
        body.I32(-1);
    } else {
        for (int32_t cell : map.tiles) body.I32(cell);
    }
    for (const MapEventData& event : map.events) WriteMapEvent(body, event);
    body.U8(0);
    file.insert(file.end(), body.Bytes().begin(), body.Bytes().end());
    PutSeedsAndSum(file, map.header, kMapHeader);
    return file;
}

size_t MapWidthOffset(std::string_view text) { return kMapHeader + 4 + 1 + 4 + text.size() + 1 + 4; }

CommonEventEntry CommonEvent(std::string name, std::vector<EventCommand> commands) {
    CommonEventEntry content;
    content.record.name = std::move(name);
    content.record.commands = std::move(commands);
    return content;
}

void WriteCommonEvent(RecordsWriter& out, const CommonEventEntry& event) {
    const CommonEventRecord& r = event.record;
    out.U8(event.startByte).I32(r.number).U8(r.trigger).I32(r.conditionVariable).I32(r.conditionValue);
    out.U8(r.settingByteA).U8(r.settingByteB).String(r.name);
    WriteCommandList(out, r.commands);
    WriteByteVector(out, r.byteList);
    if (!r.byteList.empty()) out.String(r.byteListText);
    for (int section = 1; section <= event.sections; ++section) {
        switch (section) {
            case 1: break;  // written above
            case 2:
                WriteStrings(out, r.textList);
                WriteByteVector(out, r.kindBytes);
                out.I32(static_cast<int32_t>(r.textLists.size()));
                for (const auto& list : r.textLists) WriteStrings(out, list);
                out.I32(static_cast<int32_t>(r.numberLists.size()));
                for (const auto& list : r.numberLists) WriteInts(out, list);
                WriteInts(out, r.numbers);
                break;
            case 3:
                out.I32(r.extraNumber);
                for (const std::string& text : r.selfVariableTexts) out.String(text);
                break;
            case 4: out.String(r.extraText); break;
            case 5: out.String(r.extraText2).I32(r.returnSelfVariable); break;
        }
        bool last = section == event.sections;
        if (last && !event.writeFinalMarker) break;
        size_t k = static_cast<size_t>(section - 1);
        out.U8(k < event.markers.size() ? event.markers[k] : UsualMarker(section, last));
    }
}

std::vector<uint8_t> CommonEventFileBytes(const CommonEventFileContent& content) {
    RecordsWriter body;
    body.U8(content.version).I32(static_cast<int32_t>(content.events.size()));
    for (const CommonEventEntry& event : content.events) WriteCommonEvent(body, event);
    body.U8(content.trailer);
    return TenByteFile(content.header, 'C', body);
}

std::vector<uint8_t> CommonEventImportBytes(const std::vector<CommonEventEntry>& events, bool utf8) {
    RecordsWriter out;
    out.I32(utf8 ? kCommonImportMagicUtf8 : kCommonImportMagicCodePage).I32(static_cast<int32_t>(events.size()));
    for (const CommonEventEntry& event : events) WriteCommonEvent(out, event);
    return out.Bytes();
}

std::vector<uint8_t> TilesetFileBytes(const TilesetFileContent& content) {
    static const size_t kStoredImages[] = {8, 8, 16, 32};
    RecordsWriter body;
    body.U8(0xCE + content.format).I32(static_cast<int32_t>(content.tilesets.size()));
    for (const TilesetEntry& tileset : content.tilesets) {
        body.String(tileset.name);
        for (size_t i = 0; i < kStoredImages[content.format - 1]; ++i)
            body.String(i < tileset.images.size() ? tileset.images[i] : std::string());
        body.U8(tileset.marker);
        WriteByteVector(body, tileset.terrainTags);
        body.I32(static_cast<int32_t>(tileset.chipFlags.size()));
        for (int32_t flags : tileset.chipFlags) {
            if (content.format == 1)
                body.U8(flags);
            else
                body.I32(flags);
        }
    }
    body.U8(content.trailer);
    return TenByteFile(content.header, 'M', body);
}

}  // namespace testsupport
