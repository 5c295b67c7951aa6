#include "interpreter/commands/database.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "catalogue/message_catalogue.h"
#include "core/error_front.h"
#include "core/running_position.h"
#include "data/basic_settings.h"
#include "data/compiled_text.h"
#include "data/database.h"
#include "data/database_access.h"
#include "data/database_csv.h"
#include "data/database_loading.h"
#include "data/paths.h"
#include "data/text_encoding.h"
#include "interpreter/commands/variables.h"
#include "interpreter/common_event_compiler.h"
#include "interpreter/variable_number.h"
#include "interpreter/variable_store.h"
#include "platform/crt.h"
#include "platform/files.h"
#include "save/save_manager.h"
#include "text/escape_compiler.h"

namespace VN = VariableNumber;

namespace {

// The arguments of the three commands.
constexpr size_t kArgType = 1;
constexpr size_t kArgData = 2;
constexpr size_t kArgField = 3;
constexpr size_t kArgOptions = 4;
constexpr size_t kArgVariable = 5;
constexpr size_t kStringLiteral = 0;
constexpr size_t kStringPath = 0;
constexpr size_t kStringTypeName = 1;
constexpr size_t kStringDataName = 2;
constexpr size_t kStringFieldName = 3;
// Names are honoured only in commands with at least this many strings.
constexpr size_t kStringsForNames = 4;

// The option word.
constexpr uint32_t kCodeMask = 0xF;
constexpr int kAssignmentShift = 4;
constexpr int kDatabaseShift = 8;
constexpr int kDirectionShift = 12;
constexpr uint32_t kTypeByName = 1u << 16;
constexpr uint32_t kDataByName = 1u << 17;
constexpr uint32_t kFieldByName = 1u << 18;

// The database codes; the name indexes are kept in the same order.
constexpr int kVariableDb = 0;
constexpr int kSystemDb = 1;
constexpr int kUserDb = 2;
constexpr int kDatabaseCodes = 3;

// Variable-side modes.
enum VariableMode { kDirect, kIndirect, kLiteralText };
// Directions of command 250; operations of commands 251 and 252.
enum Direction { kWrite, kRead };
enum CsvOperation { kImport, kExport };
enum ShapeOperation { kInsert, kRemove, kCopy };

// Literal data or field numbers with a meaning of their own.
constexpr int32_t kCountMarker = -1;
constexpr int32_t kResetMarker = -2;
constexpr int32_t kNameMarker = -3;

// The assignment codes that act on texts: replace and append (numbers take all eight, through
// AssignWrapping).
enum TextAssignment { kAssign, kAddTo };

// The system-database types whose entry counts leave out the temporary sound entries: BGM, BGS
// and SE.
constexpr int kFirstSoundType = 1;
constexpr int kLastSoundType = 3;

uint32_t Code(uint32_t options, int shift) {
    return (options >> shift) & kCodeMask;
}

Database* DatabaseOf(int code) {
    switch (code) {
        case kVariableDb:
            return &VariableDatabase;
        case kSystemDb:
            return &SystemDatabase;
        case kUserDb:
            return &UserDatabase;
        default:
            return nullptr;
    }
}

int32_t CellBase(int code) {
    switch (code) {
        case kSystemDb:
            return VN::SystemDatabaseCell;
        case kUserDb:
            return VN::UserDatabaseCell;
        default:
            return VN::VariableDatabaseCell;
    }
}

// Errors: the message, then the extra line and the position, or the position and an empty line.
void Report(const std::string& message) {
    ShowErrorPopup(false, message, ExecutionPositionText(), "");
}
void Report(const std::string& message, const std::string& extra) {
    ShowErrorPopup(false, message, extra, ExecutionPositionText());
}

// The type and data (and field) numbers, with the names the command gives in their place.
struct CellAddress {
    int t = 0;
    int d = 0;
    int f = 0;
};

// The number a name index gives for a name; null when the index or the name is missing.
const int* FindName(const std::map<std::string, int>* index, const std::string& name) {
    if (index == nullptr) return nullptr;
    const auto found = index->find(name);
    return found == index->end() ? nullptr : &found->second;
}

// The name index of type t in one of the per-type index lists; null outside it.
const std::map<std::string, int>* TypeIndex(const std::vector<std::map<std::string, int>>& indexes, int t) {
    return t >= 0 && static_cast<size_t>(t) < indexes.size() ? &indexes[static_cast<size_t>(t)] : nullptr;
}

// Replaces the numbers the command names by name; false (after the message) when a name is
// missing. Database codes beyond the three have no name index: their names are missing.
bool ResolveNames(const EventCommand& command, uint32_t options, int database, CellAddress& cell, bool withField) {
    if (StringArgumentCount(command) < kStringsForNames) return true;
    const bool indexed = database >= 0 && database < kDatabaseCodes;
    if (options & kTypeByName) {
        const std::string& name = StringArg(command, kStringTypeName);
        const int* number = FindName(indexed ? &DatabaseTypeIndexByName[database] : nullptr, name);
        if (number == nullptr) {
            Report(GetLocalizedText(u"【DB操作】 以下のタイプ名は存在しません"), name);
            return false;
        }
        cell.t = *number;
    }
    if (options & kDataByName) {
        const std::string& name = StringArg(command, kStringDataName);
        const int* number = FindName(indexed ? TypeIndex(DatabaseDataIndexByName[database], cell.t) : nullptr, name);
        if (number == nullptr) {
            Report(platform::FormatText(GetLocalizedText(u"【DB操作】 タイプ%d  には以下のデータ名は存在しません"),
                                        cell.t),
                   name);
            return false;
        }
        cell.d = *number;
    }
    if (withField && (options & kFieldByName)) {
        const std::string& name = StringArg(command, kStringFieldName);
        const int* number = FindName(indexed ? TypeIndex(DatabaseFieldIndexByName[database], cell.t) : nullptr, name);
        if (number == nullptr) {
            Report(
                platform::FormatText(GetLocalizedText(u"【DB操作】 タイプ%d データ%d には以下の項目名は存在しません"),
                                     cell.t, cell.d),
                name);
            return false;
        }
        cell.f = *number;
    }
    return true;
}

bool ByName(const EventCommand& command, uint32_t options, uint32_t bit) {
    return StringArgumentCount(command) >= kStringsForNames && (options & bit) != 0;
}

// The messages of negative type and data numbers (each on its own popup); true when any was shown.
bool ReportNegativeTypeOrData(const CellAddress& cell, bool withExtraLines) {
    bool shown = false;
    if (cell.t < 0) {
        if (withExtraLines)
            Report(GetLocalizedText(u"DB操作：タイプ番号がマイナスです！"), IntToText(cell.t));
        else
            Report(GetLocalizedText(u"DB操作：タイプ番号がマイナスです！"));
        shown = true;
    }
    if (cell.d < 0) {
        Report(platform::FormatText(GetLocalizedText(u"DB操作：データ番号がマイナスです！ => データ %d"), cell.d));
        shown = true;
    }
    return shown;
}

// The messages of negative cell numbers; false when the cell cannot be used. A part too wide for
// its digits is refused as an access outside the data, which the run loop reports.
bool CheckCell(const CellAddress& cell, bool withExtraLines, int32_t base, int32_t* number) {
    bool shown = ReportNegativeTypeOrData(cell, withExtraLines);
    if (cell.f < 0) {
        if (withExtraLines)
            Report(GetLocalizedText(u"DB操作：内容番号がマイナスです！"), IntToText(cell.d));
        else
            Report(GetLocalizedText(u"DB操作：内容番号がマイナスです！"));
        shown = true;
    }
    if (shown) return false;
    if (!DatabaseCellNumber(base, cell.t, cell.d, cell.f, number)) {
        DatabaseAccessError = 1;
        return false;
    }
    return true;
}

// ---- Command 250: writes ----

// Resets type t of the variable database to the entries it had when it was loaded, every one
// with its defaults.
void ResetType(int t) {
    if (t < 0 || t >= VariableDatabase.TypeCount() || static_cast<size_t>(t) >= VariableDbDataCounts.size()) {
        Report(platform::FormatText(GetLocalizedText(u"DB初期化:初期化しようとしたタイプ番号%dがありません"), t));
        return;
    }
    ResetVariableDatabaseType(t, VariableDbDataCounts[static_cast<size_t>(t)]);
    CommonEventListsShapeChanged();
}

void WriteCell(EventInterpreter& self, const EventCommand& command, uint32_t options, const CellAddress& cell) {
    if (IntArg(command, kArgData) == kResetMarker || IntArg(command, kArgField) == kResetMarker) {
        if (cell.d == kResetMarker)
            ResetType(cell.t);
        else if (cell.f == kResetMarker)
            InitVariableDatabaseData(cell.t, cell.d);
        return;
    }
    int32_t number = 0;
    // Writes always change the variable database, whatever database the command names.
    if (!CheckCell(cell, true, VN::VariableDatabaseCell, &number)) return;
    const int mode = static_cast<int>(Code(options, 0));
    const int assignment = static_cast<int>(Code(options, kAssignmentShift));
    const int32_t side = IntArg(command, kArgVariable);
    if (IsNumericVariable(number)) {
        int32_t value = 0;
        if (mode == kDirect) {
            if (!IsNumericVariable(side)) {
                Report(GetLocalizedText(u"DB書込 ERROR1：変数を格納すべき場所に文字列を代入しようとしました"));
                return;
            }
            value = self.ResolveNumberArg(side);
        } else if (mode == kIndirect) {
            const int32_t source = self.ResolveNumberArg(side);
            if (!IsNumericVariable(source)) {
                Report(GetLocalizedText(u"DB書込 ERROR3.5：変数を格納すべき場所に文字列を代入しようとしました"),
                       platform::FormatText(GetLocalizedText(u"代入先 %d"), number));
                return;
            }
            value = self.ResolveNumberArg(source);
        } else {
            if (mode == kLiteralText)
                Report(GetLocalizedText(u"DB書込 ERROR5：変数を格納すべき場所に文字列を代入しようとしました"));
            return;
        }
        int32_t result = self.ResolveNumberArg(number);
        if (AssignWrapping(assignment, result, value)) self.StoreNumber(number, result);
        return;
    }
    std::string text;
    if (mode == kDirect) {
        if (IsNumericVariable(side)) {
            ShowErrorPopup(false,
                           GetLocalizedText(u"DB書込 ERROR2：文字列を格納すべき場所に変数を代入しようとしました"),
                           ExecutionPositionText(), IntToText(number));
            return;
        }
        text = self.ResolveStringArg(side);
    } else if (mode == kIndirect) {
        const int32_t source = self.ResolveNumberArg(side);
        if (IsNumericVariable(source)) {
            Report(GetLocalizedText(u"DB書込 ERROR4：文字列を格納すべき場所に変数を代入しようとしました"));
            return;
        }
        text = self.ResolveStringArg(source);
    } else if (mode == kLiteralText) {
        text = self.CompileText(StringArg(command, kStringLiteral));
    } else {
        return;
    }
    if (assignment == kAssign)
        self.StoreString(number, text);
    else if (assignment == kAddTo)
        self.StoreString(number, self.ResolveStringArg(number) + text);
}

// ---- Command 250: reads ----

// Every "\d[k]" of a field name becomes the number k + field; an escape without its "]" is
// dropped, so that the text always gets shorter.
std::string ExpandFieldNumbers(std::string name, int field) {
    const std::string escape = "\\d[";
    for (size_t at = name.find(escape); at != std::string::npos; at = name.find(escape)) {
        const size_t close = name.find(']', at + escape.size());
        if (close == std::string::npos) {
            name.erase(at, escape.size());
            continue;
        }
        const int64_t k = platform::CrtAtoi(name.substr(at + escape.size(), close - at - escape.size()));
        name.replace(at, close + 1 - at, std::to_string(k + field));
    }
    return name;
}

struct ReadTarget {
    EventInterpreter& self;
    int32_t variable;
    int assignment;

