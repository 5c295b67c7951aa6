// The game scene's message window: shows the message text that the message command leaves in the
// shell state, feeds it in through its text renderer, holds at the key waits inside the text,
// waits for the player once the text is complete, and on closing empties the text and releases the
// interpreter that waited for it. It draws the text and an animated wait cursor, no frame.
//
// It meets the event interpreter only through ShellState: messageText (the text to show),
// messageWaitState and the message waiter, windowOpen, choiceWithMessage and
// choiceWithMessageDone (a choice belongs to the message; it has been decided), messageShown,
// messageComplete, messageCloseRequest and messageWaitSnapshot.
//
// One window is a member of the GameScene, which publishes its address in MessageWindowPtr. The
// window owns its wait-cursor image and is not copied. Main thread only.
#pragma once

#include <cstdint>

#include "text/text_renderer.h"

class MessageWindow {
public:
    // The renderer of the message text.
    TextRenderer renderer;
    // A message is open.
    uint8_t isOpen = 0;
    // The wait cursor is drawn.
    uint8_t cursorShown = 0;
    // Image of the wait cursor; -1 none.
    int32_t cursorGraph = -1;
    // 1 from the first placement of a message until the first idle update after it closed.
    int32_t placed = 0;
    // Updates left before a newly opened message starts to feed and is drawn.
    int32_t openDelay = 0;
    // Wait-cursor animation: the counter runs 0 to cursorPatterns x 5 - 1, a pattern showing for
    // five updates; the patterns are stacked down the image.
    int32_t cursorCounter = 0;
    int32_t cursorPatterns = 1;
    // Size of the whole cursor image.
    int32_t cursorWidth = 0;
    int32_t cursorHeight = 0;
    uint8_t cursorLoaded = 0;

    // Loads the wait cursor.
    MessageWindow();
    ~MessageWindow();
    MessageWindow(const MessageWindow&) = delete;
    MessageWindow& operator=(const MessageWindow&) = delete;

    // (Re)loads the wait-cursor image of the system database. The window counts as closed
    // afterwards without the shell state's text being touched, so that a message that was open
    // starts over at the next update.
    void LoadWaitCursorImage();
    // One frame: the cursor animation, the opening delay, the text feed, key waits and closing.
    void Update();
    // Draws the wait cursor and the text.
    void Draw();
    // Closes the message: empties the text and releases the waiting interpreter.
    void Close();
    // Steps of Update: takes over the shell state's text and measures it; places the text.
    void StartMessage();
    void UpdatePlacement();

private:
    // The decide or cancel key, or with mouse input on the left button, pressed in this frame.
    static bool AdvanceInput();
};

// The message window of the game scene (null while no scene exists).
extern MessageWindow* MessageWindowPtr;
