// The state manager: blend, depth-stencil, raster and sampler objects per dirty group, and the four built-in constant buffers.
#include "Files/Graphics_API/DirectX11/StateManagerM.h"

#include "Files/Graphics/Device/DeviceStateCache.h"
#include "Files/Graphics/Device/RenderStateManager.h"
#include "Files/Graphics_API/DirectX11/D3DCheck.h"
#include "Files/Graphics_API/DirectX11/Graphics_DisplayM.h"
#include "Files/Graphics_API/DirectX11/Lights.h"
#include "Files/Graphics_API/DirectX11/Matrix.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

#define CHECK_HR(hr, text) GR_D3D_CheckHResult((hr), (text), kUnitStateManager, __LINE__)

namespace {

// Constant buffer sizes of the built-in shaders.
constexpr UINT kMatrixBufferBytes = 192;
constexpr UINT kFogBufferBytes = 16;
constexpr UINT kLightBufferBytes = 528;
constexpr UINT kAlphaBufferBytes = 32;
// What Direct3D accepts in a sampler description.
constexpr UINT kMinAnisotropy = 1;
constexpr UINT kMaxAnisotropy = 16;
constexpr float kMinMipBias = -16.0f;
constexpr float kMaxMipBias = 15.99f;

struct StateObjects {
    ID3D11BlendState* blend = nullptr;
    ID3D11RasterizerState* raster = nullptr;
    ID3D11DepthStencilState* depthStencil = nullptr;
    ID3D11SamplerState* samplers[8] = {};
    ID3D11Buffer* matrices = nullptr;
    ID3D11Buffer* lights = nullptr;
    ID3D11Buffer* alpha = nullptr;
    ID3D11Buffer* fog = nullptr;
};

StateObjects g_Objects;

template <class T>
void SafeRelease(T*& p)
{
    if (p != nullptr) {
        p->Release();
        p = nullptr;
    }
}

ID3D11DeviceContext* Context()
{
    return GR_D3D_Device().context;
}

// Creates the buffer if missing and uploads data; false when it could not be made.
bool Upload(ID3D11Buffer*& buffer, UINT bytes, const void* data)
{
    if (buffer == nullptr) {
        D3D11_BUFFER_DESC desc = {bytes, D3D11_USAGE_DEFAULT, D3D11_BIND_CONSTANT_BUFFER, 0, 0, 0};
        CHECK_HR(GR_D3D_Device().device->CreateBuffer(&desc, nullptr, &buffer), "GR_D3D_Device->CreateBuffer");
    }
    if (buffer == nullptr) return false;
    Context()->UpdateSubresource(buffer, 0, nullptr, data, 0, 0);
    return true;
}

float BitsToFloat(uint32_t bits)
{
    return __builtin_bit_cast(float, bits);
}

void ColourToFloats(uint32_t colour, float* out, int channels)
{
    for (int i = 0; i < channels; ++i) out[i] = static_cast<float>((colour >> (8 * i)) & 0xFF) / 255.0f;
}

void ApplyMatrices()
{
    float data[48];
    const Matrix4 wvp = Matrix_Multiply(*GR_Matrix_GetPtr(kMatrixWorldView), *GR_Matrix_GetPtr(kMatrixProjection));
    memcpy(data, GR_Matrix_GetPtr(kMatrixWorld)->m, 64);
    memcpy(data + 16, GR_Matrix_GetPtr(kMatrixWorldView)->m, 64);
    memcpy(data + 32, wvp.m, 64);
    if (Upload(g_Objects.matrices, kMatrixBufferBytes, data)) Context()->VSSetConstantBuffers(0, 1, &g_Objects.matrices);
}

void ApplyFog()
{
    const DeviceStateCache& c = DeviceStateCache_Get();
    struct {
        uint32_t lighting, fog;
        float start, rcpRange;
    } data = {c.lightingEnable ? 1u : 0u, c.fogEnable ? 1u : 0u, c.fogStart, 1.0f};
    const float range = c.fogEnd - c.fogStart;
    if (range > 0) data.rcpRange = 1.0f / range;
    if (Upload(g_Objects.fog, kFogBufferBytes, &data)) Context()->VSSetConstantBuffers(1, 1, &g_Objects.fog);
}

void ApplyLights()
{
    float data[kLightBufferBytes / 4] = {};
    const LightTable& table = GR_Lights();
    ColourToFloats(table.ambient, data, 4);
    const float empty[8] = {0, 1, 0, 1, 0, 0, 0, 0};
    for (int i = 0; i < kLightCount; ++i) {
        float* dir = data + 4 + i * 8;
        float* point = data + 4 + 64 + i * 8;
        memcpy(dir, empty, sizeof(empty));
        memcpy(point, empty, sizeof(empty));
        const LightEntry& l = table.lights[i];
        if (!l.enabled) continue;
        float* own = l.kind == kLightPoint ? point : dir;
        own[0] = l.x;
        own[1] = l.y;
        own[2] = l.z;
        own[3] = l.range;
        ColourToFloats(l.colour, own + 4, 4);
    }
    if (Upload(g_Objects.lights, kLightBufferBytes, data)) Context()->VSSetConstantBuffers(2, 1, &g_Objects.lights);
}

void ApplyAlphaTest()
{
    const DeviceStateCache& c = DeviceStateCache_Get();
    struct {
        uint32_t fog;
        float fogColour[3];
        uint32_t alphaTest;
        float alphaRef;
        uint32_t pad[2];
    } data = {c.fogEnable ? 1u : 0u, {}, c.alphaTestEnable ? 1u : 0u, static_cast<float>(c.alphaRef) / 255.0f, {}};
    ColourToFloats(c.fogColour, data.fogColour, 3);
    if (Upload(g_Objects.alpha, kAlphaBufferBytes, &data)) Context()->PSSetConstantBuffers(0, 1, &g_Objects.alpha);
}

void ApplyBlend()
{
    const DeviceStateCache& c = DeviceStateCache_Get();
    SafeRelease(g_Objects.blend);
    D3D11_BLEND_DESC desc = {};
    D3D11_RENDER_TARGET_BLEND_DESC& t = desc.RenderTarget[0];
    t.BlendEnable = c.blendEnable;
    t.SrcBlend = StateManager_MapBlend(c.srcBlend);
    t.DestBlend = StateManager_MapBlend(c.destBlend);
    t.BlendOp = StateManager_MapBlendOp(c.blendOp);
    t.SrcBlendAlpha = StateManager_MapBlendAlpha(c.srcBlendAlpha);
    t.DestBlendAlpha = StateManager_MapBlendAlpha(c.destBlendAlpha);
    t.BlendOpAlpha = StateManager_MapBlendOp(c.blendOpAlpha);
    t.RenderTargetWriteMask = static_cast<UINT8>(c.colourWriteMask & 15);
    CHECK_HR(GR_D3D_Device().device->CreateBlendState(&desc, &g_Objects.blend), "GR_D3D_Device->CreateBlendState");
    const float factor[4] = {0, 0, 0, 0};
    if (g_Objects.blend != nullptr) Context()->OMSetBlendState(g_Objects.blend, factor, 0xFFFFFFFFu);
}

void ApplyDepthStencil()
{
    const DeviceStateCache& c = DeviceStateCache_Get();
    SafeRelease(g_Objects.depthStencil);
    D3D11_DEPTH_STENCIL_DESC desc = {};
    desc.DepthEnable = c.depthEnable;
    desc.DepthWriteMask = c.depthWrite ? D3D11_DEPTH_WRITE_MASK_ALL : D3D11_DEPTH_WRITE_MASK_ZERO;
    desc.DepthFunc = StateManager_MapCompare(c.depthFunc);
    desc.StencilEnable = c.stencilEnable;
    desc.StencilReadMask = static_cast<UINT8>(c.stencilReadMask & 0xFF);
    desc.StencilWriteMask = static_cast<UINT8>(c.stencilWriteMask & 0xFF);
    desc.FrontFace = {StateManager_MapStencilOp(c.stencilFail), StateManager_MapStencilOp(c.stencilDepthFail),
                      StateManager_MapStencilOp(c.stencilPass), StateManager_MapCompare(c.stencilFunc)};
    desc.BackFace = desc.FrontFace;
    CHECK_HR(GR_D3D_Device().device->CreateDepthStencilState(&desc, &g_Objects.depthStencil),
             "GR_D3D_Device->CreateDepthStencilState");
    if (g_Objects.depthStencil != nullptr) Context()->OMSetDepthStencilState(g_Objects.depthStencil, c.stencilRef);
}

void ApplyRaster()
{
    const DeviceStateCache& c = DeviceStateCache_Get();
    SafeRelease(g_Objects.raster);
    D3D11_RASTERIZER_DESC desc = {};
    desc.FillMode = (c.fillMode == 1 || c.fillMode == 2) ? D3D11_FILL_WIREFRAME : D3D11_FILL_SOLID;
    desc.CullMode = c.cullMode == 1 ? D3D11_CULL_FRONT : c.cullMode == 2 ? D3D11_CULL_BACK : D3D11_CULL_NONE;
    desc.FrontCounterClockwise = FALSE;
    desc.DepthClipEnable = TRUE;
    desc.ScissorEnable = TRUE;
    CHECK_HR(GR_D3D_Device().device->CreateRasterizerState(&desc, &g_Objects.raster),
             "GR_D3D_Device->CreateRasterizerState");
    if (g_Objects.raster != nullptr) Context()->RSSetState(g_Objects.raster);
}

// A finite float within limits (NaN becomes the low limit).
float Bounded(float v, float low, float high)
{
    if (!(v >= low)) return low;
    return v > high ? high : v;
}

}  // namespace

