// The runtime's own keys, handled once per frame-loop pass after the frame update: F5 steps the
// frame-skip mode and F12 returns to the title.
#pragma once

// 1 after F12 returned to the title (read through a system variable and by the return-to-title
// command).
extern int F12ResetFlag;

// Handles the system keys of this frame.
void HandleSystemKeys();
