/*
 * Carries values between an interpreter's command arguments and the variable store. A number
 * argument below the literal limit stands for itself; a larger one is rebased with the running
 * event's ids to an absolute number, the store is aimed at a map through the shared
 * Variables.selfVariableMap, and only then is it read. Stores also refuse a this-event number when
 * no map event runs, and log a watched number before writing it. Move routes take the same path
 * while mapEventId is lent to the moved character.
 */
#include "interpreter/argument_resolution.h"

#include <string>

#include "catalogue/message_catalogue.h"
#include "core/error_front.h"
#include "core/running_position.h"
#include "data/basic_settings.h"
#include "data/text_encoding.h"
#include "interpreter/character_access.h"
#include "interpreter/command_arguments.h"
#include "interpreter/escape_sources.h"
#include "interpreter/event_interpreter.h"
#include "interpreter/variable_number.h"
#include "interpreter/variable_store.h"
#include "platform/crt.h"
#include "services/debug_log_window.h"
#include "text/escape_compiler.h"

// Compared with rebased numbers, so an entry has to be absolute to match. A number listed twice is
// logged twice per store.
std::vector<int32_t> WatchedVariables;

namespace VN = VariableNumber;

namespace {

// Common events of games from this data version address the current map's self variables; older
// games, and map events always, address the map the list was started on.
constexpr int kCommonEventsUseCurrentMapVersion = 317;
// From this data version a move route keeps the numbers it can read itself when it runs.
constexpr int kRoutesReadVariablesVersion = 325;
// Route steps whose argument 0 is never a variable number.
constexpr uint8_t kRouteCodeLiteralFirstA = 28;
constexpr uint8_t kRouteCodeLiteralFirstB = 55;

bool InThisEventBand(int32_t number) {
    return number >= VN::ThisEventSelf && number < VN::ThisEventSelf + VN::SeriesStride;
}

// Appends the watch lines of a store to the debug log.
void LogWatchedStore(int32_t number, const std::string& valueText, bool isString) {
    for (int32_t watched : WatchedVariables) {
        if (watched != number) continue;
        // The translated text must keep "%d = %s" exactly: the string branch cuts that piece out
        // and appends number and value itself, the number branch fills it in.
        std::string line = GetLocalizedText(u"# ValWatch=>  %d = %s");
        if (isString)
            line = ReplaceAll(line, "%d = %s", "") + IntToText(number) + " = " + valueText;
        else
            line = platform::FormatText(line.c_str(), number, valueText.c_str());
        AppendDebugLogLine(line + "\r\n     " + DebugLogPositionTag());
    }
}

}  // namespace

// The last digits pick the variable and the id picks the block. With map event 12, a this-event
// number ending in 3 becomes MapSelf + 123; with common event 4, a number ending in 07 becomes
// CommonSelf + 407.
int32_t RebaseVariableNumber(int32_t number, int mapEvent, int commonEvent, bool thisEventBand) {
    // Ids are small, but computed in 64 bits so that no id can overflow the sum.
    if (thisEventBand && InThisEventBand(number))
        return static_cast<int32_t>(VN::MapSelf + int64_t{10} * mapEvent + number % 10);
    if (number >= VN::ThisCommonSelf && number < VN::ThisCommonSelfEnd)
        return static_cast<int32_t>(VN::CommonSelf + int64_t{100} * commonEvent + number % 100);
    if (number >= VN::ThisCharacterProperty && number < VN::ThisCharacterPropertyEnd)
        return static_cast<int32_t>(VN::EventProperty + int64_t{10} * mapEvent + number % 10);
    return number;
}

namespace {

// Aims the store at the map whose self variables this interpreter means.
void ChooseSelfVariableMap(const EventInterpreter& interpreter) {
    // In this case the store keeps the map it is already aimed at.
    if (interpreter.commonEventId != -1 && TheBasicSettings.DataVersion() >= kCommonEventsUseCurrentMapVersion) return;
    Variables.selfVariableMap = interpreter.mapId;
}

}  // namespace

