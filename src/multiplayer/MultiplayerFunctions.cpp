// The rollback family of built-ins: the rollback session seen from scripts.
#include "multiplayer/MultiplayerFunctions.h"

void Multiplayer_RegisterFunctions()
{
    // The family's table of BuiltinEntry rows arrives with its built-ins.
}
