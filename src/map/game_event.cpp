#include "map/game_event.h"

#include <algorithm>
#include <cstdlib>

#include "core/run_values.h"
#include "data/basic_settings.h"
#include "interpreter/event_interpreter.h"
#include "interpreter/variable_store.h"
#include "map/game_map_state.h"
#include "map/game_player.h"
#include "map/map_arithmetic.h"
#include "services/game_random.h"
#include "state/screen_state.h"
#include "state/shell_state.h"

namespace {

// From this data version a page applies its direction and pattern every time it is taken; older
// games only when they differ from what the last page asked for.
constexpr int kPageLookAlwaysVersion = 317;
// From this data version the page does not change while an erase fades the event out.
constexpr int kPageKeptWhileErasingVersion = 323;
// Page bytes 1 and 2 widen the hit area on x and y.
constexpr size_t kHitSizeBytes = 3;
// Half tiles within which the approaching movement mostly steps toward the player.
constexpr int64_t kApproachRange = 20;
// Choices of the random and approaching movements: r mod 6.
constexpr uint32_t kMoveChoices = 6;
constexpr uint32_t kChoiceForward = 4;
constexpr int kMaxOpacity = 255;

// Whether the player stands within the hit area of a touch at (tx, ty) that reaches rx and ry
// half tiles further.
bool PlayerWithinTouch(int64_t tx, int64_t ty, int64_t rx, int64_t ry) {
    const int64_t pfh = Player.fullHeight;
    const int64_t px = Player.x;
    const int64_t py = Player.y;
    const bool rows = ty - pfh - ry <= py && py - pfh <= ty + ry;
    const bool columns = tx - rx - 1 <= px && px <= tx + rx + 1;
    return rows && columns;
}

// Whether a touch by `event` at (tx, ty) could start it: an event-touch page while no event runs,
// and the player within the largest hit size. Reads nothing of the page itself.
bool TouchMayStart(const Game_Event& event, int32_t tx, int32_t ty) {
    return !MainInterpreterRunsEvent() && event.triggerKind == kPageTriggerEventTouch &&
           PlayerWithinTouch(tx, ty, kMaxHitHalfSize, kMaxHitHalfSize);
}

void TouchStep(Game_Character& character, int direction, bool turnFirst) {
    // Only events take their steps through this function.
    static_cast<Game_Event&>(character).TouchAndMoveInDirection(direction, turnFirst);
}

}  // namespace

int32_t PageHitHalfSize(const MapEventData& record, int32_t page, int axis) {
    if (page < 0 || static_cast<size_t>(page) >= record.pages.size()) return 0;
    const std::vector<uint8_t>& bytes = record.pages[static_cast<size_t>(page)].pageBytes;
    if (bytes.size() < kHitSizeBytes) return 0;
    return bytes[axis == 0 ? 1 : 2];
}

// ---- Construction and copies ----

Game_Event::Game_Event(int32_t map, const MapEventData& source) {
    mapId = map;
    record = source;
    characterId = record.id;
    erased = 0;
    starting = 0;
    through = 1;
    pageIndex = shownPageIndex = -1;
    triggerKind = kPageTriggerActionKey;
    eraseFramesLeft = eraseDuration = -1;
    MoveTo(record.x, record.y, false);
    // A record without pages starts where it is stored.
    if (!record.pages.empty()) {
        const MoveRoute& route = record.pages[0].route;
        if (route.HalfTileShiftYOption()) {
            y = SaturateInt32(int64_t{record.y} * 2 - 1);
            realY = HalfTilesToQuarterPixels(y);
        }
        if (route.HalfTileShiftXOption()) {
            x = SaturateInt32(int64_t{record.x} * 2 - 1);
            realX = HalfTilesToQuarterPixels(x);
        }
    }
    Refresh(0);
}

Game_Event::Game_Event(const Game_Event& other) : Game_Character(other), GameEventFields(other) {
    AimInterpretersAtOwnCommands(other);
}

Game_Event& Game_Event::operator=(const Game_Event& other) {
    if (this != &other) {
        Game_Character::operator=(other);
        GameEventFields::operator=(other);
        AimInterpretersAtOwnCommands(other);
    }
    return *this;
}

