// LayerRoomLife: instances on layers, room start and end, and the UI layers held between rooms.
#include "Files/Layer/LayerRoom.h"

#include <cmath>

#include "Files/Layer/LayerElementLife.h"
#include "Files/Layer/LayerPools.h"
#include "Files/Room/CRoom.h"
#include "Files/Run/RunInstances.h"
#include "Platform/Console.h"

namespace {

// These three bits form one group: they are cleared together before new ones are set, so an
// instance that changes layers doesn't keep a UI bit from its former layer.
constexpr uint32_t kLayerFlags = INSTANCE_FLAG_ON_LAYER | INSTANCE_FLAG_ON_UI_LAYER | INSTANCE_FLAG_ON_UI_LAYER_KIND4;
// An instance alone on its dynamic layer moves the whole layer for depth changes below this.
constexpr float kMoveWholeLayerWithin = 20.0f;

// The list is threaded through the layers' own prev and next fields, the same ones a room's layer
// order uses, so a layer can be in a room or in this list but not in both.
struct HeldLayers {
    CLayer* first = nullptr;
    CLayer* last = nullptr;
    int32_t count = 0;
};
HeldLayers g_HeldUILayers;

// Appends at the end and overwrites both links, so the layer must already be out of its room's
// order.
void Hold(CLayer* layer)
{
    layer->prev = g_HeldUILayers.last;
    layer->next = nullptr;
    (g_HeldUILayers.last != nullptr ? g_HeldUILayers.last->next : g_HeldUILayers.first) = layer;
    g_HeldUILayers.last = layer;
    ++g_HeldUILayers.count;
}

// Needs a non-empty list, since last is read without a check; callers test count first. The layer
// leaves with both links null, as the last one has no next.
CLayer* TakeLastHeld()
{
    CLayer* layer = g_HeldUILayers.last;
    g_HeldUILayers.last = layer->prev;
    (layer->prev != nullptr ? layer->prev->next : g_HeldUILayers.first) = nullptr;
    layer->prev = nullptr;
    --g_HeldUILayers.count;
    return layer;
}

// Also stores the layer id. A LAYER_KIND_ROOM layer gives only the ON_LAYER bit, a
// LAYER_KIND_GUI_UI layer gives all three, and other kinds give the first two.
void SetLayerFlags(CInstance* instance, const CLayer* layer)
{
    instance->instanceFlags &= ~kLayerFlags;
    instance->instanceFlags |= INSTANCE_FLAG_ON_LAYER;
    if (layer->kind != LAYER_KIND_ROOM) {
        instance->instanceFlags |= INSTANCE_FLAG_ON_UI_LAYER;
    }
    if (layer->kind == LAYER_KIND_GUI_UI) {
        instance->instanceFlags |= INSTANCE_FLAG_ON_UI_LAYER_KIND4;
    }
    instance->layer = layer->id;
}

// The cast drops the fraction towards zero: 99.9 gives 99 and -0.5 gives 0.
int32_t TruncatedDepth(const CInstance* instance)
{
    return static_cast<int32_t>(instance->depth);
}

// Depths are whole numbers here, so instances at 100.2 and 100.9 both ask for a layer at depth
// 100; one is created only when the search finds none.
CLayer* DynamicLayerFor(CRoom* room, int32_t depth)
{
    CLayer* layer = Layer_FindDynamicAtDepth(room, depth, true);
    return layer != nullptr ? layer : Layer_CreateDynamic(room, depth);
}

void MoveToEnd(CLayer* layer, CLayerElement* element)
{
    layer->elements.Unlink(element);
    layer->elements.PushBack(element);
}

// Visits every element of the room by ids, so that events run by the visit may free elements and
// layers: the next element and layer are found again after each call.
template <class Visit>
void VisitElementsById(CRoom* room, Visit&& visit)
{
    int32_t layerId = room->firstLayer != nullptr ? room->firstLayer->id : -1;
    while (CLayer* layer = Layer_FindByID(room, layerId)) {
        const int32_t nextLayerId = layer->next != nullptr ? layer->next->id : -1;
        CLayerElement* element = layer->elements.first;
        while (element != nullptr) {
            // The id is saved before the visit, because afterwards neither the element nor its
            // next pointer may be valid.
            const int32_t nextId = element->next != nullptr ? element->next->id : -1;
            visit(layer, element);
            CLayer* still = Layer_FindByID(room, layerId);
            CLayerElement* next = still != nullptr && nextId != -1 ? Layer_FindElement(room, nextId, nullptr) : nullptr;
            // If the layer is gone, or the next element was freed or moved to another layer, the
            // walk of this layer stops here and goes on with the saved next layer id.
            element = next != nullptr && next->layer == still ? next : nullptr;
        }
        layerId = nextLayerId;
    }
}

// Counterpart of TakeElementOutOfMaps: what is registered here has to be removed there, so a new
// kind with its own lookup needs a branch in both.
void EnterElementInMaps(CRoom* room, CLayerElement* element)
{
    room->elementMap.Insert(element->id, element);
    const int32_t kind = LayerElement_Kind(element);
    if (kind == LAYER_ELEMENT_INSTANCE) {
        auto* bound = static_cast<CLayerInstanceElement*>(element);
        room->instanceElementMap.Insert(bound->instanceId, bound);
    } else if (kind == LAYER_ELEMENT_SEQUENCE) {
        room->AddSequenceElement(static_cast<uint32_t>(element->id));
    }
}

void TakeElementOutOfMaps(CRoom* room, CLayerElement* element)
{
    room->elementMap.Remove(element->id);
    // Cleared so that the room keeps no pointer to an element that has left it.
    if (room->lastElement == element) {
        room->lastElement = nullptr;
    }
    const int32_t kind = LayerElement_Kind(element);
    if (kind == LAYER_ELEMENT_INSTANCE) {
        const int32_t instanceId = static_cast<CLayerInstanceElement*>(element)->instanceId;
        CLayerInstanceElement** mapped = room->instanceElementMap.Find(instanceId);
        // The entry goes only if it still points to this element; one that another element
        // registered under the same instance id stays.
        if (mapped != nullptr && *mapped == element) {
            room->instanceElementMap.Remove(instanceId);
        }
    } else if (kind == LAYER_ELEMENT_SEQUENCE) {
        room->RemoveSequenceElement(static_cast<uint32_t>(element->id));
    }
}

void PlaceUnplacedInstances(CRoom* room, CRoomInstanceList& list)
{
    for (CInstance* instance = list.first; instance != nullptr; instance = instance->next) {
        if (instance->HasFlag(INSTANCE_FLAG_ON_LAYER)) {
            continue;
        }
        // Before placement the layer field is only a request. With -1, or an id the room doesn't
        // have, the instance goes to a dynamic layer at its truncated depth.
        CLayer* layer = instance->layer != -1 ? Layer_FindByID(room, instance->layer) : nullptr;
        Layer_AddInstanceToLayer(room, layer != nullptr ? layer : DynamicLayerFor(room, TruncatedDepth(instance)),
                                 instance, 0);
    }
}

// Instance elements whose instance never came go; deactivated instances end their room layer.
void TidyInstanceElements(CRoom* room)
{
    int32_t layerId = room->firstLayer != nullptr ? room->firstLayer->id : -1;
    while (CLayer* layer = Layer_FindByID(room, layerId)) {
        const int32_t nextLayerId = layer->next != nullptr ? layer->next->id : -1;
        for (CLayerElement* element = layer->elements.first; element != nullptr;) {
            CLayerElement* next = element->next;
            if (LayerElement_Kind(element) == LAYER_ELEMENT_INSTANCE &&
                static_cast<CLayerInstanceElement*>(element)->instance == nullptr) {
                // Read before the removal, since the layer may no longer exist afterwards to be
                // asked for its count.
                const bool last = layer->elements.count == 1;
                Layer_RemoveElementRecord(room, element, true, false, true);
                if (last) {
                    break;  // a dynamic layer may have gone with it
                }
            }
            element = next;
        }
        // Looked up again by id, because the removals above may have destroyed the layer.
        if (CLayer* kept = Layer_FindByID(room, layerId); kept != nullptr && kept->kind == LAYER_KIND_ROOM) {
            // Walks backwards with the previous element saved, so elements moved to the end are
            // not met again. With B and D deactivated, A B C D becomes A C D B: the active ones
            // keep their order and the deactivated ones end up reversed.
            for (CLayerElement* element = kept->elements.last; element != nullptr;) {
                CLayerElement* previous = element->prev;
                CInstance* instance = LayerElement_Kind(element) == LAYER_ELEMENT_INSTANCE
                                          ? static_cast<CLayerInstanceElement*>(element)->instance
                                          : nullptr;
                if (instance != nullptr && instance->HasFlag(INSTANCE_FLAG_DEACTIVATED)) {
                    MoveToEnd(kept, element);
                }
                element = previous;
            }
        }
        layerId = nextLayerId;
    }
}

}  // namespace

