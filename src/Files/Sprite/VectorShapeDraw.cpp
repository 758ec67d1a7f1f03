// Vector shape drawing: channel colours, the cache path, the CPU path with fringes and texture-mapped fills, and tessellation.
#include "Files/Sprite/VectorShapeDraw.h"

#include <d3d11.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "Files/AssetModel/Sprite/CSprite.h"
#include "Files/Graphics/Device/RenderStateManager.h"
#include "Files/Graphics/DrawDepth.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "Files/Graphics/TPageEntry.h"
#include "Files/Graphics/VertexBuffer.h"
#include "Files/Graphics_API/DirectX11/Matrix.h"
#include "Files/Graphics_API/DirectX11/VertexBuilderM.h"
#include "Files/Sprite/VectorCache.h"
#include "Platform/Console.h"

namespace {

const char* const kTooManyVerts = "SWF/Vector subshape has too many verts!!\n";
const char* const kTooManyAAVerts = "SWF/Vector subshape has too many aa verts!!\n";

// Gradient textures span +-16384 twips: 2^-15 per twip, centred.
constexpr float kGradientScale = 0.000030517578f;
// The offset moves the centre of the gradient to the middle of the texture: -16384 maps to 0, 0 to
// 0.5 and 16384 to 1.
constexpr float kGradientOffset = 0.5f;

// Sampler address modes.
constexpr uint32_t kAddressWrap = 0;
constexpr uint32_t kAddressClamp = 1;

// Static scratch: transformed positions, fringe positions and colours of one subshape.
float s_positions[kVectorMaxSubshapeVerts * 2];
// These arrays are shared by the CPU path and tessellation and are overwritten for each fill and
// stroke, so a mesh pointing at them must be emitted before the next one is prepared. The static
// storage also means that two threads cannot draw shapes at once.
float s_fringe[kVectorMaxSubshapeVerts * 2];
uint32_t s_colours[kVectorMaxSubshapeVerts];
float s_uv[kVectorMaxSubshapeVerts * 2];

uint8_t Channel(uint32_t c, int k)
{
    // Byte 0 is the lowest: channel 1 of 0x80FF4020 is 0x40.
    return static_cast<uint8_t>(c >> (8 * k));
}

uint32_t Transform(uint32_t c, const int32_t m[4], const int32_t add[4])
{
    uint32_t out = 0;
    for (int k = 0; k < 4; ++k) {
        // A multiplier of 256 leaves the channel unchanged. Channel 200 with multiplier 128 and
        // term 10 gives 100 + 10 = 110; negative terms and sums above 255 are clamped, so a byte
        // cannot spill into its neighbour.
        const int32_t v = std::clamp(((Channel(c, k) * m[k]) >> 8) + add[k], 0, 255);
        out |= static_cast<uint32_t>(v) << (8 * k);
    }
    return out;
}

uint32_t Transparent(uint32_t c)
{
    // Only the top byte, the alpha, is cleared. Keeping the colour bytes lets the fringe fade out
    // without shifting towards black.
    return c & 0x00FFFFFFu;
}

// Vertices into the batch (in runs of whole triangles) or into memory.
class Emitter {
public:
    Emitter(D3DTexture* texture, bool textured, float z) : m_texture(texture), m_textured(textured), m_z(z)
    {
        const int32_t most = std::min(VertexBuilder_GetMaxVerts(), kMaxVertsPerRequest);
        // A run is a multiple of 3, so a triangle is not split between two batches: a limit of
        // 1000 gives runs of 999. It is at least 3 even if the builder reports less.
        m_run = std::max(most / 3 * 3, 3);
    }
    // The memory is borrowed and must hold capacity vertices of the chosen layout. No texture is
    // kept, since nothing is drawn from here.
    Emitter(uint8_t* memory, int32_t capacity, bool textured, float z)
        : m_textured(textured), m_z(z), m_memory(memory), m_capacity(capacity)
    {
    }
    // Room for count more vertices (a multiple of 3); false when refused.
    bool Reserve(int32_t count)
    {
        // Memory takes a mesh whole or refuses it, so a mesh that does not fit leaves no partial
        // triangles behind.
        if (m_memory != nullptr) {
            return m_written + count <= m_capacity;
        }
        // Only the count is noted; Slot allocates when the first vertex arrives. With runs of 999,
        // a mesh of 2001 vertices goes out as 999, 999 and 3.
        m_pending = count;
        return true;
    }
    void Put(float x, float y, uint32_t colour, float u, float v)
    {
        uint8_t* at = Slot();
        // Without a slot the vertex is dropped silently, so callers need no test for each vertex.
        if (at == nullptr) {
            return;
        }
        // The two layouts order their fields differently: the textured one starts with the
        // coordinates and colour, the plain one with the position. The choice must agree with the
        // stride used in Slot.
        if (m_textured) {
            const VertexTextured vt = {u, v, colour, x, y, m_z};
            std::memcpy(at, &vt, sizeof vt);
        } else {
            const VertexColour vc = {x, y, m_z, colour};
            std::memcpy(at, &vc, sizeof vc);
        }
    }
    int32_t Written() const { return m_written; }

private:
    uint8_t* Slot()
    {
        const uint32_t stride = m_textured ? kStrideTextured : kStrideColour;
        if (m_memory != nullptr) {
            return m_written < m_capacity ? m_memory + stride * static_cast<size_t>(m_written++) : nullptr;
        }
        // The current batch is used up, so the next run is taken from what Reserve noted.
        if (m_left == 0) {
            const int32_t n = std::min(m_pending, m_run);
            // Nothing is left of the reserved count, so a Put beyond it gets no slot.
            if (n <= 0) {
                return nullptr;
            }
            m_batch = static_cast<uint8_t*>(
                VertexBuilder_Alloc(kPrimTriangleList, m_texture, m_textured ? kStrideTextured : kStrideColour, n));
            if (m_batch == nullptr) {
                return nullptr;
            }
            m_left = n;
            m_pending -= n;
        }
        --m_left;
        ++m_written;
        // The slot is the old position; m_batch already moves on to the next vertex.
        uint8_t* at = m_batch;
        m_batch += stride;
        return at;
    }

