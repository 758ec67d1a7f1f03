// The built-in shaders: four vertex and four pixel shaders compiled at build time, three fixed input layouts.
#pragma once

#include <d3d11.h>

#include <cstdint>

struct BuiltinShaderChoice {
    ID3D11VertexShader* vertexShader;
    ID3D11PixelShader* pixelShader;
    ID3D11InputLayout* layout;
};

// The pair and layout for a batch format (raw stride or format id) without a user shader.
BuiltinShaderChoice GR_BuiltinShaders_Choose(uint32_t format, bool lighting);
// The defaults: layout A with the unlit untextured pair.
BuiltinShaderChoice GR_BuiltinShaders_Default();
void GR_BuiltinShaders_Create();
void GR_BuiltinShaders_Release();
