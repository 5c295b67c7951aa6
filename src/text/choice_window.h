// The game scene's choice window: shows the lines of a choice that an event offers, lets the
// player move a cursor over them with the keys or the mouse, and delivers the decided line (or
// the cancel value) to the interpreter that waits for it. It draws a frame stretched from a
// nine-part image, a pulsing, animated cursor over the current line, and the lines through its
// own text renderer. A choice may belong to a message (the choice command follows the message
// command): it then opens once the message's text is complete, and the message closes after it.
//
// It meets the event interpreter only through ShellState: choiceText (the lines, each followed by
// "\n"), choiceCount, choiceCancelResult, choiceKeyOptions, choiceIndent with the choice waiter,
// windowOpen, choiceWithMessage, choiceWithMessageDone, messageComplete, messageCloseRequest,
// choiceCloseRequest and lastChoice (the line under the cursor).
//
// Delivered values (ShellState::DeliverChoice) are chosenLine + 2: line i gives i + 2, a cancel the
// cancel result + 2, the left key 100, the right key 101, a forced close 102 with key option bit
// 2 and the current line + 2 without it.
//
// Positions are in game pixels; drawing multiplies them by ScreenScale. One window is a member of
// the GameScene, which publishes its address in ChoiceWindowPtr. The window owns its images and
// is not copied. Main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "text/text_renderer.h"

// chosenLine values that close the choice with a key other than decide.
inline constexpr int kChoiceLeftKeyLine = 98;
inline constexpr int kChoiceRightKeyLine = 99;
inline constexpr int kChoiceForcedLine = 100;

class ChoiceWindow {
public:
    // The lines; in choice mode (empty lines get height 0, key waits do nothing).
    TextRenderer renderer;
    // 1: the frame fades in and the cursor waits until it is opaque; 0: no frame.
    int32_t fadeMode = 0;
    uint8_t isOpen = 0;
    // The frame image, then its 3 x 3 cells row by row.
    std::vector<int32_t> frameCells;
    // The cursor image, then 3 columns x (3 x cursorPatterns) rows of cells, row by row.
    std::vector<int32_t> cursorCells;
    int32_t frameCellWidth = 0;
    int32_t cursorCellWidth = 0;
    int32_t frameCellHeight = 0;
    int32_t cursorCellHeight = 0;
    // Animation patterns of the cursor image (at least 1) and the counter that runs 0 to
    // cursorPatterns x 5 - 1.
    int32_t cursorPatterns = 1;
    int32_t cursorCounter = 0;
    // The whole cursor image; -1 none.
    int32_t cursorGraph = -1;
    // 0 to 255.
    int32_t frameOpacity = 0;
    // The cursor's blend value pulses between 185 and 255 over 140 / 3 updates.
    int32_t pulsePhase = 0;
    int32_t pulseAlpha = 0;
    // The line under the cursor, or the value to deliver (a line, the cancel result, 98, 99, 100).
    int32_t chosenLine = 0;
    // 1 while the window is placed for an open choice.
    int32_t placed = 0;
    // Top-left of the window, game pixels.
    int32_t windowX = 0;
    int32_t windowY = 0;
    // Measured size of the lines, game pixels.
    int32_t textWidth = 0;
    int32_t textHeight = 0;
    // Updates left before the choice reacts and its lines are drawn.
    int32_t startDelay = 0;
    uint8_t frameLoaded = 0;
    uint8_t cursorLoaded = 0;

    // Loads the frame and cursor images.
    ChoiceWindow();
    ~ChoiceWindow();
    ChoiceWindow(const ChoiceWindow&) = delete;
    ChoiceWindow& operator=(const ChoiceWindow&) = delete;

    // (Re)loads the frame and cursor images of the system database.
    void LoadCursorImage();
    // Deletes the frame and cursor images.
    void ReleaseImages();
    // One frame: the cursor animation, opening, the start delay, the frame's fade, and the keys,
    // the mouse and a forced close.
    void Update();
    // Draws the frame, the cursor and the lines.
    void Draw();
    // Ends the choice and delivers chosenLine + 2 to the waiting interpreter.
    void Close();
    // Steps of Update: takes over the shell state's lines and measures them (false when the
    // choice had no line and closed at once); places the window.
    bool StartChoice();
    void UpdatePlacement();

    // A rectangle in game pixels.
    struct Box {
        int left = 0, top = 0, right = 0, bottom = 0;
        bool operator==(const Box&) const = default;
    };
    // Whether line i has a top and a height (lines the choice count names may lack them: the
    // tables hold only what the text laid out), and whether that height is not 0.
    bool HasLine(int i) const;
    bool LineShown(int i) const;
    // The frame rectangle and the cursor box of line i (which must have a top and a height).
    Box FrameBox() const;
    Box CursorBox(int i) const;

private:
    // Moves chosenLine one line up (-1) or down (+1), over lines of height 0.
    void StepCursor(int step);
    // Draws nine cells, starting at cells[first], stretched into the box.
    static void DrawNineCells(const std::vector<int32_t>& cells, int64_t first, int cellWidth, int cellHeight,
                              const Box& box);
};

// The choice window of the game scene (null while no scene exists).
extern ChoiceWindow* ChoiceWindowPtr;