    D3DTexture* m_texture = nullptr;
    bool m_textured = false;
    float m_z = 0.0f;
    uint8_t* m_memory = nullptr;
    int32_t m_capacity = 0;
    int32_t m_written = 0;
    int32_t m_run = 3;
    int32_t m_pending = 0;
    int32_t m_left = 0;
    uint8_t* m_batch = nullptr;
};

// One triangle list (with its fringe) of transformed positions and colours.
struct Mesh {
    // The mesh only borrows its arrays. The positions, fringe and colours are indexed by the same
    // vertex number, so they must be filled for the same vertices.
    const float* positions;
    const float* fringe;  // null without anti-aliasing
    const uint32_t* colours;
    const float* uv;  // null: the constant (u, v)
    const std::vector<uint16_t>* triangles;
    const std::vector<uint16_t>* fringeEdges;
};

int32_t EmitMesh(Emitter& out, const Mesh& m, float u, float v)
{
    // An incomplete triangle or edge at the end of a list is left out, which keeps the reserved
    // count a multiple of 3.
    const size_t tri = m.triangles->size() / 3 * 3;
    const size_t edges = m.fringe != nullptr ? m.fringeEdges->size() / 2 : 0;
    if (!out.Reserve(static_cast<int32_t>(tri + edges * 6))) {
        return 0;
    }
    const auto put = [&](uint16_t i, bool outer) {
        const float* p = outer ? m.fringe : m.positions;
        // The outer copy of a vertex has the same colour with zero alpha, so the edge fades over
        // the width of the fringe.
        const uint32_t c = outer ? Transparent(m.colours[i]) : m.colours[i];
        out.Put(p[2 * i], p[2 * i + 1], c, m.uv != nullptr ? m.uv[2 * i] : u, m.uv != nullptr ? m.uv[2 * i + 1] : v);
    };
    for (size_t k = 0; k < tri; ++k) {
        put((*m.triangles)[k], false);
    }
    for (size_t e = 0; e < edges; ++e) {
        const uint16_t a = (*m.fringeEdges)[2 * e], b = (*m.fringeEdges)[2 * e + 1];
        // The strip between an edge and its shifted copy is written as two triangles, (a, b, a')
        // and (a', b, b'). The inner vertices keep their alpha and the outer ones have none.
        put(a, false);
        put(b, false);
        put(a, true);
        put(a, true);
        put(b, false);
        put(b, true);
    }
    // Only the triangles of the list are counted, not those of the fringe.
    return static_cast<int32_t>(tri / 3);
}

void TransformPoints(const float* matrix, const std::vector<float>& in, size_t count, float* out)
{
    for (size_t k = 0; k < count; ++k) {
        const float x = in[2 * k], y = in[2 * k + 1];
        // Elements 12 and 13 hold the translation. No z is computed here; the emitter adds one
        // depth for the whole mesh.
        out[2 * k] = matrix[0] * x + matrix[4] * y + matrix[12];
        out[2 * k + 1] = matrix[1] * x + matrix[5] * y + matrix[13];
    }
}

void FringePoints(const float* matrix, const float* base, const std::vector<float>& offsets, size_t count,
                  float scale, float* out)
{
    for (size_t k = 0; k < count; ++k) {
        const float ox = offsets[2 * k] * scale, oy = offsets[2 * k + 1] * scale;
        // The offset passes through the linear part only, because base already includes the
        // translation. An offset of (1, 0) with scale 0.5 under a matrix that doubles x moves the
        // point by 1.
        out[2 * k] = base[2 * k] + matrix[0] * ox + matrix[4] * oy;
        out[2 * k + 1] = base[2 * k + 1] + matrix[1] * ox + matrix[5] * oy;
    }
}

// The texture a texture-mapped fill draws with, and its rectangle within (u0, v0, du, dv); null none.
struct FillTexture {
    D3DTexture* device = nullptr;
    float rect[4] = {0, 0, 1, 1};
    bool pageMissing = false;
};

FillTexture EntryTexture(const CSprite& sprite, int32_t entry, int32_t entryCount)
{
    FillTexture t;
    // Without a usable entry the result has no device texture, and the caller skips this one fill.
    if (sprite.tpes == nullptr || entry < 0 || entry >= entryCount || sprite.tpes[entry] == nullptr) {
        return t;
    }
    const TPageEntry& e = *sprite.tpes[entry];
    CTexture* page = GR_Texture_Get(e.texture, false, false, false, true);
    if (page == nullptr || page->deviceTexture == nullptr) {
        // The entry exists but its page has no device texture. This is reported apart from a
        // missing entry because it ends the whole style group.
        t.pageMissing = true;
        return t;
    }
    t.device = page->deviceTexture;
    // One texel short, so that clamped coordinates stay inside the entry.
    t.rect[0] = e.x * page->texelWidth;
    t.rect[1] = e.y * page->texelHeight;
    // For an entry 64 texels wide, u = 1 lands 63 texels from its left edge.
    t.rect[2] = (e.width - 1) * page->texelWidth;
    t.rect[3] = (e.height - 1) * page->texelHeight;
    return t;
}

FillTexture OwnTexture(int32_t id)
{
    FillTexture t;
    // A missing texture is not flagged as a missing page, so only the one fill is skipped and the
    // group goes on.
    CTexture* record = id >= 0 ? GR_Texture_Get(id, false, false, false, true) : nullptr;
    t.device = record != nullptr ? record->deviceTexture : nullptr;
    if (t.device != nullptr) {
        // The image may sit in a larger device texture.
        t.rect[2] = record->width * record->texelWidth;
        t.rect[3] = record->height * record->texelHeight;
    }
    return t;
}

class ShapeDrawer {
public:
    // The sprite, matrix and parameters are held by reference or pointer and must outlive the
    // drawer.
    ShapeDrawer(CSprite& sprite, const float* matrix, const VectorDrawParams& p) : m_sprite(sprite), m_matrix(matrix), m_p(p)
    {
        for (int k = 0; k < 4; ++k) {
            // The added 1 makes a full byte neutral: 255 becomes 256, and with a multiplier of 256
            // the result is (256 * 256) >> 8 = 256, which Transform treats as one.
            m_channel[k] = ((Channel(p.colour, k) + 1) * p.multiply[k]) >> 8;
        }
        // A sprite with page entries counts as having at least one, even when its frame count is
        // 0.
        m_entryCount = sprite.tpes != nullptr ? std::max(sprite.frameCount, 1) : 0;
    }

