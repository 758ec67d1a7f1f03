// The built-in shaders: byte code compiled at build time, created with the device, chosen per batch format.
//
// Only shader-model-4 byte code is embedded. Feature-level-9 variants are not buildable here: the
// build-time compiler writes no shader-model-2 part and 9_x devices refuse the 4_0 blobs, so on such
// a device the built-in shaders are not created and draws report the missing input layout.
#include "Files/Graphics_API/DirectX11/BuiltinShaders.h"

#include "Files/Graphics/Device/VertexFormat.h"
#include "Files/Graphics_API/DirectX11/D3DCheck.h"
#include "Files/Graphics_API/DirectX11/Graphics_DisplayM.h"
#include "Files/Graphics_API/DirectX11/VertexBuilderM.h"

#include "Shader_ColourPS.h"
#include "Shader_ColourVS.h"
#include "Shader_LitVS.h"
#include "Shader_NormalVS.h"
#include "Shader_TexturedPS.h"
#include "Shader_TexturedVS.h"

#include <unordered_map>

// Failures here are reported under the vertex builder's unit name, while the line number is that
// of the macro's use in this file.
#define CHECK_HR(hr, text) GR_D3D_CheckHResult((hr), (text), kUnitVertexBuilder, __LINE__)

namespace {

// The enumerators index the blob table, the shader array and the per-shader layout caches, so a
// new shader needs its entry at the same place in the blob table. The count comes last because it
// sizes those arrays.
enum VertexShaderIndex { kVsColour, kVsTextured, kVsNormal, kVsLit, kVsCount };
enum PixelShaderIndex { kPsColour, kPsTextured, kPsNormal, kPsLit, kPsCount };

// Usage masks (bit 1 << usage) the choice table knows.
constexpr uint32_t kMaskPositionColour = 0x6;
// Bits 1, 2 and 4: by the table in SemanticName these are POSITION, COLOR and TEXCOORD.
constexpr uint32_t kMaskTextured = 0x16;
// Adds bit 3, NORMAL, to the textured mask: 0x16 | 0x8 = 0x1E.
constexpr uint32_t kMaskNormal = 0x1E;

struct Blob {
    const uint8_t* code;
    size_t size;
};

// Listed in the order of VertexShaderIndex. The code is needed beyond shader creation, because
// CreateInputLayout checks a layout against the input signature held in it.
constexpr Blob kVertexBlobs[kVsCount] = {{kShader_ColourVS, sizeof(kShader_ColourVS)},
                                         {kShader_TexturedVS, sizeof(kShader_TexturedVS)},
                                         {kShader_NormalVS, sizeof(kShader_NormalVS)},
                                         {kShader_LitVS, sizeof(kShader_LitVS)}};
// The three textured pixel shaders behave alike: one byte code serves each pairing.
constexpr Blob kPixelBlobs[kPsCount] = {{kShader_ColourPS, sizeof(kShader_ColourPS)},
                                        {kShader_TexturedPS, sizeof(kShader_TexturedPS)},
                                        {kShader_TexturedPS, sizeof(kShader_TexturedPS)},
                                        {kShader_TexturedPS, sizeof(kShader_TexturedPS)}};

// Offsets add up the sizes before them: position 12, normal 12, colour 4, then texture coordinates
// of 8 bytes, so a vertex takes 36 bytes.
const D3D11_INPUT_ELEMENT_DESC kLayoutA[] = {
    {"POSITION", 0, DXGI_FORMAT_R32G32B32_FLOAT, 0, 0, D3D11_INPUT_PER_VERTEX_DATA, 0},
    {"NORMAL", 0, DXGI_FORMAT_R32G32B32_FLOAT, 0, 12, D3D11_INPUT_PER_VERTEX_DATA, 0},
    {"COLOR", 0, DXGI_FORMAT_R8G8B8A8_UNORM, 0, 24, D3D11_INPUT_PER_VERTEX_DATA, 0},
    {"TEXCOORD", 0, DXGI_FORMAT_R32G32_FLOAT, 0, 28, D3D11_INPUT_PER_VERTEX_DATA, 0}};
// Position (12 bytes) and colour (4) make a 16-byte vertex.
const D3D11_INPUT_ELEMENT_DESC kLayoutB[] = {
    {"POSITION", 0, DXGI_FORMAT_R32G32B32_FLOAT, 0, 0, D3D11_INPUT_PER_VERTEX_DATA, 0},
    {"COLOR", 0, DXGI_FORMAT_R8G8B8A8_UNORM, 0, 12, D3D11_INPUT_PER_VERTEX_DATA, 0}};
// Here the texture coordinates come first and the position last: 8 + 4 + 12 = 24 bytes a vertex.
const D3D11_INPUT_ELEMENT_DESC kLayoutC[] = {
    {"TEXCOORD", 0, DXGI_FORMAT_R32G32_FLOAT, 0, 0, D3D11_INPUT_PER_VERTEX_DATA, 0},
    {"COLOR", 0, DXGI_FORMAT_R8G8B8A8_UNORM, 0, 8, D3D11_INPUT_PER_VERTEX_DATA, 0},
    {"POSITION", 0, DXGI_FORMAT_R32G32B32_FLOAT, 0, 12, D3D11_INPUT_PER_VERTEX_DATA, 0}};

// Holds one reference to each object that was created; null stands for not created.
// GR_BuiltinShaders_Release brings it back to this empty state, from which
// GR_BuiltinShaders_Create can fill it again.
struct BuiltinShaderState {
    ID3D11VertexShader* vs[kVsCount] = {};
    ID3D11PixelShader* ps[kPsCount] = {};
    ID3D11InputLayout* layoutA = nullptr;
    ID3D11InputLayout* layoutB = nullptr;
    ID3D11InputLayout* layoutC = nullptr;
    // Layouts made from vertex formats, one cache per vertex shader, by format id.
    std::unordered_map<uint32_t, ID3D11InputLayout*> formatLayouts[kVsCount];
};

BuiltinShaderState g_Shaders;

// Usages 0 and 1 both give POSITION; a usage past the table, from 15 on, falls back to TEXCOORD
// instead of reading beyond the array.
const char* SemanticName(uint32_t usage)
{
    static const char* const kNames[] = {"POSITION", "POSITION", "COLOR", "NORMAL", "TEXCOORD", "BLENDWEIGHT",
                                         "BLENDINDICES", "DEPTH", "TANGENT", "BINORMAL", "FOG", "SAMPLE",
                                         "PSIZE", "TESSFACTOR", "POSITIONT"};
    return usage < sizeof(kNames) / sizeof(kNames[0]) ? kNames[usage] : "TEXCOORD";
}

// Looks the layout up by format id and builds it at the first request. The cache is separate per
// vertex shader because a layout is validated against one shader's input signature. The cache
// keeps the reference, so the caller must not release the result.
ID3D11InputLayout* FormatLayout(int vs, uint32_t formatId)
{
    auto& cache = g_Shaders.formatLayouts[vs];
    const auto found = cache.find(formatId);
    if (found != cache.end()) return found->second;
    const VertexFormat* format = VertexFormat_Find(formatId);
    ID3D11InputLayout* layout = nullptr;
    if (format != nullptr && format->inputElements != nullptr && GR_D3D_Device().device != nullptr) {
        // The array has a fixed size, so the loop relies on elementCount being no larger than
        // kVertexFormatMaxElements.
        D3D11_INPUT_ELEMENT_DESC elements[kVertexFormatMaxElements];
        for (int32_t i = 0; i < format->elementCount; ++i) {
            const VertexInputElement& e = format->inputElements[i];
            elements[i] = {SemanticName(e.usage), e.semanticIndex, e.format, 0, e.offset, D3D11_INPUT_PER_VERTEX_DATA, 0};
        }
        CHECK_HR(GR_D3D_Device().device->CreateInputLayout(elements, static_cast<UINT>(format->elementCount),
                                                           kVertexBlobs[vs].code, kVertexBlobs[vs].size, &layout),
                 "GR_D3D_Device->CreateInputLayout");
    }
    // A null result is stored too: an unknown or refused format is tried and reported once, not at
    // every lookup, and stays null until GR_BuiltinShaders_Release empties the cache.
    cache[formatId] = layout;
    return layout;
}

// Hands out the pointers without adding references, so a choice is valid until
// GR_BuiltinShaders_Release. Shaders that were not created come out as null.
BuiltinShaderChoice Pair(int vs, int ps, ID3D11InputLayout* layout)
{
    return {g_Shaders.vs[vs], g_Shaders.ps[ps], layout};
}

}  // namespace