void Layer_AddInstance(CRoom* room, CInstance* instance)
{
    if (room == nullptr || instance == nullptr || instance->HasFlag(INSTANCE_FLAG_ON_LAYER)) {
        return;
    }
    CLayer* layer = instance->layer != -1 ? Layer_FindByID(room, instance->layer) : nullptr;
    Layer_AddInstanceToLayer(room, layer != nullptr ? layer : DynamicLayerFor(room, TruncatedDepth(instance)), instance,
                             0);
}

void Layer_AddInstanceToLayer(CRoom* room, CLayer* layer, CInstance* instance, int32_t order)
{
    if (room == nullptr || layer == nullptr || instance == nullptr || instance->HasFlag(INSTANCE_FLAG_ON_LAYER)) {
        return;
    }
    // An element can exist before its instance does, with a null instance pointer; it is then
    // filled in rather than a second one made. An element that already has an instance is refused
    // with a warning.
    CLayerInstanceElement** found = room->instanceElementMap.Find(instance->id);
    CLayerInstanceElement* element = found != nullptr ? *found : nullptr;
    if (element != nullptr && element->instance != nullptr) {
        VM_Warning("Attempting to add instance %d multiple times to a layer\n", instance->id);
        return;
    }
    const bool reused = element != nullptr;
    // A reused element stays where it is linked: the instance takes that layer.
    CLayer* target = reused && element->layer != nullptr ? element->layer : layer;
    if (!reused) {
        element = Layer_NewInstanceElement();
        element->id = Layer_NextElementId();
        element->instanceId = instance->id;
        element->order = order;
    }
    element->instance = instance;
    SetLayerFlags(instance, target);
    // The layer's whole depth replaces the instance's own: an instance at 99.9 put on a layer of
    // depth 99 ends up at 99.0.
    instance->depth = static_cast<float>(target->depth);
    element->runtimeBuilt = 1;
    if (!reused) {
        Layer_InsertElement(room, target, element, instance->HasFlag(INSTANCE_FLAG_ACTIVATION_LISTED));
    } else if (instance->HasFlag(INSTANCE_FLAG_DEACTIVATED) && target->kind == LAYER_KIND_ROOM) {
        Layer_ReorderInstanceElement(room, instance);
    }
}

