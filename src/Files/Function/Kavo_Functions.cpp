// The platform-service families of built-ins: device, OS, virtual keys, digests and the names of other targets.
#include "Files/Function/Kavo_Functions.h"

void Kavo_RegisterFunctions()
{
    // The family's table of BuiltinEntry rows arrives with its built-ins.
}

void Win8_RegisterFunctions()
{
    // The family's table of BuiltinEntry rows arrives with its built-ins.
}

void Platform_RegisterFunctions()
{
    // Nothing to register on this platform.
}