    int32_t Draw(const VectorShape& shape)
    {
        int32_t drawn = 0;
        for (const VectorStyleGroup& group : shape.groups) {
            for (const VectorSubshape& s : group.subshapes) {
                bool endGroup = false;
                drawn += Subshape(group, s, &endGroup);
                // The flag leaves only the inner loop: the remaining subshapes of this group are
                // dropped and the next group is still drawn.
                if (endGroup) {
                    break;
                }
            }
        }
        return drawn;
    }

private:
    int32_t Subshape(const VectorStyleGroup& group, const VectorSubshape& s, bool* endGroup)
    {
        int32_t drawn = 0;
        const VectorFillStyle* style = s.fillStyle >= 0 && static_cast<size_t>(s.fillStyle) < group.fillStyles.size()
                                           ? group.fillStyles[static_cast<size_t>(s.fillStyle)].get()
                                           : nullptr;
        // The fill goes out before the stroke, so the stroke lies on top of it.
        if (style != nullptr && !s.fillTriangles.empty()) {
            const size_t n = s.fillVertices.size() / 2;
            // Tested before the points are transformed, since they are written to fixed-size
            // scratch arrays. Returning here leaves out the subshape's stroke too.
            if (n > static_cast<size_t>(kVectorMaxSubshapeVerts)) {
                DebugConsole->Output("%s", kTooManyVerts);
                return 0;
            }
            // The loader clears offsets that do not match the vertex count, so a non-empty list
            // here has one offset per vertex.
            const bool fringe = m_p.antialias && !s.fillFringeOffsets.empty();
            if (fringe && s.fillFringeOffsets.size() / 2 > static_cast<size_t>(kVectorMaxSubshapeVerts)) {
                DebugConsole->Output("%s", kTooManyAAVerts);
                return 0;
            }
            TransformPoints(m_matrix, s.fillVertices, n, s_positions);
            if (fringe) {
                FringePoints(m_matrix, s_positions, s.fillFringeOffsets, n, m_p.aaScale, s_fringe);
            }
            drawn += Fill(*style, s, n, fringe, endGroup);
            // The page of this fill is missing, so the stroke is not drawn either.
            if (*endGroup) {
                return drawn;
            }
        }
        // The stroke reuses the scratch arrays of the fill, which is possible because the fill's
        // vertices have already been copied into the batch.
        if (s.lineStyle >= 0 && static_cast<size_t>(s.lineStyle) < group.lineColours.size() && !s.lineTriangles.empty()) {
            const size_t n = std::min(s.lineVertices.size() / 2, static_cast<size_t>(kVectorMaxSubshapeVerts));
            const bool fringe = m_p.antialias && s.lineFringeOffsets.size() == s.lineVertices.size();
            TransformPoints(m_matrix, s.lineVertices, n, s_positions);
            if (fringe) {
                FringePoints(m_matrix, s_positions, s.lineFringeOffsets, n, m_p.aaScale, s_fringe);
            }
            std::fill_n(s_colours, n, Transform(group.lineColours[static_cast<size_t>(s.lineStyle)], m_channel, m_p.add));
            drawn += Solid(Mesh{s_positions, fringe ? s_fringe : nullptr, s_colours, nullptr, &s.lineTriangles,
                                &s.lineFringeEdges});
        }
        return drawn;
    }

