// One live map event: a character built from a map event record whose behaviour comes from its
// active page, the last page whose conditions hold. It decides when it starts (action key,
// autorun, parallel, touch by the player, touch by the event), moves on its own by its page's
// move type, runs its own interpreter while its page is parallel, and can be erased at once or
// over a number of frames.
//
// Sources: game_event.cpp (construction, page choice, update, triggers, touch steps, autonomous
// movement), character_route.cpp (MoveTypeCustom, the page route).
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "data/event_command.h"
#include "data/map_data.h"
#include "data/shared_command_list.h"
#include "interpreter/event_interpreter.h"
#include "map/game_character.h"

// Trigger kinds of an event page (the start type of its condition).
inline constexpr int kPageTriggerActionKey = 0;
inline constexpr int kPageTriggerAutorun = 1;
inline constexpr int kPageTriggerParallel = 2;
inline constexpr int kPageTriggerPlayerTouch = 3;
inline constexpr int kPageTriggerEventTouch = 4;
inline constexpr int kPageTriggerKinds = 5;
// The trigger kinds a check of the player looks at, indexed by kind.
using TriggerKindSet = std::array<bool, kPageTriggerKinds>;

// The event's own fields, copied member-wise; the event itself keeps its interpreters' views of
// the command list aimed at its own copy.
struct GameEventFields {
    // The fields read on every frame come first, next to those Game_Character keeps last.
    // The active page, -1 for none.
    int32_t pageIndex = -1;
    int32_t triggerKind = kPageTriggerActionKey;
    // Frames x FrameTimeFactor left of an erase over time and its length (-1: none runs), and the
    // opacity it fades from.
    int32_t eraseFramesLeft = -1;
    int32_t eraseDuration = -1;
    // The event asks the main interpreter to run it.
    uint8_t starting = 0;
    // Empty, or one interpreter while the active page is parallel.
    std::vector<EventInterpreter> interpreters;
    int32_t mapId = -1;
    // The page whose look and settings were applied last.
    int32_t shownPageIndex = -1;
    int32_t eraseStartOpacity = 0;
    EventPage activePage;
    MapEventData record;
    // The command list of the active page, shared with the page; the parallel interpreter runs it
    // in place.
    SharedCommandList commands;
};

class Game_Event : public Game_Character, public GameEventFields {
public:
    Game_Event() = default;
    // Builds the live event of `record` on map `mapId`, places it on its cell and chooses its page.
    Game_Event(int32_t mapId, const MapEventData& record);
    // Copies aim the copied interpreters at the copy's own command list.
    Game_Event(const Game_Event& other);
    Game_Event& operator=(const Game_Event& other);
    Game_Event(Game_Event&&) noexcept = default;
    Game_Event& operator=(Game_Event&&) noexcept = default;

    // The page choice: flag 0 also takes the page's trigger and commands when the page changes;
    // flag 1 only applies the page's look, settings and route.
    void Refresh(int flag) override;
    // One frame: the erase, the character update, autonomous movement, pixel-move touches, loop
    // wrap, the triggers and the parallel interpreter.
    void Update();
    // Asks the main interpreter to run the event, when its page has commands and no erase runs.
    void Start();
    void ClearStarting() { starting = 0; }
    // Whether an erase over time runs (it also blocks starting).
    bool IsBeingErased() const { return eraseDuration != -1; }
    // The player may stand on the event: nothing drawn or through, and its cell is passable.
    bool IsSteppable() const;
    // Fades the event out over `frames` and then erases it.
    void EraseOverTime(int32_t frames);
    // An event-touch event stepping to (tx, ty) starts when it meets the player there.
    void CheckTouch(int32_t tx, int32_t ty);
    // Event touch by overlapping the player, and autorun.
    void CheckTriggers();
    // Half tiles the active page widens the hit area by: axis 0 x, 1 y.
    int32_t HitHalfSize(int axis) const;
    // The steps of the event's own movement: a blocked step, or any step of an event with a hit
    // size, first checks for touching the player at the target.
    void TouchAndMoveDown(bool turnFirst);
    void TouchAndMoveLeft(bool turnFirst);
    void TouchAndMoveRight(bool turnFirst);
    void TouchAndMoveUp(bool turnFirst);
    void TouchAndMoveLowerLeft(bool turnFirst);
    void TouchAndMoveLowerRight(bool turnFirst);
    void TouchAndMoveUpperLeft(bool turnFirst);
    void TouchAndMoveUpperRight(bool turnFirst);
    // Any of the eight directions (others do nothing).
    void TouchAndMoveInDirection(int direction, bool turnFirst);
    void TouchAndMoveRandom();
    void TouchAndMoveTowardPlayer();
    void TouchAndMoveForward();
    // Autonomous movement by move type: 1 the page route, 2 random, 3 approach the player.
    void MoveTypeCustom();
    void MoveTypeRandom();
    void MoveTypeApproach();
    // Applies the colours of an open keyboard text entry of the event's interpreter.
    void ApplyTextInputColors();

private:
    // Step 5 of the page choice: the look, settings and route of page n (or none).
    void ApplyPage(int32_t n);
    // Whether the event is touched at (tx, ty) by the player (the rows and columns of CheckTouch).
    bool PlayerMeets(int32_t tx, int32_t ty) const;
    // Views of `from`'s command list in the interpreters move to this event's own list.
    void AimInterpretersAtOwnCommands(const Game_Event& from);
};

// The hit half size of page `page` of `record` on an axis (0 x, 1 y): bytes 1 and 2 of the page's
// settings, 0 when it has fewer than three or there is no such page.
int32_t PageHitHalfSize(const MapEventData& record, int32_t page, int axis);
// The largest hit half size a page can give: one byte. A hit test that only widens as the sizes
// grow can run first with this size and skip reading the page for a character far away.
inline constexpr int32_t kMaxHitHalfSize = 255;
