// Skeleton drawing: a posed skeleton's slots as textured triangles in the vertex batch, with blend modes and tint.
#include "Files/Animation/SkeletonDraw.h"

#include "Files/Animation/CSkeletonSprite.h"
#include "Files/Animation/SkeletonPageTexture.h"
#include "Files/Graphics/Device/RenderStateManager.h"
#include "Files/Graphics/DrawDepth.h"
#include "Files/Graphics/DrawSwitches.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "Files/Graphics_API/DirectX11/ShaderM.h"
#include "Files/Graphics_API/DirectX11/VertexBuilderM.h"
#include "Files/Shader/CShader.h"
#include "Files/Support/Support_Assert.h"
#include "Files/Support/Support_Various.h"
#include "Platform/MemoryManager.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

// The render-state manager's factor for the destination colour (not among the factors it names).
constexpr uint32_t kBlendDestColour = 9;
// The four blend states a skeleton draw reads, sets and restores.
constexpr int kBlendStates[4] = {RS_SrcBlend, RS_DestBlend, RS_SrcBlendAlpha, RS_DestBlendAlpha};
// The states ordinary drawing leaves in force: only under them does the override switch for pages.
constexpr uint32_t kNormalBlend[4] = {BF_SrcAlpha, BF_InvSrcAlpha, BF_SrcAlpha, BF_InvSrcAlpha};

// Two triangles over a region's corners (in the runtime's corner order).
constexpr unsigned short kQuadIndices[6] = {0, 1, 2, 2, 3, 0};
constexpr int kRegionCorners = 4;
constexpr int kTriangleCorners = 3;
// The shared vertex buffer is aligned for vector loads of its pairs.
constexpr int kVertexBufferAlignment = 128;

struct BlendFactors {
    uint32_t source;
    uint32_t destination;
};
// Per slot blend mode (normal, additive, multiply, screen): pages without, then with premultiplied alpha.
constexpr BlendFactors kSlotBlends[4][2] = {
    {{BF_SrcAlpha, BF_InvSrcAlpha}, {BF_One, BF_InvSrcAlpha}},
    {{BF_SrcAlpha, BF_One}, {BF_One, BF_One}},
    {{kBlendDestColour, BF_InvSrcAlpha}, {kBlendDestColour, BF_InvSrcAlpha}},
    {{BF_One, BF_InvSrcColour}, {BF_One, BF_InvSrcColour}},
};
constexpr BlendFactors kUnknownModeBlend = {BF_SrcAlpha, BF_InvSrcAlpha};

// The shader the tint uniform was last looked up in, its handle and the tint last set into it.
struct TintCache {
    CShader* shader = nullptr;
    int32_t program = -1;  // with the record: a record made again at the same address is another shader
    int32_t handle = -1;
    float values[4] = {};
    bool shaderChanged = false;
};
TintCache g_tint;

// (x, y) pairs of one attachment's world vertices; grows to powers of two and never shrinks.
struct VertexScratch {
    float* pairs = nullptr;
    uint32_t capacity = 0;  // in pairs
};
VertexScratch g_scratch;

float* ScratchPairs(uint32_t pairs)
{
    if (pairs > g_scratch.capacity) {
        const uint32_t grown = Support_NextPowerOfTwo(pairs);
        MemoryManager::Free(g_scratch.pairs);
        g_scratch.pairs = static_cast<float*>(
            MemoryManager::AllocAligned(uint64_t{grown} * 2 * sizeof(float), kVertexBufferAlignment, __FILE__, __LINE__));
        g_scratch.capacity = grown;
    }
    return g_scratch.pairs;
}

void SetBlend(BlendFactors factors)
{
    g_RenderStateManager.SetRenderState(RS_SrcBlend, factors.source);
    g_RenderStateManager.SetRenderState(RS_SrcBlendAlpha, factors.source);
    g_RenderStateManager.SetRenderState(RS_DestBlend, factors.destination);
    g_RenderStateManager.SetRenderState(RS_DestBlendAlpha, factors.destination);
}

uint32_t SlotVertexColour(float r, float g, float b, float a)
{
    return Skeleton_ChannelByte(a) << 24 | Skeleton_ChannelByte(b) << 16 | Skeleton_ChannelByte(g) << 8 |
           Skeleton_ChannelByte(r);
}

// The atlas region an attachment draws from (regions and meshes only).
const spAtlasRegion* AttachmentRegion(const spAttachment* attachment)
{
    if (attachment->type == SP_ATTACHMENT_REGION)
        return static_cast<const spAtlasRegion*>(reinterpret_cast<const spRegionAttachment*>(attachment)->rendererObject);
    if (attachment->type == SP_ATTACHMENT_MESH || attachment->type == SP_ATTACHMENT_LINKED_MESH)
        return static_cast<const spAtlasRegion*>(reinterpret_cast<const spMeshAttachment*>(attachment)->rendererObject);
    return nullptr;
}

