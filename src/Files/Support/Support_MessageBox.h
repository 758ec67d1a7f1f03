// The message box through which every tier tells the player about failures it cannot report otherwise.
#pragma once

// Shows the UTF-8 text in the box the shell installed and returns when the player closes it. The
// text goes to the error console instead when message boxes are turned off, when no box is
// installed, or when the box declines (the game runs headless, error dialogs are off): nothing then
// waits for a player.
void Support_MessageBox(const char* text);

// The shell's box: shows the text and returns true, or returns false when no one may be asked.
using MessageBoxHook = bool (*)(const char* text);
// Installs the box (null: none) and returns the one it replaces; the shell does it at start-up.
MessageBoxHook Support_SetMessageBoxHook(MessageBoxHook hook);

// Message boxes are on at start. Test programs turn them off, so that no test can wait for ever.
void Support_SetMessageBoxesEnabled(bool enabled);
bool Support_AreMessageBoxesEnabled();
