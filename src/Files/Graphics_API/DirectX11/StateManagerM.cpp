// The state manager: blend, depth-stencil, raster and sampler objects per dirty group, and the four built-in constant buffers.
#include "Files/Graphics_API/DirectX11/StateManagerM.h"

#include "Files/Graphics/Device/DeviceStateCache.h"
#include "Files/Graphics/Device/RenderStateManager.h"
#include "Files/Graphics_API/DirectX11/D3DCheck.h"
#include "Files/Graphics_API/DirectX11/Graphics_DisplayM.h"
#include "Files/Graphics_API/DirectX11/Lights.h"
#include "Files/Graphics_API/DirectX11/Matrix.h"
#include "Files/Graphics_API/DirectX11/StateObjectCache.h"

#include "Files/Support/Support_Assert.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <initializer_list>

// Turns the cached render state into Direct3D 11 calls, group by group, and skips calls that would
// change nothing. StateManager_Apply reads the shared dirty bits, builds a description or constant
// block for a marked group, takes the matching state object from a cache and sets it if it differs
// from the record in g_Objects.bound. Constant blocks go through Upload, which compares contents
// and binding in the same way. The records must stay true to the device:
// StateManager_ForgetConstantBindings drops the binding marks, and StateManager_Release drops
// everything, since a stale record would suppress a call that is needed.
#define CHECK_HR(hr, text) GR_D3D_CheckHResult((hr), (text), kUnitStateManager, __LINE__)

