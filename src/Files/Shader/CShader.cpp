// CShader: the SHDR chunk read with every reference bounded, shader look-ups, the selection and the engine uniforms.
#include "Files/Shader/CShader.h"

#include <cstring>

#include "Files/Code/Script.h"
#include "Files/Graphics/Device/DeviceStateCache.h"
#include "Files/Graphics_API/DirectX11/Matrix.h"
#include "Files/Graphics_API/DirectX11/ScriptLights.h"
#include "Files/Graphics_API/DirectX11/ShaderM.h"
#include "Files/Graphics_API/DirectX11/VertexBuilderM.h"
#include "Files/Run/ErrorFraming.h"
#include "Files/Runner/DataReader.h"
#include "Files/Support/GameData.h"
#include "Platform/Console.h"
#include "Platform/MemoryManager.h"

namespace {

// Turns the shader chunk into a table of records with device programs, and tracks which record
// draws. SHDR_Load empties the old table, reads each entry, creates its program and looks up the
// engine uniforms; an entry that fails stays in the table with errorText set. Selection takes two
// steps: Shader_Select notes the choice in g_Shaders, then Shader_Apply flushes, makes it current
// and uploads matrices, lights, fog and alpha test values. Code that writes uniforms must apply a
// pending choice first.
constexpr const char* kInvalidShader = "Invalid shader";
// Words of an entry before its attribute names: name, type, eight references, the name count.
constexpr uint32_t kEntryFixedWords = 11;
// Extended entries: a version word, then four (offset, size) pairs when the version is at least 1.
constexpr uint32_t kExtendedBit = 0x80000000u;
constexpr uint32_t kExtraPairWords = SHADER_EXTRA_COUNT * 2;
// Number of matrices in td_Matrices: view, projection, world, world-view, world-view-projection.
constexpr int32_t kEngineMatrices = 5;
// Scales a byte to 0..1: 255 becomes 1.0 and 51 becomes 0.2.
constexpr float kByteScale = 255.0f;

// Name i fills uniforms[i], so this order must match the SHADER_TD_ constants that index the
// handles.
const char* const kDefaultUniformNames[SHADER_TD_COUNT] = {
    "td_Matrices",         "td_Lights_Direction", "td_Lights_PosRange", "td_Lights_Colour",
    "td_AmbientColour",    "td_LightingEnabled",  "td_VS_FogEnabled",   "td_PS_FogEnabled",
    "td_FogStart",         "td_RcpFogRange",      "td_FogColour",       "td_AlphaTestEnabled",
    "td_AlphaRefValue"};

// The table owns the records, each at the slot equal to its index, with null for a zero offset.
// selected and current only point at records; changed means that they differ and Shader_Apply has
// yet to run.
struct ShaderState {
    std::vector<CShader*> table;
    CShader* selected = nullptr;
    CShader* current = nullptr;
    bool changed = false;
};

ShaderState g_Shaders;

// Only the error text is a copy of the record's own; the name comes from the reader and is not
// freed.
void FreeRecord(CShader* shader)
{
    if (shader != nullptr) {
        MEMORY_FREE(shader->errorText);
        delete shader;
    }
}

void SetError(CShader* shader, const char* text, uint8_t stage)
{
    // Freeing first lets a later message replace an earlier one, but text must then not be the
    // shader's own errorText.
    MEMORY_FREE(shader->errorText);
    shader->errorText = String_Duplicate(text);
    shader->errorStage = stage;
}

// The bytes a blob may be read from: its extended entry's size when one names it, else to the image end.
uint64_t BlobBytes(const CShader* shader, uint32_t offset)
{
    for (int i = 0; shader->hasExtraSizes && i < SHADER_EXTRA_COUNT; ++i) {
        if (shader->extras[i] == offset && shader->extraSizes[i] > 0) {
            // A listed size that runs past the image gives 0, not a shortened blob. A listed size
            // of 0 is skipped and falls through to the image end.
            return GameData_At(offset, shader->extraSizes[i]) != nullptr ? shader->extraSizes[i] : 0;
        }
    }
    // In an image of 1000 bytes, offset 900 leaves 100. The comparison keeps an offset past the
    // end from wrapping the unsigned subtraction.
    return offset < GameData_GetSize() ? GameData_GetSize() - offset : 0;
}

// Reads an entry's words; false when any of them, or its names, lie outside the image.
bool ReadEntry(DataReader& reader, uint64_t at, CShader* shader)
{
    const char* what = "the entry";
    if (reader.Bytes(at, kEntryFixedWords * 4ull, what) == nullptr) {
        return false;
    }
    shader->name = reader.Name(reader.U32(at, what), "the name");
    // The top bit only marks the extended layout and is masked off: 0x80000001 means type 1 with
    // extra words.
    const uint32_t typeWord = reader.U32(at + 4, what);
    shader->type = static_cast<int32_t>(typeWord & ~kExtendedBit);
    for (uint64_t i = 0; i < SHADER_SOURCE_COUNT; ++i) {
        // The references begin at word 2, so the first is at byte 8 and the eighth at byte 36,
        // just before the name count at 40.
        shader->sources[i] = reader.U32(at + 4 * (2 + i), what);
    }
    const uint32_t names = reader.U32(at + 40, what);
    const uint64_t namesAt = at + kEntryFixedWords * 4ull;
    // The whole name list is bounded before the loop, so a damaged count cannot make the vector
    // grow.
    if (reader.Records(namesAt, names, 4, "the attribute names") == nullptr) {
        return false;
    }
    for (uint64_t i = 0; i < names && reader.Ok(); ++i) {
        shader->attributes.push_back(reader.Name(reader.U32(namesAt + 4 * i, what), "an attribute name"));
    }
    if (!reader.Ok() || (typeWord & kExtendedBit) == 0) {
        return reader.Ok();
    }
    const uint64_t versionAt = namesAt + 4ull * names;
    if (reader.U32(versionAt, "the extended version") < 1) {
        return reader.Ok();
    }
    if (reader.Bytes(versionAt + 4, kExtraPairWords * 4ull, "the extra blocks") == nullptr) {
        return false;
    }
    for (uint64_t i = 0; i < SHADER_EXTRA_COUNT; ++i) {
        // Each pair takes 8 bytes after the version word: pair 0 has its offset at +4 and size at
        // +8, pair 1 at +12 and +16.
        shader->extras[i] = reader.U32(versionAt + 4 + 8 * i, what);
        shader->extraSizes[i] = reader.U32(versionAt + 8 + 8 * i, what);
    }
    // Set only once the pairs are bounded and read, because BlobBytes relies on the sizes when
    // this is true.
    shader->hasExtraSizes = true;
    return true;
}

bool CreateProgram(CShader* shader)
{
    const uint32_t vertex = shader->sources[SHADER_D3D11_VERTEX];
    const uint32_t pixel = shader->sources[SHADER_D3D11_PIXEL];
    // No message is set here; LookupDefaultUniforms sees the missing text and supplies the general
    // one.
    if (vertex == 0 && pixel == 0) {
        return false;
    }
    if (vertex == 0 || pixel == 0) {
        // The one reference present holds the compiler's message.
        const char* text = nullptr;
        if (!GameData_ReadName(vertex != 0 ? vertex : pixel, &text) || text == nullptr) {
            text = kInvalidShader;
        }
        // Stage 0 stands for vertex and 1 for pixel; Shader_CheckCompileError passes it on with
        // the message.
        SetError(shader, text, vertex != 0 ? 0 : 1);
        return false;
    }
    const uint64_t vertexBytes = BlobBytes(shader, vertex);
    const uint64_t pixelBytes = BlobBytes(shader, pixel);
    const int32_t program = GR_Shader_Create(GameData_At(vertex, vertexBytes), vertexBytes,
                                             GameData_At(pixel, pixelBytes), pixelBytes);
    switch (program) {
    case SHADER_VERTEX_FAILED:
        SetError(shader, "Vertex shader not compatible with this device", 0);
        return false;
    case SHADER_PIXEL_FAILED:
        SetError(shader, "Pixel shader not compatible with this device", 1);
        return false;
    case SHADER_BLOB_DAMAGED:
        SetError(shader, kInvalidShader, 0);
        return false;
    default:
        shader->program = program;
        return true;
    }
}

void LookupDefaultUniforms(CShader* shader)
{
    // Handles are looked up only in a created program; after a failure they keep the -1 that
    // SHDR_Load gave them.
    if (CreateProgram(shader)) {
        shader->baseTexture = GR_Shader_GetSamplerIndex(shader->program, "td_BaseTexture");
        for (int i = 0; i < SHADER_TD_COUNT; ++i) {
            shader->uniforms[i] = GR_Shader_GetUniformHandle(shader->program, kDefaultUniformNames[i]);
        }
    } else if (shader->errorText == nullptr) {
        ErrorConsole->Output("Invalid shader (is it marked as incompatible type for this target?) \"%s\":\n",
                             shader->name != nullptr ? shader->name : "");
        SetError(shader, kInvalidShader, 0);
    }
}

void ColourFloats(uint32_t colour, float* out)
{
    // The lowest byte comes first: 0x000000FF gives 1, 0, 0, 0.
    for (int i = 0; i < 4; ++i) {
        out[i] = static_cast<float>((colour >> (8 * i)) & 0xFF) / kByteScale;
    }
}

void UploadMatrices(const CShader* shader)
{
    // The matrices are packed end to end, 16 floats each, so that one call can send all five.
    float matrices[kEngineMatrices * 16];
    for (int k = 0; k < kEngineMatrices; ++k) {
        std::memcpy(matrices + k * 16, GR_Matrix_GetPtr(k)->m, 64);
    }
    GR_Shader_SetMatrices(shader->uniforms[SHADER_TD_MATRICES], kEngineMatrices, matrices);
}

void UploadEngineUniforms(const CShader* shader)
{
    const int32_t* u = shader->uniforms;
    UploadMatrices(shader);
    float direction[kScriptLightCount * 4];
    float position[kScriptLightCount * 4];
    float colour[kScriptLightCount * 4];
    const ScriptLightTable& lights = ScriptLights_Get();
    for (int i = 0; i < kScriptLightCount; ++i) {
        const ScriptLight& l = lights.lights[i];
        // A disabled light reaches the shader with a zero fourth component.
        for (int k = 0; k < 4; ++k) {
            direction[i * 4 + k] = l.direction[k];
            position[i * 4 + k] = l.posRange[k];
            colour[i * 4 + k] = l.colour[k];
        }
        // Only direction and position carry the enabled factor; the colour goes out unchanged.
        direction[i * 4 + 3] *= l.enabled;
        position[i * 4 + 3] *= l.enabled;
    }
    GR_Shader_SetUniformFArray(u[SHADER_TD_LIGHTS_DIRECTION], kScriptLightCount * 4, direction);
    GR_Shader_SetUniformFArray(u[SHADER_TD_LIGHTS_POSRANGE], kScriptLightCount * 4, position);
    GR_Shader_SetUniformFArray(u[SHADER_TD_LIGHTS_COLOUR], kScriptLightCount * 4, colour);
    float ambient[4];
    ColourFloats(lights.ambient, ambient);
    GR_Shader_SetUniformFArray(u[SHADER_TD_AMBIENT_COLOUR], 4, ambient);
    GR_Shader_SetUniformI(u[SHADER_TD_LIGHTING_ENABLED], 1, lights.lighting ? 1 : 0, 0, 0, 0);
    const DeviceStateCache& c = DeviceStateCache_Get();
    const int32_t fog = c.fogEnable != 0 ? 1 : 0;
    GR_Shader_SetUniformI(u[SHADER_TD_VS_FOG_ENABLED], 1, fog, 0, 0, 0);
    GR_Shader_SetUniformI(u[SHADER_TD_PS_FOG_ENABLED], 1, fog, 0, 0, 0);
    GR_Shader_SetUniformF(u[SHADER_TD_FOG_START], 1, c.fogStart, 0, 0, 0);
    const float range = c.fogEnd - c.fogStart;
    // A start of 100 and an end of 300 give 1 / 200 = 0.005. An equal or reversed range gives 1,
    // which avoids dividing by zero.
    GR_Shader_SetUniformF(u[SHADER_TD_RCP_FOG_RANGE], 1, range > 0.0f ? 1.0f / range : 1.0f, 0, 0, 0);
    float fogColour[4];
    ColourFloats(c.fogColour, fogColour);
    GR_Shader_SetUniformFArray(u[SHADER_TD_FOG_COLOUR], 4, fogColour);
    GR_Shader_SetUniformI(u[SHADER_TD_ALPHA_TEST_ENABLED], 1, c.alphaTestEnable, 0, 0, 0);
    GR_Shader_SetUniformF(u[SHADER_TD_ALPHA_REF_VALUE], 1, static_cast<float>(c.alphaRef) / kByteScale, 0, 0, 0);
}

}  // namespace

