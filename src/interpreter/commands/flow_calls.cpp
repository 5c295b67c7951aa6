// Calls of other command lists: a common event (with arguments and a return value) or a page of a
// map event runs in a child interpreter of the caller, which waits until the child has ended; a
// common event can also be called by its name, and an older import form inserts the common
// events of a ".common" file first. The reservation command makes the main interpreter run a
// common event next, or a map event start.
//
// Every kind of call nests one more level of interpreters, and each level runs inside its
// caller's Run on the main thread's stack: a call from deeper than kMaxCallDepth is refused.
#include <algorithm>
#include <map>
#include <string>
#include <type_traits>

#include "catalogue/message_catalogue.h"
#include "core/error_front.h"
#include "core/run_values.h"
#include "core/running_position.h"
#include "data/basic_settings.h"
#include "data/common_event.h"
#include "data/paths.h"
#include "interpreter/argument_resolution.h"
#include "interpreter/character_access.h"
#include "interpreter/command_arguments.h"
#include "interpreter/commands/flow.h"
#include "interpreter/variable_number.h"
#include "interpreter/variable_store.h"
#include "map/game_event.h"
#include "platform/crt.h"
#include "state/shell_state.h"

std::map<std::string, int> ImportedCommonEventFiles;

namespace VN = VariableNumber;

