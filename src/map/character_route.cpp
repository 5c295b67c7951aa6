// The move-route interpreter: Game_Character::RunMoveRoute for forced routes (of any character)
// and the player's routes, Game_Event::MoveTypeCustom for an event page's own route, and the check
// of the variables a route uses when it is given to a character.
//
// A call runs the route's commands from routeIndex until one of them takes a step or a turn (the
// frame's movement), the route waits, or the route ends; every other command (settings, sounds,
// variables) runs in the same call and the next one follows at once.
#include <algorithm>
#include <cstdint>

#include "catalogue/message_catalogue.h"
#include "core/error_front.h"
#include "core/run_values.h"
#include "core/running_position.h"
#include "data/basic_settings.h"
#include "data/database.h"
#include "data/database_access.h"
#include "interpreter/event_interpreter.h"
#include "interpreter/variable_number.h"
#include "interpreter/variable_store.h"
#include "map/game_character.h"
#include "map/game_event.h"
#include "map/game_map_state.h"
#include "map/map_arithmetic.h"
#include "services/sound_manager.h"
#include "state/screen_state.h"

bool FollowerSpeedNoticePending = true;

namespace {

namespace VN = VariableNumber;

// The move-command codes.
enum RouteCode : int {
    kRouteMoveDown = 0,
    kRouteMoveLeft = 1,
    kRouteMoveRight = 2,
    kRouteMoveUp = 3,
    kRouteMoveLowerLeft = 4,
    kRouteMoveLowerRight = 5,
    kRouteMoveUpperLeft = 6,
    kRouteMoveUpperRight = 7,
    kRouteTurnDown = 8,
    kRouteTurnLeft = 9,
    kRouteTurnRight = 10,
    kRouteTurnUp = 11,
    kRouteTurnLowerLeft = 12,
    kRouteTurnLowerRight = 13,
    kRouteTurnUpperLeft = 14,
    kRouteTurnUpperRight = 15,
    kRouteMoveRandom = 16,
    kRouteMoveTowardPlayer = 17,
    kRouteMoveAwayFromPlayer = 18,
    kRouteMoveForward = 19,
    kRouteMoveBackward = 20,
    kRouteJump = 21,
    kRouteTurnRight90 = 22,
    kRouteTurnLeft90 = 23,
    kRouteTurnRandomSide = 24,
    kRouteTurnRandom = 25,
    kRouteTurnTowardPlayer = 26,
    kRouteTurnAwayFromPlayer = 27,
    kRouteSetVariable = 28,
    kRouteMoveSpeed = 29,
    kRouteMoveFrequency = 30,
    kRouteAnimSpeed = 31,
    kRouteStepAnimeOn = 32,
    kRouteStepAnimeOff = 33,
    kRouteWalkAnimeOn = 34,
    kRouteWalkAnimeOff = 35,
    kRouteDirectionFixOn = 36,
    kRouteDirectionFixOff = 37,
    kRouteThroughOn = 38,
    kRouteThroughOff = 39,
    kRouteAlwaysOnTopOn = 40,
    kRouteAlwaysOnTopOff = 41,
    kRouteGraphic = 44,
    kRouteOpacity = 45,
    kRouteSound = 46,
    kRouteWait = 47,
    kRouteHalfTileSteps = 48,
    kRouteWholeTileSteps = 49,
    kRouteRestPattern0 = 50,
    kRouteRestPattern1 = 51,
    kRouteRestPattern2 = 52,
    kRouteTowardCharacter = 53,
    kRouteTowardTile = 54,
    kRouteAddVariable = 55,
    kRouteRestPattern3 = 56,
    kRouteRestPattern4 = 57,
    kRouteAltitude = 58,
};

// What a command does to the route's progress.
enum class RouteStepKind { Step, Turn, Other };

// The system database type whose entries name the graphics of route command 44.
constexpr int kRouteGraphicType = 8;
// From this data version the resting-pattern commands also set the pattern shown.
constexpr int kRestPatternShownVersion = 306;
// The sound command plays its sound effect this way.
constexpr int kRouteSoundFade = 1;
constexpr int kRouteSoundSeTag = -1;
constexpr int kMaxOpacity = 255;

bool InBand(int32_t v, int32_t first, int32_t end) {
    return v >= first && v < end;
}
bool IsThisEventSelf(int32_t v) {
    return InBand(v, VN::ThisEventSelf, VN::ThisEventSelf + VN::SeriesStride);
}
bool IsThisCharacterProperty(int32_t v) {
    return InBand(v, VN::ThisCharacterProperty, VN::ThisCharacterPropertyEnd);
}
bool IsThisCommonSelf(int32_t v) {
    return InBand(v, VN::ThisCommonSelf, VN::ThisCommonSelfEnd);
}

// The character's own self variable n; ids are any 32-bit value from a save, so in 64 bits.
int32_t OwnSelfVariable(int32_t v, int32_t characterId) {
    return SaturateInt32(VN::MapSelf + int64_t{10} * characterId + v % 10);
}
int32_t OwnProperty(int32_t v, int32_t characterId) {
    return SaturateInt32(VN::EventProperty + int64_t{10} * characterId + v % 10);
}

// The running position names the route's command while a popup of the route is shown.
void ShowRoutePopup(const char16_t* message) {
    ShowErrorPopup(true, GetLocalizedText(message), ExecutionPositionText(), "");
}

const char16_t kCommonSelfInRoute[] = u"[動作指定]ではコモンセルフ変数を利用できません。";
const char16_t kSelfVariableOfParty[] = u"[動作指定]主人公あるいは仲間に対してはセルフ変数を利用できません。";
const char16_t kFollowerSpeed[] =
    u"[動作指定]ﾃｽﾄ専用ｴﾗｰ(初回のみ): 隊列ON時に仲間に対して「移動速度の設定」はできません(主人公の速度が使われます)。";

// One command of a route being carried out.
class RouteCommand {
public:
    // `event` is the event whose page route runs as its custom movement, null for a forced route
    // run by RunMoveRoute.
    RouteCommand(Game_Character& self, Game_Event* event, MoveCommand command)
        : self_(self), event_(event), command_(std::move(command)) {}

