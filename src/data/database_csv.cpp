#include "data/database_csv.h"

#include <algorithm>

#include "catalogue/message_catalogue.h"
#include "core/error_front.h"
#include "core/running_position.h"
#include "data/data_cursor.h"
#include "data/database_access.h"
#include "data/game_files.h"
#include "data/text_encoding.h"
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

int ParseDatabaseCsv(Database& database, const std::string& input, int t, int first, int maxRows, bool store) {
    const size_t fieldCount = std::min<size_t>(kMaxCsvFields, static_cast<size_t>(std::max(0, database.FieldCount(t))));
    std::vector<int> kinds;
    for (size_t f = 0; f < fieldCount; ++f) kinds.push_back(database.FieldKind(t, static_cast<int>(f)));

    // The text ends at its first NUL, as a file read into a NUL-terminated buffer does.
    std::string text = input.substr(0, input.find('\0'));
    size_t i = 0;
    bool utf8;
    if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) {
        i = 3;
        utf8 = true;
    } else {
        utf8 = IsValidUtf8(text.c_str());
    }
    DataFileCursor.isUtf8 = utf8 ? 1 : 0;

    const size_t headerEnd = text.find('\n', i);
    if (headerEnd == std::string::npos) return 0;
    i = headerEnd + 1;

    int row = first;
    size_t column = 0;
    int state = 0;  // 0 field start, 1 inside quotes, 2 unquoted value, 3 after a closing quote
    std::string value;
    int rowsEnded = 0;

    auto storeValue = [&] {
        if (store && column < fieldCount) {
            if (kinds[column] == 1) SetDatabaseInt(database, t, row, static_cast<int>(column), platform::CrtAtoi(value));
            if (kinds[column] == 2)
                SetDatabaseString(database, t, row, static_cast<int>(column),
                                  utf8 ? value : CodePageToUtf8(value.c_str(), nullptr, CurrentLocaleName()));
        }
        value.clear();
    };
    auto append = [&](const std::string& bytes) {
        if (store) value += bytes;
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
            default:
                if (state == 0) {
                    append(std::string(1, c));
                    state = 2;
                } else if (state != 3) {
                    append(std::string(1, c));
                }
                break;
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
    return ParseDatabaseCsv(database, std::string(bytes->begin(), bytes->end()), t, first, maxRows, store);
}