    int32_t Solid(const Mesh& mesh)
    {
        // In textured mode the vertices share the one coordinate (u, v) of the parameters, so the
        // colour comes from the vertices and a single point of the texture.
        Emitter out(m_p.textured ? m_p.texture : nullptr, m_p.textured, GR_GetDrawDepth());
        return EmitMesh(out, mesh, m_p.u, m_p.v);
    }

    int32_t Fill(const VectorFillStyle& style, const VectorSubshape& s, size_t n, bool fringe, bool* endGroup)
    {
        // The mesh only holds pointers, so it can be set up before the branches below fill in the
        // colours.
        const Mesh base{s_positions, fringe ? s_fringe : nullptr, s_colours, nullptr, &s.fillTriangles,
                        &s.fillFringeEdges};
        if (style.kind == VECTOR_FILL_SOLID) {
            std::fill_n(s_colours, n, Transform(style.colour, m_channel, m_p.add));
            return Solid(base);
        }
        // A gradient with a colour for each vertex needs no texture: the colours are transformed
        // here and blended across the triangles.
        if (style.kind == VECTOR_FILL_GRADIENT && !s.vertexColours.empty()) {
            for (size_t k = 0; k < n; ++k) {
                s_colours[k] = Transform(s.vertexColours[k], m_channel, m_p.add);
            }
            return Solid(base);
        }
        return Mapped(style, s, n, base, endGroup);
    }