    // Rebases the arguments as the fetch of the command does.
    void RebaseAtFetch();
    // Carries the command out. `towardTargetFailed` is set when commands 53 and 54 found no
    // target to step toward.
    RouteStepKind Execute(bool& towardTargetFailed);

private:
    int32_t Argument(size_t k) const { return k < command_.arguments.size() ? command_.arguments[k] : 0; }
    // Value k: the argument as a literal or a variable. The custom route rebases this event's
    // self variables and properties once more as it reads (not for the value of 28 and 55).
    int32_t Value(size_t k) const;
    int32_t ValueAsStored(size_t k) const { return GetNumberVariable(Argument(k)); }
    // The variable that commands 28 and 55 write.
    int32_t Target() const;
    bool Custom() const { return event_ != nullptr; }
    // A step in a direction: the event's touch-checking step in a custom route.
    void Step(int direction);
    void SetRestPattern(int16_t value);

    Game_Character& self_;
    Game_Event* event_;
    MoveCommand command_;
};

void RouteCommand::RebaseAtFetch() {
    for (int32_t& v : command_.arguments) {
        if (!Custom()) {
            v = RebaseRouteArgument(v, self_.characterId);
        } else if (IsThisEventSelf(v)) {
            v = OwnSelfVariable(v, self_.characterId);
        } else if (IsThisCommonSelf(v)) {
            ShowRoutePopup(kCommonSelfInRoute);
            v = 0;
        }
    }
}

int32_t RouteCommand::Value(size_t k) const {
    int32_t v = Argument(k);
    if (Custom()) {
        if (IsThisEventSelf(v)) v = OwnSelfVariable(v, self_.characterId);
        if (IsThisCharacterProperty(v)) v = OwnProperty(v, self_.characterId);
    }
    return GetNumberVariable(v);
}

int32_t RouteCommand::Target() const {
    int32_t v = Argument(0);
    if (Custom()) {
        if (IsThisEventSelf(v)) v = OwnSelfVariable(v, self_.characterId);
        if (IsThisCharacterProperty(v)) v = OwnProperty(v, self_.characterId);
    }
    return v;
}

void RouteCommand::Step(int direction) {
    if (Custom())
        event_->TouchAndMoveInDirection(direction, true);
    else
        self_.MoveInDirection(direction, true);
}

void RouteCommand::SetRestPattern(int16_t value) {
    self_.restPattern = value;
    if (TheBasicSettings.DataVersion() >= kRestPatternShownVersion) self_.pattern = value;
}

RouteStepKind RouteCommand::Execute(bool& towardTargetFailed) {
    static constexpr int kStepDirections[8] = {kDirectionDown,      kDirectionLeft,      kDirectionRight,
                                               kDirectionUp,        kDirectionLowerLeft, kDirectionLowerRight,
                                               kDirectionUpperLeft, kDirectionUpperRight};
    Game_Character& c = self_;
    const int code = command_.code;
    if (code >= kRouteMoveDown && code <= kRouteMoveUpperRight) {
        Step(kStepDirections[code - kRouteMoveDown]);
        return RouteStepKind::Step;
    }
    if (code >= kRouteTurnDown && code <= kRouteTurnUpperRight) {
        c.TurnToward(kStepDirections[code - kRouteTurnDown]);
        return RouteStepKind::Turn;
    }
    switch (code) {
        case kRouteMoveRandom:
            if (Custom())
                event_->TouchAndMoveRandom();
            else
                c.MoveRandom();
            return RouteStepKind::Step;
        case kRouteMoveTowardPlayer:
            if (Custom())
                event_->TouchAndMoveTowardPlayer();
            else
                c.MoveTowardPlayer();
            return RouteStepKind::Step;
        case kRouteMoveAwayFromPlayer:
            c.MoveAwayFromPlayer();
            return RouteStepKind::Step;
        case kRouteMoveForward:
            if (Custom())
                event_->TouchAndMoveForward();
            else
                c.MoveForward();
            return RouteStepKind::Step;
        case kRouteMoveBackward:
            c.MoveBackward();
            return RouteStepKind::Step;
        case kRouteJump:
            c.Jump(Value(0), Value(1));
            return RouteStepKind::Step;
        case kRouteTowardCharacter:
            towardTargetFailed = !c.MoveTowardTarget(true, Value(0), 0);
            return RouteStepKind::Step;
        case kRouteTowardTile:
            towardTargetFailed = !c.MoveTowardTarget(false, Value(0), Value(1));
            return RouteStepKind::Step;
        case kRouteTurnRight90:
            c.TurnRight90();
            return RouteStepKind::Turn;
        case kRouteTurnLeft90:
            c.TurnLeft90();
            return RouteStepKind::Turn;
        case kRouteTurnRandomSide:
            c.TurnRandomSide();
            return RouteStepKind::Turn;
        case kRouteTurnRandom:
            c.TurnRandom();
            return RouteStepKind::Turn;
        case kRouteTurnTowardPlayer:
            c.TurnTowardPlayer();
            return RouteStepKind::Turn;
        case kRouteTurnAwayFromPlayer:
            c.TurnAwayFromPlayer();
            return RouteStepKind::Turn;
        case kRouteSetVariable:
            SetNumberVariable(Target(), Custom() ? ValueAsStored(1) : Value(1));
            CurrentMap.refreshRequested = 1;
            break;
        case kRouteAddVariable: {
            const int32_t target = Target();
            const int64_t added = int64_t{GetNumberVariable(target)} + (Custom() ? ValueAsStored(1) : Value(1));
            SetNumberVariable(target, SaturateInt32(added));
            CurrentMap.refreshRequested = 1;
            break;
        }
        // The speed settings take the stored number itself, never a variable.
        case kRouteMoveSpeed:
            c.moveSpeed = static_cast<int16_t>(Argument(0));
            break;
        case kRouteMoveFrequency:
            c.moveFrequency = static_cast<int16_t>(Argument(0));
            break;
        case kRouteAnimSpeed:
            c.animSpeed = static_cast<int16_t>(Argument(0));
            break;
        case kRouteStepAnimeOn:
        case kRouteStepAnimeOff:
            c.stepAnime = code == kRouteStepAnimeOn ? 1 : 0;
            break;
        case kRouteWalkAnimeOn:
        case kRouteWalkAnimeOff:
            c.walkAnime = code == kRouteWalkAnimeOn ? 1 : 0;
            break;
        case kRouteDirectionFixOn:
        case kRouteDirectionFixOff:
            c.directionFix = code == kRouteDirectionFixOn ? 1 : 0;
            break;
        case kRouteThroughOn:
        case kRouteThroughOff:
            c.through = code == kRouteThroughOn ? 1 : 0;
            break;
        case kRouteAlwaysOnTopOn:
        case kRouteAlwaysOnTopOff:
            c.alwaysOnTop = code == kRouteAlwaysOnTopOn ? 1 : 0;
            break;
        case kRouteGraphic:
            c.SetGraphic(GetDatabaseString(SystemDatabase, kRouteGraphicType, Value(0), 0));
            break;
        case kRouteOpacity:
            c.opacity = static_cast<int16_t>(std::clamp(Value(0), 0, kMaxOpacity));
            break;
        case kRouteSound:
            SoundManager.Play(kSoundSe, Value(0), kRouteSoundFade, 0, kRouteSoundSeTag);
            break;
        case kRouteWait:
            c.routeWait = Value(0);
            break;
        case kRouteHalfTileSteps:
        case kRouteWholeTileSteps:
            c.stepUnit = code == kRouteHalfTileSteps ? 1 : 2;
            break;
        case kRouteRestPattern0:
        case kRouteRestPattern1:
        case kRouteRestPattern2:
            SetRestPattern(static_cast<int16_t>(code - kRouteRestPattern0));
            break;
        case kRouteRestPattern3:
        case kRouteRestPattern4:
            SetRestPattern(static_cast<int16_t>(code - kRouteRestPattern3 + 3));
            break;
        case kRouteAltitude:
            c.altitude = Value(0);
            break;
        default:
            // 42, 43 and 59 and above do nothing.
            break;
    }
    return RouteStepKind::Other;
}

// The end of the route: a repeating route starts again; a forced one gives the interrupted route
// back.
void EndRoute(Game_Character& c) {
    if (c.route.routeFlags & kRouteRepeat) {
        c.routeIndex = 0;
        return;
    }
    if (c.routeForced) {
        c.routeForced = 0;
        c.route = c.savedRoute;
        c.routeIndex = c.savedRouteIndex;
        c.savedRoute.commands.clear();
    }
    c.stopCount = 0;
}

// The route interpreter shared by forced routes and custom page routes (`event` set).
void RunRoute(Game_Character& c, Game_Event* event) {
    const bool waitsForMove = event != nullptr || CurrentScreenState.routeImmediate == 0;
    if (waitsForMove && (c.IsJumping() || c.IsMoving())) return;
    if (c.routeIndex < 0 || static_cast<size_t>(c.routeIndex) > c.route.commands.size()) return;
    for (;;) {
        if (c.routeWait > 0) return;
        // A route longer than the index can count stops where the count ends.
        if (c.routeIndex < 0) return;
        const size_t index = static_cast<size_t>(c.routeIndex);
        if (index >= c.route.commands.size()) {
            EndRoute(c);
            return;
        }
        RouteCommand command(c, event, c.route.commands[index]);
        command.RebaseAtFetch();
        bool towardTargetFailed = false;
        const RouteStepKind kind = command.Execute(towardTargetFailed);
        if (kind == RouteStepKind::Step) {
            const bool skip = (c.route.routeFlags & kRouteSkipBlocked) != 0;
            if (towardTargetFailed || skip || c.IsMoving() || c.IsJumping()) ++c.routeIndex;
            return;
        }
        ++c.routeIndex;
        if (kind == RouteStepKind::Turn) return;
    }
}

}  // namespace

