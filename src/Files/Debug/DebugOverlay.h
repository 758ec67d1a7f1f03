// DebugOverlay: what the in-game debug overlay tells the input passes.
#pragma once

// True while the overlay takes the keyboard or the mouse for itself (the game's passes then stand
// aside). The overlay does not exist yet: both answer false.
bool DebugOverlay_WantsKeyboard();
bool DebugOverlay_WantsMouse();