bool ThisEventStoreRefused(const EventInterpreter& interpreter, int32_t number) {
    // Takes the number as the command gave it, since a rebased one has left the band. Event id -1
    // would turn digit 3 into MapSelf - 7, below the map self variables.
    if (!InThisEventBand(number) || interpreter.mapEventId != -1) return false;
    ShowErrorPopup(false,
                   platform::FormatText(GetLocalizedText(
                                            u"マップEvのセルフ変数に格納しようとしましたが、呼出元マップEvがありませんでした => %d"),
                                        number),
                   ExecutionPositionText(), "");
    return true;
}

int EventInterpreter::ResolveNumberArg(int number) {
    if (number < VN::LiteralEnd) return number;
    int32_t absolute = RebaseVariableNumber(number, mapEventId, commonEventId);
    // selfVariableMap is shared by all interpreters, so it is set again right before each access.
    ChooseSelfVariableMap(*this);
    return GetNumberVariable(absolute);
}

std::string EventInterpreter::CompileText(const std::string& text, bool substitutionOnly) const {
    return CompileMessageText(mapEventId, commonEventId, mapId, substitutionOnly, false, nullptr, nullptr, false, text,
                              GameEscapeSources());
}

// Has no literal case: even a small number is looked up as a string variable.
std::string EventInterpreter::ResolveStringArg(int number) {
    int32_t absolute = RebaseVariableNumber(number, mapEventId, commonEventId, false);
    ChooseSelfVariableMap(*this);
    return GetStringVariable(absolute);
}

void EventInterpreter::StoreNumber(int number, int value) {
    if (ThisEventStoreRefused(*this, number)) return;
    // The watch test, the log and the write all use this one absolute number.
    int32_t absolute = RebaseVariableNumber(number, mapEventId, commonEventId);
    if (IsWatchedStore(absolute)) LogWatchedStore(absolute, IntToText(value), false);
    ChooseSelfVariableMap(*this);
    SetNumberVariable(absolute, value);
}

void EventInterpreter::StoreString(int number, const std::string& text) {
    if (ThisEventStoreRefused(*this, number)) return;
    int32_t absolute = RebaseVariableNumber(number, mapEventId, commonEventId);
    if (IsWatchedStore(absolute)) LogWatchedStore(absolute, text, true);
    ChooseSelfVariableMap(*this);
    SetStringVariable(absolute, text);
}

// Works on its own copy of the route, so the caller's steps keep their relative numbers.
MoveRoute EventInterpreter::RebaseRouteSelfVariables(MoveRoute route) {
    const int runningEvent = mapEventId;
    if (currentCommand != nullptr && IntArgumentCount(*currentCommand) > 1) {
        if (const Game_Character* target = FindCharacter(IntArg(*currentCommand, 1)))
            mapEventId = CharacterEventId(*target);
    }
    const bool routeReadsVariables = TheBasicSettings.DataVersion() >= kRoutesReadVariablesVersion;
    for (MoveCommand& step : route.commands) {
        for (size_t k = 0; k < step.arguments.size(); ++k) {
            if (k == 0 && (step.code == kRouteCodeLiteralFirstA || step.code == kRouteCodeLiteralFirstB)) continue;
            int32_t& argument = step.arguments[k];
            if (!routeReadsVariables) {
                // Older data gets plain values, fixed at the moment the command runs.
                argument = ResolveNumberArg(argument);
            } else if (InThisEventBand(argument)) {
                // The target's own self variable, which the route reads when it runs.
                argument =
                    static_cast<int32_t>(argument + int64_t{10} * mapEventId - (VN::ThisEventSelf - VN::MapSelf));
            } else if (!(argument >= VN::MapSelf && argument < VN::ThisEventSelf) &&
                       !(argument >= VN::Normal && argument < VN::SeriesEnd)) {
                // Literals come back unchanged; other numbers outside the two kept ranges are read
                // now.
                argument = ResolveNumberArg(argument);
            }
        }
    }
    // Later arguments of the running event would otherwise be rebased to the moved character.
    mapEventId = runningEvent;
    return route;
}
