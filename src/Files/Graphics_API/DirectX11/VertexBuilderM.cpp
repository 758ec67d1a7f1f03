// The vertex batch, the growing list of dynamic device buffers, the batch draw and the clear.
#include "Files/Graphics_API/DirectX11/VertexBuilderM.h"

#include "Files/Graphics/Device/DeviceStateCache.h"
#include "Files/Graphics/Device/RenderStateManager.h"
#include "Files/Graphics/Device/VertexFormat.h"
#include "Files/Graphics_API/DirectX11/BuiltinShaders.h"
#include "Files/Graphics_API/DirectX11/D3DCheck.h"
#include "Files/Graphics_API/DirectX11/Graphics_DisplayM.h"
#include "Files/Graphics_API/DirectX11/Matrix.h"
#include "Files/Graphics_API/DirectX11/ShaderM.h"
#include "Files/Graphics_API/DirectX11/StateManagerM.h"
#include "Files/Graphics_API/DirectX11/TexturesM.h"
#include "Files/Support/Support_Assert.h"
#include "Platform/Console.h"

#include <bit>
#include <cstdlib>
#include <cstring>

// Gathers vertices in CPU memory and draws them through Direct3D 11, joining requests that share
// primitive type, texture and format into one draw. VertexBuilder_Alloc hands out room in the
// staging block, and VertexBuilder_Flush copies the batch into a dynamic device buffer and sends
// it to GR_D3D_DrawBatch, which also serves buffers submitted from outside. g_Batch holds the
// pending vertices and the buffer list, while g_Bound remembers the last pipeline bindings so that
// unchanged ones are skipped. VertexBuilder_BeginFrame must run once a frame, since buffers filled
// in one frame become reusable only in a later one. GR_D3D_Clear flushes first, then clears
// through the target views or with a quad.
#define CHECK_HR(hr, text) GR_D3D_CheckHResult((hr), (text), kUnitVertexBuilder, __LINE__)