    // Stores a number combined with the variable's value.
    void StoreCombined(int32_t value) const {
        int32_t result = self.ResolveNumberArg(variable);
        if (AssignWrapping(assignment, result, value)) self.StoreNumber(variable, result);
    }
    // Stores or appends a compiled text.
    void StoreText(const std::string& compiled) const {
        if (assignment == kAssign)
            self.StoreString(variable, compiled);
        else if (assignment == kAddTo)
            self.StoreString(variable, self.ResolveStringArg(variable) + compiled);
    }
};

// A name read: the compiled name into a text variable, or with the by-name option the number
// into a number variable.
void ReadName(const ReadTarget& target, bool byName, int number, const std::string& name, const char16_t* textError) {
    if (byName) {
        if (!IsNumericVariable(target.variable)) {
            Report(GetLocalizedText(u"DB書込 ERROR3.5：変数を格納すべき場所に文字列を代入しようとしました"));
            return;
        }
        target.StoreCombined(number);
        return;
    }
    if (IsNumericVariable(target.variable)) {
        Report(platform::FormatText(GetLocalizedText(textError), target.variable));
        return;
    }
    target.StoreText(target.self.CompileText(name));
}

void ReadCount(const ReadTarget& target, const EventCommand& command, int databaseCode, Database& database, int t) {
    const int dataCount = database.DataCount(t);
    if (dataCount == -1) {
        static const char16_t* const kTypeLines[kDatabaseCodes] = {u"可変DB タイプ%d", u"ｼｽﾃﾑDB タイプ%d",
                                                                   u"ユーザDB タイプ%d"};
        Report(GetLocalizedText(u"DB読込 ERROR：読み込もうとしたタイプ番号が存在しません "),
               platform::FormatText(GetLocalizedText(kTypeLines[databaseCode]), t));
        return;
    }
    int count = dataCount;
    if (databaseCode == kSystemDb && t >= kFirstSoundType && t <= kLastSoundType) count -= kTemporarySoundEntries;
    if (IntArg(command, kArgField) == kCountMarker) count = database.FieldCount(t);
    target.StoreCombined(count);
}

void ReadCell(EventInterpreter& self, const EventCommand& command, uint32_t options, const CellAddress& cell,
              int fieldArgument) {
    const int databaseCode = static_cast<int>(Code(options, kDatabaseShift));
    Database* database = DatabaseOf(databaseCode);
    if (database == nullptr) return;
    const int mode = static_cast<int>(Code(options, 0));
    const int32_t side = IntArg(command, kArgVariable);
    const ReadTarget target{self, mode == kIndirect ? self.ResolveNumberArg(side) : side,
                            static_cast<int>(Code(options, kAssignmentShift))};
    const int32_t dataArg = IntArg(command, kArgData);
    const int32_t fieldArg = IntArg(command, kArgField);
    if (dataArg == kNameMarker && fieldArg == kNameMarker) {
        ReadName(target, ByName(command, options, kTypeByName), cell.t, database->TypeName(cell.t),
                 u"DB読込 ERROR7：変数を格納すべき場所に文字列を代入しようとしました (タイプ名を%dに)");
        return;
    }
    if (fieldArg == kNameMarker) {
        ReadName(target, ByName(command, options, kDataByName), cell.d, database->DataName(cell.t, cell.d, 0),
                 u"DB読込 ERROR7：変数を格納すべき場所に文字列を代入しようとしました (データ名を%dに)");
        return;
    }
    if (dataArg == kNameMarker) {
        ReadName(target, ByName(command, options, kFieldByName), cell.f,
                 ExpandFieldNumbers(database->FieldName(cell.t, cell.f), fieldArgument),
                 u"DB読込 ERROR7：変数を格納すべき場所に文字列を代入しようとしました (項目名を%dに)");
        return;
    }
    if (dataArg == kCountMarker || fieldArg == kCountMarker) {
        ReadCount(target, command, databaseCode, *database, cell.t);
        return;
    }
    int32_t number = 0;
    if (!CheckCell(cell, false, CellBase(databaseCode), &number)) return;
    if (IsNumericVariable(number)) {
        if (!IsNumericVariable(target.variable)) {
            Report(GetLocalizedText(u"DB読込 ERROR6：文字列を格納すべき場所に変数を代入しようとしました"),
                   platform::FormatText(GetLocalizedText(u"代入先 %d 代入元 %d"), target.variable, number));
            return;
        }
        target.StoreCombined(self.ResolveNumberArg(number));
        return;
    }
    if (IsNumericVariable(target.variable)) {
        Report(platform::FormatText(
            GetLocalizedText(u"DB読込 ERROR7：変数を格納すべき場所に文字列を代入しようとしました (%dを%dに)"), number,
            target.variable));
        return;
    }
    target.StoreText(self.CompileText(self.ResolveStringArg(number)));
}

// ---- Commands 251 and 252 ----

// Type and first data number of commands 251 and 252, by number or by name; false after a
// missing name's message.
bool ResolveTypeAndData(EventInterpreter& self, const EventCommand& command, uint32_t options, int database,
                        CellAddress& cell) {
    cell.t = self.ResolveNumberArg(IntArg(command, kArgType));
    cell.d = self.ResolveNumberArg(IntArg(command, kArgData));
    return ResolveNames(command, options, database, cell, false);
}

// The folder a written file lies below: the per-game Documents folder for a "<<MYGAMES>>" path,
// else the game's folder (which is the program's folder when the game runs).
std::string ExportBaseFolder(const std::string& path, const std::string& title) {
    constexpr int kExpandBaseFolder = 1;
    constexpr int kExpandIsMyGames = 4;
    return ExpandMyGamesPath(path, title, kExpandIsMyGames) == "1" ? ExpandMyGamesPath(path, title, kExpandBaseFolder)
                                                                   : BasePath;
}

void ExportCsv(Database& database, const std::string& path, const CellAddress& cell, int count) {
    constexpr int kExpandRelative = 2;
    const std::string& title = TheBasicSettings.GameTitle();
    // Entries past the last one are not written; from beyond it only the header row is.
    const int64_t available = int64_t{database.DataCount(cell.t)} - cell.d;
    const int rows = static_cast<int>(std::clamp<int64_t>(std::min<int64_t>(count, available), 0, count));
    const std::string base = ExportBaseFolder(path, title);
    const std::string relative = ExpandMyGamesPath(path, title, kExpandRelative);
    const WriteCheck check = CheckGameWrite(base + relative);
    if (!check.Allowed()) {
        ReportRefusedWrite(path, ExecutionPositionText(), false, check.verdict);
        return;
    }
    CreatePathDirectories(relative, base);
    if (!ExportDatabaseCsv(database, check.real, cell.t, cell.d, rows)) {
        Report(GetLocalizedText(u"【テキスト出力】 ファイルを出力できませんでした。"),
               GetLocalizedText(u"フォルダが存在しないか、アクセス制限されている可能性があります"));
        platform::ForgetGamePathCache();
        return;
    }
    // Also a save file's bytes, when the event names one.
    constexpr int kExpandPath = 0;
    ForgetChangedGameFile(ExpandMyGamesPath(path, title, kExpandPath));
}

void ImportCsv(Database& database, const std::string& path, const CellAddress& cell, int count) {
    constexpr int kExpandPath = 0;
    const std::string file = ExpandMyGamesPath(path, TheBasicSettings.GameTitle(), kExpandPath);
    const int64_t entries = database.DataCount(cell.t);
    if (int64_t{cell.d} + count >= entries) {
        // The rows the file holds decide how far the type grows, never past the entries every
        // other path allows.
        const int rows = ImportDatabaseCsv(database, file, cell.t, cell.d, count, false);
        const int64_t needed = std::min<int64_t>(int64_t{cell.d} + rows, kMaxDatabaseEntries);
        if (int64_t{cell.d} + rows >= entries && needed > entries && cell.d < kMaxDatabaseEntries) {
            database.SetDataCount(cell.t, static_cast<int>(needed));
            CommonEventListsShapeChanged();
        }
    }
    ImportDatabaseCsv(database, file, cell.t, cell.d, count, true);
}

}  // namespace