const spColor* AttachmentColour(const spAttachment* attachment)
{
    if (attachment->type == SP_ATTACHMENT_REGION)
        return &reinterpret_cast<const spRegionAttachment*>(attachment)->color;
    if (attachment->type == SP_ATTACHMENT_MESH || attachment->type == SP_ATTACHMENT_LINKED_MESH)
        return &reinterpret_cast<const spMeshAttachment*>(attachment)->color;
    return nullptr;
}

// The device texture of the region's page; null when the page has no texture record or no texture.
D3DTexture* RegionDeviceTexture(const spAtlasRegion* region)
{
    if (region == nullptr || region->page == nullptr)
        return nullptr;
    const int32_t id = SkeletonPages_GetTexture(static_cast<const SkeletonPageTexture*>(region->page->rendererObject));
    if (id < 0)
        return nullptr;
    const CTexture* texture = GR_Texture_Get(id, false, false, false, true);
    return texture != nullptr ? texture->deviceTexture : nullptr;
}

// Sets the tint uniform when the shader or the tint changed (flushing what was drawn with the old one).
void ApplyTint(const spSlot* slot, float dr, float dg, float db, float alpha)
{
    if (g_tint.shader == nullptr || g_tint.handle == -1)
        return;
    static const spColor kNoDark = {0.0f, 0.0f, 0.0f, 0.0f};
    const spColor* dark = slot->darkColor != nullptr ? slot->darkColor : &kNoDark;
    const float tint[4] = {dr * dark->r, dg * dark->g, db * dark->b, alpha};
    if (!g_tint.shaderChanged && std::equal(tint, tint + 4, g_tint.values))
        return;
    VertexBuilder_Flush();
    GR_Shader_SetUniformFArray(g_tint.handle, 4, tint);
    std::copy(tint, tint + 4, g_tint.values);
    g_tint.shaderChanged = false;
}

void NoteCurrentShader()
{
    CShader* current = Shader_GetCurrent();
    const int32_t program = current != nullptr ? current->program : -1;
    if (current == g_tint.shader && program == g_tint.program)
        return;
    g_tint.shader = current;
    g_tint.program = program;
    g_tint.shaderChanged = true;
    g_tint.handle = current != nullptr ? GR_Shader_GetUniformHandle(program, SKELETON_TINT_UNIFORM) : -1;
}

// One slot's triangles after posing, in skeleton space.
struct SlotGeometry {
    const float* vertices = nullptr;  // (x, y) pairs
    int32_t vertexCount = 0;
    const float* uvs = nullptr;
    const unsigned short* indices = nullptr;
    int32_t indexCount = 0;
};

// Where the skeleton's space lands on the screen: turned about (x, y) by the draw's angle.
struct Placement {
    double c;
    double s;
    float x;
    float y;
    float z;
};

// Writes the indexed triangles into the batch, in runs of whole triangles no longer than a request may be.
void EmitTriangles(const SlotGeometry& geometry, D3DTexture* texture, uint32_t colour, const Placement& place)
{
    const int32_t perRequest = VertexBuilder_GetMaxVerts() / kTriangleCorners * kTriangleCorners;
    SUPPORT_ASSERT(perRequest > 0);
    for (int32_t first = 0; first < geometry.indexCount; first += perRequest) {
        const int32_t count = std::min(perRequest, geometry.indexCount - first);
        auto* out = static_cast<VertexTextured*>(VertexBuilder_Alloc(kPrimTriangleList, texture, kStrideTextured, count));
        if (out == nullptr)
            return;
        for (int32_t k = 0; k < count; ++k) {
            const int32_t index = geometry.indices[first + k];
            const double vx = geometry.vertices[index * 2];
            const double vy = geometry.vertices[index * 2 + 1];
            out[k] = VertexTextured{geometry.uvs[index * 2], geometry.uvs[index * 2 + 1], colour,
                                    static_cast<float>(place.c * vx - place.s * vy + place.x),
                                    static_cast<float>(place.s * vx + place.c * vy + place.y), place.z};
        }
    }
}

}  // namespace

void Skeleton_ResetTintCache()
{
    g_tint = TintCache{};
}

