// The vertex-format table (128 fixed buckets with a one-entry cache in front) and the format builder.
#include "Files/Graphics/Device/VertexFormat.h"

#include "Files/Graphics_API/DirectX11/VertexBuilderM.h"

#include <cstdlib>
#include <cstring>

namespace {

// Buckets of the table; ids are sequential, so id & 127 spreads them evenly. The table never grows.
constexpr uint32_t kBucketCount = 128;

// Link in a bucket's doubly linked list. The node owns its record, and the key repeats the
// record's id so a search need not touch the record.
struct FormatNode {
    FormatNode* prev;
    FormatNode* next;
    uint32_t key;
    VertexFormat* record;
};

// The cache points at a record owned by a node, so it has to be cleared before that record is
// freed. nextSequence only moves forward outside the test reset, so deleting formats does not free
// their ids for reuse.
struct VertexFormatState {
    FormatNode* heads[kBucketCount] = {};
    FormatNode* tails[kBucketCount] = {};
    int32_t count = 0;
    VertexFormat* cache = nullptr;
    uint32_t nextSequence = 0;
};

VertexFormatState g_Formats;
VertexFormatBuilder g_Builder;

// Each part is released the way it was allocated: the element list comes from realloc, the record
// from new. Records given to VertexFormat_Insert must therefore be created with new.
void FreeRecord(VertexFormat* format)
{
    VertexFormat_FreeInputElements(format);
    free(format->elements);
    delete format;
}

}  // namespace

// Bytes per element: types 1 to 4 are that many floats, while 5 and 6 pack four bytes into one
// word. Unknown types give 0 and so add nothing to offsets or stride.
uint32_t VertexFormat_GetTypeSize(uint32_t type)
{
    switch (type) {
    case 1: return 4;
    case 2: return 8;
    case 3: return 12;
    case 4: return 16;
    case 5:
    case 6: return 4;
    default: return 0;
    }
}

// Packed types 5 and 6 count as one component of four bytes, so components times component size
// equals VertexFormat_GetTypeSize: type 3 gives 3 * 4 = 12.
uint32_t VertexFormat_GetTypeComponents(uint32_t type)
{
    switch (type) {
    case 1: return 1;
    case 2: return 2;
    case 3: return 3;
    case 4: return 4;
    case 5:
    case 6: return 1;
    default: return 0;
    }
}

uint32_t VertexFormat_GetComponentSize(uint32_t type)
{
    return (type >= 1 && type <= 6) ? 4 : 0;
}

VertexFormat* VertexFormat_Find(uint32_t id)
{
    if (g_Formats.cache != nullptr && g_Formats.cache->id == id) return g_Formats.cache;
    VertexFormat* found = nullptr;
    // The low seven bits select the bucket, so 0x1000001 and 0x1000081 share bucket 1 and the key
    // comparison tells them apart.
    for (FormatNode* n = g_Formats.heads[id & (kBucketCount - 1)]; n != nullptr; n = n->next) {
        if (n->key == id) {
            found = n->record;
            break;
        }
    }
    // A miss stores null, which makes the next lookup search the table again, so a format inserted
    // later is still found.
    g_Formats.cache = found;
    return found;
}

// Appends an element directly after the existing ones, without padding: type 3 followed by type 5
// gives offsets 0 and 12 and a stride of 16. The usage must be below 32 for the mask shift. Input
// elements are not rebuilt here; VertexFormat_Insert does that.
void VertexFormat_AddElement(VertexFormat* format, uint32_t type, uint32_t usage, uint32_t bit)
{
    const size_t bytes = sizeof(VertexElement) * static_cast<size_t>(format->elementCount + 1);
    auto* grown = static_cast<VertexElement*>(realloc(format->elements, bytes));
    // On failure realloc leaves the old list intact, so the format stays as it was, without the
    // new element.
    if (grown == nullptr) return;
    format->elements = grown;
    uint32_t offset = 0;
    for (int32_t i = 0; i < format->elementCount; ++i) offset += VertexFormat_GetTypeSize(grown[i].type);
    grown[format->elementCount++] = {offset, type, usage, bit};
    format->elementBits |= bit;
    format->stride = offset + VertexFormat_GetTypeSize(type);
    format->usageMask |= 1u << usage;
}

// Order matters, and only the element lists count; ids are ignored, so two separately inserted
// formats can match.
bool VertexFormat_Compare(const VertexFormat* a, const VertexFormat* b)
{
    if (a->elementCount != b->elementCount) return false;
    for (int32_t i = 0; i < a->elementCount; ++i) {
        const VertexElement& x = a->elements[i];
        const VertexElement& y = b->elements[i];
        if (x.offset != y.offset || x.type != y.type || x.usage != y.usage || x.bit != y.bit) return false;
    }
    return true;
}

