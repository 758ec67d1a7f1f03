// LayerBuiltinRules: what every layer built-in shares: its counts and messages, layer and element arguments.
#pragma once

#include <cstdint>

#include "Files/Code/Script.h"
#include "Files/Layer/LayerScripts.h"

class CLayer;
class CRoom;
struct CLayerElement;

// False after raising "<built-in>() - <message>" when the count differs; the built-in then returns
// with its preset result (also when errors are suppressed and the raise comes back).
bool LayerRule_CountIs(int argc, int expected, const char* message);
// The warning "<built-in>() - <message>\n".
void LayerRule_Warn(const char* message);

// The layer the argument names in the room: a string by name (ASCII case folded), anything else a
// layer handle whose type errors are raised (id -1, which no layer has, when they are suppressed).
// Null without a room.
CLayer* Layer_FindFromArg(CRoom* room, RValue* args, int index);
// The layer the argument names in the target room, with that room in *room: null without a room, and
// null after the warning "can't find specified layer" when the room has no such layer.
CLayer* LayerRule_FindTargetLayer(RValue* args, int index, CRoom** room);
// As LayerRule_FindTargetLayer, but a missing layer (or room) raises "could not find specified layer in
// current room".
CLayer* LayerRule_RequireTargetLayer(RValue* args, int index, CRoom** room);
// The element whose id the argument holds (read also without a room); null when the room has none.
CLayerElement* LayerRule_FindElement(CRoom* room, RValue* args, int index);
// As LayerRule_FindElement, but only an element whose kind word is exactly the family's: one
// waiting for removal carries the removal flag and is no longer the family's.
CLayerElement* LayerRule_FindFamilyElement(CRoom* room, RValue* args, int index, int32_t kind);

// As LayerRule_RequireTargetLayer with a whole error text of its own.
CLayer* LayerRule_RequireTargetLayerOr(RValue* args, int index, CRoom** room, const char* error);

// Whether the first element of the layer's own list with the id is of the kind (the room's id map
// is not asked, so an element of another layer is not found).
bool LayerRule_LayerHoldsElement(const CLayer* layer, int32_t id, int32_t kind);
// The id of the layer's first named element whose name equals the text (ASCII case folded) when it
// is of the kind; -1 when it is of another kind or none has the name.
int32_t LayerRule_NamedElementId(const CLayer* layer, const char* name, int32_t kind);

// The layer's element of the family named after the layer (ASCII case folded), unless the first
// element of that name is of another kind; else the family's last element on the layer; else null.
CLayerElement* LayerRule_ElementOfLayer(const CLayer* layer, int32_t kind);

// The tilemap the argument names in the target room (kind word exactly a tilemap's); with needsLayer
// only one that has an owning layer.
struct CLayerTilemapElement;
CLayerTilemapElement* LayerRule_FindTilemap(RValue* args, int index, bool needsLayer);

// Removes the element whose id the argument holds, of any kind: in a chosen room other than the one
// being run at once (an emptied dynamic layer goes, instances stay); in the room being run it is
// flagged and removed by the run loop after the current stage.
void LayerRule_DestroyElement(RValue* args, int index);

// Whether element removals in the target room happen at once: a room chosen as target that is not
// the one being run (in the room being run they wait for the end of the stage).
bool LayerRule_RemovesAtOnce(const CRoom* room);

// Whether the room is the one being run (elements of any other room get no run-time part and are
// removed at once).
bool LayerRule_IsRunningRoom(const CRoom* room);

// The family's element (kind word exactly the kind) the first argument names in the target room.
template <typename Element>
Element* LayerRule_FamilyElementFromArg(RValue* args, int32_t kind)
{
    return static_cast<Element*>(LayerRule_FindFamilyElement(Layer_GetTargetRoom(), args, 0, kind));
}

// The element setter pattern: the preset, exactly two arguments, then the store on the family's
// element only (silent when there is none).
template <typename Element, typename Store>
void LayerRule_SetField(RValue& result, int argc, RValue* args, int32_t kind, double preset, Store store)
{
    result = RValue_MakeReal(preset);
    if (!LayerRule_CountIs(argc, 2, "wrong number of arguments")) {
        return;
    }
    if (Element* element = LayerRule_FamilyElementFromArg<Element>(args, kind)) {
        store(*element, args);
    }
}

// The element getter pattern: the preset for a wrong count, else the not-found value unless the
// family's element is found, whose field the reader gives.
template <typename Element, typename Read>
void LayerRule_GetField(RValue& result, int argc, RValue* args, int32_t kind, const RValue& preset,
                        const RValue& notFound, Read read)
{
    result = preset;
    if (!LayerRule_CountIs(argc, 1, "wrong number of arguments")) {
        return;
    }
    result = notFound;
    if (const Element* element = LayerRule_FamilyElementFromArg<Element>(args, kind)) {
        read(*element, result);
    }
}