BuiltinShaderChoice GR_BuiltinShaders_Default()
{
    return Pair(kVsColour, kPsColour, g_Shaders.layoutA);
}

// A format without the id bits is a raw vertex stride and takes one of the fixed layouts; one with
// them is looked up and gets a layout built from its own elements. Lighting matters just for
// formats with a normal, as the other pairs have no lit variant.
BuiltinShaderChoice GR_BuiltinShaders_Choose(uint32_t format, bool lighting)
{
    const int normalVs = lighting ? kVsLit : kVsNormal;
    const int normalPs = lighting ? kPsLit : kPsNormal;
    if ((format & kVertexFormatIdBase) == 0) {
        switch (format) {
        case kStrideColour: return Pair(kVsColour, kPsColour, g_Shaders.layoutB);
        case kStrideTextured: return Pair(kVsTextured, kPsTextured, g_Shaders.layoutC);
        case kStrideNormal: return Pair(normalVs, normalPs, g_Shaders.layoutA);
        default: return GR_BuiltinShaders_Default();
        }
    }
    // An unknown id yields mask 0, which matches no case and so ends at the default.
    const VertexFormat* record = VertexFormat_Find(format);
    const uint32_t mask = record != nullptr ? record->usageMask : 0;
    // The masks must match exactly. A format with one more usage, such as 0x1E with bit 5 (0x3E),
    // gets the default choice and not the nearest pair.
    switch (mask) {
    case kMaskPositionColour: return Pair(kVsColour, kPsColour, FormatLayout(kVsColour, format));
    case kMaskTextured: return Pair(kVsTextured, kPsTextured, FormatLayout(kVsTextured, format));
    case kMaskNormal: return Pair(normalVs, normalPs, FormatLayout(normalVs, format));
    default: return GR_BuiltinShaders_Default();
    }
}

