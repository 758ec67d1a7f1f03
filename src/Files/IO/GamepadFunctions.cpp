// The gamepad family of built-ins: gamepad slots and the mapping database.
#include "Files/IO/GamepadFunctions.h"

void Gamepad_RegisterFunctions()
{
    // The family's table of BuiltinEntry rows arrives with its built-ins.
}
