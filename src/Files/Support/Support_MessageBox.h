// The top-most message box through which the runner tells the player about failures it cannot report otherwise.
#pragma once

// Shows the UTF-8 text in a top-most message box with an OK button, captioned with the current
// window caption (the main window's title; none before the window exists), and returns when the
// player closes it. The box is skipped and the text written to the error console instead when the
// game runs headless, when error dialogs are off, or while message boxes are turned off: nothing
// then waits for a player.
void Support_MessageBox(const char* text);

// Message boxes are on at start. Test programs turn them off, so that no test can wait for ever.
void Support_SetMessageBoxesEnabled(bool enabled);
bool Support_AreMessageBoxesEnabled();