namespace {

// A node of the list that starts at g_Batch.head. The list owns one reference to the device
// buffer, given up in VertexBuilder_ReleaseBuffers.
struct DynamicVertexBuffer {
    DynamicVertexBuffer* next;
    ID3D11Buffer* buffer;
    uint32_t format;
    uint32_t stride;
    // Bytes already handed to draws, which is also where the next copy goes. Zero makes the next
    // map discard the old contents.
    uint32_t used;
    uint32_t size;
    // The frame of the last copy into this buffer. ChooseBuffer rewinds a buffer only when this is
    // older than the current frame.
    uint64_t frame;
};

struct VertexBatch {
    // -1 means no open batch: nothing can join it and a flush draws nothing.
    int32_t primType = -1;
    D3DTexture* texture = nullptr;
    uint32_t format = 0;
    uint32_t stride = 0;
    int32_t count = 0;
    bool noAppend = true;
    uint8_t* staging = nullptr;
    uint32_t capacityBytes = 0;
    // capacityBytes counted in vertices of the current stride, so it must be worked out again when
    // either changes: 4096 bytes hold 170 vertices of 24 bytes but 256 of 16.
    int32_t capacityVerts = 0;
    // Starts at 1 so that a new buffer, stamped 0, counts as older than the current frame.
    uint64_t frame = 1;
    DynamicVertexBuffer* head = nullptr;
    DynamicVertexBuffer* current = nullptr;
    VertexBuilderStats stats = {};
    uint32_t lastClearColour = 0;
};

VertexBatch g_Batch;

// What the batch draw last set on the device, so that a draw sets only what changed: each call into
// the device goes through Wine's command queue (a microsecond or more there). The vertex buffer is
// bound at offset 0 and each draw starts at its first vertex. A user shader sets its own shaders,
// so they are set again after one.
struct BoundPipeline {
    ID3D11Buffer* buffer = nullptr;
    UINT stride = 0;
    // Holds the engine's primitive type, not the Direct3D topology; -1 forces the first draw to
    // set it.
    int32_t topology = -1;
    ID3D11InputLayout* layout = nullptr;
    ID3D11VertexShader* vertexShader = nullptr;
    ID3D11PixelShader* pixelShader = nullptr;
};

BoundPipeline g_Bound;

bool IsFormatId(uint32_t format)
{
    return (format & kVertexFormatIdBase) != 0;
}

uint32_t RoundUp(uint32_t value, uint32_t multiple)
{
    return (value + multiple - 1) / multiple * multiple;
}

DynamicVertexBuffer* CreateDeviceBuffer(uint32_t bytes)
{
    ID3D11Device* device = GR_D3D_Device().device;
    if (device == nullptr) return nullptr;
    uint32_t size = bytes > kMinDeviceBufferBytes ? bytes : kMinDeviceBufferBytes;
    // Trimmed to whole vertices of the current stride. The request is itself a whole number of
    // vertices, so the trimmed size still holds it.
    size -= size % g_Batch.stride;
    D3D11_BUFFER_DESC desc = {size, D3D11_USAGE_DYNAMIC, D3D11_BIND_VERTEX_BUFFER, D3D11_CPU_ACCESS_WRITE, 0, 0};
    ID3D11Buffer* buffer = nullptr;
    CHECK_HR(device->CreateBuffer(&desc, nullptr, &buffer), "GR_D3D_Device->CreateBuffer");
    if (buffer == nullptr) return nullptr;
    auto* entry = new DynamicVertexBuffer{nullptr, buffer, g_Batch.format, g_Batch.stride, 0, size, 0};
    DynamicVertexBuffer** tail = &g_Batch.head;
    while (*tail != nullptr) tail = &(*tail)->next;
    *tail = entry;
    ++g_Batch.stats.bufferCount;
    return entry;
}

// The buffer the next bytes go into: the current one while it has room, else one free since an
// earlier frame, else a new one.
DynamicVertexBuffer* ChooseBuffer(uint32_t bytes)
{
    DynamicVertexBuffer* cur = g_Batch.current;
    // The start is rounded up because the last user may have had another stride, and a draw can
    // only begin at a whole vertex: with 100 bytes used and a stride of 24, the next batch starts
    // at 120.
    if (cur != nullptr && RoundUp(cur->used, g_Batch.stride) + bytes <= cur->size) {
        cur->used = RoundUp(cur->used, g_Batch.stride);
        return cur;
    }
    uint32_t searched = 0;
    // The search starts after the current buffer and wraps at the end of the list. The buffer
    // count bounds it, as the wrapped walk would otherwise never end when no buffer qualifies.
    DynamicVertexBuffer* start = cur != nullptr && cur->next != nullptr ? cur->next : g_Batch.head;
    for (DynamicVertexBuffer* b = start; b != nullptr && searched < g_Batch.stats.bufferCount; ++searched) {
        if (b != cur && b->size >= bytes && b->frame < g_Batch.frame) {
            b->used = 0;
            g_Batch.current = b;
            if (searched > g_Batch.stats.longestSearch) g_Batch.stats.longestSearch = searched;
            return b;
        }
        b = b->next != nullptr ? b->next : g_Batch.head;
    }
    DynamicVertexBuffer* created = CreateDeviceBuffer(bytes);
    if (created != nullptr) g_Batch.current = created;
    return created;
}

// Copies the batch into the mapped buffer; a fan becomes the triangles (0, i, i + 1).
void CopyBatch(uint8_t* out, int32_t drawCount)
{
    const uint32_t stride = g_Batch.stride;
    if (g_Batch.primType != kPrimTriangleFan) {
        memcpy(out, g_Batch.staging, static_cast<size_t>(drawCount) * stride);
        return;
    }
    // Vertices i and i + 1 lie side by side in staging, so one copy takes both. Five fan vertices
    // give (0,1,2), (0,2,3) and (0,3,4), nine vertices in all.
    for (int32_t i = 1; i + 1 < g_Batch.count; ++i) {
        memcpy(out, g_Batch.staging, stride);
        memcpy(out + stride, g_Batch.staging + static_cast<size_t>(i) * stride, 2 * stride);
        out += 3 * stride;
    }
}

void DrawCurrentBatch()
{
    ID3D11DeviceContext* context = GR_D3D_Device().context;
    int32_t drawCount = g_Batch.count;
    // A fan of n vertices becomes n - 2 separate triangles, so 5 vertices draw as 9; fewer than 3
    // draw nothing.
    if (g_Batch.primType == kPrimTriangleFan) drawCount = g_Batch.count >= 3 ? (g_Batch.count - 2) * 3 : 0;
    if (context == nullptr || drawCount <= 0) return;
    const uint32_t bytes = static_cast<uint32_t>(drawCount) * g_Batch.stride;
    DynamicVertexBuffer* target = ChooseBuffer(bytes);
    if (target == nullptr) return;
    D3D11_MAPPED_SUBRESOURCE mapped = {};
    // Discard gives fresh memory, so a rewound buffer can be rewritten while the GPU still reads
    // its old contents. No-overwrite promises to leave earlier bytes alone, which holds because
    // copies go only past the used part.
    const D3D11_MAP mode = target->used == 0 ? D3D11_MAP_WRITE_DISCARD : D3D11_MAP_WRITE_NO_OVERWRITE;
    if (FAILED(context->Map(target->buffer, 0, mode, 0, &mapped))) return;
    target->frame = g_Batch.frame;
    CopyBatch(static_cast<uint8_t*>(mapped.pData) + target->used, drawCount);
    context->Unmap(target->buffer, 0);
    GR_D3D_SetTexture(GR_Shader_BaseTextureStage(), g_Batch.texture);
    const int32_t drawType = g_Batch.primType == kPrimTriangleFan ? kPrimTriangleList : g_Batch.primType;
    GR_D3D_DrawBatch(drawType, drawCount, target->used, g_Batch.format, target->buffer);
    // Advanced only after the draw, which needs the old value as its byte offset.
    target->used += bytes;
    g_Batch.stats.verticesThisFrame += static_cast<uint32_t>(drawCount);
    ++g_Batch.stats.drawCalls;
}

// Grows to the next power of two, so 3000 bytes needed give 4096. When realloc fails the old block
// and its capacities stay valid. The stride must already be that of the new batch, since the
// vertex capacity is derived from it.
bool GrowStaging(uint32_t needed)
{
    if (needed <= g_Batch.capacityBytes) return true;
    const uint32_t capacity = std::bit_ceil(needed);
    auto* grown = static_cast<uint8_t*>(realloc(g_Batch.staging, capacity));
    if (grown == nullptr) return false;
    g_Batch.staging = grown;
    g_Batch.capacityBytes = capacity;
    g_Batch.capacityVerts = static_cast<int32_t>(capacity / g_Batch.stride);
    return true;
}

D3D11_PRIMITIVE_TOPOLOGY Topology(int32_t primType)
{
    switch (primType) {
    case kPrimLineList: return D3D11_PRIMITIVE_TOPOLOGY_LINELIST;
    case kPrimLineStrip: return D3D11_PRIMITIVE_TOPOLOGY_LINESTRIP;
    case kPrimTriangleList: return D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST;
    case kPrimTriangleStrip: return D3D11_PRIMITIVE_TOPOLOGY_TRIANGLESTRIP;
    // Direct3D 11 has no fan topology, so a fan that gets here unexpanded would be drawn as
    // points.
    default: return D3D11_PRIMITIVE_TOPOLOGY_POINTLIST;
    }
}

}  // namespace

