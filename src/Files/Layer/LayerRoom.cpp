// LayerRoom: layer order and ids, finders, layer creation, depth changes and destruction.
#include "Files/Layer/LayerRoom.h"

#include "Files/Layer/LayerElementLife.h"
#include "Files/Layer/LayerPools.h"
#include "Files/Room/CRoom.h"
#include "Files/Support/Support_Assert.h"

namespace {

// Keeps a room's layers in one doubly linked order, beside maps that find layers, elements and
// instance elements by id. Creation takes an id from counters shared by all rooms, fills a pooled
// record and links it where its kind and depth belong; a depth change relinks the record or merges
// it into another dynamic layer. An element gets its id first, then enters the layer's list and
// the room's maps in one step. Removal goes through Layer_FreeElement, during which events may
// run, so the code looks layers up again afterwards instead of relying on earlier pointers.
int32_t g_LayerIDCounter = 0;
int32_t g_LayerIDFloor = 0;
int32_t g_ElementIDCounter = 0;

// Links the layer before the anchor (at the end for none).
void LinkBefore(CRoom* room, CLayer* layer, CLayer* anchor)
{
    // With no anchor the old tail becomes the predecessor, and the outer links below fall back to
    // the room's own ends, so an empty order needs no case of its own.
    CLayer* previous = anchor != nullptr ? anchor->prev : room->lastLayer;
    layer->next = anchor;
    layer->prev = previous;
    (previous != nullptr ? previous->next : room->firstLayer) = layer;
    (anchor != nullptr ? anchor->prev : room->lastLayer) = layer;
    ++room->layerCount;
}

// Works as an insertion before the anchor's successor: a last anchor has none, which means the
// end, while no anchor at all means the start.
void LinkAfter(CRoom* room, CLayer* layer, CLayer* anchor)
{
    LinkBefore(room, layer, anchor != nullptr ? anchor->next : room->firstLayer);
}

// Folds A to Z and leaves other bytes alone, so text outside ASCII compares exactly and the locale
// plays no part.
char FoldAscii(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool IsInstanceElement(const CLayerElement* element)
{
    return LayerElement_Kind(element) == LAYER_ELEMENT_INSTANCE;
}

CInstance* BoundInstance(const CLayerElement* element)
{
    return IsInstanceElement(element) ? static_cast<const CLayerInstanceElement*>(element)->instance : nullptr;
}

// An instance element not bound yet passes null here and counts as not listed.
bool InInactiveList(const CInstance* instance)
{
    return instance != nullptr && instance->HasFlag(INSTANCE_FLAG_ACTIVATION_LISTED);
}

// Moves elements of a merged layer into the target in the three blocks of the target's order.
void MergeInto(CRoom* room, CLayer* moving, CLayer* target)
{
    // The anchors split the target: activeAnchor is the last active instance found before the
    // first inactive-listed one, and inactiveAnchor is that listed element, where the tail starts.
    CLayerElement* activeAnchor = nullptr;
    CLayerElement* inactiveAnchor = nullptr;
    for (CLayerElement* element = target->elements.first; element != nullptr; element = element->next) {
        CInstance* instance = BoundInstance(element);
        if (InInactiveList(instance)) {
            inactiveAnchor = element;
            break;
        }
        if (instance != nullptr) {
            activeAnchor = element;
        }
    }
    CLayerElement* lastActiveMoved = nullptr;
    CLayerElement* middleAnchor = activeAnchor;
    int32_t stage = 0;  // 0 the active run, 1 the middle, 2 the inactive tail
    // The stage only moves forward. With target A1 T1 I1 and moving A2 T2 I2 (active, plain,
    // inactive), A2 joins the active instances, T2 goes right after A1 and I2 right before I1.
    while (CLayerElement* element = moving->elements.first) {
        moving->elements.Unlink(element);
        // Records move as they are and keep their ids, so the room's element maps stay valid; just
        // the owner and the instance's layer id need changing.
        element->layer = target;
        CInstance* instance = BoundInstance(element);
        if (instance != nullptr) {
            instance->layer = target->id;
        }
        // A plain or unbound element ends the active run. An inactive instance passes both tests
        // in one round and goes straight to stage 2.
        if (stage == 0 && !(instance != nullptr && !InInactiveList(instance))) {
            stage = 1;
        }
        if (stage == 1 && InInactiveList(instance)) {
            stage = 2;
        }
        if (stage == 0) {
            target->elements.InsertAfter(lastActiveMoved, element);
            lastActiveMoved = element;
        } else if (stage == 1) {
            // If the target had no active instance, the middle starts behind the last one moved
            // in; after that each element follows its predecessor, which keeps their order.
            CLayerElement* anchor = middleAnchor != nullptr ? middleAnchor : lastActiveMoved;
            target->elements.InsertAfter(anchor, element);
            middleAnchor = element;
        } else {
            target->elements.InsertBefore(inactiveAnchor, element);
        }
    }
    // After this the record is back in its pool, so whoever called Layer_SetDepth with merge must
    // not go on using that layer pointer.
    Layer_UnlinkFromOrder(room, moving);
    Layer_ReturnLayerRecord(moving);
}

// Depth decreased: toward the start; increased: toward the end. Returns the merge target or null.
CLayer* MoveForDepth(CRoom* room, CLayer* layer, bool decreased, bool canMerge)
{
    // The walk goes past layers of equal depth. With depths 0, 100 and 200, lowering the last to
    // 100 passes the 100, stops at the 0 and links after it, so a lowered layer lands before its
    // equals and a raised one after them.
    CLayer* walk = decreased ? layer->prev : layer->next;
    for (; walk != nullptr; walk = decreased ? walk->prev : walk->next) {
        if (canMerge && walk->dynamic != 0 && walk->depth == layer->depth) {
            return walk;
        }
        const bool passed = decreased ? walk->depth < layer->depth : walk->depth > layer->depth;
        // A layer of another kind ends the walk too, so a depth change cannot carry a layer out of
        // its group.
        if (passed || walk->kind != layer->kind) {
            break;
        }
    }
    CLayer* neighbour = decreased ? layer->prev : layer->next;
    if (walk != nullptr && walk == neighbour) {
        return nullptr;  // already in place
    }
    // Unlinking also drops the map entry, so the id is entered again below. A null walk means the
    // order ran out, and the link helpers then use its start or end.
    const int32_t id = layer->id;
    CLayer* keep = layer;
    Layer_UnlinkFromOrder(room, keep);
    if (decreased) {
        LinkAfter(room, keep, walk);
    } else {
        LinkBefore(room, keep, walk);
    }
    room->layerMap.Insert(id, keep);
    return nullptr;
}

}  // namespace

bool Layer_NamesEqual(const char* a, const char* b)
{
    // A shorter b stops the loop because its terminator differs from a's character, so neither
    // text is read past its end; the final comparison tells equal texts from a mere prefix.
    for (; *a != '\0' && FoldAscii(*a) == FoldAscii(*b); ++a, ++b) {
    }
    return FoldAscii(*a) == FoldAscii(*b);
}


void Layer_SetIDFloor(int32_t floor)
{
    g_LayerIDFloor = floor;
}

int32_t Layer_GetIDFloor()
{
    return g_LayerIDFloor;
}

int32_t Layer_GetIDCounter()
{
    return g_LayerIDCounter;
}

int32_t Layer_NextElementId()
{
    return g_ElementIDCounter++;
}

int32_t Layer_GetElementIDCounter()
{
    return g_ElementIDCounter;
}

void Layer_NoteRestoredId(int32_t id)
{
    if (id > g_LayerIDCounter) {
        g_LayerIDCounter = id;
    }
}

void Layer_ResetIds()
{
    g_LayerIDCounter = 0;
    g_LayerIDFloor = 0;
    g_ElementIDCounter = 0;
}

void Layer_InsertInOrder(CRoom* room, CLayer* layer)
{
    // With a UI layer at 50 and room layers at 0 and 100, a new room layer at 0 passes the first
    // two and lands before the 100, while a UI layer at 60 stops at the first room layer.
    CLayer* at = room->firstLayer;
    if (layer->kind == LAYER_KIND_ROOM) {
        while (at != nullptr && (at->kind != LAYER_KIND_ROOM || at->depth <= layer->depth)) {
            at = at->next;
        }
    } else {
        while (at != nullptr && at->kind != LAYER_KIND_ROOM && at->depth <= layer->depth) {
            at = at->next;
        }
    }
    LinkBefore(room, layer, at);
    room->layerMap.Insert(layer->id, layer);
}

void Layer_AppendToOrder(CRoom* room, CLayer* layer)
{
    LinkBefore(room, layer, nullptr);
    room->layerMap.Insert(layer->id, layer);
}

void Layer_UnlinkFromOrder(CRoom* room, CLayer* layer)
{
    (layer->prev != nullptr ? layer->prev->next : room->firstLayer) = layer->next;
    (layer->next != nullptr ? layer->next->prev : room->lastLayer) = layer->prev;
    layer->next = nullptr;
    layer->prev = nullptr;
    --room->layerCount;
    SUPPORT_ASSERT(room->layerCount >= 0);
    // If the map entry of this id belongs to another layer, it must stay.
    CLayer** mapped = room->layerMap.Find(layer->id);
    if (mapped != nullptr && *mapped == layer) {
        room->layerMap.Remove(layer->id);
    }
}

CLayer* Layer_FindByID(CRoom* room, int32_t id)
{
    if (room == nullptr) {
        return nullptr;
    }
    CLayer** found = room->layerMap.Find(id);
    return found != nullptr ? *found : nullptr;
}

CLayer* Layer_FindByName(CRoom* room, const char* name)
{
    if (room == nullptr || name == nullptr) {
        return nullptr;
    }
    for (CLayer* layer = room->firstLayer; layer != nullptr; layer = layer->next) {
        if (layer->name != nullptr && Layer_NamesEqual(layer->name, name)) {
            return layer;
        }
    }
    return nullptr;
}

// With dynamicOnly false a layer that is not dynamic is accepted as well.
CLayer* Layer_FindDynamicAtDepth(CRoom* room, int32_t depth, bool dynamicOnly)
{
    for (CLayer* layer = room != nullptr ? room->firstLayer : nullptr; layer != nullptr; layer = layer->next) {
        if (layer->depth > depth) {
            break;
        }
        if (layer->depth == depth && (!dynamicOnly || layer->dynamic != 0)) {
            return layer;
        }
    }
    return nullptr;
}

CLayerElement* Layer_FindElement(CRoom* room, int32_t id, CLayer** layerOut)
{
    if (room == nullptr) {
        return nullptr;
    }
    // The last element found is tried before the map. Its id is read through the kept pointer, so
    // lastElement must not outlive the record it points to. A miss leaves it unchanged.
    CLayerElement* element = room->lastElement;
    if (element == nullptr || element->id != id) {
        CLayerElement** found = room->elementMap.Find(id);
        element = found != nullptr ? *found : nullptr;
        if (element != nullptr) {
            room->lastElement = element;
        }
    }
    if (layerOut != nullptr) {
        *layerOut = element != nullptr ? element->layer : nullptr;
    }
    return element;
}

int32_t Layer_GetInstanceLayerID(CRoom* room, int32_t instanceId)
{
    CLayerInstanceElement** found = room != nullptr ? room->instanceElementMap.Find(instanceId) : nullptr;
    if (found == nullptr || (*found)->layer == nullptr) {
        return -1;
    }
    return (*found)->layer->id;
}

int32_t Layer_GetDepth(const CLayer* layer)
{
    return layer != nullptr ? layer->depth : 0;
}

CLayer* Layer_Create(CRoom* room, int32_t depth, const char* name, int32_t kind)
{
    CLayer* layer = Layer_NewLayerRecord();
    // With counter 5 and floor 20 the layer gets 21, and the next one 22 because the counter takes
    // the new id over.
    layer->id = (g_LayerIDCounter > g_LayerIDFloor ? g_LayerIDCounter : g_LayerIDFloor) + 1;
    g_LayerIDCounter = layer->id;
    layer->depth = depth;
    layer->kind = kind;
    layer->name = name != nullptr ? String_Duplicate(name) : nullptr;
    if (room != nullptr) {
        Layer_InsertInOrder(room, layer);
    }
    return layer;
}

CLayer* Layer_CreateDynamic(CRoom* room, int32_t depth)
{
    // The null room keeps Layer_Create from linking the layer, so it enters the order just once,
    // below, with its dynamic mark set.
    CLayer* layer = Layer_Create(nullptr, depth, nullptr, LAYER_KIND_ROOM);
    layer->dynamic = 1;
    if (room != nullptr) {
        Layer_InsertInOrder(room, layer);
    }
    return layer;
}

void Layer_Destroy(CRoom* room, int32_t id)
{
    CLayer* layer = Layer_FindByID(room, id);
    if (layer == nullptr || layer->beingDestroyed != 0) {
        return;
    }
    layer->beingDestroyed = 1;
    // Out of the order first: destroy events that create instances must not find it.
    Layer_UnlinkFromOrder(room, layer);
    // The head is read afresh each round, since events may change the list while an element is
    // freed.
    while (CLayerElement* element = layer->elements.first) {
        Layer_FreeElement(room, layer, element, true, true);
        if (layer->elements.first == element) {
            layer->elements.Unlink(element);  // an unknown kind stays out of every list
        }
    }
    Layer_ReturnLayerRecord(layer);
}

void Layer_SetDepth(CRoom* room, CLayer* layer, int32_t depth, bool merge)
{
    if (room == nullptr || layer == nullptr || layer->depth == depth) {
        return;
    }
    const bool decreased = depth < layer->depth;
    // The new depth is stored before the move because MoveForDepth compares the neighbours with
    // layer->depth.
    layer->depth = depth;
    CLayer* target = MoveForDepth(room, layer, decreased, merge && layer->dynamic != 0);
    if (target != nullptr) {
        MergeInto(room, layer, target);
    }
}

// The element's id, and the instanceId of an instance element, must be set before the call, as
// they become map keys. Without a room the element joins the list and no map.
void Layer_InsertElement(CRoom* room, CLayer* layer, CLayerElement* element, bool atEnd)
{
    LayerElementList& list = layer->elements;
    if (atEnd) {
        list.PushBack(element);
    } else if (layer->kind == LAYER_KIND_ROOM) {
        CLayerElement* anchor = nullptr;
        if (!IsInstanceElement(element)) {
            // Plain elements go behind the leading run of active instances; unbound instance
            // elements count as part of that run.
            for (CLayerElement* at = list.first; at != nullptr && IsInstanceElement(at) && !InInactiveList(BoundInstance(at));
                 at = at->next) {
                anchor = at;
            }
        }
        list.InsertAfter(anchor, element);
    } else {
        CLayerElement* anchor = nullptr;
        // Here orders descend: an element of order 20 put into 30, 20, 10 goes after the equal 20.
        for (CLayerElement* at = list.first; at != nullptr && at->order >= element->order; at = at->next) {
            anchor = at;
        }
        list.InsertAfter(anchor, element);
    }
    element->layer = layer;
    if (room == nullptr) {
        return;
    }
    room->elementMap.Insert(element->id, element);
    if (IsInstanceElement(element)) {
        auto* bound = static_cast<CLayerInstanceElement*>(element);
        room->instanceElementMap.Insert(bound->instanceId, bound);
    }
}

int32_t Layer_AddElement(CRoom* room, CLayer* layer, CLayerElement* element, bool build)
{
    // Element ids start at 0, so -1 can stand for failure.
    if (room == nullptr || layer == nullptr || element == nullptr) {
        return -1;
    }
    element->id = Layer_NextElementId();
    const int32_t id = element->id;
    Layer_InsertElement(room, layer, element, false);
    if (build) {
        Layer_InitElementRuntime(room, layer, element);
    }
    return id;
}

// On -1 the element was not linked anywhere and still belongs to the caller.
int32_t Layer_AddElementAtDepth(CRoom* room, int32_t depth, CLayerElement* element, bool build, bool dynamicOnly)
{
    if (room == nullptr || element == nullptr) {
        return -1;
    }
    CLayer* layer = Layer_FindDynamicAtDepth(room, depth, dynamicOnly);
    if (layer == nullptr) {
        if (!dynamicOnly) {
            return -1;
        }
        layer = Layer_CreateDynamic(room, depth);
    }
    return Layer_AddElement(room, layer, element, build);
}

void Layer_RemoveElement(CRoom* room, int32_t id, bool destroyEmptyDynamic, bool destroyInstance, bool fromPending)
{
    CLayerElement* element = Layer_FindElement(room, id, nullptr);
    if (element != nullptr) {
        Layer_RemoveElementRecord(room, element, destroyEmptyDynamic, destroyInstance, fromPending);
    }
}

void Layer_RemoveElementRecord(CRoom* room, CLayerElement* element, bool destroyEmptyDynamic, bool destroyInstance,
                               bool fromPending)
{
    if (room == nullptr || element == nullptr || element->layer == nullptr) {
        return;
    }
    // Read now, because the element may be back in its pool after the next call.
    const int32_t layerId = element->layer->id;
    Layer_FreeElement(room, element->layer, element, destroyInstance, fromPending);
    // Found again by id: events during the removal may have destroyed the layer.
    CLayer* layer = Layer_FindByID(room, layerId);
    if (destroyEmptyDynamic && layer != nullptr && layer->dynamic != 0 && layer->elements.count == 0) {
        Layer_Destroy(room, layerId);
    }
}