    // Gradients without vertex colours and bitmaps: one colour, coordinates from the fill's matrix.
    int32_t Mapped(const VectorFillStyle& style, const VectorSubshape& s, size_t n, Mesh mesh, bool* endGroup)
    {
        FillTexture t;
        float scaleU = 1.0f, scaleV = 1.0f;
        bool clamp = true;
        const bool gradient = style.kind == VECTOR_FILL_GRADIENT;
        if (gradient) {
            // A texture baked for the style comes before the page entry, which is used only when
            // there is none.
            t = style.texture >= 0 ? OwnTexture(style.texture) : EntryTexture(m_sprite, style.textureEntry, m_entryCount);
        } else if (style.kind == VECTOR_FILL_BITMAP && style.bitmapItem >= 0 && style.bitmapItem < m_sprite.swfItemCount) {
            const auto* item = static_cast<const SwfItem*>(m_sprite.swfItems[style.bitmapItem]);
            if (item != nullptr) {
                t = item->texture >= 0 ? OwnTexture(item->texture) : EntryTexture(m_sprite, item->textureEntry, m_entryCount);
                // Bitmap pixels to 0..1 of the texture or of the entry's rectangle.
                if (item->width > 0 && item->height > 0) {
                    // The fill's matrix yields bitmap pixels: with an image 200 wide, pixel 50
                    // becomes 0.25. An empty image keeps the scale at 1, which avoids a division
                    // by zero.
                    scaleU = 1.0f / static_cast<float>(item->width);
                    scaleV = 1.0f / static_cast<float>(item->height);
                }
            }
            // Repeat modes 1 and 3 stop at the edge of the image; the others tile it.
            clamp = style.repeatMode == 1 || style.repeatMode == 3;
        }
        if (t.pageMissing) {
            *endGroup = true;
            return 0;
        }
        if (t.device == nullptr) {
            return 0;
        }
        uint32_t colour = 0;
        for (int k = 0; k < 4; ++k) {
            // The texture supplies the fill's colours, so the vertices carry only the multiplier
            // plus the added term. An unchanged channel of 256 is clamped to 255.
            colour |= static_cast<uint32_t>(std::clamp(m_channel[k] + m_p.add[k], 0, 255)) << (8 * k);
        }
        std::fill_n(s_colours, n, colour);
        for (size_t k = 0; k < n; ++k) {
            // The texture coordinates come from the untransformed shape points, so the fill stays
            // fixed to the shape however the shape is placed.
            const float x = s.fillVertices[2 * k], y = s.fillVertices[2 * k + 1];
            float u = style.matrix[0] * x + style.matrix[4] * y + style.matrix[12];
            float v = style.matrix[1] * x + style.matrix[5] * y + style.matrix[13];
            if (gradient) {
                const float* g = m_p.gradientMatrix;
                // The style's matrix is applied first, then the gradient matrix, which scales and
                // centres the result to 0..1 for the usual range.
                const float gu = g[0] * u + g[4] * v + g[12], gv = g[1] * u + g[5] * v + g[13];
                u = gu;
                v = gv;
            } else {
                u *= scaleU;
                v *= scaleV;
            }
            // Moves 0..1 into the part of the texture that holds the image or entry.
            s_uv[2 * k] = t.rect[0] + u * t.rect[2];
            s_uv[2 * k + 1] = t.rect[1] + v * t.rect[3];
        }
        // mesh is a copy, so setting uv does not change the caller's mesh.
        mesh.uv = s_uv;
        const uint32_t mode = clamp ? kAddressClamp : kAddressWrap;
        // Vertices batched earlier must be drawn before the address mode changes, or they would be
        // sampled with the mode of this fill.
        VertexBuilder_Flush();
        const uint32_t savedU = g_RenderStateManager.GetSamplerState(0, SF_ClampU);
        const uint32_t savedV = g_RenderStateManager.GetSamplerState(0, SF_ClampV);
        g_RenderStateManager.SetSamplerState(0, SF_ClampU, mode);
        g_RenderStateManager.SetSamplerState(0, SF_ClampV, mode);
        Emitter out(t.device, true, GR_GetDrawDepth());
        const int32_t drawn = EmitMesh(out, mesh, 0.0f, 0.0f);
        // The fill itself must be drawn before the old modes come back, since its vertices may
        // still be waiting in the batch.
        VertexBuilder_Flush();
        g_RenderStateManager.SetSamplerState(0, SF_ClampU, savedU);
        g_RenderStateManager.SetSamplerState(0, SF_ClampV, savedV);
        return drawn;
    }

