// The game scene's message window: shows the message text that the message command leaves in the
// shell state and releases the waiting interpreter when it closes.
//
// Minimal for now: it never opens; Close releases the waiter so that nothing waits for ever.
#pragma once

class MessageWindow {
public:
    // One frame: opening, text feed, key wait and closing.
    void Update();
    // Draws the window and its wait cursor.
    void Draw();
    // Clears the shown text and releases the waiting interpreter.
    void Close();
    // (Re)loads the wait-cursor image from the system database.
    void LoadWaitCursorImage();
};

// The message window of the game scene (null while no scene exists).
extern MessageWindow* MessageWindowPtr;