D3D11_BLEND StateManager_MapBlend(uint32_t f)
{
    return ((f >= 2 && f <= 11) || f == 14 || f == 15) ? static_cast<D3D11_BLEND>(f) : D3D11_BLEND_ZERO;
}

D3D11_BLEND StateManager_MapBlendAlpha(uint32_t f)
{
    switch (f) {
    case 2: case 5: case 6: case 7: case 8: case 11: case 14: case 15: return static_cast<D3D11_BLEND>(f);
    case 3: return D3D11_BLEND_SRC_ALPHA;
    case 4: return D3D11_BLEND_INV_SRC_ALPHA;
    case 9: return D3D11_BLEND_DEST_ALPHA;
    case 10: return D3D11_BLEND_INV_DEST_ALPHA;
    default: return D3D11_BLEND_ZERO;
    }
}

D3D11_BLEND_OP StateManager_MapBlendOp(uint32_t e)
{
    switch (e) {
    case 1: return D3D11_BLEND_OP_REV_SUBTRACT;
    case 2: return D3D11_BLEND_OP_SUBTRACT;
    case 3: return D3D11_BLEND_OP_MIN;
    case 4: return D3D11_BLEND_OP_MAX;
    default: return D3D11_BLEND_OP_ADD;
    }
}

D3D11_COMPARISON_FUNC StateManager_MapCompare(uint32_t c)
{
    return (c >= 1 && c <= 7) ? static_cast<D3D11_COMPARISON_FUNC>(c) : D3D11_COMPARISON_ALWAYS;
}

