// User shader programs: the engine's compiled blobs turned into device shaders, constant buffers with CPU copies, uniforms, samplers and input layouts.
#pragma once

#include "Files/Graphics_API/ShaderBlob.h"

#include <d3d11.h>

#include <cstdint>
#include <string>
#include <vector>

// Results of GR_Shader_Create besides a program index.
constexpr int32_t SHADER_VERTEX_FAILED = -1;
constexpr int32_t SHADER_PIXEL_FAILED = -2;
constexpr int32_t SHADER_BLOB_DAMAGED = -3;
// Uniform type of floats (the only type whose square matrices are written transposed).
constexpr uint32_t SHADER_UNIFORM_FLOAT = 5;

// Parses a blob of which at most available bytes may be read; false when a count, table, name or the
// byte code does not lie inside them.
bool GR_Shader_ParseBlob(const uint8_t* blob, uint64_t available, ShaderBlobInfo* info);

// A program from two blobs (each with the bytes that may be read from it): its index, or
// SHADER_VERTEX_FAILED / SHADER_PIXEL_FAILED when a device shader cannot be made, SHADER_BLOB_DAMAGED
// when a blob does not parse.
int32_t GR_Shader_Create(const uint8_t* vertexBlob, uint64_t vertexBytes, const uint8_t* pixelBlob, uint64_t pixelBytes);
int32_t GR_Shader_ProgramCount();
// Uniform handle (the first uniform named name or "_" + name) and sampler register (the first sampler
// named name or "sampler__" + name) of a program; -1 when missing.
int32_t GR_Shader_GetUniformHandle(int32_t program, const char* name);
int32_t GR_Shader_GetSamplerIndex(int32_t program, const char* name);

// The values an array may hold for a uniform: rows x columns x max(elements, 1); 0 for no uniform.
int64_t GR_Shader_UniformCapacity(int32_t program, int32_t handle);

// Setters on the current shader's program: false for a negative or unknown handle, no current shader
// or an invalid program. count values of four bytes each (matrices: 64 bytes each).
bool GR_Shader_SetUniformF(int32_t handle, int32_t count, float a, float b, float c, float d);
bool GR_Shader_SetUniformI(int32_t handle, int32_t count, int32_t a, int32_t b, int32_t c, int32_t d);
bool GR_Shader_SetUniformFArray(int32_t handle, int32_t count, const float* values);
bool GR_Shader_SetUniformIArray(int32_t handle, int32_t count, const int32_t* values);
bool GR_Shader_SetMatrices(int32_t handle, int32_t count, const float* matrices);

// The common path of the setters: writes bytes of data into a program's uniform with the register
// packing of its constant buffer, never past the uniform's span.
void GR_Shader_WriteUniform(int32_t program, int32_t handle, const void* data, uint64_t bytes, bool transposeMatrices);
// The CPU copy of a program's constant buffer (tests and the debugger), or null.
const uint8_t* GR_Shader_ConstantBufferBytes(int32_t program, int32_t buffer, uint32_t* size);

// Uploads the dirty constant buffers of a program and binds all of them.
void GR_Shader_UploadConstants(int32_t program);
// The input layout of a vertex format (an id with bit 24, or a raw stride) for a program; null
// when none can be made. Each pair is made once, a failing one too.
ID3D11InputLayout* GR_Shader_GetInputLayout(int32_t program, uint32_t format);
int32_t GR_Shader_InputLayoutCount(int32_t program);

// Device loss and re-creation: device objects go, the CPU copies keep the uniform values.
void GR_Shader_ReleaseAll();
void GR_Shader_RecreateAll();
// Frees every program (tests, shutdown).
void GR_Shader_FreeAll();

// The batcher's side: with a current user shader whose program is valid, binds its shaders and
// constant buffers, gives its input layout for the format and returns true; else false.
bool GR_Shader_ApplyCurrent(uint32_t format, ID3D11InputLayout** layout);
// The sampler stage of the current shader's base texture (0 without a shader).
int GR_Shader_BaseTextureStage();
// Whether a user shader is selected; the clear deselects it around its quad.
bool GR_Shader_IsSet();
// The user shaders' device objects, made and released with the device.
void GR_Shader_CreateDeviceObjects();
void GR_Shader_ReleaseDeviceObjects();
