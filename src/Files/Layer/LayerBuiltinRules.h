// LayerBuiltinRules: what every layer built-in shares: its counts and messages, layer and element arguments.
#pragma once

#include <cstdint>

#include "Files/Code/Script.h"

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

// Whether the room is the one being run (elements of any other room get no run-time part and are
// removed at once).
bool LayerRule_IsRunningRoom(const CRoom* room);