void Shader_FreeAll()
{
    // Both pointers are cleared before the records go, so neither is left pointing at freed
    // memory.
    g_Shaders.selected = nullptr;
    g_Shaders.current = nullptr;
    g_Shaders.changed = false;
    for (CShader* shader : g_Shaders.table) {
        FreeRecord(shader);
    }
    g_Shaders.table.clear();
}

bool SHDR_Load(const uint8_t* payload, uint32_t length, const uint8_t*)
{
    // The selection may point at records about to be freed.
    Shader_FreeAll();
    // An empty chunk counts as success and leaves an empty table.
    if (length == 0) {
        return true;
    }
    DataReader chunk("SHDR", payload, length);
    const DataWords offsets = chunk.List(0, "the shader list");
    if (!chunk.Ok()) {
        return false;
    }
    // The table gets its full size at once, so skipped entries keep their null slot and later
    // shaders keep their numbers.
    g_Shaders.table.assign(offsets.count, nullptr);
    for (uint32_t slot = 0; slot < offsets.count; ++slot) {
        if (offsets[slot] == 0) {
            continue;
        }
        auto* shader = new CShader();
        shader->index = static_cast<int32_t>(slot);
        // Done before anything can fail, since Shader_UploadMatrices takes a handle of 0 or more
        // as present.
        for (int32_t& handle : shader->uniforms) {
            handle = -1;
        }
        // Stored before it is read, so the table also owns, and later frees, an entry that turns
        // out damaged.
        g_Shaders.table[slot] = shader;
        DataReader reader("SHDR");
        reader.SetRecord("shader", slot);
        if (!ReadEntry(reader, offsets[slot], shader)) {
            // A damaged entry keeps a name only when one could be read.
            shader->attributes.clear();
            SetError(shader, kInvalidShader, 0);
            continue;
        }
        LookupDefaultUniforms(shader);
    }
    return true;
}