// A format is either a registered id, marked by the id bits, or simply the stride in bytes. Zero
// tells callers that the format cannot be drawn.
uint32_t VertexBuilder_StrideOf(uint32_t format)
{
    if (!IsFormatId(format)) return format;
    const VertexFormat* record = VertexFormat_Find(format);
    if (record == nullptr) {
        ErrorConsole->Output("Invalid vertex format: 0x%x\n", format);
        return 0;
    }
    return record->stride;
}

// Returns room for count vertices, or null when the request is refused or memory runs out. The
// room is in the staging block, so it must be filled before the next flush or before a later
// request starts a new batch.
void* VertexBuilder_Alloc(int32_t primType, D3DTexture* texture, uint32_t format, int32_t count)
{
    ++g_Batch.stats.allocCalls;
    // Callers write whole vertices: a refused count or an unknown format must give no room at all.
    if (count <= 0 || count > kMaxVertsPerRequest) return nullptr;
    // Pending vertices must be drawn under the states they were made for, so a waiting state
    // change ends the batch. A joining request already fits the capacity, so the staging block
    // does not move under pointers handed out earlier in the same batch.
    const bool joins = texture == g_Batch.texture && primType == g_Batch.primType && format == g_Batch.format &&
                       !g_RenderStateManager.AnythingDirty() && !g_Batch.noAppend &&
                       g_Batch.count + count <= g_Batch.capacityVerts;
    int32_t hint = 0;
    if (!joins) {
        const uint32_t stride = VertexBuilder_StrideOf(format);
        if (stride == 0) return nullptr;
        const int32_t before = g_Batch.count;
        // Draws the old batch while its type, texture, format and stride are still in place; the
        // lines below overwrite them.
        VertexBuilder_Flush();
        g_Batch.primType = primType;
        g_Batch.texture = texture;
        g_Batch.format = format;
        if (stride != g_Batch.stride) {
            g_Batch.stride = stride;
            g_Batch.capacityVerts = static_cast<int32_t>(g_Batch.capacityBytes / stride);
        }
        // Appending to a strip would link the two shapes with stray primitives, and a fan would
        // tie the new vertices to the first one's centre.
        g_Batch.noAppend = primType == kPrimLineStrip || primType == kPrimTriangleStrip || primType == kPrimTriangleFan;
        // Makes room for the old and new counts together, so a run that outgrew the block fits
        // next time. With room for 100, 90 pending and 20 asked for, the block grows to hold at
        // least 110.
        if (before + count > g_Batch.capacityVerts && before + count <= kMaxVertsPerRequest) hint = before;
    }
    const uint32_t needed = static_cast<uint32_t>((joins ? g_Batch.count : hint) + count) * g_Batch.stride;
    if (!GrowStaging(needed)) return nullptr;
    uint8_t* room = g_Batch.staging + static_cast<size_t>(g_Batch.count) * g_Batch.stride;
    g_Batch.count += count;
    return room;
}