void CSkeletonSprite::DrawSkeleton(spSkeleton* skeleton, float x, float y, uint32_t colour, float alpha, float angle)
{
    const DrawSwitches& switches = GR_Draw_Switches();
    uint32_t saved[4] = {};
    bool restore = switches.skeletonBlendModes;
    if (switches.skeletonBlendModes || switches.skeletonBlendOverride) {
        for (int i = 0; i < 4; ++i)
            saved[i] = g_RenderStateManager.GetRenderState(kBlendStates[i]);
        restore = restore || std::equal(saved, saved + 4, kNormalBlend);
    }
    const bool overriding = !switches.skeletonBlendModes && switches.skeletonBlendOverride && restore;
    const spColor draw = Skeleton_Colour(colour, alpha);
    const float dr = draw.r, dg = draw.g, db = draw.b;
    NoteCurrentShader();
    const double radians = -static_cast<double>(angle) * std::numbers::pi / 180.0;
    const Placement place{std::cos(radians), std::sin(radians), x, y, GR_GetDrawDepth()};
    bool premultipliedInForce = false;

    for (int i = 0; i < skeleton->slotsCount; ++i) {
        spSlot* slot = skeleton->drawOrder[i];
        const spAttachment* attachment = slot->attachment;
        if (attachment == nullptr) {
            if (clipper != nullptr)
                spSkeletonClipping_clipEnd(clipper, slot);
            continue;
        }
        if (attachment->type == SP_ATTACHMENT_CLIPPING) {
            if (clipper == nullptr)
                clipper = spSkeletonClipping_create();
            spSkeletonClipping_clipStart(clipper, slot,
                                         reinterpret_cast<spClippingAttachment*>(const_cast<spAttachment*>(attachment)));
            continue;
        }
        const spAtlasRegion* region = AttachmentRegion(attachment);
        const spColor* tint = AttachmentColour(attachment);
        const bool premultiplied = region != nullptr && region->page != nullptr && region->page->pma != 0;
        const spColor white = {1.0f, 1.0f, 1.0f, 1.0f};
        const spColor& ac = tint != nullptr ? *tint : white;
        float r = skeleton->color.r * slot->color.r * ac.r * dr;
        float g = skeleton->color.g * slot->color.g * ac.g * dg;
        float b = skeleton->color.b * slot->color.b * ac.b * db;
        const float a = skeleton->color.a * slot->color.a * ac.a * alpha;
        bool multiply = false;
        if (switches.skeletonBlendModes) {
            const int mode = slot->data->blendMode;
            SetBlend(mode >= 0 && mode < 4 ? kSlotBlends[mode][premultiplied ? 1 : 0] : kUnknownModeBlend);
            multiply = premultiplied;
        } else if (overriding) {
            if (premultiplied != premultipliedInForce) {
                SetBlend(premultiplied ? BlendFactors{BF_One, BF_InvSrcAlpha} : BlendFactors{BF_SrcAlpha, BF_InvSrcAlpha});
                premultipliedInForce = premultiplied;
            }
            multiply = premultiplied;
        }
        if (multiply) {
            r *= a;
            g *= a;
            b *= a;
        }
        const uint32_t word = SlotVertexColour(r, g, b, a);
        ApplyTint(slot, dr, dg, db, alpha);

        SlotGeometry geometry;
        if (attachment->type == SP_ATTACHMENT_REGION) {
            const auto* regionAttachment = reinterpret_cast<const spRegionAttachment*>(attachment);
            float* pairs = ScratchPairs(kRegionCorners);
            spRegionAttachment_computeWorldVertices(regionAttachment, slot->bone, pairs, 0, 2);
            geometry = SlotGeometry{pairs, kRegionCorners, regionAttachment->uvs, kQuadIndices, 6};
        } else if (attachment->type == SP_ATTACHMENT_MESH || attachment->type == SP_ATTACHMENT_LINKED_MESH) {
            const auto* mesh = reinterpret_cast<const spMeshAttachment*>(attachment);
            const int length = mesh->super.worldVerticesLength;
            if (length >= 2) {
                float* pairs = ScratchPairs(static_cast<uint32_t>(length / 2));
                spVertexAttachment_computeWorldVertices(&mesh->super, slot, 0, length, pairs, 0, 2);
                geometry = SlotGeometry{pairs, length / 2, mesh->uvs, mesh->triangles, mesh->trianglesCount};
            }
        }
        D3DTexture* texture = RegionDeviceTexture(region);
        if (clipper != nullptr && spSkeletonClipping_isClipping(clipper) && geometry.vertexCount > 0) {
            spSkeletonClipping_clipTriangles(clipper, geometry.vertices, geometry.vertexCount * 2, geometry.indices,
                                             geometry.indexCount, geometry.uvs, 2);
            geometry = SlotGeometry{clipper->clippedVertices->items, clipper->clippedVertices->size / 2,
                                    clipper->clippedUVs->items, clipper->clippedTriangles->items,
                                    clipper->clippedTriangles->size};
        }
        if (geometry.vertexCount >= 1 && texture != nullptr)
            EmitTriangles(geometry, texture, word, place);
        if (clipper != nullptr)
            spSkeletonClipping_clipEnd(clipper, slot);
    }
    if (clipper != nullptr)
        spSkeletonClipping_clipEnd2(clipper);
    if (switches.skeletonBlendModes || (overriding && premultipliedInForce)) {
        for (int i = 0; i < 4; ++i)
            g_RenderStateManager.SetRenderState(kBlendStates[i], saved[i]);
    }
}
