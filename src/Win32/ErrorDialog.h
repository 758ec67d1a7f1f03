// The error dialog through which error reports reach the player.
#pragma once

// Shows the error text; allowAbort offers the choice to end the game. Returns 1 when the player
// chose to end the game, 0 to go on.
//
// The modal dialog belongs to the window layer; until it exists the text goes to the error console
// and the answer is to go on, so no caller (and no test) ever waits for a player.
int ErrorDialog_Show(const char* text, bool allowAbort);
