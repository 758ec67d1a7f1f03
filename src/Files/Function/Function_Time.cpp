// The time family of built-ins: time sources, delayed calls and tempo conversions.
#include "Files/Function/Function_Time.h"

void Time_RegisterBuiltins()
{
    // The family's table of BuiltinEntry rows arrives with its built-ins.
}
