// LayerQueryBuiltins: layer and element enumeration, element queries and moves, the forced draw depth, the target room setting.
#include "Files/Layer/Builtins/LayerQueryBuiltins.h"

#include <algorithm>
#include <vector>

#include "Files/Graphics/DrawDepth.h"
#include "Files/Layer/CLayer.h"
#include "Files/Layer/LayerBuiltinRules.h"
#include "Files/Layer/LayerElementLife.h"
#include "Files/Layer/LayerRoom.h"
#include "Files/Layer/LayerScripts.h"
#include "Files/Room/CRoom.h"

namespace {

// A new array holding the values (numbers and references: nothing the collector follows).
void ReturnPlainValues(RValue& result, const std::vector<RValue>& values)
{
    // The array is placed in the result first and filled afterwards. An empty vector is valid and
    // asks for an array of size 0.
    RefArray* array = Script_ReturnNewArray(result, static_cast<int32_t>(values.size()));
    if (array == nullptr) {
        return;
    }
    std::copy(values.begin(), values.end(), array->elements);
    // Set after the copy, so the length covers only slots that hold a value.
    array->length = static_cast<int32_t>(values.size());
}

// Decides whether an element is shown to script, and prepares it if so. It is not a pure test: a
// tilemap element is decoded as a side effect.
bool ListedElement(CLayerElement* element)
{
    const int32_t kind = LayerElement_Kind(element);
    if (kind == LAYER_ELEMENT_INSTANCE) {
        const CInstance* instance = static_cast<CLayerInstanceElement*>(element)->instance;
        // An instance element is hidden only when its instance is bound and flagged as gone. One
        // with no instance bound is still listed.
        return instance == nullptr || !instance->HasFlag(INSTANCE_FLAGS_GONE);
    }
    if (kind == LAYER_ELEMENT_TILEMAP) {
        // Cells are handed out decoded.
        Tilemap_EnsureDecoded(static_cast<CLayerTilemapElement*>(element));
    }
    return true;
}

// The element an id argument names, with the warnings of the element queries; null after one.
CLayerElement* QueriedElement(RValue* args)
{
    // Converted before the room is checked, so a bad argument is reported even when there is no
    // room.
    const int32_t id = KVGetInt32(args, 0);
    CRoom* room = Layer_GetTargetRoom();
    if (room == nullptr) {
        LayerRule_Warn("room is invalid");
        return nullptr;
    }
    CLayerElement* element = Layer_FindElement(room, id, nullptr);
    if (element == nullptr) {
        LayerRule_Warn("can't find specified element");
    }
    return element;
}

// Makes an instance's own record agree with the layer it is about to join. A room layer leaves
// only the on-layer flag, a GUI UI layer leaves all three, and any other kind leaves the on-layer
// and UI flags.
void SetInstanceLayerFlags(CInstance* instance, const CLayer* layer)
{
    instance->layer = layer->id;
    instance->instanceFlags |= INSTANCE_FLAG_ON_LAYER;
    // Both UI flags are dropped before being set again, otherwise an instance moved from a UI
    // layer to a room layer would keep them.
    instance->instanceFlags &= ~(INSTANCE_FLAG_ON_UI_LAYER | INSTANCE_FLAG_ON_UI_LAYER_KIND4);
    if (layer->kind != LAYER_KIND_ROOM) {
        instance->instanceFlags |= INSTANCE_FLAG_ON_UI_LAYER;
    }
    if (layer->kind == LAYER_KIND_GUI_UI) {
        instance->instanceFlags |= INSTANCE_FLAG_ON_UI_LAYER_KIND4;
    }
}

// Takes the element out of its old list and the room's maps, retags its instance, then inserts it
// in the target. The caller must pass a target other than the current layer, and the room that
// holds both.
void MoveElement(CRoom* room, CLayerElement* element, CLayer* target)
{
    // The list links live in the element itself, so it has to leave the old list before it can
    // join another. An element without a layer has nothing to unlink.
    if (element->layer != nullptr) {
        element->layer->elements.Unlink(element);
    }
    // Entered again by the insertion below.
    room->elementMap.Remove(element->id);
    CInstance* instance = nullptr;
    if (LayerElement_Kind(element) == LAYER_ELEMENT_INSTANCE) {
        auto* bound = static_cast<CLayerInstanceElement*>(element);
        // This map is keyed by the instance id, not the element id, so it needs its own removal.
        room->instanceElementMap.Remove(bound->instanceId);
        instance = bound->instance;
    }
    // The element can carry an instance id with no instance bound; it is then moved without any
    // flags to change.
    if (instance != nullptr) {
        SetInstanceLayerFlags(instance, target);
    }
    Layer_InsertElement(room, target, element, false);
    if (instance != nullptr) {
        Layer_ReorderInstanceElement(room, instance);
    }
}

}  // namespace

BUILTIN_FUNCTION(F_LayerGetAll)
{
    result = RValue_MakeReal(-1.0);
    if (!LayerRule_CountIs(argc, 0, "doesn't take any arguments")) {
        return;
    }
    CRoom* room = Layer_GetTargetRoom();
    if (room == nullptr) {
        return;
    }
    std::vector<RValue> layers;
    for (const CLayer* layer = room->firstLayer; layer != nullptr; layer = layer->next) {
        // Dynamic layers are left out. A room that has nothing else answers with an empty array,
        // while no room at all answers with -1.
        if (layer->dynamic == 0) {
            layers.push_back(Layer_MakeRef(layer->id));
        }
    }
    ReturnPlainValues(result, layers);
}