D3D11_STENCIL_OP StateManager_MapStencilOp(uint32_t op)
{
    return (op >= 2 && op <= 8) ? static_cast<D3D11_STENCIL_OP>(op) : D3D11_STENCIL_OP_KEEP;
}

D3D11_SAMPLER_DESC StateManager_SamplerDesc(int s)
{
    const DeviceStateCache& c = DeviceStateCache_Get();
    D3D11_SAMPLER_DESC desc = {};
    if (c.mipFilter[s] == 2) {
        desc.Filter = D3D11_FILTER_ANISOTROPIC;
    } else {
        const int filter = (c.minFilter[s] == 1 ? 0x10 : 0) | (c.magFilter[s] == 1 ? 0x4 : 0) | (c.mipFilter[s] == 1 ? 0x1 : 0);
        desc.Filter = static_cast<D3D11_FILTER>(filter);
    }
    desc.AddressU = c.clampU[s] ? D3D11_TEXTURE_ADDRESS_CLAMP : D3D11_TEXTURE_ADDRESS_WRAP;
    desc.AddressV = c.clampV[s] ? D3D11_TEXTURE_ADDRESS_CLAMP : D3D11_TEXTURE_ADDRESS_WRAP;
    desc.AddressW = D3D11_TEXTURE_ADDRESS_CLAMP;
    // Wine takes what Windows refuses: clamp to the accepted ranges so both behave alike.
    desc.MipLODBias = Bounded(BitsToFloat(c.mipBias[s]), kMinMipBias, kMaxMipBias);
    desc.MaxAnisotropy = std::clamp<UINT>(c.maxAniso[s], kMinAnisotropy, kMaxAnisotropy);
    desc.ComparisonFunc = D3D11_COMPARISON_NEVER;
    desc.MinLOD = Bounded(BitsToFloat(c.minLod[s]), -FLT_MAX, FLT_MAX);
    desc.MaxLOD = Bounded(BitsToFloat(c.maxLod[s]), desc.MinLOD, FLT_MAX);
    if (GR_D3D_Device().featureLevel <= D3D_FEATURE_LEVEL_9_3) desc.MaxLOD = FLT_MAX;
    return desc;
}