// Expects the state to be empty: the create calls write straight over the stored pointers, so
// objects still held would lose their last reference. A failed call is reported and the rest are
// still attempted.
void GR_BuiltinShaders_Create()
{
    ID3D11Device* device = GR_D3D_Device().device;
    if (device == nullptr || GR_D3D_Device().featureLevel < D3D_FEATURE_LEVEL_10_0) return;
    for (int i = 0; i < kVsCount; ++i) {
        CHECK_HR(device->CreateVertexShader(kVertexBlobs[i].code, kVertexBlobs[i].size, nullptr, &g_Shaders.vs[i]), "");
    }
    for (int i = 0; i < kPsCount; ++i) {
        CHECK_HR(device->CreatePixelShader(kPixelBlobs[i].code, kPixelBlobs[i].size, nullptr, &g_Shaders.ps[i]), "");
    }
    // Checked against the normal shader's signature, but also handed out with the lit and the
    // colour shader, so the inputs of those two must stay compatible with it. The element count is
    // written by hand and must follow the array.
    CHECK_HR(device->CreateInputLayout(kLayoutA, 4, kShader_NormalVS, sizeof(kShader_NormalVS), &g_Shaders.layoutA),
             "GR_D3D_Device->CreateInputLayout");
    CHECK_HR(device->CreateInputLayout(kLayoutB, 2, kShader_ColourVS, sizeof(kShader_ColourVS), &g_Shaders.layoutB),
             "GR_D3D_Device->CreateInputLayout");
    CHECK_HR(device->CreateInputLayout(kLayoutC, 3, kShader_TexturedVS, sizeof(kShader_TexturedVS), &g_Shaders.layoutC),
             "GR_D3D_Device->CreateInputLayout");
}

// Can be called repeatedly or without a preceding create, since null entries are skipped and
// released ones are set to null.
void GR_BuiltinShaders_Release()
{
    for (auto*& s : g_Shaders.vs) {
        if (s) s->Release();
        s = nullptr;
    }
    for (auto*& s : g_Shaders.ps) {
        if (s) s->Release();
        s = nullptr;
    }
    for (ID3D11InputLayout** l : {&g_Shaders.layoutA, &g_Shaders.layoutB, &g_Shaders.layoutC}) {
        if (*l) (*l)->Release();
        *l = nullptr;
    }
    for (auto& cache : g_Shaders.formatLayouts) {
        // Entries may be null, because FormatLayout also stores its failures.
        for (auto& entry : cache) {
            if (entry.second) entry.second->Release();
        }
        cache.clear();
    }
}