int32_t RebaseRouteArgument(int32_t value, int32_t characterId) {
    if (IsThisEventSelf(value)) return characterId < 0 ? 0 : OwnSelfVariable(value, characterId);
    if (IsThisCharacterProperty(value)) return OwnProperty(value, characterId);
    if (IsThisCommonSelf(value)) return 0;
    return value;
}

void Game_Character::RunMoveRoute() {
    RunRoute(*this, nullptr);
}

void Game_Event::MoveTypeCustom() {
    RunRoute(*this, this);
}

void Game_Character::CheckRouteVariables() {
    const bool partyMember = characterId < 0;
    for (const MoveCommand& command : route.commands) {
        for (int32_t v : command.arguments) {
            if (IsThisEventSelf(v)) {
                if (partyMember) ShowRoutePopup(kSelfVariableOfParty);
                v = OwnSelfVariable(v, characterId);
            }
            if (IsThisCharacterProperty(v)) v = OwnProperty(v, characterId);
            if (IsThisCommonSelf(v)) ShowRoutePopup(kCommonSelfInRoute);
        }
        if (TestPlay != 0 && CurrentScreenState.followersUsePlayerSpeed != 0 && isFollower &&
            command.code == kRouteMoveSpeed && FollowerSpeedNoticePending) {
            FollowerSpeedNoticePending = false;
            ShowRoutePopup(kFollowerSpeed);
        }
    }
}