void Game_Event::AimInterpretersAtOwnCommands(const Game_Event& from) {
    const EventCommand* first = from.commands.data();
    if (first == nullptr || first == commands.data()) return;
    const size_t count = commands.size();
    for (EventInterpreter& interpreter : interpreters) {
        if (interpreter.commands.data() == first) interpreter.commands = std::span<const EventCommand>(commands.List());
        if (interpreter.currentCommand >= first && interpreter.currentCommand < first + count)
            interpreter.currentCommand = commands.data() + (interpreter.currentCommand - first);
    }
}

// ---- Page choice ----

void Game_Event::Refresh(int flag) {
    int32_t n = -1;
    if (!erased) {
        for (size_t i = record.pages.size(); i-- > 0;) {
            if (record.pages[i].condition.IsMet(record.id, [](int32_t v) { return GetNumberVariable(v); })) {
                n = static_cast<int32_t>(i);
                break;
            }
        }
    }
    // The page stays while the event fades out; once it is erased, it has none.
    if (TheBasicSettings.DataVersion() >= kPageKeptWhileErasingVersion && eraseFramesLeft >= 0 && !erased)
        n = pageIndex;
    if (n == pageIndex && n == shownPageIndex) return;

    bool pageChanged = false;
    if (flag == 0 && n != pageIndex) {
        if (n >= 0) activePage = record.pages[static_cast<size_t>(n)];
        pageIndex = n;
        starting = 0;
        if (n == -1) {
            shownPageIndex = -1;
            tileGraphic = -1;
            SetGraphic("");
            overlayGraphics.clear();
            SetOverlayGraphic("", 1);
            through = 1;
            moveType = 0;
            triggerKind = kPageTriggerActionKey;
            commands.clear();
            interpreters.clear();
            return;
        }
        pageChanged = true;
    }
    if (n != shownPageIndex) ApplyPage(n);
    if (pageChanged) {
        triggerKind = activePage.condition.startType;
        commands = activePage.commands;
        interpreters.clear();
        if (triggerKind == kPageTriggerParallel) {
            interpreters.emplace_back();
            interpreters[0].Reset(false);
            interpreters[0].isParallel = 1;
        }
        CheckTriggers();
    }
}

void Game_Event::ApplyPage(int32_t n) {
    shownPageIndex = n;
    if (n < 0) {
        tileGraphic = -1;
        SetGraphic("");
        SetOverlayGraphic("", 1);
        through = 1;
        moveType = 0;
        return;
    }
    const EventPage& page = record.pages[static_cast<size_t>(n)];
    tileGraphic = page.tileGraphicId;
    // The reset pass after a load keeps the look and movement the save restored.
    if (ResetPassUpdating == 0) {
        SetGraphic(page.graphicFile);
        walkAnime = static_cast<uint8_t>(page.route.WalkAnimeOption());
        stepAnime = static_cast<uint8_t>(page.route.StepAnimeOption());
        opacity = page.opacity;
        blendMode = page.blendMode;
        moveType = page.route.moveType;
        moveSpeed = page.route.moveSpeed;
        moveFrequency = page.route.moveFrequency;
        animSpeed = page.route.animationSpeed;
    }
    if (TheBasicSettings.DataVersion() >= kPageLookAlwaysVersion) {
        if (direction != page.direction) lockedDirection = 0;
        direction = pageDirection = page.direction;
        pattern = restPattern = page.pattern;
    } else {
        if (page.direction != pageDirection) direction = pageDirection = page.direction;
        if (page.pattern != restPattern) pattern = restPattern = page.pattern;
    }
    if (routeForced) {
        // The forced route keeps running; the page's route waits behind it.
        savedRoute = page.route;
        savedRouteIndex = 0;
    } else {
        route = page.route;
        routeIndex = 0;
        routeForced = 0;
        // The route's popups name this event as the running position.
        const int keptEvent = RunningMapEventId;
        const int keptCommon = RunningCommonEventId;
        const int keptLine = RunningLine;
        EventInterpreter* keptInterpreter = ShellState.CurrentInterpreter;
        RunningMapEventId = record.id;
        RunningCommonEventId = -1;
        RunningLine = -1;
        ShellState.CurrentInterpreter = nullptr;
        CheckRouteVariables();
        RunningMapEventId = keptEvent;
        RunningCommonEventId = keptCommon;
        RunningLine = keptLine;
        ShellState.CurrentInterpreter = keptInterpreter;
    }
    eraseFramesLeft = eraseDuration = -1;
    fullHeight = static_cast<uint8_t>(page.route.FullHeightOption());
    directionFix = static_cast<uint8_t>(page.route.DirectionFixOption());
    through = static_cast<uint8_t>(page.route.ThroughOption());
    alwaysOnTop = static_cast<uint8_t>(page.route.AlwaysOnTopOption());
    pageOptions = page.pageBytes;
    // The shadow number is read from the first entry.
    if (pageOptions.empty()) pageOptions.push_back(0);
    stepUnit = GameStepUnit();
}

