// The resource family of built-ins: assets by name and type, tags, sprites, rooms and the rest.
#include "Files/Function/Function_Resource.h"

void Function_Resource_Register()
{
    // The family's table of BuiltinEntry rows arrives with its built-ins.
}