namespace {

// Constant buffer sizes of the built-in shaders.
constexpr UINT kMatrixBufferBytes = 192;
constexpr UINT kFogBufferBytes = 16;
// 132 floats: 4 for the ambient colour, 64 for directional entries and 64 for point entries.
// Direct3D wants constant buffer sizes in multiples of 16 bytes, which all four sizes here are.
constexpr UINT kLightBufferBytes = 528;
constexpr UINT kAlphaBufferBytes = 32;
// What Direct3D accepts in a sampler description.
constexpr UINT kMinAnisotropy = 1;
constexpr UINT kMaxAnisotropy = 16;
constexpr float kMinMipBias = -16.0f;
constexpr float kMaxMipBias = 15.99f;

enum ShaderKind { kShaderVertex, kShaderPixel };

// A built-in constant buffer with a copy of what it holds and whether it is bound at its register:
// an apply with the same contents uploads and binds nothing (each call into the device goes through
// Wine's command queue, a microsecond or more there, and every frame applies all its states again).
struct ConstantSlot {
    // Kind and register come first because the slots are initialised by position, as in
    // {kShaderVertex, 0}; the other fields keep their defaults.
    ShaderKind kind;
    UINT reg;
    ID3D11Buffer* buffer = nullptr;
    // Sized for the largest of the four buffers, so one slot type serves them all; Upload asserts
    // that the data fits.
    uint8_t contents[kLightBufferBytes] = {};
    // False means contents says nothing about the buffer yet. Without this flag a first block of
    // all zeros would equal the zeroed copy and never be sent.
    bool uploaded = false;
    bool bound = false;
};

// The state objects last set on the device, for the same reason: the state manager is the only one
// that sets them, so the record holds until the device's release.
struct BoundStates {
    // The pointers in this record are compared by address and carry no reference of their own.
    ID3D11BlendState* blend = nullptr;
    ID3D11DepthStencilState* depthStencil = nullptr;
    // The reference value is an argument of the set call and not part of the state object, so it
    // needs its own record.
    UINT stencilRef = 0;
    ID3D11RasterizerState* raster = nullptr;
    ID3D11SamplerState* samplers[8] = {};
    // How many leading entries of samplers are known to match the device; entries from this index
    // on prove nothing.
    int samplerCount = 0;
};

// The blend, raster and depth-stencil objects are the caches' and used only as they are set; each
// sampler stage holds a reference of its own, since every set passes all stages up to the last
// dirty one and a cache that starts over releases its objects.
struct StateObjects {
    ID3D11BlendState* blend = nullptr;
    ID3D11RasterizerState* raster = nullptr;
    ID3D11DepthStencilState* depthStencil = nullptr;
    ID3D11SamplerState* samplers[8] = {};
    ConstantSlot matrices = {kShaderVertex, 0};
    ConstantSlot fog = {kShaderVertex, 1};
    ConstantSlot lights = {kShaderVertex, 2};
    // Register 0 again, but of the pixel stage, which has its own register numbering, so it does
    // not collide with the matrices.
    ConstantSlot alpha = {kShaderPixel, 0};
    BoundStates bound;
    StateObjectCache<D3D11_BLEND_DESC, ID3D11BlendState> blendCache;
    StateObjectCache<D3D11_RASTERIZER_DESC, ID3D11RasterizerState> rasterCache;
    StateObjectCache<D3D11_DEPTH_STENCIL_DESC, ID3D11DepthStencilState> depthStencilCache;
    StateObjectCache<D3D11_SAMPLER_DESC, ID3D11SamplerState> samplerCache;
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

// Creates the buffer if missing, uploads data when it differs from what the buffer holds and binds
// the buffer unless it is bound.
void Upload(ConstantSlot& slot, UINT bytes, const void* data)
{
    // Guards both the compare and the copy below, which touch bytes of slot.contents.
    SUPPORT_ASSERT(bytes <= sizeof slot.contents);
    if (slot.buffer == nullptr) {
        // Default usage with no CPU access, which is what lets UpdateSubresource replace the whole
        // buffer.
        D3D11_BUFFER_DESC desc = {bytes, D3D11_USAGE_DEFAULT, D3D11_BIND_CONSTANT_BUFFER, 0, 0, 0};
        CHECK_HR(GR_D3D_Device().device->CreateBuffer(&desc, nullptr, &slot.buffer), "GR_D3D_Device->CreateBuffer");
        // A new buffer holds none of the copied contents and is bound nowhere, so both marks must
        // fall, or the steps below would be skipped.
        slot.uploaded = slot.bound = false;
    }
    // With no buffer the marks stay false, so a later call for this slot tries the creation again.
    if (slot.buffer == nullptr) return;
    // The compare is bytewise, so callers must pass blocks with every byte set, padding included.
    if (!slot.uploaded || std::memcmp(slot.contents, data, bytes) != 0) {
        Context()->UpdateSubresource(slot.buffer, 0, nullptr, data, 0, 0);
        std::memcpy(slot.contents, data, bytes);
        slot.uploaded = true;
    }
    if (!slot.bound) {
        if (slot.kind == kShaderVertex) {
            Context()->VSSetConstantBuffers(slot.reg, 1, &slot.buffer);
        } else {
            Context()->PSSetConstantBuffers(slot.reg, 1, &slot.buffer);
        }
        slot.bound = true;
    }
}

void ReleaseSlot(ConstantSlot& slot)
{
    SafeRelease(slot.buffer);
    slot.uploaded = slot.bound = false;
}

// A stage's sampler: the new one referenced before the old one is let go.
void Hold(ID3D11SamplerState*& slot, ID3D11SamplerState* object)
{
    // The order matters when object is already in the slot: letting go first could destroy it if
    // the slot held the last reference. A null object just empties the slot.
    if (object != nullptr) object->AddRef();
    SafeRelease(slot);
    slot = object;
}

float BitsToFloat(uint32_t bits)
{
    return __builtin_bit_cast(float, bits);
}

void ColourToFloats(uint32_t colour, float* out, int channels)
{
    // The lowest byte comes first: 0xFF804020 gives 0x20/255 = 0.125, then 0.251, 0.502 and 1.0.
    // With three channels the top byte is ignored.
    for (int i = 0; i < channels; ++i) out[i] = static_cast<float>((colour >> (8 * i)) & 0xFF) / 255.0f;
}

void ApplyMatrices()
{
    float data[48];
    // World-view times projection in this order; the product is computed here at each call, while
    // the other two matrices are copied as they are.
    const Matrix4 wvp = Matrix_Multiply(*GR_Matrix_GetPtr(kMatrixWorldView), *GR_Matrix_GetPtr(kMatrixProjection));
    memcpy(data, GR_Matrix_GetPtr(kMatrixWorld)->m, 64);
    memcpy(data + 16, GR_Matrix_GetPtr(kMatrixWorldView)->m, 64);
    memcpy(data + 32, wvp.m, 64);
    Upload(g_Objects.matrices, kMatrixBufferBytes, data);
}

void ApplyFog()
{
    const DeviceStateCache& c = DeviceStateCache_Get();
    struct {
        uint32_t lighting, fog;
        float start, rcpRange;
    } data = {c.lightingEnable ? 1u : 0u, c.fogEnable ? 1u : 0u, c.fogStart, 1.0f};
    const float range = c.fogEnd - c.fogStart;
    // The reciprocal turns a division per vertex into a multiplication: start 100 and end 300 give
    // 1/200 = 0.005. An empty, reversed or NaN range keeps 1.0, which avoids dividing by zero.
    if (range > 0) data.rcpRange = 1.0f / range;
    Upload(g_Objects.fog, kFogBufferBytes, &data);
}

void ApplyLights()
{
    float data[kLightBufferBytes / 4] = {};
    const LightTable& table = GR_Lights();
    ColourToFloats(table.ambient, data, 4);
    // An unused entry: vector (0, 1, 0), range 1 and a colour of zeros.
    const float empty[8] = {0, 1, 0, 1, 0, 0, 0, 0};
    for (int i = 0; i < kLightCount; ++i) {
        // Eight floats per light after the four of the ambient colour. Light 2 has its directional
        // entry at float 20 and its point entry at 4 + 64 + 16 = 84.
        float* dir = data + 4 + i * 8;
        float* point = data + 4 + 64 + i * 8;
        // Both entries are reset first, because an enabled light fills just one of them and a
        // disabled light neither; a light keeps its index in either table.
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
    Upload(g_Objects.lights, kLightBufferBytes, data);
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
    // Three channels only: the fourth float of that 16-byte register is the fog flag. The
    // reference value is scaled likewise, so 128 becomes about 0.502.
    ColourToFloats(c.fogColour, data.fogColour, 3);
    Upload(g_Objects.alpha, kAlphaBufferBytes, &data);
}

void ApplyBlend()
{
    const DeviceStateCache& c = DeviceStateCache_Get();
    D3D11_BLEND_DESC desc;
    // Zeroing also leaves IndependentBlendEnable false, so the settings of target 0 hold for all
    // render targets.
    std::memset(&desc, 0, sizeof desc);
    D3D11_RENDER_TARGET_BLEND_DESC& t = desc.RenderTarget[0];
    t.BlendEnable = c.blendEnable;
    t.SrcBlend = StateManager_MapBlend(c.srcBlend);
    t.DestBlend = StateManager_MapBlend(c.destBlend);
    t.BlendOp = StateManager_MapBlendOp(c.blendOp);
    t.SrcBlendAlpha = StateManager_MapBlendAlpha(c.srcBlendAlpha);
    t.DestBlendAlpha = StateManager_MapBlendAlpha(c.destBlendAlpha);
    t.BlendOpAlpha = StateManager_MapBlendOp(c.blendOpAlpha);
    // Four channel bits are kept; higher bits have no meaning in a write mask.
    t.RenderTargetWriteMask = static_cast<UINT8>(c.colourWriteMask & 15);
    g_Objects.blend = g_Objects.blendCache.Get(desc, [](const D3D11_BLEND_DESC& d, ID3D11BlendState** made) {
        CHECK_HR(GR_D3D_Device().device->CreateBlendState(&d, made), "GR_D3D_Device->CreateBlendState");
    });
    // The constant blend factor is fixed at zero, so factor 14 multiplies by 0 and factor 15 by 1
    // - 0 = 1.
    const float factor[4] = {0, 0, 0, 0};
    // A null object is never set, so after a failed creation the device keeps its previous blend
    // state.
    if (g_Objects.blend != nullptr && g_Objects.blend != g_Objects.bound.blend) {
        Context()->OMSetBlendState(g_Objects.blend, factor, 0xFFFFFFFFu);
        g_Objects.bound.blend = g_Objects.blend;
    }
}

void ApplyDepthStencil()
{
    const DeviceStateCache& c = DeviceStateCache_Get();
    D3D11_DEPTH_STENCIL_DESC desc;
    std::memset(&desc, 0, sizeof desc);
    desc.DepthEnable = c.depthEnable;
    desc.DepthWriteMask = c.depthWrite ? D3D11_DEPTH_WRITE_MASK_ALL : D3D11_DEPTH_WRITE_MASK_ZERO;
    desc.DepthFunc = StateManager_MapCompare(c.depthFunc);
    desc.StencilEnable = c.stencilEnable;
    desc.StencilReadMask = static_cast<UINT8>(c.stencilReadMask & 0xFF);
    desc.StencilWriteMask = static_cast<UINT8>(c.stencilWriteMask & 0xFF);
    desc.FrontFace = {StateManager_MapStencilOp(c.stencilFail), StateManager_MapStencilOp(c.stencilDepthFail),
                      StateManager_MapStencilOp(c.stencilPass), StateManager_MapCompare(c.stencilFunc)};
    // Both faces share one set of stencil operations; the cached state has no separate values for
    // back faces.
    desc.BackFace = desc.FrontFace;
    g_Objects.depthStencil = g_Objects.depthStencilCache.Get(
        desc, [](const D3D11_DEPTH_STENCIL_DESC& d, ID3D11DepthStencilState** made) {
            CHECK_HR(GR_D3D_Device().device->CreateDepthStencilState(&d, made), "GR_D3D_Device->CreateDepthStencilState");
        });
    BoundStates& bound = g_Objects.bound;
    // A new reference value alone is enough to set again: the same object with 1 instead of 0
    // still needs the call.
    if (g_Objects.depthStencil != nullptr && (g_Objects.depthStencil != bound.depthStencil || c.stencilRef != bound.stencilRef)) {
        Context()->OMSetDepthStencilState(g_Objects.depthStencil, c.stencilRef);
        bound.depthStencil = g_Objects.depthStencil;
        bound.stencilRef = c.stencilRef;
    }
}

void ApplyRaster()
{
    const DeviceStateCache& c = DeviceStateCache_Get();
    D3D11_RASTERIZER_DESC desc;
    std::memset(&desc, 0, sizeof desc);
    desc.FillMode = (c.fillMode == 1 || c.fillMode == 2) ? D3D11_FILL_WIREFRAME : D3D11_FILL_SOLID;
    // With FrontCounterClockwise false, clockwise triangles are front faces: mode 1 drops those,
    // mode 2 drops counter-clockwise ones, and other values cull nothing.
    desc.CullMode = c.cullMode == 1 ? D3D11_CULL_FRONT : c.cullMode == 2 ? D3D11_CULL_BACK : D3D11_CULL_NONE;
    desc.FrontCounterClockwise = FALSE;
    desc.DepthClipEnable = TRUE;
    // Scissoring is on in every raster state made here, so what gets drawn always depends on the
    // scissor rectangle set on the context.
    desc.ScissorEnable = TRUE;
    g_Objects.raster = g_Objects.rasterCache.Get(desc, [](const D3D11_RASTERIZER_DESC& d, ID3D11RasterizerState** made) {
        CHECK_HR(GR_D3D_Device().device->CreateRasterizerState(&d, made), "GR_D3D_Device->CreateRasterizerState");
    });
    if (g_Objects.raster != nullptr && g_Objects.raster != g_Objects.bound.raster) {
        Context()->RSSetState(g_Objects.raster);
        g_Objects.bound.raster = g_Objects.raster;
    }
}

// Stages 0 to count - 1 set, unless the device holds those samplers already.
void BindSamplers(int count)
{
    BoundStates& bound = g_Objects.bound;
    const size_t bytes = sizeof(ID3D11SamplerState*) * static_cast<size_t>(count);
    // The count test comes first, so memcmp never sees the size computed from a zero or negative
    // count. Stages beyond samplerCount force the call even if their pointers happen to match.
    if (count <= 0 || (count <= bound.samplerCount && std::memcmp(bound.samplers, g_Objects.samplers, bytes) == 0)) {
        return;
    }
    Context()->PSSetSamplers(0, static_cast<UINT>(count), g_Objects.samplers);
    std::memcpy(bound.samplers, g_Objects.samplers, bytes);
    // Setting fewer stages leaves the higher ones on the device untouched: after 5 stages, a set
    // of 3 still leaves 5 known.
    bound.samplerCount = std::max(bound.samplerCount, count);
}

// A finite float within limits (NaN becomes the low limit).
float Bounded(float v, float low, float high)
{
    // Negated on purpose: comparisons with NaN are false, so v < low would let NaN through to the
    // return below.
    if (!(v >= low)) return low;
    return v > high ? high : v;
}

}  // namespace

D3D11_BLEND StateManager_MapBlend(uint32_t f)
{
    // The accepted numbers equal the D3D11_BLEND values, so a cast is enough. The gap at 12 and 13
    // has no enum value; those and anything else out of range become zero.
    return ((f >= 2 && f <= 11) || f == 14 || f == 15) ? static_cast<D3D11_BLEND>(f) : D3D11_BLEND_ZERO;
}

// Direct3D refuses colour factors in the alpha slots, so 3, 4, 9 and 10 become their alpha
// counterparts. Source colour (3) turns into source alpha, for example, which is what its alpha
// channel would yield anyway.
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

// The input numbering differs from the enum's, so a cast would be wrong: input 1 is reverse
// subtract here, while the enum's 1 is add. Unknown values add.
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
    // 1 to 7 match the enum; 0, 8 and larger all end as always, whose enum value is 8.
    return (c >= 1 && c <= 7) ? static_cast<D3D11_COMPARISON_FUNC>(c) : D3D11_COMPARISON_ALWAYS;
}

D3D11_STENCIL_OP StateManager_MapStencilOp(uint32_t op)
{
    // Keep is the enum's 1, so an input of 1 gets its proper value through the fallback, as do 0
    // and anything above 8.
    return (op >= 2 && op <= 8) ? static_cast<D3D11_STENCIL_OP>(op) : D3D11_STENCIL_OP_KEEP;
}

D3D11_SAMPLER_DESC StateManager_SamplerDesc(int s)
{
    const DeviceStateCache& c = DeviceStateCache_Get();
    D3D11_SAMPLER_DESC desc;
    std::memset(&desc, 0, sizeof desc);
    // Mip filter 2 selects anisotropic filtering as a whole; the min and mag settings of the stage
    // are then ignored.
    if (c.mipFilter[s] == 2) {
        desc.Filter = D3D11_FILTER_ANISOTROPIC;
    } else {
        // Linear filtering is one bit per part: 0x10 for min, 0x4 for mag, 0x1 for mip. All three
        // give 0x15, trilinear; min and mag alone give 0x14, with point-sampled mips.
        const int filter = (c.minFilter[s] == 1 ? 0x10 : 0) | (c.magFilter[s] == 1 ? 0x4 : 0) | (c.mipFilter[s] == 1 ? 0x1 : 0);
        desc.Filter = static_cast<D3D11_FILTER>(filter);
    }
    desc.AddressU = c.clampU[s] ? D3D11_TEXTURE_ADDRESS_CLAMP : D3D11_TEXTURE_ADDRESS_WRAP;
    desc.AddressV = c.clampV[s] ? D3D11_TEXTURE_ADDRESS_CLAMP : D3D11_TEXTURE_ADDRESS_WRAP;
    desc.AddressW = D3D11_TEXTURE_ADDRESS_CLAMP;
    // Wine takes what Windows refuses: clamp to the accepted ranges so both behave alike.
    desc.MipLODBias = Bounded(BitsToFloat(c.mipBias[s]), kMinMipBias, kMaxMipBias);
    // 0 is raised to 1 and 64 lowered to 16.
    desc.MaxAnisotropy = std::clamp<UINT>(c.maxAniso[s], kMinAnisotropy, kMaxAnisotropy);
    desc.ComparisonFunc = D3D11_COMPARISON_NEVER;
    // Level limits are cached as the raw bits of a float, 0x3F800000 being 1.0; infinities end at
    // the largest finite values.
    desc.MinLOD = Bounded(BitsToFloat(c.minLod[s]), -FLT_MAX, FLT_MAX);
    // MinLOD must be set before this, as it is the lower bound here: minimum 4 with maximum 2
    // yields 4 for both.
    desc.MaxLOD = Bounded(BitsToFloat(c.maxLod[s]), desc.MinLOD, FLT_MAX);
    // Feature levels 9_x accept no other MaxLOD, so the cached limit is dropped there.
    if (GR_D3D_Device().featureLevel <= D3D_FEATURE_LEVEL_9_3) desc.MaxLOD = FLT_MAX;
    return desc;
}

// Renews the held samplers of the dirty stages, clears their bits and returns the last such stage
// plus one, or 0 if none was dirty. It binds nothing; the caller passes the count to BindSamplers.
// With only stage 2 dirty it returns 3, and stages 0 and 1 go along with the samplers they already
// hold.
int StateManager_ApplySamplers()
{
    uint32_t& dirty = StateManager_DirtyGroups();
    int count = 0;
    // kSamplerStages must not exceed the eight entries of the sampler arrays.
    for (int s = 0; s < kSamplerStages; ++s) {
        if (!(dirty & (kGroupSampler0 << s))) continue;
        Hold(g_Objects.samplers[s], g_Objects.samplerCache.Get(
            StateManager_SamplerDesc(s), [](const D3D11_SAMPLER_DESC& d, ID3D11SamplerState** made) {
                GR_D3D_CheckHResult(GR_D3D_Device().device->CreateSamplerState(&d, made), "", kUnitStateManager, 0);
            }));
        dirty &= ~(kGroupSampler0 << s);
        count = s + 1;
    }
    return count;
}

void StateManager_Apply(bool withBuiltinConstants)
{
    uint32_t& dirty = StateManager_DirtyGroups();
    // Without a device the dirty bits stay set, so the state is applied once there is one.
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
        BindSamplers(StateManager_ApplySamplers());
    }
    // When the built-in constants were left out, their bits survive, so the next call that
    // includes them still writes the changes. All other groups count as done.
    dirty = withBuiltinConstants ? 0 : (dirty & kGroupBuiltinConstants);
}

