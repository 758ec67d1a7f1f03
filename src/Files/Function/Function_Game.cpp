// The game family of built-ins: motion, placement, instances and the game's own state.
#include "Files/Function/Function_Game.h"

void Function_Game_Register()
{
    // The family's table of BuiltinEntry rows arrives with its built-ins.
}
