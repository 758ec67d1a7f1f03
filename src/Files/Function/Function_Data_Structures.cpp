// The data-structure family of built-ins: stacks, queues, lists, maps, priority queues and grids.
#include "Files/Function/Function_Data_Structures.h"

void DS_RegisterFunctions()
{
    // The family's table of BuiltinEntry rows arrives with its built-ins.
}