void Layer_RemoveInstance(CRoom* room, CInstance* instance)
{
    if (instance == nullptr || !instance->HasFlag(INSTANCE_FLAG_ON_LAYER)) {
        return;
    }
    CLayer* layer = Layer_FindByID(room, instance->layer);
    // The layer no longer exists, so there is no list to unlink from; only the instance's own
    // marks are reset, which lets it be placed again.
    if (layer == nullptr) {
        instance->layer = -1;
        instance->instanceFlags &= ~kLayerFlags;
        return;
    }
    Layer_RemoveInstanceFromLayer(room, layer, instance);
}

void Layer_RemoveInstanceFromLayer(CRoom* room, CLayer* layer, CInstance* instance)
{
    if (room == nullptr || layer == nullptr || instance == nullptr || !instance->HasFlag(INSTANCE_FLAG_ON_LAYER)) {
        return;
    }
    CLayerInstanceElement** found = room->instanceElementMap.Find(instance->id);
    CLayerInstanceElement* element = found != nullptr ? *found : nullptr;
    if (element == nullptr || element->layer == nullptr) {
        return;
    }
    if (element->layer != layer) {
        VM_Warning("Layer system integrity compromised, instance %d not on layer %d\n", instance->id, layer->id);
        return;
    }
    // All references to the element, in the maps, the list, the destruction queue and lastElement,
    // are dropped before its record is returned below. After that the element must not be used.
    room->elementMap.Remove(element->id);
    room->instanceElementMap.Remove(instance->id);
    layer->elements.Unlink(element);
    Run_UnqueueElementDestruction(element);
    if (room->lastElement == element) {
        room->lastElement = nullptr;
    }
    Layer_ReturnInstanceElement(element);
    instance->instanceFlags &= ~kLayerFlags;
    instance->layer = -1;
    // A dynamic layer goes with its last element, so callers must not use their layer pointer
    // after this call.
    if (layer->dynamic != 0 && layer->elements.count == 0) {
        Layer_Destroy(room, layer->id);
    }
}

