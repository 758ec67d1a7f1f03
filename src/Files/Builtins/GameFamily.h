// The game family of built-ins: motion, placement, instances and the game's own state.
#pragma once

#include "Files/Code/Script.h"

// Whether a sphere (x, y, z, radius) lies inside the view frustum, without the world matrix; a bool.
BUILTIN_FUNCTION(F_SphereIsVisible);

// Registers the game family ("move_random", "place_free", ...), first of all families.
void Function_Game_Register();
