// The clearing of all keyboard and mouse state, asked for by the error reports.
#pragma once

// Clears the keyboard and mouse state of the game side and the window side, so that a key or click
// that answered a dialog, or that was held while the game stopped, is not seen by the game.
//
// The input layer installs the routine that clears its state; until one is installed there is no
// input state and the call does nothing. Any thread (error reports are raised on any thread).
void IO_Clear();

using InputClearRoutine = void (*)();

// Installs the routine IO_Clear runs; null removes it.
void IO_SetClearRoutine(InputClearRoutine routine);