// For use when other buffers have taken the registers. The contents marks stay, so the next Upload
// of a slot binds again without resending equal data; that Upload happens only once the slot's
// group is dirty.
void StateManager_ForgetConstantBindings()
{
    for (ConstantSlot* slot : {&g_Objects.matrices, &g_Objects.fog, &g_Objects.lights, &g_Objects.alpha}) {
        slot->bound = false;
    }
}

void StateManager_Release()
{
    ReleaseSlot(g_Objects.matrices);
    // Must go with the objects: a new object could get the address of an old one and would then
    // pass for already set.
    g_Objects.bound = BoundStates();
    // These three are borrowed from the caches, so they are cleared without a release; the
    // samplers below hold their own references and need one. The dirty bits are not touched here.
    g_Objects.blend = nullptr;
    g_Objects.depthStencil = nullptr;
    g_Objects.raster = nullptr;
    for (ID3D11SamplerState*& s : g_Objects.samplers) SafeRelease(s);
    g_Objects.blendCache.Release();
    g_Objects.depthStencilCache.Release();
    g_Objects.rasterCache.Release();
    g_Objects.samplerCache.Release();
    ReleaseSlot(g_Objects.alpha);
    ReleaseSlot(g_Objects.fog);
    ReleaseSlot(g_Objects.lights);
}
