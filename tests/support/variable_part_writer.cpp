/*
 * Turns a VariablePart into bytes in a single pass, each group as a count followed by its entries,
 * with nothing checked on the way, so that a test can ask for data that contradicts itself.
 */
#include "support/variable_part_writer.h"

#include "support/data_file_writer.h"

namespace testsupport {

namespace {

// A forced value replaces the written count alone. With mapCount 5 and two maps in mapSelf, the
// bytes announce five maps and two follow, so a reader takes the next group's bytes for the third.
int32_t CountOf(std::optional<int32_t> forced, size_t size) { return forced ? *forced : static_cast<int32_t>(size); }

void PutString(ByteWriter& out, const std::string& text, bool int16Lengths) {
    if (int16Lengths)
        out.String16(text);
    else
        out.String32(text);
}

}  // namespace

std::vector<uint8_t> VariablePartBytes(const VariablePart& part) {
    ByteWriter out;
    out.Int32(part.randomState);
    out.Int32(CountOf(part.mapCount, part.mapSelf.size()));
    for (const auto& events : part.mapSelf) {
        out.Int32(static_cast<int32_t>(events.size()));
        for (const auto& values : events) {
            // The count of this innermost list goes out as one byte, where the series below use an
            // int32, so the list must be short enough for that.
            out.Int8(static_cast<int>(values.size()));
            for (int32_t value : values) out.Int32(value);
        }
    }
    out.Int32(CountOf(part.seriesCount, part.series.size()));
    for (const auto& values : part.series) {
        out.Int32(static_cast<int32_t>(values.size()));
        for (int32_t value : values) out.Int32(value);
    }
    out.Int32(CountOf(part.stringCount, part.strings.size()));
    for (const std::string& text : part.strings) PutString(out, text, part.int16Lengths);
    out.Int32(CountOf(part.commonCount, part.commonSelf.size()));
    for (const auto& values : part.commonSelf) {
        out.Int8(static_cast<int>(values.size()));
        for (int32_t value : values) out.Int32(value);
    }
    out.Int32(CountOf(part.commonStringCount, part.commonSelfStrings.size()));
    for (const auto& texts : part.commonSelfStrings) {
        out.Int8(static_cast<int>(texts.size()));
        for (const std::string& text : texts) PutString(out, text, part.int16Lengths);
    }
    return out.Data();
}

}  // namespace testsupport