// ---- Per frame ----

void Game_Event::Update() {
    if (IsBeingErased() && !erased) {
        if (eraseFramesLeft <= 0) {
            SetGraphic("");
            overlayGraphics.clear();
            SetOverlayGraphic("", 1);
            erased = 1;
            Refresh(0);
        }
        eraseFramesLeft = SaturateInt32(int64_t{eraseFramesLeft} - FrameTimeFactor);
        // Opacity times frames needs 64 bits: the length comes from an event command. The count
        // runs one below 0 as the event is erased; the opacity stays at 0 then.
        const int64_t faded = int64_t{eraseStartOpacity} * eraseFramesLeft / std::max(eraseDuration, 1);
        opacity = static_cast<int16_t>(std::clamp<int64_t>(faded, 0, kMaxOpacity));
    }

    Game_Character::Update();

    if ((MovementGoesOnDuringEvents() || !MainInterpreterRunsEvent()) && StopCountPassesFrequencyGate()) {
        switch (moveType) {
            case 1:
                MoveTypeCustom();
                break;
            case 2:
                MoveTypeRandom();
                break;
            case 3:
                MoveTypeApproach();
                break;
            default:
                break;
        }
    }

    if (pixelMoveTotalX != 0 && pixelMoveTotalY != 0) {
        const int32_t oy = pixelOffsetY >= 1 ? 1 : 0;
        const int32_t ox = pixelOffsetX >= 1 ? 1 : 0;
        const bool right = pixelMoveTotalX > 0;
        const bool down = pixelMoveTotalY > 0;
        const int32_t tx = right ? SaturateInt32(int64_t{x} + 1) : SaturateInt32(int64_t{x} - 1 + ox);
        const int32_t ty = down ? SaturateInt32(int64_t{y} + 1) : SaturateInt32(int64_t{y} - 1 + oy);
        CheckTouch(tx, ty);
    }

    // Loop wrap, once the drawn position has come as far as the grid position beyond the edge.
    const Game_MapState& map = CurrentMap;
    const int64_t t2 = int64_t{TileSize} * 2;
    const int64_t w2 = 2LL * map.Width();
    const int64_t h2 = 2LL * map.Height();
    if (map.loopX && ((x >= w2 && realX <= x * t2) || (x < 0 && realX >= x * t2))) WrapOntoLoopingAxis(x, realX, w2);
    if (map.loopY && ((y >= h2 && realY <= y * t2) || (y < 0 && realY >= y * t2))) WrapOntoLoopingAxis(y, realY, h2);

    CheckTriggers();

    if (!interpreters.empty() && !IsBeingErased()) {
        EventInterpreter& interpreter = interpreters[0];
        if (!interpreter.IsRunning()) interpreter.Start(commands, record.id, -1);
        interpreter.Run();
    }

    pixelMoving = pixelCellChanged = 0;
    pixelMoveTotalX = pixelMoveTotalY = 0;
    pixelDeltaX = pixelDeltaY = 0;
}

void Game_Event::Start() {
    if (!commands.empty() && !IsBeingErased()) starting = 1;
}

bool Game_Event::IsSteppable() const {
    const bool nothingDrawn = graphicFile.empty() && tileGraphic == -1;
    return (nothingDrawn || through) && CurrentMap.IsPassable(x, y, 0, GameStepUnit(), false);
}

void Game_Event::EraseOverTime(int32_t frames) {
    eraseStartOpacity = opacity;
    eraseFramesLeft = eraseDuration = frames;
}

int32_t Game_Event::HitHalfSize(int axis) const {
    return PageHitHalfSize(record, pageIndex, axis);
}

// ---- Touches ----

void Game_Event::CheckTouch(int32_t tx, int32_t ty) {
    if (!TouchMayStart(*this, tx, ty)) return;
    const int index = CurrentMap.mapData.FindEventIndex(record.id);
    if (index < 0) return;
    const MapEventData& mapRecord = CurrentMap.mapData.events[static_cast<size_t>(index)];
    if (PlayerWithinTouch(tx, ty, PageHitHalfSize(mapRecord, pageIndex, 0), PageHitHalfSize(mapRecord, pageIndex, 1)) &&
        !IsJumping() && !IsSteppable())
        Start();
}