// Takes vertices off the end of the batch, for a caller that asked for more than it wrote: asking
// for 100 and writing 60 gives back 40. It must come before another request joins, or that one's
// vertices are cut instead. Too large a count empties the batch.
void VertexBuilder_Unalloc(int32_t count)
{
    if (count <= 0) return;
    g_Batch.count = count >= g_Batch.count ? 0 : g_Batch.count - count;
}

void VertexBuilder_GiveBack(int32_t count)
{
    VertexBuilder_Unalloc(count);
}

void VertexBuilder_Flush()
{
    if (g_Batch.primType >= 0) {
        if (static_cast<uint32_t>(g_Batch.count) > g_Batch.stats.largestBatch) g_Batch.stats.largestBatch = g_Batch.count;
        // Drawn before the waiting states are applied below, so the vertices keep the states they
        // were batched under. The batch is emptied even if the draw could not get a buffer.
        DrawCurrentBatch();
        g_Batch.count = 0;
        g_Batch.primType = -1;
        g_Batch.noAppend = true;
    }
    g_RenderStateManager.ApplyDirtyStates();
}

// The view points into the staging block and copies nothing, so it is good only until the batch
// next changes.
VertexBatchView VertexBuilder_Pending()
{
    return {g_Batch.staging, g_Batch.primType >= 0 ? g_Batch.count : 0, g_Batch.primType, g_Batch.texture, g_Batch.format};
}

