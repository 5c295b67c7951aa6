// The game scene's choice window: shows the choice lines that the choice command leaves in the
// shell state and delivers the chosen line to the waiting interpreter.
//
// Minimal for now: it never opens.
#pragma once

class ChoiceWindow {
public:
    // One frame: opening, cursor movement, decide and cancel.
    void Update();
    // Draws the window, its lines and its cursor.
    void Draw();
    // Clears the choice texts.
    void Close();
    // (Re)loads the cursor image from the system database.
    void LoadCursorImage();
};

// The choice window of the game scene (null while no scene exists).
extern ChoiceWindow* ChoiceWindowPtr;