void Game_Event::CheckTriggers() {
    if (MainInterpreterRunsEvent()) return;
    if (triggerKind == kPageTriggerEventTouch) {
        const int64_t pfh = Player.fullHeight;
        const int64_t px = Player.x;
        const int64_t py = Player.y;
        const int64_t own = fullHeight ? 0 : pfh;
        auto meets = [&](int64_t rx, int64_t ry) {
            const bool rows = y - pfh - ry <= py && py - own <= y + ry;
            const bool columns = x - rx - 1 <= px && px <= x + rx + 1;
            return rows && columns;
        };
        if (meets(kMaxHitHalfSize, kMaxHitHalfSize) && meets(HitHalfSize(0), HitHalfSize(1)) && !IsJumping() &&
            IsSteppable())
            Start();
    }
    if (triggerKind == kPageTriggerAutorun) Start();
}

void Game_Event::TouchAndMoveInDirection(int d, bool turnFirst) {
    if (d < 1 || d > 9 || d == 5) return;
    const int32_t tx = SaturateInt32(int64_t{x} + DirectionStepX(d, stepUnit));
    const int32_t ty = SaturateInt32(int64_t{y} + DirectionStepY(d, stepUnit));
    // The cheap half of the touch check first: most steps of a crowd are far from the player.
    if (TouchMayStart(*this, tx, ty) && (!CanPass(x, y, d) || HitHalfSize(0) != 0 || HitHalfSize(1) != 0))
        CheckTouch(tx, ty);
    MoveInDirection(d, turnFirst);
}

void Game_Event::TouchAndMoveDown(bool turnFirst) {
    TouchAndMoveInDirection(kDirectionDown, turnFirst);
}
void Game_Event::TouchAndMoveLeft(bool turnFirst) {
    TouchAndMoveInDirection(kDirectionLeft, turnFirst);
}
void Game_Event::TouchAndMoveRight(bool turnFirst) {
    TouchAndMoveInDirection(kDirectionRight, turnFirst);
}
void Game_Event::TouchAndMoveUp(bool turnFirst) {
    TouchAndMoveInDirection(kDirectionUp, turnFirst);
}
void Game_Event::TouchAndMoveLowerLeft(bool turnFirst) {
    TouchAndMoveInDirection(kDirectionLowerLeft, turnFirst);
}
void Game_Event::TouchAndMoveLowerRight(bool turnFirst) {
    TouchAndMoveInDirection(kDirectionLowerRight, turnFirst);
}
void Game_Event::TouchAndMoveUpperLeft(bool turnFirst) {
    TouchAndMoveInDirection(kDirectionUpperLeft, turnFirst);
}
void Game_Event::TouchAndMoveUpperRight(bool turnFirst) {
    TouchAndMoveInDirection(kDirectionUpperRight, turnFirst);
}

void Game_Event::TouchAndMoveRandom() {
    MoveRandomWith(&TouchStep);
}
void Game_Event::TouchAndMoveTowardPlayer() {
    MoveTowardPlayerWith(&TouchStep);
}
void Game_Event::TouchAndMoveForward() {
    MoveForwardWith(&TouchStep);
}

// ---- Autonomous movement ----

void Game_Event::MoveTypeRandom() {
    const uint32_t r = GameRandom(kRandomNext) % kMoveChoices;
    if (r < kChoiceForward)
        TouchAndMoveRandom();
    else if (r == kChoiceForward)
        TouchAndMoveForward();
    else
        stopCount = 0;
}

void Game_Event::MoveTypeApproach() {
    const int64_t dx = LoopDifference(x, Player.x, 2 * CurrentMap.Width(), CurrentMap.loopX != 0);
    const int64_t dy = LoopDifference(y, Player.y, 2 * CurrentMap.Height(), CurrentMap.loopY != 0);
    if (std::llabs(dx) + std::llabs(dy) >= kApproachRange) {
        TouchAndMoveRandom();
        return;
    }
    const uint32_t r = GameRandom(kRandomNext) % kMoveChoices;
    if (r < kChoiceForward)
        TouchAndMoveTowardPlayer();
    else if (r == kChoiceForward)
        TouchAndMoveRandom();
    else
        TouchAndMoveForward();
}

void Game_Event::ApplyTextInputColors() {
    if (!interpreters.empty()) interpreters[0].ApplyTextInputColors();
}
