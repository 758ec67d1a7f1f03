// CShader: the game's user shaders from the SHDR chunk, their selection and the engine uniforms applied before drawing.
#pragma once

#include <cstdint>
#include <vector>

// The engine uniforms a shader may declare, looked up by name at load.
enum ShaderDefaultUniform : int32_t {
    SHADER_TD_MATRICES = 0,
    SHADER_TD_LIGHTS_DIRECTION,
    SHADER_TD_LIGHTS_POSRANGE,
    SHADER_TD_LIGHTS_COLOUR,
    SHADER_TD_AMBIENT_COLOUR,
    SHADER_TD_LIGHTING_ENABLED,
    SHADER_TD_VS_FOG_ENABLED,
    SHADER_TD_PS_FOG_ENABLED,
    SHADER_TD_FOG_START,
    SHADER_TD_RCP_FOG_RANGE,
    SHADER_TD_FOG_COLOUR,
    SHADER_TD_ALPHA_TEST_ENABLED,
    SHADER_TD_ALPHA_REF_VALUE,
    SHADER_TD_COUNT
};
// Source references of an entry: two per target (vertex, fragment); the Direct3D 11 pair is the last.
constexpr int SHADER_SOURCE_COUNT = 8;
constexpr int SHADER_D3D11_VERTEX = 6;
constexpr int SHADER_D3D11_PIXEL = 7;
// Extra references of extended entries.
constexpr int SHADER_EXTRA_COUNT = 4;

struct CShader {
    int32_t index = -1;
    const char* name = nullptr;  // inside the game data
    int32_t type = 0;
    uint32_t sources[SHADER_SOURCE_COUNT] = {};  // image offsets, 0 for none
    uint32_t extras[SHADER_EXTRA_COUNT] = {};
    uint32_t extraSizes[SHADER_EXTRA_COUNT] = {};
    bool hasExtraSizes = false;
    char* errorText = nullptr;  // owned; null when the shader compiled
    uint8_t errorStage = 0;     // 0 vertex, 1 pixel
    std::vector<const char*> attributes;
    int32_t program = -1;
    int32_t baseTexture = -1;  // sampler register of td_BaseTexture
    int32_t uniforms[SHADER_TD_COUNT];
};

// The SHDR chunk: replaces every record (the selection is reset first). A damaged entry keeps the
// error text "Invalid shader" and is never compiled; false only when the chunk itself is cut.
bool SHDR_Load(const uint8_t* payload, uint32_t length, const uint8_t* image);
// Frees every record and resets the selection.
void Shader_FreeAll();

CShader* Shader_Get(int32_t index);
bool Shader_Exists(int32_t index);
int32_t Shader_Count();
int32_t Shader_FindByName(const char* name);
const char* Shader_GetName(int32_t index);
void Shader_ListIndices(std::vector<int32_t>* list);

// Selection: what scripts asked for, what the batch draws with, and whether they differ.
void Shader_Select(CShader* shader);
CShader* Shader_GetSelected();
CShader* Shader_GetCurrent();
bool Shader_SelectionChanged();
// Flushes, makes the selection current (raising a compile error it carries) and uploads the engine
// uniforms to it.
void Shader_Apply();
// Writes the current matrices into the current shader's td_Matrices (when it has one).
void Shader_UploadMatrices();
// Raises the shader's error text as a script error, with the shader's name and stage as its context.
void Shader_CheckCompileError(CShader* shader);