    CSprite& m_sprite;
    const float* m_matrix;
    const VectorDrawParams& m_p;
    int32_t m_channel[4] = {};
    int32_t m_entryCount = 0;
};

// Tessellation leaves points in shape space, so one cached mesh serves any placement; the shape's
// matrix is applied through the world matrix when it is drawn.
const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// The shape's solid and vertex-coloured meshes in shape space, into memory.
int32_t TessellateInto(CSprite& sprite, Emitter& out, const VectorShape& shape, const VectorDrawParams& p)
{
    int32_t channel[4];
    for (int k = 0; k < 4; ++k) {
        // The same formula as in ShapeDrawer and CachedMesh. The three must stay equal, or a
        // cached mesh would differ in colour from the CPU path or from its own key.
        channel[k] = ((Channel(p.colour, k) + 1) * p.multiply[k]) >> 8;
    }
    (void)sprite;
    for (const VectorStyleGroup& group : shape.groups) {
        for (const VectorSubshape& s : group.subshapes) {
            const VectorFillStyle* style = s.fillStyle >= 0 && static_cast<size_t>(s.fillStyle) < group.fillStyles.size()
                                               ? group.fillStyles[static_cast<size_t>(s.fillStyle)].get()
                                               : nullptr;
            // Texture-mapped fills are left out here; VectorShape_CountVertices marks shapes
            // containing them so that CachedMesh does not come this far.
            const bool solid = style != nullptr && (style->kind == VECTOR_FILL_SOLID ||
                                                    (style->kind == VECTOR_FILL_GRADIENT && !s.vertexColours.empty()));
            const size_t n = s.fillVertices.size() / 2;
            if (solid && !s.fillTriangles.empty() && n <= static_cast<size_t>(kVectorMaxSubshapeVerts)) {
                const bool fringe = p.antialias && !s.fillFringeOffsets.empty();
                if (fringe && s.fillFringeOffsets.size() / 2 > static_cast<size_t>(kVectorMaxSubshapeVerts)) {
                    DebugConsole->Output("%s", kTooManyAAVerts);
                    // Skips the stroke of this subshape as well, just as the CPU path does.
                    continue;
                }
                TransformPoints(kIdentity, s.fillVertices, n, s_positions);
                if (fringe) {
                    FringePoints(kIdentity, s_positions, s.fillFringeOffsets, n, p.aaScale, s_fringe);
                }
                for (size_t k = 0; k < n; ++k) {
                    // The colour change is baked into the vertices, which is why it is part of the
                    // cache key.
                    s_colours[k] = Transform(style->kind == VECTOR_FILL_SOLID ? style->colour : s.vertexColours[k], channel, p.add);
                }
                EmitMesh(out, Mesh{s_positions, fringe ? s_fringe : nullptr, s_colours, nullptr, &s.fillTriangles,
                                   &s.fillFringeEdges}, p.u, p.v);
            }
            if (s.lineStyle >= 0 && static_cast<size_t>(s.lineStyle) < group.lineColours.size() && !s.lineTriangles.empty()) {
                const size_t m = std::min(s.lineVertices.size() / 2, static_cast<size_t>(kVectorMaxSubshapeVerts));
                const bool fringe = p.antialias && s.lineFringeOffsets.size() == s.lineVertices.size();
                TransformPoints(kIdentity, s.lineVertices, m, s_positions);
                if (fringe) {
                    FringePoints(kIdentity, s_positions, s.lineFringeOffsets, m, p.aaScale, s_fringe);
                }
                std::fill_n(s_colours, m, Transform(group.lineColours[static_cast<size_t>(s.lineStyle)], channel, p.add));
                EmitMesh(out, Mesh{s_positions, fringe ? s_fringe : nullptr, s_colours, nullptr, &s.lineTriangles,
                                   &s.lineFringeEdges}, p.u, p.v);
            }
        }
    }
    // This is a number of vertices, fringe included, while EmitMesh returns triangles. It can be
    // below the count in the shape, because oversized subshapes are skipped.
    return out.Written();
}

// The cache's mesh of the shape for this colouring, made when missing; null to draw on the CPU.
const VectorCacheEntry* CachedMesh(CSprite& sprite, VectorShape& shape, const VectorDrawParams& p)
{
    const VectorCacheSettings& settings = VectorCache_Settings();
    // A limit below 1 turns the cache off, and shapes with texture-mapped fills go to the CPU
    // path.
    if (settings.limit < 1 || shape.noCache != 0) {
        return nullptr;
    }
    int32_t channel[4];
    for (int k = 0; k < 4; ++k) {
        channel[k] = ((Channel(p.colour, k) + 1) * p.multiply[k]) >> 8;
    }
    const VectorCacheKeyValues key = VectorCache_MakeKey(channel, p.add, p.textured);
    // The fringe width is baked into the mesh, so it takes part in the lookup; meshes without
    // anti-aliasing are stored under 0.
    const float scale = p.antialias ? p.aaScale : 0.0f;
    if (VectorCacheEntry* hit = VectorCache_Find(shape, key, scale)) {
        return hit;
    }
    const int32_t n = p.antialias ? shape.vertexCountAA : shape.vertexCount;
    const int64_t bytes = static_cast<int64_t>(n) * (p.textured ? kStrideTextured : kStrideColour);
    // Room is made for the full count before the buffer exists. With nothing to draw or no room,
    // the CPU path takes over.
    if (n <= 0 || !VectorCache_MakeRoom(shape, key, bytes)) {
        return nullptr;
    }
    ID3D11Buffer* buffer = nullptr;
    int32_t written = 0;
    if (!VectorShape_Tessellate(sprite, &buffer, n, &written, shape, p)) {
        return nullptr;
    }
    // The entry is charged for the vertices actually written, which may be fewer than the room
    // that was asked for.
    const int64_t used = static_cast<int64_t>(written) * (p.textured ? kStrideTextured : kStrideColour);
    return VectorCache_Insert(shape, key, scale, buffer, written, used);
}

}  // namespace

