// LayerBuiltinRules: counts, messages and the resolution of layer and element arguments.
#include "Files/Layer/LayerBuiltinRules.h"

#include "Files/Layer/CLayer.h"
#include "Files/Layer/LayerElementLife.h"
#include "Files/Layer/LayerRoom.h"
#include "Files/Layer/LayerScripts.h"
#include "Files/Run/RunInstances.h"

bool LayerRule_CountIs(int argc, int expected, const char* message)
{
    if (argc == expected) {
        return true;
    }
    VM_Error("%s() - %s", RFunction_GetName(), message);
    return false;
}

void LayerRule_Warn(const char* message)
{
    VM_Warning("%s() - %s\n", RFunction_GetName(), message);
}

CLayer* Layer_FindFromArg(CRoom* room, RValue* args, int index)
{
    if (args[index].Kind() == KIND_STRING) {
        return Layer_FindByName(room, KVGetString(args, index));
    }
    // Layer ids have no upper bound: the reader only checks the kind.
    const int32_t id = KVGetRef(args, index, LAYER_REF_TAG, 0, nullptr, true, false);
    // The handle is read before the room plays a part, so an argument of the wrong kind is
    // reported even when room is null.
    return Layer_FindByID(room, id);
}

CLayer* LayerRule_FindTargetLayer(RValue* args, int index, CRoom** room)
{
    *room = Layer_GetTargetRoom();
    // Without a target room this returns before the argument is read, so neither a type error nor
    // the warning below is raised.
    if (*room == nullptr) {
        return nullptr;
    }
    CLayer* layer = Layer_FindFromArg(*room, args, index);
    if (layer == nullptr) {
        LayerRule_Warn("can't find specified layer");
    }
    return layer;
}

CLayer* LayerRule_RequireTargetLayer(RValue* args, int index, CRoom** room)
{
    *room = Layer_GetTargetRoom();
    // A null room is not stopped here. It runs through the lookup, finds no layer and so ends in
    // the same error as an unknown layer.
    CLayer* layer = Layer_FindFromArg(*room, args, index);
    if (layer == nullptr) {
        VM_Error("%s() - could not find specified layer in current room", RFunction_GetName());
    }
    // VM_Error can come back when errors are suppressed, so callers still have to test the result
    // for null.
    return layer;
}

CLayer* LayerRule_RequireTargetLayerOr(RValue* args, int index, CRoom** room, const char* error)
{
    *room = Layer_GetTargetRoom();
    CLayer* layer = Layer_FindFromArg(*room, args, index);
    if (layer == nullptr) {
        // The text goes in as an argument of "%s", so a percent sign in it is printed and not read
        // as a format.
        VM_Error("%s", error);
    }
    return layer;
}

bool LayerRule_LayerHoldsElement(const CLayer* layer, int32_t id, int32_t kind)
{
    for (const CLayerElement* element = layer->elements.first; element != nullptr; element = element->next) {
        if (element->id == id) {
            // The first match on the id settles the answer, and the search does not go on to a
            // later element of the right kind.
            return element->type == kind;
        }
    }
    return false;
}

int32_t LayerRule_NamedElementId(const CLayer* layer, const char* name, int32_t kind)
{
    for (const CLayerElement* element = layer->elements.first; element != nullptr; element = element->next) {
        if (element->name != nullptr && Layer_NamesEqual(element->name, name)) {
            return element->type == kind ? element->id : -1;
        }
    }
    return -1;
}

CLayerElement* LayerRule_FindElement(CRoom* room, RValue* args, int index)
{
    const int32_t id = KVGetInt32(args, index);
    return Layer_FindElement(room, id, nullptr);
}

CLayerElement* LayerRule_FindFamilyElement(CRoom* room, RValue* args, int index, int32_t kind)
{
    CLayerElement* element = LayerRule_FindElement(room, args, index);
    return element != nullptr && element->type == kind ? element : nullptr;
}

CLayerElement* LayerRule_ElementOfLayer(const CLayer* layer, int32_t kind)
{
    if (layer->name != nullptr) {
        for (CLayerElement* element = layer->elements.first; element != nullptr; element = element->next) {
            if (element->name == nullptr || !Layer_NamesEqual(element->name, layer->name)) {
                continue;
            }
            if (element->type == kind) {
                return element;
            }
            // Leaves only the search by name. If a layer "Bg" holds a sprite "bg" and then
            // tilemaps "t1" and "t2", a request for a tilemap stops at the sprite here and gets
            // "t2" from the backward walk below.
            break;
        }
    }
    for (CLayerElement* element = layer->elements.last; element != nullptr; element = element->prev) {
        if (element->type == kind) {
            return element;
        }
    }
    return nullptr;
}

CLayerTilemapElement* LayerRule_FindTilemap(RValue* args, int index, bool needsLayer)
{
    CLayerElement* element = LayerRule_FindFamilyElement(Layer_GetTargetRoom(), args, index, LAYER_ELEMENT_TILEMAP);
    if (element == nullptr || (needsLayer && element->layer == nullptr)) {
        return nullptr;
    }
    // The cast relies on the exact kind test in LayerRule_FindFamilyElement.
    return static_cast<CLayerTilemapElement*>(element);
}

void LayerRule_DestroyElement(RValue* args, int index)
{
    const int32_t id = KVGetInt32(args, index);
    CRoom* room = Layer_GetTargetRoom();
    if (LayerRule_RemovesAtOnce(room)) {
        Layer_RemoveElement(room, id, true, false, true);
        return;
    }
    Layer_DeferElementRemoval(Layer_FindElement(room, id, nullptr));
}

bool LayerRule_RemovesAtOnce(const CRoom* room)
{
    // Index -1 means no target room was chosen, and then the answer is false whatever room is
    // passed in.
    return Layer_GetTargetRoomIndex() != -1 && room != nullptr && !LayerRule_IsRunningRoom(room);
}

bool LayerRule_IsRunningRoom(const CRoom* room)
{
    // The null test matters when no room is running: a null room would otherwise equal a null
    // Run_CurrentRoom and count as running.
    return room != nullptr && room == Run_CurrentRoom;
}
