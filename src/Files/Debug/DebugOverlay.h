// DebugOverlay: what the in-game debug overlay tells the input passes, and its option word.
#pragma once

// True while the overlay takes the keyboard or the mouse for itself (the game's passes then stand
// aside). The overlay does not exist yet: both answer false.
bool DebugOverlay_WantsKeyboard();
bool DebugOverlay_WantsMouse();

#include <cstdint>

// The overlay's option word: a plain record until the overlay exists (the texture-group debug switch
// writes it; the overlay will read it).
uint32_t& DebugOverlay_Options();