CShader* Shader_Get(int32_t index)
{
    return index >= 0 && static_cast<size_t>(index) < g_Shaders.table.size() ? g_Shaders.table[static_cast<size_t>(index)]
                                                                             : nullptr;
}

bool Shader_Exists(int32_t index)
{
    return Shader_Get(index) != nullptr;
}

int32_t Shader_Count()
{
    return static_cast<int32_t>(g_Shaders.table.size());
}

int32_t Shader_FindByName(const char* name)
{
    for (const CShader* shader : g_Shaders.table) {
        // Empty slots and unnamed shaders are passed over, and the first of several equal names
        // wins.
        if (shader != nullptr && name != nullptr && shader->name != nullptr && std::strcmp(shader->name, name) == 0) {
            return shader->index;
        }
    }
    return -1;
}

const char* Shader_GetName(int32_t index)
{
    const CShader* shader = Shader_Get(index);
    return shader != nullptr && shader->name != nullptr ? shader->name : "<undefined>";
}

void Shader_ListIndices(std::vector<int32_t>* list)
{
    for (const CShader* shader : g_Shaders.table) {
        if (shader != nullptr) {
            list->push_back(shader->index);
        }
    }
}

void Shader_Select(CShader* shader)
{
    if (shader != g_Shaders.selected) {
        g_Shaders.selected = shader;
        // Compared with current, not with the previous selection: with A current, choosing B sets
        // the flag and going back to A clears it, so nothing needs applying.
        g_Shaders.changed = shader != g_Shaders.current;
    }
}

