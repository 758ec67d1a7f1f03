// CLayer: element list links, the effect description's copy and release, and the layer's owned parts.
#include "Files/Layer/CLayer.h"

#include <cstring>

#include "Files/Layer/Layer_GCProxy.h"
#include "Files/Support/Support_Assert.h"
#include "Files/Support/GameData.h"
#include "Platform/MemoryManager.h"

// Keeps a layer's intrusive element list and the memory that a layer owns. Insertions end in
// InsertAfter, where a missing neighbour stands for the list's own first or last pointer, so an
// empty list and both ends take the same path. The links sit in the element itself, so it can be
// in one such list at a time. Effect descriptions are copied deeply and freed by a matching walk,
// and both sides must agree on which values are text pointers. SetEffect makes the collector proxy
// on demand, and the destructor detaches it.
void LayerElementList::PushFront(CLayerElement* element)
{
    InsertAfter(nullptr, element);
}

void LayerElementList::PushBack(CLayerElement* element)
{
    InsertBefore(nullptr, element);
}

void LayerElementList::InsertAfter(CLayerElement* anchor, CLayerElement* element)
{
    // Read before the relinking, which overwrites anchor->next or first.
    CLayerElement* following = anchor != nullptr ? anchor->next : first;
    element->prev = anchor;
    element->next = following;
    (anchor != nullptr ? anchor->next : first) = element;
    (following != nullptr ? following->prev : last) = element;
    ++count;
}

void LayerElementList::InsertBefore(CLayerElement* anchor, CLayerElement* element)
{
    // An anchor that is first has a null prev, which InsertAfter takes as the front; on an empty
    // list last is null too.
    InsertAfter(anchor != nullptr ? anchor->prev : last, element);
}

// The element must be in this list: a null link is taken as this list's end and rewrites first or
// last. The record is not freed.
void LayerElementList::Unlink(CLayerElement* element)
{
    (element->prev != nullptr ? element->prev->next : first) = element->next;
    (element->next != nullptr ? element->next->prev : last) = element->prev;
    element->next = nullptr;
    element->prev = nullptr;
    --count;
    SUPPORT_ASSERT(count >= 0);
}

namespace {

// Bytes per value of a parameter kind; texts are pointers.
uint64_t ValueBytes(int32_t kind)
{
    switch (kind) {
    case LAYER_EFFECT_BOOL:
        return 1;
    case LAYER_EFFECT_STRING:
        return sizeof(char*);
    // Floats, ints and unlisted kinds take four bytes.
    default:
        return 4;
    }
}

char* CopyText(const char* text)
{
    return text != nullptr ? String_Duplicate(text) : nullptr;
}

}  // namespace

LayerEffectInfo* LayerEffectInfo_Copy(const LayerEffectInfo* source)
{
    if (source == nullptr) {
        return nullptr;
    }
    auto* copy = new LayerEffectInfo();
    copy->typeName = CopyText(source->typeName);
    copy->flag = source->flag;
    copy->paramCount = source->paramCount;
    if (source->paramCount > 0) {
        copy->params = static_cast<LayerEffectParam*>(
            MEMORY_ALLOC_CLEAR(sizeof(LayerEffectParam) * static_cast<uint64_t>(source->paramCount)));
    }
    for (int32_t i = 0; i < source->paramCount; ++i) {
        const LayerEffectParam& from = source->params[i];
        LayerEffectParam& to = copy->params[i];
        to.name = CopyText(from.name);
        to.kind = from.kind;
        to.count = from.count;
        // Three texts with 8-byte pointers give 24 bytes, three bools give 3.
        const uint64_t bytes = ValueBytes(from.kind) * static_cast<uint64_t>(from.count);
        if (bytes == 0 || from.values == nullptr) {
            continue;
        }
        to.values = MEMORY_ALLOC_CLEAR(bytes);
        if (from.kind == LAYER_EFFECT_STRING) {
            for (int32_t v = 0; v < from.count; ++v) {
                // Each text gets its own block because LayerEffectInfo_Free releases them one by
                // one.
                static_cast<char**>(to.values)[v] = CopyText(static_cast<char**>(from.values)[v]);
            }
        } else {
            std::memcpy(to.values, from.values, bytes);
        }
    }
    return copy;
}

void LayerEffectInfo_Free(LayerEffectInfo* info)
{
    if (info == nullptr) {
        return;
    }
    for (int32_t i = 0; i < info->paramCount; ++i) {
        LayerEffectParam& param = info->params[i];
        if (param.kind == LAYER_EFFECT_STRING && param.values != nullptr) {
            for (int32_t v = 0; v < param.count; ++v) {
                MEMORY_FREE(static_cast<char**>(param.values)[v]);
            }
        }
        MEMORY_FREE(param.values);
        MEMORY_FREE(param.name);
    }
    MEMORY_FREE(info->params);
    MEMORY_FREE(info->typeName);
    delete info;
}

CLayer::CLayer() = default;

CLayer::~CLayer()
{
    // A name inside the game data is not a heap block of its own and must not be freed.
    if (name != nullptr && !GameData_Contains(name)) {
        MEMORY_FREE(const_cast<char*>(name));
    }
    LayerEffectInfo_Free(effectInfo);
    if (gcProxy != nullptr) {
        gcProxy->DetachLayer();
    }
    RValue_Free(&beginScript);
    RValue_Free(&endScript);
    RValue_Free(&effect);
}

void CLayer::SetEffect(const RValue* value)
{
    if (value->Kind() == KIND_OBJECT && gcProxy == nullptr) {
        gcProxy = new Layer_GCProxy(this);
    }
    // The store runs with the proxy as the collector context; push and pop must stay paired.
    GC_PushContext(gcProxy);
    RValue_Set(&effect, value);
    GC_PopContext();
}