namespace {

// Targets of the call and reserve commands (argument 1): map events below the first, common
// event c at 500,000 + c, and from 600,000 on the caller's own common event + value - 600,100.
constexpr int32_t kCommonEventTarget = 500000;
constexpr int32_t kRelativeTarget = 600000;
constexpr int32_t kRelativeTargetBase = 600100;
constexpr int32_t kThisEvent = -1;
// The call options (argument 2): the number of number and of string arguments, which string
// arguments are texts of the command, the name's escapes and the wish for a return value. The
// arguments follow from argument 3 on: the numbers, the string variables, the receiving variable.
constexpr int32_t kNumberArgumentMask = 15;
constexpr int kStringArgumentShift = 4;
constexpr int32_t kStringArgumentMask = 15;
constexpr int kTextArgumentShift = 12;
constexpr int kTextArgumentBits = 8;
constexpr int32_t kExpandName = 0x100;
constexpr int32_t kWantsReturn = 1 << 24;
constexpr size_t kFirstCallArgument = 3;
// A called common event receives its string arguments from self variable 5 on.
constexpr int kFirstStringSelf = VN::CommonSelfStringFirst;
// A call from deeper than this is refused.
constexpr int kMaxCallDepth = 500;
// Map-event pages: from this data version a page argument from this value on holds a variable
// number minus 1 (whose value minus 1 is the page), and the active page is chosen again before
// it is called.
constexpr int kPageByVariableVersion = 323;
constexpr int32_t kPageVariableFrom = 999999;
// A call by a name with this in it inserts the common events of that import file first.
constexpr std::string_view kImportMark = ".common";

// Growing CommonEventList moves its records, and a moved vector keeps its elements where they
// are: the lists that interpreters run in place (the caller's, its callers', the parallel common
// events') stay valid while an import grows the list.
static_assert(std::is_nothrow_move_constructible_v<CommonEventRecord>);
static_assert(std::is_nothrow_move_constructible_v<std::vector<int32_t>>);

bool IsCommonEvent(int64_t number) {
    return number >= 0 && number < static_cast<int64_t>(CommonEventList.size());
}

// The common event a target from 500,000 on names.
int64_t CommonEventOfTarget(const EventInterpreter& self, int32_t target) {
    if (target < kRelativeTarget) return int64_t{target} - kCommonEventTarget;
    const int64_t last = static_cast<int64_t>(CommonEventList.size()) - 1;
    return std::clamp<int64_t>(int64_t{self.commonEventId} + target - kRelativeTargetBase, 0,
                               std::max<int64_t>(last, 0));
}

void ShowTestPlayError(const std::string& detail) {
    if (TestPlay != 0) ShowErrorPopup(false, GetLocalizedText(u"【テストプレイ専用エラー】"), detail, "");
}

// Refuses a call from deeper than the limit, naming what was not called.
bool RefusedForDepth(const EventInterpreter& self, const std::string& callee) {
    if (self.callDepth <= kMaxCallDepth) return false;
    ShowErrorPopup(
        false,
        GetLocalizedText(
            u"【エラー】コモンイベント呼び出しが500階層を超えたため、以下のイベントは呼び出されませんでした。"),
        callee, ExecutionPositionText());
    return true;
}

std::string CommonEventCallee(int number) {
    return platform::FormatText(GetLocalizedText(u"コモンイベント %d [%s]"), number,
                                CommonEventList[static_cast<size_t>(number)].name.c_str());
}

std::string MapEventCallee(const Game_Event& event) {
    return platform::FormatText(GetLocalizedText(u"マップEv %d "), event.characterId) + "[" + EventName(event) + "]";
}

// A child that runs before its caller goes on, one level deeper.
EventInterpreter& AddChild(EventInterpreter& self) {
    EventInterpreter& child = self.children.emplace_back();
    child.parent = &self;
    child.isParallel = self.isParallel;
    child.callDepth = self.callDepth + 1;
    return child;
}

// The page a map-event call names; negative: the active page; beyond every page when the stored
// variable number cannot exist.
int64_t PageOfCall(EventInterpreter& self, const EventCommand& command) {
    const int32_t stored = IntArg(command, 2);
    if (TheBasicSettings.DataVersion() < kPageByVariableVersion) return self.ResolveNumberArg(stored);
    if (stored < kPageVariableFrom) return stored;
    if (stored == INT32_MAX) return INT64_MAX;
    return int64_t{self.ResolveNumberArg(stored + 1)} - 1;
}

// Whether the calling chain runs in the event's own interpreter (its parallel page): choosing the
// event's page again may replace that interpreter while it runs, so its page stays as the last
// refresh chose it.
bool RunsInEventsOwnInterpreter(const EventInterpreter& self, int id) {
    const EventInterpreter* root = &self;
    while (root->parent != nullptr) root = root->parent;
    return root->isParallel != 0 && root->mapEventId == id;
}

void CallMapEventPage(EventInterpreter& self, const EventCommand& command, int32_t target) {
    const int id = target == kThisEvent ? self.mapEventId : target;
    const int64_t page = PageOfCall(self, command);
    Game_Event* event = FindMapEvent(id);
    if (event == nullptr || page >= EventPageCount(*event)) {
        const int shownPage = static_cast<int>(std::clamp<int64_t>(page, INT32_MIN, INT32_MAX));
        ShowTestPlayError(platform::FormatText(GetLocalizedText(u"存在しないマップEv%d,ページ%dを呼び出そうとしました"),
                                               id, shownPage));
        return;
    }
    if (RefusedForDepth(self, MapEventCallee(*event))) return;
    if (page < 0 && TheBasicSettings.DataVersion() >= kPageByVariableVersion && !RunsInEventsOwnInterpreter(self, id))
        RefreshCharacter(*event, 0);
    EventInterpreter& child = AddChild(self);
    child.ownCommands = page < 0 ? EventCommandList(*event) : EventPageCommands(*event, static_cast<int>(page));
    child.Start(child.ownCommands, id, -1);
}

// Writes the arguments into the callee's self variables, starts it in a child and notes where
// its return value goes.
void StartCommonEventCall(EventInterpreter& self, const EventCommand& command, int callee) {
    const int32_t options = IntArg(command, 2);
    const int numbers = options & kNumberArgumentMask;
    const int strings = (options >> kStringArgumentShift) & kStringArgumentMask;
    const int32_t selfBase = VN::CommonSelf + callee * VN::CommonSelfCount;
    for (int i = 0; i < numbers; ++i)
        SetNumberVariable(selfBase + i,
                          self.ResolveNumberArg(IntArg(command, kFirstCallArgument + static_cast<size_t>(i))));
    for (int k = 0; k < strings; ++k) {
        const bool isText = k < kTextArgumentBits && ((options >> (kTextArgumentShift + k)) & 1) != 0;
        const std::string text =
            isText ? self.CompileText(StringArg(command, static_cast<size_t>(k + 1)))
                   : self.ResolveStringArg(IntArg(command, kFirstCallArgument + static_cast<size_t>(numbers + k)));
        SetStringVariable(selfBase + kFirstStringSelf + k, text);
    }

    EventInterpreter& child = AddChild(self);
    child.isMain = self.isMain;
    child.Start(CommonEventList[static_cast<size_t>(callee)].commands, self.mapEventId, callee);

    const int32_t returnField = CommonEventList[static_cast<size_t>(callee)].returnSelfVariable;
    if ((options & kWantsReturn) == 0 || returnField < 0 || returnField >= VN::CommonSelfCount) {
        self.returnTarget = 0;
        return;
    }
    const int32_t receiver = IntArg(command, kFirstCallArgument + static_cast<size_t>(numbers + strings));
    if (receiver >= VN::ThisEventSelf && receiver < VN::ThisEventSelf + VN::SeriesStride && self.mapEventId == -1) {
        ShowErrorPopup(false,
                       platform::FormatText(
                           GetLocalizedText(
                               u"マップEvのセルフ変数に格納しようとしましたが、呼出元マップEvがありませんでした => %d"),
                           receiver),
                       ExecutionPositionText(), "");
        return;
    }
    self.returnTarget = RebaseVariableNumber(receiver, self.mapEventId, self.commonEventId);
    self.returnSource = selfBase + returnField;
}

// The first common event of an import file, inserted when the file was not inserted before; -1
// when the file cannot be inserted.
int InsertImportFile(const EventInterpreter& self, const std::string& name) {
    if (!self.isMain)
        ShowErrorPopup(false, GetLocalizedText(u"【エラー】並列イベント中では.commonファイルの読み込みはできません。"),
                       ExecutionPositionText(), "");
    if (TestPlay != 0)
        ShowErrorPopup(
            false,
            GetLocalizedText(
                u"【テストプレイ専用メッセージ】.commonファイル読み込み機能は2.00でサポート対象外になりました。"),
            GetLocalizedText(u"正常動作は保証できませんのでご了承ください"), "");
    if (!IsSafeRelativePath(name)) return -1;
    // A reload of the common events drops what files inserted: those files are inserted again.
    const int first = static_cast<int>(CommonEventList.size());
    std::erase_if(ImportedCommonEventFiles, [&](const auto& entry) { return entry.second >= first; });
    if (auto known = ImportedCommonEventFiles.find(name); known != ImportedCommonEventFiles.end()) return known->second;

    const int count = ImportCommonEvents(name, first);
    if (count < 0) return -1;
    const size_t events = CommonEventList.size();
    if (Variables.commonSelf.size() < events)
        Variables.commonSelf.resize(events, std::vector<int32_t>(VN::CommonSelfCount, 0));
    if (Variables.commonSelfStrings.size() < events)
        Variables.commonSelfStrings.resize(events, std::vector<std::string>(VN::CommonSelfStringCount));
    ImportedCommonEventFiles[name] = first;
    for (size_t number = static_cast<size_t>(first); number < events; ++number) {
        const std::string& eventName = CommonEventList[number].name;
        if (!eventName.empty()) CommonEventNameIndex[eventName] = static_cast<int>(number);
    }
    Variables.CompileCommonEventLists();
    return first;
}

}  // namespace