CShader* Shader_GetSelected()
{
    return g_Shaders.selected;
}

CShader* Shader_GetCurrent()
{
    return g_Shaders.current;
}

bool Shader_SelectionChanged()
{
    return g_Shaders.changed;
}

void Shader_UploadMatrices()
{
    const CShader* shader = g_Shaders.current;
    // Refreshes only the shader already applied; a pending one gets its matrices in Shader_Apply.
    if (shader != nullptr && shader->errorText == nullptr && shader->uniforms[SHADER_TD_MATRICES] >= 0) {
        UploadMatrices(shader);
    }
}

void Shader_CheckCompileError(CShader* shader)
{
    if (shader == nullptr || shader->errorText == nullptr) {
        return;
    }
    // The stage and name must be in place before VM_Error raises the message they belong to.
    Error_SetShaderContext(shader->errorStage == 1, shader->name);
    VM_Error("%s", shader->errorText);
}

void Shader_Apply()
{
    // Must come before the switch, because the gathered vertices belong to the shader that was
    // current until now.
    VertexBuilder_Flush();
    g_Shaders.current = g_Shaders.selected;
    // Cleared before the error check, so a shader that failed to build is not left pending and
    // reported again by the next setter.
    g_Shaders.changed = false;
    CShader* shader = g_Shaders.current;
    Shader_CheckCompileError(shader);
    // If the error call returns, the failed shader stays current but gets no uniforms, as it has
    // no program to receive them.
    if (shader != nullptr && shader->errorText == nullptr) {
        UploadEngineUniforms(shader);
    }
}
