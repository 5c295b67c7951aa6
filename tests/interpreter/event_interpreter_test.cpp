/*
 * Runs hand-built command lists through interpreters a frame at a time and checks what holds a
 * list, in which order nested and queued events run, and when a frame is cut short. A test builds
 * a list, starts an interpreter on it, sets waits or global flags, runs frames and reads the
 * numbers the commands changed through pointers. Interpreters view a list rather than own it, so
 * the list has to outlive the run. ShellState, Variables and CommonEventList are shared by all
 * interpreters, and common events have to be set before Reset(true) gathers the autorun ones. A
 * second fixture checks who owns a keyboard entry and how it ends.
 */
#include "interpreter/event_interpreter.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "data/database_access.h"
#include "interpreter/command_codes.h"
#include "interpreter/variable_store.h"
#include "map/game_event.h"
#include "map/game_map_state.h"
#include "map/game_player.h"
#include "pictures/screen_state.h"
#include "platform/clock.h"
#include "platform/text_input.h"
#include "shell/frame_update.h"
#include "shell/input_state.h"
#include "shell/shell_state.h"
#include "shell/startup_globals.h"
#include "support/interpreter_world.h"
#include "support/variable_numbers.h"

namespace {

using testsupport::kNormalVariable0;
using testsupport::kStringVariable0;

using testsupport::Arithmetic;
using testsupport::CommandList;
using testsupport::Common;
using testsupport::Compiled;
using testsupport::Plain;

class EventInterpreterTest : public ::testing::Test {
protected:
    testsupport::InterpreterWorld world;
    // Operands are members because commands keep their addresses; they must stay in place until
    // the last list has run.
    int32_t one = 1;
    int32_t zero = 0;
    int32_t counter = 0;
    // The first argument picks what happens to the target: 0 assigns, 1 adds, 3 multiplies, each
    // with the sum of the last two operands. Passing zero as the second operand leaves the first
    // one unchanged, so this adds exactly 1.
    EventCommand Count() { return Arithmetic(1, 0, &counter, &one, &zero); }
    // T = T * 10 + digit: a trace of which lists ran, in order.
    std::vector<EventCommand> Trace(int32_t* trace, int32_t* digit) {
        // The multiplication has to come first to make room for the new digit: from 0, digits 1
        // and 2 give 1 and then 12, while the other order of lists gives 21.
        return {Arithmetic(3, 0, trace, &ten, &zero), Arithmetic(1, 0, trace, digit, &zero)};
    }
    // An autorun common event (to be common event 0) that runs while normal variable 1 is 0 and
    // sets it to 1 first: it runs once. Call SetCommonEvents with it, then FinishAutorunOnce.
    CommonEventRecord AutorunOnce(std::vector<EventCommand> commands) {
        CommonEventRecord event = Common(std::move(commands), 0x21);
        event.conditionVariable = 2000001;
        event.conditionValue = 0;
        return event;
    }
    // Split from AutorunOnce because the command needs the address of normal variable 1, which is
    // looked up once the common events are in place. It patches common event 0 only. A failed
    // assertion here leaves just this helper; the calling test goes on.
    void FinishAutorunOnce() {
        int32_t* normal1 = Variables.Locate(2000001, -1);
        ASSERT_NE(normal1, nullptr);
        // Inserted at the front so that the event's own condition turns false as soon as it
        // starts; otherwise the event would still qualify after its end and be picked again.
        CommonEventList[0].commands.insert(CommonEventList[0].commands.begin(), Arithmetic(0, 0, normal1, &one, &zero));
    }
    // An endless compiled loop that counts.
    std::vector<EventCommand> BusyLoop() { return CommandList({Count(), Compiled(CompiledCode::EndlessLoopEnd, {-1}, {})}); }

private:
    // A member and not a local of Trace, because the commands hold its address and run long after
    // Trace has returned.
    int32_t ten = 10;
};

// Every case takes two frames: in the first the hold must keep both counts from running while the
// interpreter stays running, in the second the whole list must run to its end.
TEST_F(EventInterpreterTest, AListRunsWhenNoWaitHoldsIt) {
    struct Case {
        const char* name;
        std::function<void(EventInterpreter&)> hold;
        std::function<void(EventInterpreter&)> release;  // null: the wait ends by itself
    } cases[] = {
        {"window", [](EventInterpreter& i) { i.windowWait = true; }, [](EventInterpreter& i) { i.windowWait = false; }},
        {"download", [](EventInterpreter& i) { i.downloadWait = 1; }, [](EventInterpreter& i) { i.downloadWait = 0; }},
        {"transition",
         [](EventInterpreter&) {
             // The release clears only transitionActive and does not touch
             // transitionCapturePending; the list has to go on all the same.
             ShellState.transitionActive = 1;
             ShellState.transitionCapturePending = 1;
         },
         [](EventInterpreter&) { ShellState.transitionActive = 0; }},
        {"transfer to another map",
         [](EventInterpreter&) {
             // The first element of the target is the map id. It has to differ from the current
             // map's id, since a transfer within the same map is no hold, as the end of this test
             // shows.
             ShellState.transferPending = 1;
             ShellState.transferTarget[0] = 2;
         },
         [](EventInterpreter&) { ShellState.transferPending = 0; }},
        {"back to the title", [](EventInterpreter&) { ShellState.SceneState = kSceneTitle; },
         [](EventInterpreter&) { ShellState.SceneState = kSceneRunning; }},
        {"frame wait", [](EventInterpreter& i) { i.frameWait = 1; }, nullptr},
    };
    for (const Case& c : cases) {
        counter = 0;
        // Declared before the interpreter, so that it is destroyed after it and the interpreter's
        // view of the commands stays valid.
        std::vector<EventCommand> list = CommandList({Count(), Count()});
        EventInterpreter interpreter;
        interpreter.Reset(false);
        // The last two arguments are the map event and the common event the list belongs to; -1
        // means none.
        interpreter.Start(list, 0, -1);
        c.hold(interpreter);
        world.RunFrame(interpreter);
        EXPECT_EQ(counter, 0) << c.name;
        EXPECT_TRUE(interpreter.IsRunning()) << c.name;
        // An empty std::function tests as false. The frame wait needs no release because the first
        // frame has already used it up.
        if (c.release) c.release(interpreter);
        world.RunFrame(interpreter);
        EXPECT_EQ(counter, 2) << c.name;
        EXPECT_FALSE(interpreter.IsRunning()) << c.name;
        EXPECT_EQ(interpreter.pc, 0) << c.name;  // -1 after the end, then the run loop's step
    }
    // A transfer within the current map holds nothing.
    ShellState.transferPending = 1;
    // Same pending flag as in the table, but the target is now the current map, so one frame is
    // enough to finish the list.
    ShellState.transferTarget[0] = CurrentMap.mapId;
    std::vector<EventCommand> list = CommandList({Count()});
    EventInterpreter interpreter;
    interpreter.Start(list, 0, -1);
    world.RunFrame(interpreter);
    EXPECT_FALSE(interpreter.IsRunning());
}

TEST_F(EventInterpreterTest, AFrameWaitFallsByTheFrameTimeFactor) {
    FrameTimeFactor = 2;
    std::vector<EventCommand> list = CommandList({Count()});
    EventInterpreter interpreter;
    interpreter.Start(list, 0, -1);
    // With a factor of 2 the wait goes 3, 1, -1. The frame that takes it to zero or below still
    // runs nothing; the list starts in the third frame.
    interpreter.frameWait = 3;
    world.RunFrames(interpreter, 2);
    EXPECT_EQ(counter, 0);
    EXPECT_EQ(interpreter.frameWait, -1);
    world.RunFrame(interpreter);
    EXPECT_EQ(counter, 1);
}

TEST_F(EventInterpreterTest, AChildRunsFirstAndItsCallerStoresTheReturnValue) {
    // Three events are needed so that common event 2, which the child runs as, has self variables
    // to return from.
    world.SetCommonEvents({Common({}), Common({}), Common({})});
    int32_t inCaller = 0, inChild = 0;
    std::vector<EventCommand> callerList = CommandList({Arithmetic(1, 0, &inCaller, &one, &zero)});
    std::vector<EventCommand> childList = CommandList({Arithmetic(1, 0, &inChild, &one, &zero)});
    EventInterpreter caller;
    caller.Start(callerList, 4, 0);
    // The child is put in place by hand and its parent is never set here; running the caller has
    // to fill it in.
    caller.children.emplace_back();
    caller.children[0].Start(childList, 4, 2);
    caller.children[0].frameWait = 1;
    caller.returnTarget = kNormalVariable0;
    // The source number is 15000000 + common event * 100 + self variable, here 15000203: self
    // variable 3 of common event 2, the slot that gets 77 below.
    caller.returnSource = 15000000 + 2 * 100 + 3;
    Variables.commonSelf[2][3] = 77;

    world.RunFrame(caller);  // the child waits, and its caller with it
    EXPECT_EQ(inChild, 0);
    EXPECT_EQ(inCaller, 0);
    ASSERT_EQ(caller.children.size(), 1u);
    EXPECT_EQ(caller.children[0].parent, &caller);

    world.RunFrame(caller);  // the child ends; its caller goes on in the same frame
    EXPECT_EQ(inChild, 1);
    EXPECT_EQ(inCaller, 1);
    EXPECT_TRUE(caller.children.empty());
    EXPECT_EQ(GetNumberVariable(kNormalVariable0), 77);
    // The target goes back to 0 once the value is stored, so the same return is not stored a
    // second time.
    EXPECT_EQ(caller.returnTarget, 0);

    // A return source among the string self variables hands back a text.
    caller.Start(callerList, 4, 0);
    caller.children.emplace_back();
    caller.children[0].Start(childList, 4, 2);
    caller.returnTarget = kStringVariable0;
    // Self variables from 5 on are the strings, counted from 0 again: number 6 is
    // commonSelfStrings[2][1].
    caller.returnSource = 15000000 + 2 * 100 + 6;
    Variables.commonSelfStrings[2][1] = "back";
    world.RunFrame(caller);
    EXPECT_EQ(GetStringVariable(kStringVariable0), "back");
}

TEST_F(EventInterpreterTest, TheMainInterpreterStartsTheReservedEventBeforeAnAutorunEvent) {
    int32_t trace = 0, one_ = 1, two = 2;
    // Event 0 is the autorun one and appends 2; event 1 runs only by reservation and appends 1.
    // Both run within one frame, so 12 proves that the reserved event went first and 21 would mean
    // the reverse.
    world.SetCommonEvents({AutorunOnce(Trace(&trace, &two)), Common(Trace(&trace, &one_))});
    FinishAutorunOnce();

    EventInterpreter& main = CurrentScreenState.mainInterpreter;
    main.Reset(true);
    ASSERT_EQ(main.autorunEvents.size(), 1u);
    ShellState.ReservedCommonEvent = 1;
    world.RunFrame(main);
    EXPECT_EQ(trace, 12);
    EXPECT_EQ(ShellState.ReservedCommonEvent, -1);
    EXPECT_FALSE(main.IsRunning());

    // A reservation of a common event the game lacks starts nothing.
    ShellState.ReservedCommonEvent = 9;
    // The trace also stays at 12 because normal variable 1 is now 1, which keeps the autorun event
    // from starting again.
    world.RunFrame(main);
    EXPECT_EQ(trace, 12);
    EXPECT_EQ(ShellState.ReservedCommonEvent, -1);
}

TEST_F(EventInterpreterTest, AFrameBeyondTheCommandLimitIsReportedAndPaused) {
    // The clock counts microseconds: the advance of 20000 below is the 20 ms in the report.
    auto clock = std::make_shared<platform::VirtualClock>(1000000);
    platform::SetClock(clock);
    FrameCommandLimit = 100;
    std::vector<EventCommand> list = BusyLoop();
    EventInterpreter interpreter;
    interpreter.Start(list, 3, -1);
    // This is the start of the frame that the report measures from, so it is taken before the
    // clock moves on.
    ShellState.FrameUpdateTimes[0] = clock->Peek();
    clock->Advance(20000);
    world.RunFrame(interpreter);
    // The run loop counts one, the dispatcher 99 more: 50 counts and 49 loop ends.
    EXPECT_EQ(counter, 50);
    std::vector<std::string> popups = world.TakePopups();
    ASSERT_EQ(popups.size(), 1u);
    EXPECT_EQ(popups[0],
              "1フレームあたりの処理が500万回を越えました！ 無限ループに入った疑いがあります\n"
              "1フレームの処理時間が 20 msになっています、1フレームの処理はなるべく16ms以下にしてください\n"
              "処理地点:【マップEv 3 行 1 】");
    // The interpreter pauses for the rest of this frame and two more, then runs again.
    world.RunFrames(interpreter, 2);
    EXPECT_EQ(counter, 50);
    // Moving the frame's start up to the present makes the elapsed time 0, so the second report
    // must come without the time line.
    ShellState.FrameUpdateTimes[0] = clock->Peek();
    world.RunFrame(interpreter);
    EXPECT_EQ(counter, 99);  // from the loop end on: 49 counts
    popups = world.TakePopups();
    ASSERT_EQ(popups.size(), 1u);
    // A frame that was not slow has no time line.
    EXPECT_EQ(popups[0].substr(popups[0].find('\n'), 2), "\n\n");
}

TEST_F(EventInterpreterTest, TheCommandLimitIsSharedByTheFramesInterpreters) {
    FrameCommandLimit = 100;
    // The first list counts into its own number, so that counter shows only what the second
    // interpreter managed to run.
    int32_t quiet = 0;
    std::vector<EventCommand> shortCommands;
    for (int i = 0; i < 60; ++i) shortCommands.push_back(Arithmetic(1, 0, &quiet, &one, &zero));
    std::vector<EventCommand> shortList = CommandList(shortCommands);
    std::vector<EventCommand> busy = BusyLoop();
    EventInterpreter first, second;
    first.Start(shortList, 1, -1);
    second.Start(busy, 2, -1);
    // Zeroed once before both runs and not between them, since the shared count is what is being
    // tested.
    ShellState.FrameCommandCount = 0;
    first.Run();
    EXPECT_TRUE(world.TakePopups().empty());
    second.Run();
    EXPECT_EQ(world.TakePopups().size(), 1u);
    // The first list uses at least 60 of the 100 commands. The 40 left at most give about 20 turns
    // of the loop; a limit of its own would let the second interpreter count to 50.
    EXPECT_LT(counter, 25);
}

TEST_F(EventInterpreterTest, StopAllEndsTheMainInterpretersEventAndEverythingItWaitsFor) {
    int32_t trace = 0, two = 2;
    world.SetCommonEvents({AutorunOnce(Trace(&trace, &two))});
    FinishAutorunOnce();
    // The third argument of Plain is the indent. The middle command sits at indent 3, which
    // decides how many branch slots the stop marks.
    std::vector<EventCommand> list = CommandList({Count(), Plain(0, {}, 3), Count()});
    std::vector<EventCommand> childList = CommandList({Count()});

    EventInterpreter& main = CurrentScreenState.mainInterpreter;
    main.Reset(true);
    main.Start(list, -1, -1);
    // Puts the interpreter on the command of indent 3: the stop must mark slots 0 to 2, the levels
    // around it, and leave slot 3 at its old value of 4.
    main.pc = 1;
    main.branchSlots.fill(4);
    main.windowWait = true;
    main.waitAllMoves = true;
    main.frameWait = 5;
    main.children.emplace_back();
    main.children[0].Start(childList, -1, 0);
    main.children[0].children.emplace_back();
    main.children[0].children[0].Start(childList, -1, 0);
    main.keyInputHandle = KeyboardEntryHandle::Open(100, true);
    main.keyInputTarget = kStringVariable0;
    main.keyInputText = "before";
    // Kept as a plain number because the handle is closed by the stop, and the platform is asked
    // about the entry afterwards.
    const int entry = main.keyInputHandle.Get();

    // Other interpreters do not act on the request.
    EventInterpreter other;
    other.Start(list, 1, -1);
    StopAllEventsFlag = 1;
    world.RunFrame(other);
    EXPECT_EQ(StopAllEventsFlag, 1);

    // Only the main interpreter carries out the request and clears the flag. It drops the nested
    // children with their lists unrun, and cancelling the keyboard entry writes the remembered
    // text to its target.
    world.RunFrame(main);
    EXPECT_EQ(StopAllEventsFlag, 0);
    EXPECT_TRUE(main.children.empty());
    EXPECT_FALSE(main.IsRunning());
    EXPECT_EQ(counter, 2);  // the other interpreter's commands; none of the main one's
    EXPECT_EQ(main.branchSlots[0], kBranchEntered);
    EXPECT_EQ(main.branchSlots[2], kBranchEntered);
    EXPECT_EQ(main.branchSlots[3], 4);
    EXPECT_FALSE(main.waitAllMoves);
    EXPECT_EQ(main.frameWait, 0);
    EXPECT_FALSE(main.keyInputHandle.IsOpen());
    EXPECT_EQ(platform::GetTextEntryState(entry), platform::TextEntryState::Invalid);
    EXPECT_EQ(GetStringVariable(kStringVariable0), "before");
    // The message window (which would let go of the interpreter) is not part of this world: the
    // window wait still holds the main interpreter.
    EXPECT_EQ(trace, 0);
    main.windowWait = false;
    world.RunFrame(main);
    EXPECT_EQ(trace, 2);
}

TEST_F(EventInterpreterTest, ResettingKeepsTheDeepBranchSlotsAndTheAutorunCopies) {
    // Events 0 and 2 are gathered and the one with trigger 0x02 is not. The number of an autorun
    // entry is its index in the common event list, so entry 1 carries 2.
    world.SetCommonEvents({Common({}, 0x21), Common({}, 0x02), Common({}, 0x11)});
    EventInterpreter interpreter;
    interpreter.branchSlots.fill(9);
    interpreter.Reset(true);
    // The two checks sit on either side of the boundary: the last slot that is cleared and the
    // first one that keeps its value.
    EXPECT_EQ(interpreter.branchSlots[kClearedBranchSlots - 1], 0);
    EXPECT_EQ(interpreter.branchSlots[kClearedBranchSlots], 9);
    ASSERT_EQ(interpreter.autorunEvents.size(), 2u);
    EXPECT_EQ(interpreter.autorunEvents[1].number, 2);
    EXPECT_EQ(interpreter.mapEventId, -1);
    interpreter.Reset(false);
    EXPECT_FALSE(interpreter.isMain);
}

TEST_F(EventInterpreterTest, FindCharacterAndSkipToSameIndent) {
    Game_Event& event = world.AddEvent(5);
    EventInterpreter interpreter;
    struct Case {
        int argument;
        Game_Character* expected;
    } cases[] = {{-2, &Player}, {5, &event}, {4, nullptr}, {-8, nullptr}, {-1, nullptr}, {-3, &Player.followers[0]}, {-7, &Player.followers[4]}};
    for (const Case& c : cases) EXPECT_EQ(interpreter.FindCharacter(c.argument), c.expected) << c.argument;
    interpreter.mapEventId = 5;
    EXPECT_EQ(interpreter.FindCharacter(-1), &event);
    // An argument is resolved first: normal variable 0 holds the id.
    SetNumberVariable(kNormalVariable0, 5);
    EXPECT_EQ(interpreter.FindCharacter(kNormalVariable0), &event);

    // The indents are 1, 2, 3, 1. From index 0 the next command of indent 1 is at index 3, and pc
    // stops one short of it, at 2, so that the run loop's own step lands on it.
    std::vector<EventCommand> list = CommandList({Plain(0, {}, 1), Plain(0, {}, 2), Plain(0, {}, 3), Plain(0, {}, 1)});
    interpreter.Start(list, 5, -1);
    EXPECT_TRUE(interpreter.SkipToSameIndent());
    EXPECT_EQ(interpreter.pc, 2);
}

TEST_F(EventInterpreterTest, TheEndOfAnEventReleasesTheMainInterpretersMapEvent) {
    world.AddEvent(6);
    std::vector<EventCommand> list = CommandList({});
    EventInterpreter& main = CurrentScreenState.mainInterpreter;
    main.Reset(true);
    main.Start(list, 6, -1);
    world.RunFrame(main);
    EXPECT_EQ(main.mapEventId, -1);
    // Not while the game state is about to be replaced, and not for other interpreters.
    main.Start(list, 6, -1);
    ShellState.StateReloadPending = 1;
    // Called directly, so that the effect of the flag is seen apart from the rest of a frame.
    main.EndEvent();
    EXPECT_EQ(main.mapEventId, 6);
    ShellState.StateReloadPending = 0;
    EventInterpreter other;
    other.Start(list, 6, -1);
    other.EndEvent();
    EXPECT_EQ(other.mapEventId, 6);
}

TEST_F(EventInterpreterTest, ADatabaseReadOutsideTheDataIsReportedAfterItsCommand) {
    FrameCommandLimit = 3;
    std::vector<EventCommand> list = CommandList({Count(), Count(), Count()});
    EventInterpreter interpreter;
    // Two different ids, so that the report shows which one is the map event and which the common
    // event.
    interpreter.Start(list, 2, 7);
    DatabaseAccessError = 1;
    world.RunFrame(interpreter);
    EXPECT_EQ(DatabaseAccessError, 0);
    std::vector<std::string> popups = world.TakePopups();
    // Only the first popup is compared, as the low command limit may add a report of its own.
    ASSERT_FALSE(popups.empty());
    EXPECT_EQ(popups[0], "Ev2 Common7 Line1 DBの存在しない部分を読みに行こうとしました\n\n");
}

TEST_F(EventInterpreterTest, CopiesAndMovesRunTheirOwnListsAndTheirOwnChildren) {
    EventInterpreter original;
    original.ownCommands = CommandList({Count(), Count()});
    // The interpreter now views a list stored inside itself. A plain copy of that view would point
    // into the original, so copying has to aim it at the copy's own list, and likewise for every
    // child.
    original.Start(original.ownCommands, 1, -1);
    original.children.emplace_back();
    original.children[0].ownCommands = CommandList({Count()});
    original.children[0].Start(original.children[0].ownCommands, 1, -1);

    auto copy = std::make_unique<EventInterpreter>(original);
    EXPECT_EQ(copy->commands.data(), copy->ownCommands.data());
    EXPECT_EQ(copy->children[0].parent, copy.get());
    EXPECT_EQ(copy->children[0].commands.data(), copy->children[0].ownCommands.data());
    // The original's lists go away; the copy still runs its own.
    original = EventInterpreter();
    world.RunFrame(*copy);
    EXPECT_EQ(counter, 3);

    // A vector of interpreters that grows moves them with their lists.
    std::vector<EventInterpreter> many(1);
    many[0].ownCommands = CommandList({Count()});
    many[0].Start(many[0].ownCommands, 1, -1);
    // Growing from one element to 21 reallocates several times, and each time the first
    // interpreter moves to a new address.
    for (int i = 0; i < 20; ++i) many.emplace_back();
    world.RunFrame(many[0]);
    EXPECT_EQ(counter, 4);
}

// Adds an open keyboard entry to the common fixture, so that each test starts from an interpreter
// that is waiting for text.
class KeyboardEntry : public EventInterpreterTest {
protected:
    // Sets by hand the state of a running text entry. The text "start" is what a cancel writes
    // into the target, which is how the tests tell a cancel from an accepted text or a silent
    // release.
    void Open(EventInterpreter& interpreter, bool noCancel = false) {
        interpreter.keyInputHandle = KeyboardEntryHandle::Open(100, !noCancel);
        interpreter.keyInputTarget = kStringVariable0;
        interpreter.keyInputText = "start";
        interpreter.textEntryNoCancel = noCancel ? 1 : 0;
        ShellState.keyEntryOpen = 1;
    }
};

TEST_F(KeyboardEntry, HasOneOwnerThatCancelsItWhenItGoes) {
    auto interpreter = std::make_unique<EventInterpreter>();
    Open(*interpreter);
    const int entry = interpreter->keyInputHandle.Get();
    {
        // A copy gets a closed handle. If it shared the open one, the end of this scope would
        // cancel an entry that the original still owns.
        EventInterpreter copy(*interpreter);
        EXPECT_FALSE(copy.keyInputHandle.IsOpen());
        std::vector<EventInterpreter> snapshots(3, *interpreter);
    }
    EXPECT_EQ(platform::GetTextEntryState(entry), platform::TextEntryState::Typing);
    EXPECT_EQ(GetStringVariable(kStringVariable0), "");

    // A move hands the entry over, so destroying the emptied source right after must leave it
    // open.
    EventInterpreter moved(std::move(*interpreter));
    interpreter.reset();
    EXPECT_EQ(platform::GetTextEntryState(entry), platform::TextEntryState::Typing);
    EXPECT_EQ(moved.keyInputHandle.Get(), entry);

    // Reset releases the entry without storing anything.
    moved.Reset(false);
    EXPECT_EQ(platform::GetTextEntryState(entry), platform::TextEntryState::Invalid);
    EXPECT_EQ(GetStringVariable(kStringVariable0), "");

    // The owner's end cancels it: the variable gets the starting text back.
    {
        EventInterpreter owner;
        Open(owner);
        // The typed text differs from the starting one, which shows that the destructor cancels
        // the entry and does not accept it.
        platform::SetTextEntryText(owner.keyInputHandle.Get(), "typed");
    }
    EXPECT_EQ(GetStringVariable(kStringVariable0), "start");
    EXPECT_EQ(ShellState.keyEntryOpen, 0);
}

TEST_F(KeyboardEntry, EndsOnEnterOrEscapeAsTheGameAllows) {
    struct Case {
        const char* name;
        // Escape wins over enter, even where escape alone is not allowed. With data version 202
        // escape cancels despite noCancel. An entry the platform no longer knows ends like a
        // cancel.
        bool enter, escape, noCancel, kitGone;
        int dataVersion;
        const char* stored;  // null: the entry stays open
    } cases[] = {
        {"typing", false, false, false, false, 325, nullptr},
        {"enter", true, false, false, false, 325, "a\x01\x02\x01" "bc"},
        {"escape", false, true, false, false, 325, "start"},
        {"escape not allowed", false, true, true, false, 325, nullptr},
        {"escape in an old game", false, true, true, false, 202, "start"},
        {"enter with escape", true, true, true, false, 325, "start"},
        {"entry gone", false, false, false, true, 325, "start"},
    };
    for (const Case& c : cases) {
        // An entry left open by a case is cancelled when its interpreter is destroyed, which
        // writes "start". Without this clearing, the old-game case would find that text already
        // there and pass even if escape did nothing.
        SetStringVariable(kStringVariable0, "");
        world.SetDataVersion(c.dataVersion);
        std::vector<EventCommand> list = CommandList({Count()});
        EventInterpreter interpreter;
        interpreter.Start(list, 0, -1);
        Open(interpreter, c.noCancel);
        // Accepting the text turns the backslash into the bytes 1, 2, 1 and drops the typed byte
        // 1, so a, backslash, b, 1, c is stored as a, 1, 2, 1, b, c. The literal is split because
        // a hex escape would also swallow the c.
        platform::SetTextEntryText(interpreter.keyInputHandle.Get(), "a\\b\x01" "c");
        if (c.kitGone) platform::DeleteTextEntry(interpreter.keyInputHandle.Get());
        TheInputState.textEntryEnd = c.enter ? 1 : 0;
        TheInputState.escapePressed = c.escape ? 1 : 0;
        // The counter runs on across the cases, so each one compares against its value just before
        // the frame.
        const int before = counter;
        world.RunFrame(interpreter);
        if (c.stored == nullptr) {
            EXPECT_TRUE(interpreter.keyInputHandle.IsOpen()) << c.name;
            EXPECT_EQ(counter, before) << c.name;  // the list waits for the entry
            EXPECT_EQ(ShellState.keyEntryOpen, 1) << c.name;
        } else {
            EXPECT_FALSE(interpreter.keyInputHandle.IsOpen()) << c.name;
            EXPECT_EQ(GetStringVariable(kStringVariable0), c.stored) << c.name;
            EXPECT_EQ(counter, before + 1) << c.name;  // and the list goes on in the same frame
            EXPECT_EQ(ShellState.keyEntryOpen, 0) << c.name;
        }
    }
    // The input state is global; the last case's keys must not reach the tests that follow.
    TheInputState = InputState();
}

}  // namespace
