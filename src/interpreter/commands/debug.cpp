#include "interpreter/commands/debug.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "catalogue/message_catalogue.h"
#include "core/running_position.h"
#include "data/compiled_text.h"
#include "data/text_encoding.h"
#include "interpreter/argument_resolution.h"
#include "interpreter/command_arguments.h"
#include "pictures/picture.h"
#include "platform/crt.h"
#include "platform/message_box.h"
#include "services/debug_log_window.h"

namespace {

// Directives at the start of a debug text: a message box, and the watch lists. A watch directive
// starts watching with "ON=" before its number; "OFF=", or neither, stops.
constexpr std::string_view kMessageBoxDirective = "MessageBox:";
constexpr std::string_view kPictureWatchDirective = "PictureWatch:";
constexpr std::string_view kValueWatchDirective = "ValWatch:";
constexpr std::string_view kWatchOn = "ON=";
constexpr std::string_view kWatchOff = "OFF=";
constexpr const char* kMessageBoxCaption = "Message";

// The text after `prefix` when the text begins with it.
std::optional<std::string> AfterPrefix(const std::string& text, std::string_view prefix) {
    if (text.compare(0, prefix.size(), prefix) != 0) return std::nullopt;
    return text.substr(prefix.size());
}

// Compiled as message text for the running event, so that its escapes are replaced.
struct WatchDirective {
    bool start = false;
    int32_t number = 0;
};

WatchDirective ReadWatchDirective(const EventInterpreter& self, std::string rest) {
    WatchDirective directive;
    if (std::optional<std::string> on = AfterPrefix(rest, kWatchOn)) {
        directive.start = true;
        rest = *on;
    } else if (std::optional<std::string> off = AfterPrefix(rest, kWatchOff)) {
        rest = *off;
    }
    directive.number = platform::CrtAtoi(self.CompileText(rest));
    return directive;
}

// A watch line goes into the log only while its window is open; the log counts as changed
// either way.
void LogWatchChange(const char16_t* format, int32_t number) {
    if (DebugWindowOpen != 0) AppendDebugLogLine(platform::FormatText(GetLocalizedText(format), number));
    DebugLogChanged = 1;
}

void WatchPicture(const EventInterpreter& self, const std::string& rest) {
    const WatchDirective directive = ReadWatchDirective(self, rest);
    if (directive.start)
        WatchedPictures.insert(directive.number);
    else
        WatchedPictures.erase(directive.number);
    LogWatchChange(directive.start ? u"# 開始 ﾋﾟｸﾁｬ番号監視 %d" : u"# 終了 ﾋﾟｸﾁｬ番号監視 %d", directive.number);
}

void WatchVariable(const EventInterpreter& self, const std::string& rest) {
    const WatchDirective directive = ReadWatchDirective(self, rest);
    if (ThisEventStoreRefused(self, directive.number)) return;
    const int32_t number = RebaseVariableNumber(directive.number, self.mapEventId, self.commonEventId);
    // The list is a set: a number is in it once.
    std::erase(WatchedVariables, number);
    if (directive.start) WatchedVariables.push_back(number);
    LogWatchChange(directive.start ? u"# 開始 変数監視=> %d" : u"# 停止 変数監視=> %d", number);
}

}  // namespace

bool CmdDebugText(EventInterpreter& self, const EventCommand& command) {
    const std::string& text = StringArg(command, 0);
    if (std::optional<std::string> message = AfterPrefix(text, kMessageBoxDirective)) {
        // The box shows plain text: control sequences of the compiled text have no meaning there.
        platform::ShowMessageBox(kMessageBoxCaption, CompiledTextToPlain(self.CompileText(*message)));
    }
    if (std::optional<std::string> rest = AfterPrefix(text, kPictureWatchDirective)) {
        WatchPicture(self, *rest);
        return true;
    }
    if (std::optional<std::string> rest = AfterPrefix(text, kValueWatchDirective)) {
        WatchVariable(self, *rest);
        return true;
    }
    if (DebugWindowOpen == 0) return true;
    // Line feeds become CR LF after the control sequences are gone, so that none is cut apart.
    const std::string plain = ReplaceAll(CompiledTextToPlain(self.CompileText(text)), "\n", "\r\n");
    AppendDebugLogLine(plain + " " + DebugLogPositionTag());
    return true;
}

bool CmdClearDebugText(EventInterpreter&, const EventCommand&) {
    if (DebugWindowOpen == 0) return true;
    DebugLogText.clear();
    DebugLogChanged = 1;
    return true;
}
