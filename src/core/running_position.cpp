/*
 * Builds two position texts from the noted ids and line. The error text prefers the registered
 * source and falls back to the running values; the debug log tag reads the running values alone,
 * so the two can name different places.
 */
#include "core/running_position.h"

#include <utility>

#include "catalogue/message_catalogue.h"
#include "platform/crt.h"

int RunningMapEventId = -1;
int RunningCommonEventId = -1;
int RunningLine = 0;

namespace {

InterpreterPositionSource RegisteredPositionSource = nullptr;

}  // namespace

void SetInterpreterPositionSource(InterpreterPositionSource source) { RegisteredPositionSource = source; }

std::string ExecutionPositionText() {
    InterpreterPosition position{RunningMapEventId, RunningCommonEventId, RunningLine, {}};
    if (RegisteredPositionSource != nullptr) {
        InterpreterPosition current;
        // The source fills a separate object, so one that writes to it and then answers false
        // leaves the fallback position intact.
        if (RegisteredPositionSource(current)) position = std::move(current);
    }
    std::string text = GetLocalizedText(u"処理地点:【");
    if (position.mapEventId != -1) text += platform::FormatText(GetLocalizedText(u"マップEv %d "), position.mapEventId);
    if (position.commonEventId != -1)
        text += platform::FormatText(GetLocalizedText(u"コモンEv %d "), position.commonEventId);
    text += platform::FormatText(GetLocalizedText(u"行 %d 】"), position.line);
    if (!position.callers.empty()) text += "       <=[ " + position.callers + " ]";
    return text;
}

std::string DebugLogPositionTag() {
    std::string tag = "-->[";
    // Unlike the next two, this format is not looked up and reads the same in both languages.
    if (RunningMapEventId != -1) tag += platform::FormatText("MapEv%d/", RunningMapEventId);
    if (RunningCommonEventId != -1) tag += platform::FormatText(GetLocalizedText(u"ｺﾓﾝ%d/"), RunningCommonEventId);
    tag += platform::FormatText(GetLocalizedText(u"%d行]"), RunningLine);
    return tag;
}
