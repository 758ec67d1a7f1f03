// The error dialog's text and the one route by which error reports ask the player.
#pragma once

// The text the dialog shows (a memory-manager block the caller frees): a line of underscores
// between line breaks, then the error text with every line end (CR, LF, or two of them in a row)
// written as CR LF and every tab as spaces. Sized from the text, so any number of tabs fits.
// Null when there is no memory for it.
char* Error_BuildDialogText(const char* text);

// Asks the player about an error. While a debugger is connected the text goes to it, the game waits
// while the debugger holds it paused, and the answer is false; otherwise the error dialog shows the text (allowAbort offers ending the game). True
// when the player chose to end the game.
bool Error_ShowDialog(const char* text, bool allowAbort);
