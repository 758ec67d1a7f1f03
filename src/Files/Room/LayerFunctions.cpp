// The layer family of built-ins: room layers, their elements and tilemaps.
#include "Files/Room/LayerFunctions.h"

void Function_Layer_Register()
{
    // The family's table of BuiltinEntry rows arrives with its built-ins.
}