void Layer_UpdateInstanceDepth(CRoom* room, CInstance* instance)
{
    if (room == nullptr || instance == nullptr || !instance->HasFlag(INSTANCE_FLAG_ON_LAYER)) {
        return;
    }
    CLayer* layer = Layer_FindByID(room, instance->layer);
    const int32_t depth = TruncatedDepth(instance);
    // Compared by truncated depth: an instance at 100.7 on a layer of depth 100 stays where it is.
    if (layer == nullptr || layer->depth == depth) {
        return;
    }
    // Uses the untruncated depth and a strict limit. From a layer at 100, a change to 119.5 counts
    // as near and can move the whole layer, while 120 is exactly 20 away and moves the instance
    // instead.
    const bool near = std::fabs(instance->depth - static_cast<float>(layer->depth)) < kMoveWholeLayerWithin;
    if (layer->dynamic != 0 && layer->elements.count == 1 && near) {
        const CLayerElement* only = layer->elements.first;
        if (LayerElement_Kind(only) == LAYER_ELEMENT_INSTANCE &&
            static_cast<const CLayerInstanceElement*>(only)->instance == instance) {
            Layer_SetDepth(room, layer, depth, true);
        }
        return;
    }
    Layer_RemoveInstance(room, instance);
    instance->layer = -1;
    // The removal can return without taking the instance off, leaving the flag set. Stopping here
    // avoids creating a dynamic layer that the add call would then refuse to fill.
    if (instance->HasFlag(INSTANCE_FLAG_ON_LAYER)) {
        return;
    }
    // Uses the depth read at the start, since the old layer may have been destroyed by the
    // removal. Adding then sets the instance's depth to that of the new layer.
    Layer_AddInstanceToLayer(room, DynamicLayerFor(room, depth), instance, 0);
}

// Keeps deactivated instances at the back of a room layer: a deactivated one goes to the end and
// an active one to the front. UI layers keep their order.
void Layer_ReorderInstanceElement(CRoom* room, CInstance* instance)
{
    if (room == nullptr || instance == nullptr || !instance->HasFlag(INSTANCE_FLAG_ON_LAYER) ||
        Layer_FindByID(room, instance->layer) == nullptr) {
        return;
    }
    CLayerInstanceElement** found = room->instanceElementMap.Find(instance->id);
    CLayer* layer = found != nullptr ? (*found)->layer : nullptr;
    if (layer == nullptr || layer->kind != LAYER_KIND_ROOM) {
        return;
    }
    layer->elements.Unlink(*found);
    if (instance->HasFlag(INSTANCE_FLAG_DEACTIVATED)) {
        layer->elements.PushBack(*found);
    } else {
        layer->elements.PushFront(*found);
    }
}

// The order matters: elements get their runtime first, then instances still without a layer are
// placed, which can fill waiting elements. Tidying comes last because it removes the elements that
// are still without an instance; run earlier, it would drop ones about to be filled.
void Layer_PrepareRoom(CRoom* room)
{
    if (room == nullptr) {
        return;
    }
    VisitElementsById(room, [room](CLayer* layer, CLayerElement* element) {
        Layer_InitElementRuntime(room, layer, element);
    });
    PlaceUnplacedInstances(room, room->activeInstances);
    PlaceUnplacedInstances(room, room->inactiveInstances);
    TidyInstanceElements(room);
}

// Elements on UI layers are passed over and keep their runtime. The script instance is released
// even when room is null.
void Layer_ReleaseRoomRuntime(CRoom* room)
{
    if (room != nullptr) {
        VisitElementsById(room, [room](CLayer* layer, CLayerElement* element) {
            if (layer->kind == LAYER_KIND_ROOM) {
                Layer_ReleaseElementRuntime(room, element);
            }
        });
    }
    Layer_ReleaseScriptInstance();
}

