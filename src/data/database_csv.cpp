#include "data/database_csv.h"

#include <algorithm>
#include <array>

#include "catalogue/message_catalogue.h"
#include "core/error_front.h"
#include "core/running_position.h"
#include "data/data_cursor.h"
#include "data/database_access.h"
#include "data/game_files.h"
#include "data/text_encoding.h"
#include "platform/code_page.h"
#include "platform/crt.h"
#include "platform/files.h"

namespace {

constexpr char kControl = 0x01;
constexpr size_t kMaxCsvFields = 100;

std::string QuoteCsv(const std::string& value) {
    std::string out = "\"";
    for (char c : value) {
        out += c;
        // A quote inside a value is doubled, as the importer reads it back.
        if (c == '"') out += '"';
    }
    return out + "\"";
}

}  // namespace

std::string BuildDatabaseCsv(Database& database, int t, int first, int count) {
    std::string text = "\xEF\xBB\xBF";
    const int fields = database.FieldCount(t);
    std::vector<int> kinds;
    for (int f = 0; f < fields; ++f) {
        text += QuoteCsv(database.FieldName(t, f)) + ",";
        kinds.push_back(database.FieldKind(t, f));
    }
    text += "\r\n";
    for (int d = first; d < first + count; ++d) {
        for (int f = 0; f < fields; ++f) {
            if (kinds[f] == 1) text += std::to_string(GetDatabaseInt(database, t, d, f)) + ",";
            if (kinds[f] == 2) text += QuoteCsv(GetDatabaseString(database, t, d, f)) + ",";
        }
        text += "\r\n";
    }
    return text;
}

bool ExportDatabaseCsv(Database& database, const std::string& path, int t, int first, int count) {
    const std::string text = BuildDatabaseCsv(database, t, first, count);
    return platform::WriteFileBytes(path, text.data(), text.size());
}

namespace {

CsvImportWork ImportWork;

// The bytes that end a run of a value's ordinary bytes, inside quotes and elsewhere: a run is
// copied (or skipped) in one step, so that a long value costs one append. Inside quotes a comma
// is part of the value; elsewhere a quote is dropped, so it ends a run too.
struct RunEnds {
    std::array<bool, 256> quoted{};
    std::array<bool, 256> unquoted{};
    constexpr RunEnds() {
        for (char c : {'"', '\n', '\r', kControl})
            quoted[static_cast<unsigned char>(c)] = unquoted[static_cast<unsigned char>(c)] = true;
        unquoted[static_cast<unsigned char>(',')] = true;
    }
};
constexpr RunEnds kRunEnds;

// Where the run of ordinary bytes that starts at `from` ends.
size_t EndOfRun(std::string_view text, size_t from, const std::array<bool, 256>& ends) {
    while (from < text.size() && !ends[static_cast<unsigned char>(text[from])]) ++from;
    return from;
}

}  // namespace

CsvImportWork DatabaseCsvImportWork() { return ImportWork; }

