// The shader family of built-ins: selecting shaders, uniform handles and values, and texture stages.
#include "Files/Shader/Builtins/ShaderFamily.h"

#include <algorithm>
#include <vector>

#include "Files/Buffer/Buffer_Manager.h"
#include "Files/Buffer/IBuffer.h"
#include "Files/Code/Script.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "Files/Graphics/TPageEntry.h"
#include "Files/Graphics_API/DirectX11/Matrix.h"
#include "Files/Graphics_API/DirectX11/ShaderM.h"
#include "Files/Graphics_API/DirectX11/TexturesM.h"
#include "Files/Graphics_API/DirectX11/VertexBuilderM.h"
#include "Files/Shader/CShader.h"

namespace {

// Reference type of shaders seen by scripts.
constexpr uint32_t kRefShader = 0x1000008;
// Values shader_set_uniform_f and _i write at most.
constexpr int32_t kMaxUniformValues = 4;
// Floats in one 4 by 4 matrix: the least length the matrix array setter accepts and the unit it
// divides the array by.
constexpr int32_t kMatrixFloats = 16;
// The number that makes shader_set deselect, and that shader_current returns when nothing is
// selected.
constexpr int32_t kNoShader = -1;
// What a texture argument asks for when it names nothing that can be bound: leave the stage alone.
constexpr int32_t kNoTexture = -2;

BUILTIN_FUNCTION(F_ShaderSet);
BUILTIN_FUNCTION(F_ShaderGetName);
BUILTIN_FUNCTION(F_ShaderReset);
BUILTIN_FUNCTION(F_ShaderCurrent);
BUILTIN_FUNCTION(F_ShaderGetUniform);
BUILTIN_FUNCTION(F_ShaderGetSamplerIndex);
BUILTIN_FUNCTION(F_ShaderSetUniformI);
BUILTIN_FUNCTION(F_ShaderSetUniformIArray);
BUILTIN_FUNCTION(F_ShaderSetUniformF);
BUILTIN_FUNCTION(F_ShaderSetUniformFArray);
BUILTIN_FUNCTION(F_ShaderSetUniformFBuffer);
BUILTIN_FUNCTION(F_ShaderSetUniformMatrix);
BUILTIN_FUNCTION(F_ShaderSetUniformMatrixArray);
BUILTIN_FUNCTION(F_ShaderIsCompiled);
BUILTIN_FUNCTION(F_ShadersAreSupported);
BUILTIN_FUNCTION(F_TextureSetStage);
BUILTIN_FUNCTION(F_TextureGetTexelWidth);
BUILTIN_FUNCTION(F_TextureGetTexelHeight);

// The last number is the argument count; -1 marks the two scalar setters, whose count varies and
// is worked out from argc in SetScalars.
constexpr BuiltinEntry kShaderBuiltins[] = {
    {"shader_set", &F_ShaderSet, 1},
    {"shader_get_name", &F_ShaderGetName, 1},
    {"shader_reset", &F_ShaderReset, 1},
    {"shader_current", &F_ShaderCurrent, 0},
    {"shader_get_uniform", &F_ShaderGetUniform, 2},
    {"shader_get_sampler_index", &F_ShaderGetSamplerIndex, 2},
    {"shader_set_uniform_i", &F_ShaderSetUniformI, -1},
    {"shader_set_uniform_i_array", &F_ShaderSetUniformIArray, 2},
    {"shader_set_uniform_f", &F_ShaderSetUniformF, -1},
    {"shader_set_uniform_f_array", &F_ShaderSetUniformFArray, 2},
    {"shader_set_uniform_f_buffer", &F_ShaderSetUniformFBuffer, 4},
    {"shader_set_uniform_matrix", &F_ShaderSetUniformMatrix, 1},
    {"shader_set_uniform_matrix_array", &F_ShaderSetUniformMatrixArray, 2},
    {"shader_is_compiled", &F_ShaderIsCompiled, 1},
    {"shaders_are_supported", &F_ShadersAreSupported, 0},
    {"texture_set_stage", &F_TextureSetStage, 2},
    {"texture_get_texel_width", &F_TextureGetTexelWidth, 1},
    {"texture_get_texel_height", &F_TextureGetTexelHeight, 1},
};

// The shader an argument names (a shader reference or a number), or null after the reader's error.
CShader* ShaderArgument(RValue* args, int index)
{
    // Shader_Get answers null for an index outside the table and for an empty slot, so callers
    // must test the result.
    return Shader_Get(KVGetRef(args, index, kRefShader, Shader_Count(), nullptr, false, false));
}

// Every setter writes into the shader that will draw: flush, then apply a pending selection.
void PrepareSetter()
{
    // Flush before any uniform changes, so that vertices already gathered are drawn with the
    // values they were built for.
    VertexBuilder_Flush();
    // A choice made through Shader_Select alone is still pending here. Applying it makes it the
    // current shader, which is also the one ArrayFits measures against.
    if (Shader_SelectionChanged()) {
        Shader_Apply();
    }
}

// An array argument with at least minimum elements, or null after "Illegal argument type" /
// "Illegal array count".
RefArray* ArrayArgument(RValue* args, int index, int32_t minimum)
{
    // The kind is tested first so that a number or string gets the type message, while a short
    // array gets the count message.
    if (args[index].Kind() != KIND_ARRAY) {
        VM_Error("Illegal argument type");
        return nullptr;
    }
    RefArray* array = KVGetArray(args, index, false);
    if (array == nullptr || RefArray_Length(array) < minimum) {
        VM_Error("Illegal array count");
        return nullptr;
    }
    return array;
}

// The caller must keep count within the array's length: it passes the full length, or that length
// cut down to whole matrices.
std::vector<float> Floats(RefArray* array, int32_t count)
{
    std::vector<float> values(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) {
        values[static_cast<size_t>(i)] = static_cast<float>(RValue_ToReal(RefArray_ElementAt(array, i)));
    }
    return values;
}

// False (after the message) when an array setter's count passes what the current shader's uniform
// holds.
bool ArrayFits(int32_t handle, int32_t count, const char* message)
{
    CShader* shader = Shader_GetCurrent();
    // A capacity of 0, as when no shader is current, switches the check off and lets the setter go
    // on. With a capacity of 8, a count of 8 passes and 9 raises the message.
    const int64_t capacity = shader != nullptr ? GR_Shader_UniformCapacity(shader->program, handle) : 0;
    if (capacity > 0 && count > capacity) {
        VM_Error("%s", message);
        return false;
    }
    return true;
}

// Arguments 2..5 of a scalar setter (missing ones 0) and how many were given.
int32_t ScalarArguments(int argc, RValue* args, double values[kMaxUniformValues])
{
    for (int32_t i = 0; i < kMaxUniformValues; ++i) {
        // argc counts the handle as well: with argc 3, i = 0 and 1 read args[1] and args[2], and
        // the last two values become 0.
        values[i] = i + 1 < argc ? KVGetReal(args, i + 1) : 0.0;
    }
    // An argc of 3 gives 2 values and an argc of 7 is cut from 6 to 4, so further arguments are
    // ignored; the handle alone gives 0.
    return std::clamp(argc - 1, 0, kMaxUniformValues);
}

// The engine texture id a texture argument stands for: an id that can be made ready, the page of a
// loaded texture-page entry, -1 to unbind, or kNoTexture.
int32_t TextureOf(const RValue& value, int64_t number)
{
    // The range is tested on the 64-bit number before it is narrowed, so a large pointer value
    // cannot wrap round into a valid id.
    const bool inTable = number >= 0 && number < GR_Texture_Count();
    if (inTable && GR_Texture_EnsureLoaded(static_cast<int32_t>(number), false, false, false, false)) {
        return static_cast<int32_t>(number);
    }
    // An id in the table whose texture could not be made ready unbinds, just as -1 does; other
    // numbers go on to the entry test.
    if (number == -1 || inTable) {
        return -1;
    }
    // Anything else is used only when it is a loaded texture-page entry.
    TPageEntry* entry = GR_TPE_FromValue(value);
    // The entry only names a page, which must be made ready in its turn. Failure gives kNoTexture
    // rather than -1, so texture_set_stage keeps what is bound.
    if (entry == nullptr || !GR_Texture_EnsureLoaded(entry->texture, false, false, false, false)) {
        return kNoTexture;
    }
    return entry->texture;
}

void TexelSize(RValue& result, RValue* args, bool width)
{
    // This stays the answer when the argument names no texture or no record is found.
    RValue_SetReal(&result, 1.0);
    const int64_t number = KVGetPtrOrInt(args, 0);
    const int32_t texture = TextureOf(args[0], number);
    // Both -1 and kNoTexture are negative, so one test covers them.
    CTexture* record = texture >= 0 ? GR_Texture_Get(texture, false, false, false, false) : nullptr;
    if (record != nullptr) {
        RValue_SetReal(&result, width ? record->texelWidth : record->texelHeight);
    }
}

BUILTIN_FUNCTION(F_ShaderSet)
{
    // The kind is tested before the conversion, so a reference is never read as a number; only a
    // plain -1 deselects.
    if (args[0].Kind() != KIND_REF && RValue_ToReal(&args[0]) == kNoShader) {
        Shader_Select(nullptr);
    } else {
        CShader* shader = Shader_Get(KVGetRefIndex(args, 0, kRefShader, false));
        // The return comes before Shader_Select, so a bad handle leaves the earlier selection in
        // force.
        if (shader == nullptr) {
            VM_Error("Illegal shader handle");
            return;
        }
        Shader_Select(shader);
    }
    // Choosing the shader that is already current leaves the flag false, so repeating shader_set
    // costs no flush and no upload.
    if (Shader_SelectionChanged()) {
        Shader_Apply();
    }
}

BUILTIN_FUNCTION(F_ShaderGetName)
{
    CShader* shader = Shader_Get(KVGetRef(args, 0, kRefShader, Shader_Count(), nullptr, true, true));
    // Without a shader or a name, result is left as the caller set it.
    if (shader != nullptr && shader->name != nullptr) {
        RValue_SetString(&result, shader->name);
    }
}

BUILTIN_FUNCTION(F_ShaderReset)
{
    // This flushes even when no shader was selected; shader_set flushes only through Shader_Apply,
    // on a change.
    VertexBuilder_Flush();
    Shader_Select(nullptr);
    if (Shader_SelectionChanged()) {
        Shader_Apply();
    }
}

BUILTIN_FUNCTION(F_ShaderCurrent)
{
    // Reads the selection, not the current shader, so a choice still waiting to be applied is
    // already reported.
    CShader* shader = Shader_GetSelected();
    if (shader == nullptr) {
        RValue_SetReal(&result, kNoShader);
        return;
    }
    result = RValue_MakeRef(kRefShader, shader->index);
}

BUILTIN_FUNCTION(F_ShaderGetUniform)
{
    CShader* shader = ShaderArgument(args, 0);
    const char* name = KVGetString(args, 1);
    // The handle comes from the named shader's program, while the setters write to the shader that
    // is current at their call. A script must therefore select the same shader before using the
    // handle.
    RValue_SetReal(&result, shader != nullptr ? GR_Shader_GetUniformHandle(shader->program, name) : -1);
}

BUILTIN_FUNCTION(F_ShaderGetSamplerIndex)
{
    CShader* shader = ShaderArgument(args, 0);
    const char* name = KVGetString(args, 1);
    RValue_SetReal(&result, shader != nullptr ? GR_Shader_GetSamplerIndex(shader->program, name) : -1);
}

// shader_set_uniform_f and _i: up to four values after the handle; with fewer than two arguments
// there is no value to write.
void SetScalars(int argc, RValue* args, bool integers)
{
    // Without a handle nothing happens at all; with only a handle, the flush and the pending
    // selection still take place before the count of 0 ends the call.
    if (argc < 1) {
        return;
    }
    PrepareSetter();
    const int32_t handle = KVGetInt32(args, 0);
    double v[kMaxUniformValues];
    const int32_t count = ScalarArguments(argc, args, v);
    if (count == 0) {
        return;
    }
    // Both kinds travel as doubles up to here, so one argument reader serves them; only this last
    // conversion differs.
    if (integers) {
        GR_Shader_SetUniformI(handle, count, Real_ToInt32Truncated(v[0]), Real_ToInt32Truncated(v[1]),
                              Real_ToInt32Truncated(v[2]), Real_ToInt32Truncated(v[3]));
    } else {
        GR_Shader_SetUniformF(handle, count, static_cast<float>(v[0]), static_cast<float>(v[1]),
                              static_cast<float>(v[2]), static_cast<float>(v[3]));
    }
}

BUILTIN_FUNCTION(F_ShaderSetUniformI)
{
    SetScalars(argc, args, true);
}

BUILTIN_FUNCTION(F_ShaderSetUniformF)
{
    SetScalars(argc, args, false);
}

BUILTIN_FUNCTION(F_ShaderSetUniformIArray)
{
    PrepareSetter();
    const int32_t handle = KVGetInt32(args, 0);
    RefArray* array = ArrayArgument(args, 1, 1);
    // The minimum of 1 refuses an empty array, so the vector below has at least one element to
    // point at.
    if (array == nullptr ||
        !ArrayFits(handle, RefArray_Length(array), "shader_set_uniform_i_array: Array too large for shader")) {
        return;
    }
    const int32_t count = RefArray_Length(array);
    std::vector<int32_t> values(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) {
        values[static_cast<size_t>(i)] = Real_ToInt32Truncated(RValue_ToReal(RefArray_ElementAt(array, i)));
    }
    GR_Shader_SetUniformIArray(handle, count, values.data());
}

BUILTIN_FUNCTION(F_ShaderSetUniformFArray)
{
    PrepareSetter();
    const int32_t handle = KVGetInt32(args, 0);
    RefArray* array = ArrayArgument(args, 1, 1);
    if (array == nullptr ||
        !ArrayFits(handle, RefArray_Length(array), "shader_set_uniform_f_array: Array too large for shader")) {
        return;
    }
    const std::vector<float> values = Floats(array, RefArray_Length(array));
    // The length passed here is the one Floats converted, so the setter reads exactly the elements
    // in values.
    GR_Shader_SetUniformFArray(handle, RefArray_Length(array), values.data());
}

BUILTIN_FUNCTION(F_ShaderSetUniformFBuffer)
{
    // All arguments are checked before PrepareSetter, so a refused call neither flushes nor
    // applies a selection.
    const int32_t handle = KVGetInt32(args, 0);
    const int32_t index = KVGetRefIndex(args, 1, kRefBuffer, false);
    IBuffer* buffer = Buffer_Get(index);
    if (buffer == nullptr) {
        VM_Error("Illegal Buffer Index %d", index);
        return;
    }
    const int32_t offset = KVGetInt32(args, 2);
    // The range test below looks only at the upper end: offset -8 with count 2 would give 0 and
    // pass, so negative offsets must stop here.
    if (offset < 0) {
        VM_Error("Illegal Buffer Offset %d", offset);
        return;
    }
    const int32_t count = KVGetInt32(args, 3);
    // The range in 64 bits: a huge count must not wrap back inside the buffer.
    if (count < 1 || static_cast<int64_t>(offset) + static_cast<int64_t>(count) * 4 > buffer->size) {
        VM_Error("Illegal Buffer Count %d. Trying to read outside of the buffer.", count);
        return;
    }
    PrepareSetter();
    std::vector<float> values(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) {
        RValue v = RValue_MakeUndefined();
        // The offset is in bytes and the count in floats: offset 8 with count 3 reads at 8, 12 and
        // 16, and needs a buffer of at least 20 bytes.
        buffer->Peek(offset + i * 4, BUFFER_TYPE_F32, &v);
        values[static_cast<size_t>(i)] = static_cast<float>(RValue_ToReal(&v));
    }
    GR_Shader_SetUniformFArray(handle, count, values.data());
}

BUILTIN_FUNCTION(F_ShaderSetUniformMatrix)
{
    PrepareSetter();
    const int32_t handle = KVGetInt32(args, 0);
    // No matrix is taken from the script; the engine's world matrix as it stands at this call is
    // sent.
    GR_Shader_SetMatrices(handle, 1, GR_Matrix_GetPtr(kMatrixWorld)->m);
}

BUILTIN_FUNCTION(F_ShaderSetUniformMatrixArray)
{
    PrepareSetter();
    const int32_t handle = KVGetInt32(args, 0);
    RefArray* array = ArrayArgument(args, 1, kMatrixFloats);
    if (array == nullptr) {
        return;
    }
    // Rounds down to whole matrices: 40 elements give 2, and the last 8 are not sent. The minimum
    // length asked for above keeps this at 1 or more.
    const int32_t matrices = RefArray_Length(array) / kMatrixFloats;
    const std::vector<float> values = Floats(array, matrices * kMatrixFloats);
    GR_Shader_SetMatrices(handle, matrices, values.data());
}

BUILTIN_FUNCTION(F_ShaderIsCompiled)
{
    CShader* shader = Shader_Get(KVGetRef(args, 0, kRefShader, Shader_Count(), nullptr, true, true));
    // Loading leaves errorText null only when the program was created, so the missing text is the
    // sign of success; an unknown shader gives 0.
    RValue_SetReal(&result, shader != nullptr && shader->errorText == nullptr ? 1.0 : 0.0);
}

BUILTIN_FUNCTION(F_ShadersAreSupported)
{
    RValue_SetReal(&result, 1.0);
}

BUILTIN_FUNCTION(F_TextureSetStage)
{
    // Refused before the flush, so a wrong argument leaves both the gathered vertices and the
    // stage alone.
    if (args[1].Kind() == KIND_REF) {
        VM_Error("texture_set_stage argument 2 incorrect type (ref) expecting a Number or Pointer");
        return;
    }
    const int32_t stage = KVGetInt32(args, 0);
    const int64_t number = KVGetPtrOrInt(args, 1);
    // Vertices gathered so far belong to the texture bound now, so they must go out before the
    // stage changes.
    VertexBuilder_Flush();
    const int32_t texture = TextureOf(args[1], number);
    if (texture == kNoTexture) {
        return;
    }
    // A texture of -1 leaves record null, and the null device texture then unbinds the stage.
    CTexture* record = texture >= 0 ? GR_Texture_Get(texture, false, false, false, false) : nullptr;
    GR_D3D_SetTexture(stage, record != nullptr ? record->deviceTexture : nullptr);
}

BUILTIN_FUNCTION(F_TextureGetTexelWidth)
{
    TexelSize(result, args, true);
}

BUILTIN_FUNCTION(F_TextureGetTexelHeight)
{
    TexelSize(result, args, false);
}

}  // namespace

void Shader_RegisterFunctions()
{
    // The functions are local to this source, so handing over the table is what makes them
    // reachable by script name.
    Function_AddTable(kShaderBuiltins);
}