int StateManager_ApplySamplers()
{
    uint32_t& dirty = StateManager_DirtyGroups();
    int count = 0;
    for (int s = 0; s < kSamplerStages; ++s) {
        if (!(dirty & (kGroupSampler0 << s))) continue;
        SafeRelease(g_Objects.samplers[s]);
        const D3D11_SAMPLER_DESC desc = StateManager_SamplerDesc(s);
        GR_D3D_CheckHResult(GR_D3D_Device().device->CreateSamplerState(&desc, &g_Objects.samplers[s]), "", kUnitStateManager, 0);
        dirty &= ~(kGroupSampler0 << s);
        count = s + 1;
    }
    return count;
}

void StateManager_Apply(bool withBuiltinConstants)
{
    uint32_t& dirty = StateManager_DirtyGroups();
    if (dirty == 0 || GR_D3D_Device().device == nullptr) return;
    if (withBuiltinConstants) {
        if (dirty & kGroupMatrices) ApplyMatrices();
        if (dirty & kGroupFog) ApplyFog();
        if (dirty & kGroupLights) ApplyLights();
        if (dirty & kGroupAlphaTest) ApplyAlphaTest();
    }
    if (dirty & kGroupBlend) ApplyBlend();
    if (dirty & kGroupDepthStencil) ApplyDepthStencil();
    if (dirty & kGroupRaster) ApplyRaster();
    if (dirty & kGroupSamplers) {
        const int n = StateManager_ApplySamplers();
        if (n > 0) Context()->PSSetSamplers(0, static_cast<UINT>(n), g_Objects.samplers);
    }
    dirty = withBuiltinConstants ? 0 : (dirty & kGroupBuiltinConstants);
}

void StateManager_Release()
{
    SafeRelease(g_Objects.matrices);
    SafeRelease(g_Objects.blend);
    SafeRelease(g_Objects.depthStencil);
    SafeRelease(g_Objects.raster);
    for (ID3D11SamplerState*& s : g_Objects.samplers) SafeRelease(s);
    SafeRelease(g_Objects.alpha);
    SafeRelease(g_Objects.fog);
    SafeRelease(g_Objects.lights);
}
