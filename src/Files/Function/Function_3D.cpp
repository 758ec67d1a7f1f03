// The 3D family of built-ins: the matrix built-ins, GPU state and lights.
#include "Files/Function/Function_3D.h"

void Function_3D_Init()
{
    // The family's table of BuiltinEntry rows arrives with its built-ins.
}