int32_t VertexBuilder_GetMaxVerts()
{
    return kMaxVertsPerRequest;
}

uint32_t VertexBuilder_GetMaxBatchBytes()
{
    return kMinDeviceBufferBytes;
}

// Advancing the frame makes the buffers of earlier frames reusable. Vertices still pending are
// dropped, not drawn, so the last batch must be flushed before this.
void VertexBuilder_BeginFrame()
{
    ++g_Batch.frame;
    if (g_Batch.stats.verticesThisFrame > g_Batch.stats.vertexPeak) g_Batch.stats.vertexPeak = g_Batch.stats.verticesThisFrame;
    g_Batch.stats.verticesThisFrame = 0;
    g_Batch.primType = -1;
    g_Batch.count = 0;
}

// Vertex buffers are not made here; the first draw that needs one creates it.
void VertexBuilder_CreateDeviceObjects()
{
    GR_BuiltinShaders_Create();
}

void VertexBuilder_ReleaseBuffers()
{
    for (DynamicVertexBuffer* b = g_Batch.head; b != nullptr;) {
        DynamicVertexBuffer* next = b->next;
        b->buffer->Release();
        delete b;
        b = next;
    }
    g_Batch.head = g_Batch.current = nullptr;
    // The buffer the draw last bound may be among them: the next draw binds its own.
    g_Bound = BoundPipeline();
    g_Batch.stats.bufferCount = 0;
}

void VertexBuilder_ReleaseDeviceObjects()
{
    VertexBuilder_ReleaseBuffers();
    g_Batch.stats = {};
    g_Batch.primType = -1;
    g_Batch.count = 0;
    GR_BuiltinShaders_Release();
}

void VertexBuilder_Shutdown() {}

bool VertexBuilder_SupportsFrozenBuffers()
{
    return true;
}

// A fan is refused because only the batch path turns it into triangles; a submitted buffer is
// drawn as it stands.
bool VertexBuilder_CanDrawTopology(int32_t primType)
{
    return primType != kPrimTriangleFan;
}

// Both bits must be set: a mask of 7 passes, a mask of 2 or 4 does not.
bool VertexBuilder_FormatHasPositionAndColour(uint32_t usageMask)
{
    return (usageMask & 6) == 6;
}

void VertexBuilder_SubmitBuffer(int32_t primType, int32_t vertexCount, uint32_t byteOffset, uint32_t format,
                                D3DTexture* texture, ID3D11Buffer* buffer)
{
    // Keeps the drawing order: vertices batched earlier must reach the target before this buffer
    // does.
    VertexBuilder_Flush();
    GR_D3D_SetTexture(GR_Shader_BaseTextureStage(), texture);
    GR_D3D_DrawBatch(primType, vertexCount, byteOffset, format, buffer);
    ++g_Batch.stats.drawCalls;
}

// To be called while the texture still exists, because the pending vertices are drawn with it
// here. The batch keeps the pointer after a flush, so it is cleared separately.
void VertexBuilder_ForgetTexture(D3DTexture* texture)
{
    if (g_Batch.texture == texture) {
        VertexBuilder_Flush();
        g_Batch.texture = nullptr;
    }
}

VertexBuilderStats& VertexBuilder_Stats()
{
    return g_Batch.stats;
}