bool CmdDatabase(EventInterpreter& self, const EventCommand& command) {
    const uint32_t options = static_cast<uint32_t>(IntArg(command, kArgOptions));
    CellAddress cell;
    cell.t = self.ResolveNumberArg(IntArg(command, kArgType));
    cell.d = self.ResolveNumberArg(IntArg(command, kArgData));
    cell.f = self.ResolveNumberArg(IntArg(command, kArgField));
    // "\d[k]" in a field name counts from the field number the command gives, before any name.
    const int fieldArgument = cell.f;
    if (!ResolveNames(command, options, static_cast<int>(Code(options, kDatabaseShift)), cell, true)) return true;
    switch (Code(options, kDirectionShift)) {
        case kWrite:
            WriteCell(self, command, options, cell);
            break;
        case kRead:
            ReadCell(self, command, options, cell, fieldArgument);
            break;
        default:
            break;
    }
    return true;
}

bool CmdDatabaseCsv(EventInterpreter& self, const EventCommand& command) {
    const uint32_t options = static_cast<uint32_t>(IntArg(command, kArgOptions));
    const int databaseCode = static_cast<int>(Code(options, kDatabaseShift));
    Database* database = DatabaseOf(databaseCode);
    if (database == nullptr) {
        Report(GetLocalizedText(u"DB操作：CSV読み書き\u3000データベース指定がおかしいです"));
        return true;
    }
    CellAddress cell;
    if (!ResolveTypeAndData(self, command, options, databaseCode, cell)) return true;
    // Negative numbers are reported and refused: no entry before the first can be read or written.
    if (ReportNegativeTypeOrData(cell, false)) return true;
    const int count = self.ResolveNumberArg(IntArg(command, kArgVariable));
    if (count <= 0) return true;
    const std::string path = CompiledTextToSource(self.CompileText(StringArg(command, kStringPath)));
    if (!IsSafeRelativePath(path)) {
        Report(GetLocalizedText(u"エラー：ゲームフォルダ外部にはファイル出力/読込はできません([./]も使えません)"),
               path);
        return true;
    }
    if (Code(options, kDirectionShift) == kExport)
        ExportCsv(*database, path, cell, count);
    else if (Code(options, kDirectionShift) == kImport)
        ImportCsv(*database, path, cell, count);
    return true;
}