void Layer_FreeAll(CRoom* room)
{
    if (room == nullptr) {
        return;
    }
    while (CLayer* layer = room->firstLayer) {
        // The room end holds the UI layers of a room it leaves (Layer_EndRoom); any still here
        // belong to a record that goes for good (a stored room unloaded or assigned over).
        while (CLayerElement* element = layer->elements.first) {
            Layer_FreeElement(room, layer, element, false, true);
            // If the element is still at the head after being freed, it is unlinked here;
            // otherwise the loop would meet it again and never end.
            if (layer->elements.first == element) {
                layer->elements.Unlink(element);
            }
        }
        if (room->firstLayer != layer) {
            continue;  // an event unlinked it
        }
        Layer_UnlinkFromOrder(room, layer);
        Layer_ReturnLayerRecord(layer);
    }
    // Reset after the loop so that no map still points to a freed layer or element.
    room->layerMap.Reset();
    room->elementMap.Reset();
    room->instanceElementMap.Reset();
    room->lastElement = nullptr;
}

void Layer_StashUILayers(CRoom* room)
{
    if (room == nullptr) {
        return;
    }
    for (CLayer* layer = room->firstLayer; layer != nullptr;) {
        // Read before Hold, which overwrites the layer's next link.
        CLayer* next = layer->next;
        if (layer->kind != LAYER_KIND_ROOM) {
            Layer_UnlinkFromOrder(room, layer);
            // The elements stay linked to their layer and alive; only the room's lookups forget
            // them, and Layer_RestoreUILayers enters them in the maps of the room that takes the
            // layer.
            for (CLayerElement* element = layer->elements.first; element != nullptr; element = element->next) {
                TakeElementOutOfMaps(room, element);
            }
            Hold(layer);
        }
        layer = next;
    }
}

void Layer_RestoreUILayers(CRoom* room)
{
    if (room == nullptr) {
        return;  // held until a room takes them
    }
    while (g_HeldUILayers.count > 0) {
        // Layers come back last held first: if A and then B were held, B is inserted before A is.
        CLayer* layer = TakeLastHeld();
        if (Layer_FindByID(room, layer->id) != nullptr) {
            // A saved game brought the same layer back: the held one, with its live elements, wins.
            CLayer* saved = Layer_FindByID(room, layer->id);
            DebugConsole->Output("Layer %d restored from the held UI layers over its saved copy\n", layer->id);
            // The copy is destroyed before the held layer goes in, so the two are never in the
            // room under the same id.
            Layer_Destroy(room, saved->id);
        }
        Layer_InsertInOrder(room, layer);
        for (CLayerElement* element = layer->elements.first; element != nullptr; element = element->next) {
            EnterElementInMaps(room, element);
        }
    }
}

int32_t Layer_GetHeldUILayerCount()
{
    return g_HeldUILayers.count;
}

namespace {

// Passes a null room, because a held layer belongs to none and its elements already left the room
// maps when it was stashed. The layer must be off the held list first.
void FreeHeld(CLayer* layer)
{
    while (CLayerElement* element = layer->elements.first) {
        Layer_FreeElement(nullptr, layer, element, false, true);
        if (layer->elements.first == element) {
            layer->elements.Unlink(element);
        }
    }
    Layer_ReturnLayerRecord(layer);
}

}  // namespace

void Layer_DropHeldUILayers()
{
    while (g_HeldUILayers.count > 0) {
        FreeHeld(TakeLastHeld());
    }
}

bool Layer_DropHeldUILayer(CLayer* layer)
{
    CLayer* held = g_HeldUILayers.first;
    // Searches by address before touching the layer's links, so a layer that sits in a room, or
    // null, gives false and nothing is changed.
    while (held != nullptr && held != layer) {
        held = held->next;
    }
    if (held == nullptr) {
        return false;
    }
    (layer->prev != nullptr ? layer->prev->next : g_HeldUILayers.first) = layer->next;
    (layer->next != nullptr ? layer->next->prev : g_HeldUILayers.last) = layer->prev;
    layer->prev = layer->next = nullptr;
    --g_HeldUILayers.count;
    FreeHeld(layer);
    return true;
}

// Stashing first takes the UI layers and their elements out of the room, so they are beyond the
// reach of whatever the release of the room's own elements sets off.
void Layer_EndRoom(CRoom* room)
{
    Layer_StashUILayers(room);
    Layer_ReleaseRoomRuntime(room);
}

void Layer_RestoreCurrentUILayers()
{
    // With no current room the layers simply stay held.
    Layer_RestoreUILayers(Run_CurrentRoom);
}

void Layer_PrepareCurrentRoom()
{
    Layer_PrepareRoom(Run_CurrentRoom);
}