namespace {

void BindPipeline(ID3D11DeviceContext* context, int32_t primType, ID3D11Buffer* buffer, UINT stride,
                  const BuiltinShaderChoice& choice, bool user)
{
    if (buffer != g_Bound.buffer || stride != g_Bound.stride) {
        const UINT offset = 0;
        context->IASetVertexBuffers(0, 1, &buffer, &stride, &offset);
        g_Bound.buffer = buffer;
        g_Bound.stride = stride;
    }
    if (primType != g_Bound.topology) {
        context->IASetPrimitiveTopology(Topology(primType));
        g_Bound.topology = primType;
    }
    if (choice.layout != g_Bound.layout) {
        context->IASetInputLayout(choice.layout);
        g_Bound.layout = choice.layout;
    }
    // The user shader has already set its own shaders, so only the remembered ones are cleared,
    // which makes the next built-in draw set both again.
    if (user) {
        g_Bound.vertexShader = nullptr;
        g_Bound.pixelShader = nullptr;
        StateManager_ForgetConstantBindings();
        return;
    }
    if (choice.vertexShader != g_Bound.vertexShader || choice.pixelShader != g_Bound.pixelShader) {
        context->VSSetShader(choice.vertexShader, nullptr, 0);
        context->PSSetShader(choice.pixelShader, nullptr, 0);
        g_Bound.vertexShader = choice.vertexShader;
        g_Bound.pixelShader = choice.pixelShader;
    }
}

}  // namespace

// Draws from any vertex buffer, batched or submitted. byteOffset must be a multiple of the stride,
// as it is turned into a first vertex: 240 bytes at a stride of 24 start at vertex 10. A missing
// context, buffer, stride or input layout drops the draw.
void GR_D3D_DrawBatch(int32_t primType, int32_t vertexCount, uint32_t byteOffset, uint32_t format,
                      ID3D11Buffer* buffer)
{
    ID3D11DeviceContext* context = GR_D3D_Device().context;
    const uint32_t stride = VertexBuilder_StrideOf(format);
    if (context == nullptr || stride == 0 || buffer == nullptr) return;
    BuiltinShaderChoice choice = GR_BuiltinShaders_Default();
    ID3D11InputLayout* userLayout = nullptr;
    const bool user = GR_Shader_ApplyCurrent(format, &userLayout);
    if (user) {
        choice.layout = userLayout;
        // Marks the built-in constants as changed, so that they are not taken as current after a
        // user shader's draw.
        StateManager_DirtyGroups() |= kGroupBuiltinConstants;
    } else {
        choice = GR_BuiltinShaders_Choose(format, DeviceStateCache_Get().lightingEnable != 0);
    }
    if (choice.layout == nullptr) {
        ErrorConsole->Output("Draw failed due to invalid input layout\n");
        return;
    }
    SUPPORT_ASSERT(byteOffset % stride == 0);
    BindPipeline(context, primType, buffer, stride, choice, user);
    StateManager_Apply(!user);
    context->Draw(static_cast<UINT>(vertexCount), byteOffset / stride);
}

uint32_t GR_D3D_LastClearColour()
{
    return g_Batch.lastClearColour;
}