bool CmdDatabaseInsertRemove(EventInterpreter& self, const EventCommand& command) {
    const uint32_t options = static_cast<uint32_t>(IntArg(command, kArgOptions));
    if (Code(options, kDatabaseShift) != kVariableDb) {
        Report(GetLocalizedText(u"DB操作：データの挿入/抜き取り\u3000CDB以外のデータベース操作はできません"));
        return true;
    }
    CellAddress cell;
    if (!ResolveTypeAndData(self, command, options, kVariableDb, cell)) return true;
    // The operations refuse negative numbers themselves; the messages say why nothing happened.
    ReportNegativeTypeOrData(cell, false);
    const int count = self.ResolveNumberArg(IntArg(command, kArgVariable));
    const int entries = VariableDatabase.DataCount(cell.t);
    switch (Code(options, kDirectionShift)) {
        case kInsert: {
            // An insertion past the last entry first grows the type to it: the room left counts
            // from there.
            const int room = kMaxDatabaseEntries - std::max(entries, cell.d);
            const int inserted = std::min(count, room);
            if (count <= 0 || inserted <= 0) break;
            if (InsertVariableDatabaseData(cell.t, cell.d, inserted)) {
                ShiftDatabaseDataIndex(kVariableDb, cell.t, cell.d, inserted);
                CommonEventListsShapeChanged();
            }
            break;
        }
        case kRemove: {
            const int removed = static_cast<int>(std::min<int64_t>(count, int64_t{entries} - cell.d));
            if (count <= 0 || removed <= 0) break;
            if (RemoveVariableDatabaseData(cell.t, cell.d, removed)) {
                ShiftDatabaseDataIndex(kVariableDb, cell.t, cell.d, -removed);
                CommonEventListsShapeChanged();
            }
            break;
        }
        case kCopy: {
            const int to = std::max(count, 0);
            if (CopyVariableDatabaseData(cell.t, to, cell.d)) {
                if (to >= entries) CommonEventListsShapeChanged();
            } else {
                Report(platform::FormatText(
                    GetLocalizedText(u"DB操作：データのコピーに失敗しました タイプ%d データ%d → データ%d"), cell.t,
                    cell.d, to));
            }
            break;
        }
        default:
            break;
    }
    return true;
}
