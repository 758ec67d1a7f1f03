// The buffer family of built-ins: the buffer table and the buffer_ built-ins.
#include "Files/Buffer/Buffer_Manager.h"

void Buffer_RegisterFunctions()
{
    // The family's table of BuiltinEntry rows arrives with its built-ins.
}
