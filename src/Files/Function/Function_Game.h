// The game family of built-ins: motion, placement, instances and the game's own state.
#pragma once

// Registers the game family ("move_random", "place_free", ...), first of all families.
void Function_Game_Register();
