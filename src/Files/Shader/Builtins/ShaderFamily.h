// The shader family of built-ins: shaders, uniforms and texture stages.
#pragma once

// Registers the shader family ("shader_set", ...).
void Shader_RegisterFunctions();