// Takes ownership of the record and appends it to its bucket. The elements must be complete by
// now, because the device's input list is built from them here.
uint32_t VertexFormat_Insert(VertexFormat* format)
{
    format->id = kVertexFormatIdBase | g_Formats.nextSequence++;
    const uint32_t bucket = format->id & (kBucketCount - 1);
    auto* node = new FormatNode{g_Formats.tails[bucket], nullptr, format->id, format};
    if (node->prev != nullptr) {
        node->prev->next = node;
    } else {
        g_Formats.heads[bucket] = node;
    }
    g_Formats.tails[bucket] = node;
    ++g_Formats.count;
    VertexFormat_BuildInputElements(format);
    return format->id;
}

void VertexFormat_Delete(uint32_t id)
{
    // Batched vertices may still refer to the format, so they are flushed while it exists.
    VertexBuilder_Flush();
    const uint32_t bucket = id & (kBucketCount - 1);
    FormatNode* n = g_Formats.heads[bucket];
    while (n != nullptr && n->key != id) n = n->next;
    if (n == nullptr || n->record == nullptr) return;
    if (g_Formats.cache == n->record) g_Formats.cache = nullptr;
    FreeRecord(n->record);
    (n->prev != nullptr ? n->prev->next : g_Formats.heads[bucket]) = n->next;
    (n->next != nullptr ? n->next->prev : g_Formats.tails[bucket]) = n->prev;
    delete n;
    --g_Formats.count;
}

void VertexFormat_FreeAll()
{
    VertexBuilder_Flush();
    for (uint32_t b = 0; b < kBucketCount; ++b) {
        for (FormatNode* n = g_Formats.heads[b]; n != nullptr;) {
            // Read before the node is deleted, since the link goes with it.
            FormatNode* next = n->next;
            FreeRecord(n->record);
            delete n;
            n = next;
        }
        g_Formats.heads[b] = g_Formats.tails[b] = nullptr;
    }
    // The sequence counter is deliberately left out of this reset: ids handed out earlier stay
    // unknown instead of naming new formats.
    g_Formats.count = 0;
    g_Formats.cache = nullptr;
}

void VertexFormat_BuildInputElements(VertexFormat* format)
{
    VertexFormat_FreeInputElements(format);
    if (format->elementCount <= 0) return;
    auto* list = static_cast<VertexInputElement*>(calloc(format->elementCount, sizeof(VertexInputElement)));
    if (list == nullptr) return;
    for (int32_t i = 0; i < format->elementCount; ++i) {
        const VertexElement& e = format->elements[i];
        uint32_t sameUsage = 0;
        // Numbers repeated usages in element order to form the semantic index: usages 1, 4, 4 get
        // indices 0, 0, 1.
        for (int32_t j = 0; j < i; ++j) sameUsage += format->elements[j].usage == e.usage ? 1 : 0;
        // Serves type 4 and any unknown type. Types 5 and 6 have the same size but reach the
        // shader as 0..1 floats and as integers respectively.
        DXGI_FORMAT device = DXGI_FORMAT_R32G32B32A32_FLOAT;
        switch (e.type) {
        case 1: device = DXGI_FORMAT_R32_FLOAT; break;
        case 2: device = DXGI_FORMAT_R32G32_FLOAT; break;
        case 3: device = DXGI_FORMAT_R32G32B32_FLOAT; break;
        case 5: device = DXGI_FORMAT_R8G8B8A8_UNORM; break;
        case 6: device = DXGI_FORMAT_R8G8B8A8_UINT; break;
        default: break;
        }
        list[i] = {e.usage, sameUsage, device, e.offset};
    }
    format->inputElements = list;
}

void VertexFormat_FreeInputElements(VertexFormat* format)
{
    free(format->inputElements);
    format->inputElements = nullptr;
}

VertexFormatBuilder& VertexFormat_Builder()
{
    return g_Builder;
}

void VertexFormat_ResetBuilderForTest()
{
    // The open format must not also be in the table, or VertexFormat_ResetForTest would free it
    // twice.
    if (g_Builder.open != nullptr) {
        free(g_Builder.open->elements);
        delete g_Builder.open;
    }
    g_Builder = VertexFormatBuilder();
}

void VertexFormat_ResetForTest()
{
    VertexFormat_FreeAll();
    g_Formats.nextSequence = 0;
    VertexFormat_ResetBuilderForTest();
}
