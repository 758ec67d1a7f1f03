// The vertex-buffer and vertex-format families of built-ins.
#include "Files/Buffer/Buffer_Vertex.h"

void VertexBuffer_RegisterBuiltins()
{
    // The family's table of BuiltinEntry rows arrives with its built-ins.
}

void VertexFormat_RegisterBuiltins()
{
    // The family's table of BuiltinEntry rows arrives with its built-ins.
}