bool CmdCallCommonEvent(EventInterpreter& self, const EventCommand& command) {
    const int32_t target = self.ResolveNumberArg(IntArg(command, 1));
    if (target < kCommonEventTarget) {
        CallMapEventPage(self, command, target);
        return true;
    }
    const int64_t callee = CommonEventOfTarget(self, target);
    if (!IsCommonEvent(callee)) {
        ShowTestPlayError(platform::FormatText(GetLocalizedText(u"存在しないコモンEv%dを呼び出そうとしました"),
                                               static_cast<int>(std::clamp<int64_t>(callee, INT32_MIN, INT32_MAX))));
        return true;
    }
    if (RefusedForDepth(self, CommonEventCallee(static_cast<int>(callee)))) return true;
    StartCommonEventCall(self, command, static_cast<int>(callee));
    return true;
}

bool CmdCallCommonEventByName(EventInterpreter& self, const EventCommand& command) {
    std::string name = StringArg(command, 0);
    if ((IntArg(command, 2) & kExpandName) != 0)
        name = self.CompileText(name);
    int callee = -1;
    if (name.find(kImportMark) == std::string::npos) {
        auto found = CommonEventNameIndex.find(name);
        if (found == CommonEventNameIndex.end()) return true;
        callee = found->second;
    } else {
        callee = InsertImportFile(self, name);
        if (callee < 0) return true;
    }
    // The name index outlives a reload of the common events.
    if (!IsCommonEvent(callee)) {
        ShowTestPlayError(
            platform::FormatText(GetLocalizedText(u"存在しないコモンEv%dを呼び出そうとしました"), callee));
        return true;
    }
    if (RefusedForDepth(self, CommonEventCallee(callee))) return true;
    StartCommonEventCall(self, command, callee);
    return true;
}

bool CmdReserveEvent(EventInterpreter& self, const EventCommand& command) {
    const int32_t target = self.ResolveNumberArg(IntArg(command, 1));
    if (target >= kCommonEventTarget) {
        // A number that names no common event reserves nothing.
        const int64_t reserved = CommonEventOfTarget(self, target);
        if (IsCommonEvent(reserved)) ShellState.ReservedCommonEvent = static_cast<int>(reserved);
        return true;
    }
    if (Game_Event* event = FindMapEvent(target)) StartEvent(*event);
    return true;
}