int ParseDatabaseCsv(Database& database, std::string_view input, int t, int first, int maxRows, bool store) {
    const size_t fieldCount = std::min<size_t>(kMaxCsvFields, static_cast<size_t>(std::max(0, database.FieldCount(t))));
    std::vector<int> kinds;
    for (size_t f = 0; f < fieldCount; ++f) kinds.push_back(database.FieldKind(t, static_cast<int>(f)));

    // The text ends at its first NUL, as a file read into a NUL-terminated buffer does.
    const std::string_view text = input.substr(0, input.find('\0'));
    size_t i = 0;
    bool utf8;
    if (text.substr(0, 3) == "\xEF\xBB\xBF") {
        i = 3;
        utf8 = true;
    } else {
        utf8 = IsValidUtf8(text);
    }
    DataFileCursor.isUtf8 = utf8 ? 1 : 0;

    const size_t headerEnd = text.find('\n', i);
    if (headerEnd == std::string_view::npos) return 0;
    i = headerEnd + 1;

    int row = first;
    size_t column = 0;
    int state = 0;  // 0 field start, 1 inside quotes, 2 unquoted value, 3 after a closing quote
    // The value read so far: a string field's value of code-page text is converted to UTF-8 as
    // it comes, the rest is kept as it stands; columns beyond the fields keep nothing.
    std::string value;
    platform::CodePageToUtf8Stream converter(CodePageOfLocale(CurrentLocaleName()));
    auto converted = [&] { return !utf8 && column < fieldCount && kinds[column] == 2; };
    int rowsEnded = 0;

    auto storeValue = [&] {
        if (store && column < fieldCount) {
            if (kinds[column] == 1) SetDatabaseInt(database, t, row, static_cast<int>(column), platform::CrtAtoi(value));
            if (kinds[column] == 2) {
                if (converted()) converter.Finish(value);
                SetDatabaseString(database, t, row, static_cast<int>(column), std::move(value));
            }
        }
        value.clear();
    };
    auto append = [&](std::string_view bytes) {
        if (!store || column >= fieldCount) return;
        const size_t before = value.size();
        if (converted())
            converter.Append(bytes, value);
        else
            value.append(bytes);
        ++ImportWork.appends;
        ImportWork.bytesCopied += static_cast<int64_t>(value.size() - before);
    };
    // Ends the row; true when the maximum is reached.
    auto endRow = [&] {
        ++row;
        ++rowsEnded;
        column = 0;
        state = 0;
        return rowsEnded >= maxRows;
    };

    while (i < text.size()) {
        const char c = text[i];
        const unsigned char length = i + 1 < text.size() ? static_cast<unsigned char>(text[i + 1]) : 0;
        // A control sequence: 0x01, its length L and L - 1 more bytes. A length of 0x80 or more is
        // no sequence of ours and the byte counts as an ordinary one; a sequence cut short by the
        // end of the text takes only what is there.
        if (c == kControl && length < 0x80) {
            const size_t end = std::min(text.size(), i + length + 1);
            if (state == 0) state = 2;
            if (state != 3) append(text.substr(i, end - i));
            i = end;
            continue;
        }
        ++i;
        switch (c) {
            case '"':
                if (state == 0) {
                    state = 1;
                } else if (state == 1) {
                    if (i < text.size() && text[i] == '"') {
                        append("\"");
                        ++i;
                    } else {
                        storeValue();
                        state = 3;
                    }
                }
                break;
            case ',':
                if (state == 1) {
                    append(",");
                } else {
                    if (state != 3) storeValue();
                    ++column;
                    state = 0;
                }
                break;
            case '\n':
                if (state == 1) {
                    append("\r\n");
                } else {
                    if (state == 2) storeValue();
                    if (endRow()) return rowsEnded;
                }
                break;
            case '\r': break;
            default: {
                // A run of ordinary bytes, up to the next byte that means something in this state
                // (an ordinary byte at a field start begins an unquoted value).
                const size_t start = i - 1;
                if (state == 0) state = 2;
                i = EndOfRun(text, i, state == 1 ? kRunEnds.quoted : kRunEnds.unquoted);
                if (state != 3) append(text.substr(start, i - start));
                break;
            }
        }
    }
    if (state == 2) storeValue();
    return row - first + ((state == 0 && column == 0) ? 0 : 1);
}

int ImportDatabaseCsv(Database& database, const std::string& path, int t, int first, int maxRows, bool store) {
    auto bytes = ReadDataFile(path);
    if (!bytes) {
        ShowErrorPopup(false, GetLocalizedText(u"読み込みエラー"),
                       platform::FormatText(GetLocalizedText(u"データファイル %s がありません"), path.c_str()),
                       ExecutionPositionText());
        return 0;
    }
    // Parsed where it was read: the values are the only copies made of its text.
    return ParseDatabaseCsv(database, std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()), t,
                            first, maxRows, store);
}