BUILTIN_FUNCTION(F_LayerGetId)
{
    result = Layer_MakeRef(-1);
    CRoom* room = Layer_GetTargetRoom();
    // The room is tested first, so without one the argument count is not checked and nothing is
    // reported.
    if (room == nullptr || !LayerRule_CountIs(argc, 1, "takes a single argument")) {
        return;
    }
    if (const CLayer* layer = Layer_FindByName(room, KVGetString(args, 0))) {
        result = Layer_MakeRef(layer->id);
    }
}

BUILTIN_FUNCTION(F_LayerGetIdAtDepth)
{
    if (!LayerRule_CountIs(argc, 1, "takes a single argument")) {
        return;
    }
    std::vector<RValue> layers;
    CRoom* room = Layer_GetTargetRoom();
    if (room != nullptr) {
        const int32_t depth = KVGetInt32(args, 0);
        for (const CLayer* layer = room->firstLayer; layer != nullptr; layer = layer->next) {
            // Depths must match exactly, and several layers can share one. With layers at 100, 100
            // and 200, asking for 100 returns two references.
            if (layer->depth == depth && layer->dynamic == 0) {
                layers.push_back(Layer_MakeRef(layer->id));
            }
        }
    }
    // No match and no room both give one reference to -1, so a script can read the first entry
    // without checking the length.
    if (layers.empty()) {
        layers.push_back(Layer_MakeRef(-1));
    }
    ReturnPlainValues(result, layers);
}

BUILTIN_FUNCTION(F_LayerGetAllElements)
{
    result = RValue_MakeReal(-1.0);
    if (!LayerRule_CountIs(argc, 1, "takes one argument")) {
        return;
    }
    CRoom* room = nullptr;
    CLayer* layer = LayerRule_FindTargetLayer(args, 0, &room);
    if (layer == nullptr) {
        return;
    }
    std::vector<RValue> ids;
    // The bound compares ids collected, not elements visited, so a skipped element does not
    // shorten the walk. With a count of 3 and one instance gone, all three are visited and two ids
    // are returned.
    for (CLayerElement* element = layer->elements.first;
         element != nullptr && static_cast<int32_t>(ids.size()) < layer->elements.count; element = element->next) {
        if (ListedElement(element)) {
            ids.push_back(RValue_MakeReal(element->id));
        }
    }
    ReturnPlainValues(result, ids);
}

BUILTIN_FUNCTION(F_LayerGetElementLayer)
{
    result = RValue_MakeReal(-1.0);
    if (!LayerRule_CountIs(argc, 1, "takes a single parameter")) {
        return;
    }
    const CLayerElement* element = QueriedElement(args);
    if (element == nullptr) {
        return;
    }
    // Distinct from an unknown id: the element is in the room but attached to no layer, so it gets
    // its own warning.
    if (element->layer == nullptr) {
        LayerRule_Warn("element is not on a valid layer");
        return;
    }
    result = RValue_MakeReal(element->layer->id);
}

BUILTIN_FUNCTION(F_LayerGetElementType)
{
    result = RValue_MakeReal(-1.0);
    if (!LayerRule_CountIs(argc, 1, "takes a single parameter")) {
        return;
    }
    if (const CLayerElement* element = QueriedElement(args)) {
        // This is the stored type word, while the listing above asks LayerElement_Kind.
        result = RValue_MakeReal(element->type);
    }
}

BUILTIN_FUNCTION(F_LayerElementMove)
{
    result = RValue_MakeReal(-1.0);
    if (!LayerRule_CountIs(argc, 2, "takes two parameters")) {
        return;
    }
    CLayerElement* element = QueriedElement(args);
    if (element == nullptr) {
        return;
    }
    // Not null at this point, because QueriedElement returns an element only after it has found
    // the room.
    CRoom* room = Layer_GetTargetRoom();
    CLayer* target = Layer_FindFromArg(room, args, 1);
    if (target == nullptr) {
        LayerRule_Warn("can't find target layer");
        return;
    }
    // A move to the element's own layer does nothing, which keeps its place in the list. The
    // result is -1 after a successful move too.
    if (element->layer != target) {
        MoveElement(room, element, target);
    }
}

BUILTIN_FUNCTION(F_LayerForceDrawDepth)
{
    if (!LayerRule_CountIs(argc, 2, "takes two parameters")) {
        return;
    }
    // Both values are stored on each call, so switching the forcing off still replaces the
    // remembered depth.
    g_LayerForceDepth = KVGetBool(args, 0);
    // The depth is read as an integer, so a fraction does not survive, and it is clamped before
    // being kept.
    g_LayerForcedDepth = Depth_Clamp(static_cast<float>(KVGetInt32(args, 1)));
}

BUILTIN_FUNCTION(F_LayerGetForcedDepth)
{
    // Answers with the clamped depth even while forcing is off; the flag has its own query.
    result = RValue_MakeReal(g_LayerForcedDepth);
}

BUILTIN_FUNCTION(F_LayerIsDrawDepthForced)
{
    result = RValue_MakeReal(g_LayerForceDepth ? 1.0 : 0.0);
}

BUILTIN_FUNCTION(F_LayerGetTargetRoom)
{
    result = RValue_MakeReal(Layer_GetTargetRoomIndex());
}

BUILTIN_FUNCTION(F_LayerResetTargetRoom)
{
    Layer_SetTargetRoomIndex(-1);
}
