// The codes of event commands: argument 0 of every EventCommand. CommandCode holds the editor's
// codes; CompiledCode the codes the common-event compiler writes in their place so that frequent
// commands run without a handler.
#pragma once

#include <cstddef>
#include <cstdint>

enum class CommandCode : int32_t {
    End = -1,
    Blank = 0,
    Message = 101,
    Choice = 102,
    Comment = 103,
    CloseChoice = 104,
    CloseMessage = 105,
    DebugText = 106,
    ClearDebugText = 107,
    ConditionNumber = 111,
    ConditionString = 112,
    SetVariable = 121,
    StringOperation = 122,
    KeyInput = 123,
    SetVariableEx = 124,
    AutoInput = 125,
    InputControl = 126,
    Move = 130,
    Sound = 140,
    SyntheticVoice = 141,
    Picture = 150,
    ColorTone = 151,
    TransitionSettings = 160,
    TransitionPrepare = 161,
    TransitionExecute = 162,
    LoopStart = 170,
    LoopBreak = 171,
    EndEvent = 172,
    EraseEvent = 173,
    ReturnToTitle = 174,
    EndGame = 175,
    LoopContinue = 176,
    FreezeScreen = 177,
    UnfreezeScreen = 178,
    LoopCount = 179,
    Wait = 180,
    SetMoveRoute = 201,
    WaitForMoveRoutes = 202,
    CallCommonEvent = 210,
    ReserveEvent = 211,
    Label = 212,
    JumpToLabel = 213,
    SaveLoad = 220,
    ReadSaveData = 221,
    WriteSaveData = 222,
    AllowPlayerMove = 230,
    DisallowPlayerMove = 231,
    ChangeChipSetting = 240,
    ChangeTileset = 241,
    TileOverwrite = 242,
    Database = 250,
    DatabaseCsv = 251,
    DatabaseInsertRemove = 252,
    Download = 260,
    Party = 270,
    ScreenShake = 280,
    ScrollScreen = 281,
    Effect = 290,
    CallCommonEventByName = 300,
    BranchCase = 401,
    ChoiceCase = 402,
    BranchElse = 420,
    ChoiceCancel = 421,
    LoopEnd = 498,
    BranchEnd = 499,
    FileOperation = 1000,
    Restart = 1001,
    StopAllEvents = 1002,
    SystemEx = 10001,
};

// The compiled forms. Codes with a range add a small operand to their base: CompareSingle + the
// comparison (0..6), Arithmetic + 10 x assignment + combination, DatabaseCell + direction.
namespace CompiledCode {
// Every compiled code is at least this; editor codes stay below it.
inline constexpr int32_t First = 103000;
inline constexpr int32_t SkipComments = 103000;
inline constexpr int32_t CompareSingle = 111000;
inline constexpr int32_t CompareSingleLast = 111006;
inline constexpr int32_t BreakJump = 171000;
inline constexpr int32_t ContinueJump = 176000;
inline constexpr int32_t SkipLoop = 179000;
inline constexpr int32_t Arithmetic = 210000;
inline constexpr int32_t ArithmeticLast = 210041;
inline constexpr int32_t DatabaseCellWrite = 250100;
inline constexpr int32_t DatabaseCellRead = 250101;
inline constexpr int32_t CaseJump = 420000;
inline constexpr int32_t EndlessLoopEnd = 498000;
inline constexpr int32_t CountLoopEnd = 498001;
}  // namespace CompiledCode

// What the compiled data (D0, D1, ...) of a command holds where the compiler, the dispatcher and
// the handlers all read it.
namespace CompiledData {
// A case (401, 420): D0 tells what D1 is: the next command of the case's indent, or, for a case
// of a compiled numeric condition reached after an earlier case's body, the end of the branch.
inline constexpr int32_t CaseToNext = 1;
inline constexpr int32_t CaseAfterBody = 2;
// A numeric condition: D1 the number of comparisons (at most MaxComparisons), D2.. their
// operators, D6.. the case command of each comparison, D10 the else case or the branch end.
inline constexpr size_t ConditionSize = 12;
inline constexpr int MaxComparisons = 4;
inline constexpr size_t ComparisonCount = 1;
inline constexpr size_t FirstOperator = 2;
inline constexpr size_t FirstCase = 6;
inline constexpr size_t ElseOrEnd = 10;
// A label jump: D0 found, D1 the label, D2 the number of loop-stack changes, then a pair per
// change: a loop's indent and passes to push, or two LabelPop to pop.
inline constexpr size_t LabelHead = 3;
inline constexpr int32_t LabelPop = -1;
}  // namespace CompiledData
