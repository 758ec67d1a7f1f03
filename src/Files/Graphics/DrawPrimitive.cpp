// User primitives: a store of stride-24 vertices copied into the batch unchanged at the end.
#include "Files/Graphics/DrawPrimitive.h"

#include "Files/Code/Script.h"
#include "Files/Graphics/Colour.h"
#include "Files/Graphics/DrawDepth.h"
#include "Files/Graphics/DrawState.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "Files/Graphics/TPageEntry.h"
#include "Files/Graphics_API/DirectX11/VertexBuilderM.h"

#include <algorithm>

namespace {

// Numbers up to this are engine texture ids; above it they are entry addresses.
constexpr int64_t TEXTURE_ID_LIMIT = 16384;

// The single primitive under construction. Texture -1 means none was given; the page size is used
// only while an entry is set, and UseEntry then fills both.
struct PrimitiveState {
    int32_t kind = 0;
    int32_t texture = -1;
    const TPageEntry* entry = nullptr;
    float pageWidth = 1.0f;
    float pageHeight = 1.0f;
    int32_t count = 0;
    VertexTextured vertices[PRIMITIVE_MAX_VERTICES] = {};
};

PrimitiveState g_Primitive;

// Setting the count to 0 is enough to discard old vertices, as later ones overwrite them. Kind and
// texture stay fixed until the next begin.
void Start(int32_t kind)
{
    g_Primitive.kind = kind;
    g_Primitive.count = 0;
    g_Primitive.entry = nullptr;
    g_Primitive.texture = -1;
}

void UseEntry(TPageEntry* entry)
{
    g_Primitive.entry = entry;
    g_Primitive.texture = entry->texture;
    const CTexture* page = GR_Texture_Find(entry->texture);
    // A missing page or a zero size becomes 1 to keep the divisions in Append valid.
    g_Primitive.pageWidth = page != nullptr && page->width != 0 ? page->width : 1.0f;
    g_Primitive.pageHeight = page != nullptr && page->height != 0 ? page->height : 1.0f;
}

void Append(float x, float y, float u, float v, uint32_t colour)
{
    // Vertices beyond the store's capacity are dropped silently.
    if (g_Primitive.count >= PRIMITIVE_MAX_VERTICES) {
        return;
    }
    if (const TPageEntry* e = g_Primitive.entry) {
        // Maps 0..1 across the entry's crop to a position on the whole page: u 0.5 with crop width
        // 64, x 128 and page width 512 gives (32 + 128) / 512 = 0.3125.
        u = (e->cropWidth * u + e->x) / g_Primitive.pageWidth;
        v = (e->cropHeight * v + e->y) / g_Primitive.pageHeight;
    }
    // Depth is read per vertex, so changing it between vertices affects only the later ones.
    g_Primitive.vertices[g_Primitive.count++] = {u, v, colour, x, y, GR_GetDrawDepth()};
}

// Can be negative for strips and fans with too few vertices, which is why the caller tests for
// less than 1.
int32_t PrimitiveCount(int32_t kind, int32_t n)
{
    switch (kind) {
    case kPrimPointList: return n;
    case kPrimLineList: return n / 2;
    case kPrimLineStrip: return n - 1;
    case kPrimTriangleList: return n / 3;
    case kPrimTriangleStrip:
    case kPrimTriangleFan: return n - 2;
    default: return 0;
    }
}

}  // namespace

void GR_Draw_PrimitiveBegin(int32_t kind, int64_t texture)
{
    Start(kind);
    if (texture == -1) {
        return;
    }
    if (texture >= 0 && texture <= TEXTURE_ID_LIMIT) {
        // An unknown id in this range falls through to the error and is not tried as an address.
        if (GR_Texture_Find(static_cast<int32_t>(texture)) != nullptr) {
            g_Primitive.texture = static_cast<int32_t>(texture);
            return;
        }
    } else if (TPageEntry* entry = GR_TPE_FromAddress(texture)) {
        UseEntry(entry);
        return;
    }
    VM_Error("Illegal texture supplied.");
}

void GR_Draw_PrimitiveBeginEntry(int32_t kind, TPageEntry* entry)
{
    Start(kind);
    if (entry != nullptr) {
        UseEntry(entry);
    }
}

void GR_Draw_Vertex(float x, float y)
{
    // With an entry set, coordinates 0, 0 land on the corner of its crop, not of the page.
    Append(x, y, 0.0f, 0.0f, GR_Draw_GetColour());
}

void GR_Draw_VertexColour(float x, float y, uint32_t colour, double alpha)
{
    Append(x, y, 0.0f, 0.0f, Colour_MakeWithAlpha(colour, GR_AlphaToByte(alpha)));
}

void GR_Draw_VertexTexture(float x, float y, float u, float v)
{
    Append(x, y, u, v, GR_Draw_GetColour());
}

void GR_Draw_VertexTextureColour(float x, float y, float u, float v, uint32_t colour, double alpha)
{
    Append(x, y, u, v, Colour_MakeWithAlpha(colour, GR_AlphaToByte(alpha)));
}

// The count is not reset, so GR_Draw_PrimitiveVertexCount still reports it until the next begin.
void GR_Draw_PrimitiveEnd()
{
    const int32_t n = g_Primitive.count;
    if (PrimitiveCount(g_Primitive.kind, n) < 1) {
        return;
    }
    D3DTexture* device = GR_Draw_DefaultTexture();
    // The device texture is looked up only now, at submission, and replaces the default even when
    // the record is missing and the result is null.
    if (g_Primitive.texture != -1) {
        const CTexture* record = GR_Texture_Get(g_Primitive.texture, false, false, false, true);
        device = record != nullptr ? record->deviceTexture : nullptr;
    }
    auto* out = static_cast<VertexTextured*>(VertexBuilder_Alloc(g_Primitive.kind, device, kStrideTextured, n));
    if (out != nullptr) {
        std::copy(g_Primitive.vertices, g_Primitive.vertices + n, out);
    }
}

int32_t GR_Draw_PrimitiveVertexCount()
{
    return g_Primitive.count;
}