void VectorShape_GradientMatrix(VectorMatrix out)
{
    std::fill_n(out, 16, 0.0f);
    // Maps gradient space to texture space: x = 8192 gives 8192 / 32768 + 0.5 = 0.75.
    out[0] = out[5] = kGradientScale;
    out[10] = out[15] = 1.0f;
    out[12] = out[13] = kGradientOffset;
}

bool VectorShape_Tessellate(CSprite& sprite, ID3D11Buffer** out, int32_t vertexCount, int32_t* written,
                            const VectorShape& shape, const VectorDrawParams& p)
{
    const uint32_t stride = p.textured ? kStrideTextured : kStrideColour;
    // The vertices are collected in ordinary memory first, so the device buffer can be made at the
    // size really used.
    std::vector<uint8_t> scratch(static_cast<size_t>(vertexCount) * stride);
    Emitter emitter(scratch.data(), vertexCount, p.textured, GR_GetDrawDepth());
    *written = TessellateInto(sprite, emitter, shape, p);
    *out = *written > 0 ? VertexBuffer_MakeDeviceBuffer(scratch.data(), static_cast<uint32_t>(*written) * stride) : nullptr;
    // False when no vertex was written or the buffer could not be made; written is set in both
    // cases.
    return *out != nullptr;
}

int32_t VectorShape_Draw(CSprite& sprite, VectorShape& shape, const VectorMatrix matrix, const VectorDrawParams& p)
{
    if (const VectorCacheEntry* mesh = CachedMesh(sprite, shape, p)) {
        Matrix4 world, shapeMatrix;
        // The world matrix is kept so that it can be put back after the draw; otherwise the
        // shape's placement would carry over into later drawing.
        GR_Matrix_Get(kMatrixWorld, &world);
        std::memcpy(shapeMatrix.m, matrix, sizeof shapeMatrix.m);
        // The shape's matrix comes first in the product, so points are placed by it before the
        // world matrix acts on them.
        GR_Matrix_Set(kMatrixWorld, Matrix_Multiply(shapeMatrix, world));
        VertexBuilder_Flush();
        const int32_t count = VectorCache_EntryVertexCount(mesh);
        VertexBuilder_SubmitBuffer(kPrimTriangleList, count, 0, p.textured ? kStrideTextured : kStrideColour,
                                   p.textured ? p.texture : nullptr, VectorCache_EntryBuffer(mesh));
        GR_Matrix_Set(kMatrixWorld, world);
        return count / 3;
    }
    // Here the points are transformed on the CPU, so the world matrix is left as it is.
    ShapeDrawer drawer(sprite, matrix, p);
    return drawer.Draw(shape);
}
