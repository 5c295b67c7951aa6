#include "interpreter/execution_position.h"

#include "catalogue/message_catalogue.h"
#include "data/text_encoding.h"
#include "interpreter/event_interpreter.h"
#include "platform/crt.h"
#include "shell/shell_state.h"

namespace {

// The line an interpreter shows: a caller waiting for its child shows the call command.
int ChainLine(const EventInterpreter& interpreter) {
    return interpreter.children.empty() ? interpreter.pc : interpreter.pc - 1;
}

std::string ChainEntry(const EventInterpreter& interpreter) {
    const bool mapEvent = interpreter.mapEventId != -1;
    const bool commonEvent = interpreter.commonEventId != -1;
    return platform::FormatText("%s%s%s%s%s line%d", mapEvent ? "Ev" : "",
                                mapEvent ? IntToText(interpreter.mapEventId) : "", mapEvent ? " " : "",
                                commonEvent ? "Common" : "", commonEvent ? IntToText(interpreter.commonEventId) : "",
                                ChainLine(interpreter));
}

}  // namespace

std::string ExecutionPositionText() {
    const EventInterpreter* current = ShellState.CurrentInterpreter;
    const int mapEvent = current ? current->mapEventId : RunningMapEventId;
    const int commonEvent = current ? current->commonEventId : RunningCommonEventId;
    const int line = current ? current->pc : RunningLine;
    std::string text = GetLocalizedText(u"処理地点:【");
    if (mapEvent != -1) text += platform::FormatText(GetLocalizedText(u"マップEv %d "), mapEvent);
    if (commonEvent != -1) text += platform::FormatText(GetLocalizedText(u"コモンEv %d "), commonEvent);
    text += platform::FormatText(GetLocalizedText(u"行 %d 】"), line);
    if (current != nullptr && current->parent != nullptr)
        text += "       <=[ " + ReplaceAll(CallChainText(current->parent, true), "\r\n", "") + " ]";
    return text;
}

std::string CallChainText(const EventInterpreter* interpreter, bool innermostFirst) {
    if (interpreter == nullptr) return {};
    std::string text;
    if (innermostFirst) {
        for (const EventInterpreter* at = interpreter; at != nullptr; at = at->parent) {
            if (at != interpreter) text += " <- \r\n";
            text += ChainEntry(*at);
        }
        return text;
    }
    const EventInterpreter* outermost = interpreter;
    while (outermost->parent != nullptr) outermost = outermost->parent;
    for (const EventInterpreter* at = outermost;; at = &at->children.front()) {
        if (at != outermost) text += " -> \r\n";
        text += ChainEntry(*at);
        if (at->children.empty()) break;
    }
    return text;
}

std::string DebugLogPositionTag() {
    std::string tag = "-->[";
    if (RunningMapEventId != -1) tag += platform::FormatText("MapEv%d/", RunningMapEventId);
    if (RunningCommonEventId != -1) tag += platform::FormatText(GetLocalizedText(u"ｺﾓﾝ%d/"), RunningCommonEventId);
    tag += platform::FormatText(GetLocalizedText(u"%d行]"), RunningLine);
    return tag;
}
