// The graphics family of built-ins: display, drawing, surfaces, textures and text.
#include "Files/Function/Function_Graphics.h"

void Function_Graphics_Init()
{
    // The family's table of BuiltinEntry rows arrives with its built-ins.
}
