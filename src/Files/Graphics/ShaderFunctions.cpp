// The shader family of built-ins: shaders, uniforms and texture stages.
#include "Files/Graphics/ShaderFunctions.h"

void Shader_RegisterFunctions()
{
    // The family's table of BuiltinEntry rows arrives with its built-ins.
}