namespace {

void ColourFloats(uint32_t colour, float out[4])
{
    // The lowest byte becomes the first component: 0xFF0000FF gives 1, 0, 0, 1.
    for (int i = 0; i < 4; ++i) out[i] = static_cast<float>((colour >> (8 * i)) & 0xFF) / 255.0f;
}

void ClearWithViews(const D3D11Targets& targets, uint32_t colour, float depth, uint32_t stencil, uint32_t mask)
{
    ID3D11DeviceContext* context = GR_D3D_Device().context;
    DeviceStateCache_Save();
    DeviceStateCache_Get().colourWriteMask = 15;
    if (mask & kClearColour) {
        g_Batch.lastClearColour = colour;
        float rgba[4];
        ColourFloats(colour, rgba);
        for (ID3D11RenderTargetView* view : targets.colour) {
            if (view != nullptr) context->ClearRenderTargetView(view, rgba);
        }
    }
    if ((mask & (kClearDepth | kClearStencil)) != 0 && targets.depth != nullptr) {
        const UINT flags = ((mask & kClearDepth) ? D3D11_CLEAR_DEPTH : 0) | ((mask & kClearStencil) ? D3D11_CLEAR_STENCIL : 0);
        context->ClearDepthStencilView(targets.depth, flags, depth, static_cast<UINT8>(stencil));
    }
    DeviceStateCache_Restore();
}

// Sets the cached states so that the quad touches only the parts named in mask. Depth testing is
// switched on for a depth clear because Direct3D writes no depth while it is off. The caller saves
// the cache before and restores it after.
void WriteClearState(uint32_t stencil, uint32_t mask)
{
    DeviceStateCache& c = DeviceStateCache_Get();
    c.cullMode = 0;
    c.alphaTestEnable = 0;
    c.blendEnable = 0;
    c.colourWriteMask = (mask & kClearColour) ? 15 : 0;
    c.depthEnable = (mask & kClearDepth) ? 1 : 0;
    if (mask & kClearDepth) {
        c.depthFunc = 8;
        c.depthWrite = 1;
    }
    c.stencilEnable = (mask & kClearStencil) ? 1 : 0;
    if (mask & kClearStencil) {
        c.stencilFunc = 8;
        c.stencilReadMask = c.stencilWriteMask = 0xFFFFFFFFu;
        c.stencilPass = 3;
        c.stencilRef = stencil;
    }
    StateManager_DirtyGroups() |= kGroupsResetMask;
}

void DrawClearQuad(uint32_t colour, float depth)
{
    // The format passed is a plain stride, not a registered id. With all three matrices at
    // identity, corners from -1 to 1 fill exactly the viewport.
    auto* v = static_cast<VertexColour*>(VertexBuilder_Alloc(kPrimTriangleStrip, nullptr, kStrideColour, 4));
    if (v == nullptr) return;
    const float corners[4][2] = {{-1, -1}, {-1, 1}, {1, -1}, {1, 1}};
    for (int i = 0; i < 4; ++i) v[i] = {corners[i][0], corners[i][1], depth, colour};
    // The quad must be drawn now, while the clear states, the identity matrices and the current
    // colour target are still in place.
    VertexBuilder_Flush();
}

// Clears only the area inside the viewport, by drawing over it once per colour target. Matrices
// and cached states are put back afterwards.
void ClearWithQuad(uint32_t colour, float depth, uint32_t stencil, uint32_t mask)
{
    Matrix4 saved[3];
    for (int k = 0; k < 3; ++k) GR_Matrix_Get(k, &saved[k]);
    const Matrix4 identity = Matrix_Identity();
    for (int k = 0; k < 3; ++k) GR_Matrix_Set(k, identity);
    DeviceStateCache_Save();
    WriteClearState(stencil, mask);
    GR_D3D_ForEachColourTarget([&] { DrawClearQuad(colour, depth); });
    for (int k = 0; k < 3; ++k) GR_Matrix_Set(k, saved[k]);
    DeviceStateCache_Restore();
}

}  // namespace

void GR_D3D_Clear(uint32_t colour, float depth, uint32_t stencil, uint32_t mask)
{
    const GraphicsDevice& d = GR_D3D_Device();
    if (d.device == nullptr || mask == 0) return;
    // Pending vertices belong under the clear and need their own states and matrices, so they are
    // drawn first.
    VertexBuilder_Flush();
    const D3D11Targets targets = GR_D3D_CurrentTargets();
    // Clearing a view ignores the viewport and fills the whole target, so it is used only when the
    // viewport covers all of it. On an 800 x 600 target, a 400 x 600 viewport at 0, 0 takes the
    // quad and leaves the right half untouched.
    if (d.viewport[0] == 0 && d.viewport[1] == 0 && d.viewport[2] == targets.width && d.viewport[3] == targets.height) {
        ClearWithViews(targets, colour, depth, stencil, mask);
    } else {
        ClearWithQuad(colour, depth, stencil, mask);
    }
}
