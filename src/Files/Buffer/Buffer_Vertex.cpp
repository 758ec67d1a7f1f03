// The vertex-buffer family of built-ins (the vertex-format family is in VertexFormatBuiltins.cpp).
#include "Files/Buffer/Buffer_Vertex.h"

void VertexBuffer_RegisterBuiltins()
{
    // The family's table of BuiltinEntry rows arrives with its built-ins.
}
