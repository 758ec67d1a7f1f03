// LayerPropertyBuiltins: the property getters, layer_hspeed, the script slots and layer_get_flexpanel_node.
#include "Files/Layer/Builtins/LayerPropertyBuiltins.h"

#include "Files/Layer/CLayer.h"
#include "Files/Layer/LayerBuiltinRules.h"
#include "Files/Layer/LayerPools.h"
#include "Files/Layer/LayerRoom.h"
#include "Files/Layer/LayerScripts.h"
#include "Files/Graphics/ScriptReference.h"
#include "UILayers/UILayerLookup.h"

namespace {

// Layer properties are read and written for script through a few shared helpers. GetterLayer puts
// a preset in the result, checks the count and finds the layer in the target room, so a getter
// only overwrites the preset once it has a layer. The setters leave -1 in the result even when
// they succeed. Offsets depend on the layer's kind: a room layer holds its own, while other kinds
// go through a UI layer record. Script slots take an extra step after the store, making the
// instance that the scripts run with if there is none.
constexpr uint32_t kShaderRefTag = 0x01000008;
constexpr uint32_t kFlexPanelRefTag = 0x08000007;

// The getter pattern: the preset, the count, the layer (a warning when the getter has one); null
// when the built-in is done.
const CLayer* GetterLayer(RValue& result, const RValue& preset, int argc, RValue* args, const char* notFound)
{
    // Written before any check, so each early return leaves a defined answer.
    result = preset;
    if (!LayerRule_CountIs(argc, 1, "wrong number of arguments")) {
        return nullptr;
    }
    const CLayer* layer = Layer_FindFromArg(Layer_GetTargetRoom(), args, 0);
    // Getters that pass no text stay silent; the caller sees only the preset.
    if (layer == nullptr && notFound != nullptr) {
        LayerRule_Warn(notFound);
    }
    return layer;
}

// A UI layer keeps its position in its UI layer record; one made by layer_create has none.
double LayerOffset(const CLayer* layer, bool vertical)
{
    // Only room layers use their own x and y. For other kinds those members are not consulted, so
    // changing them directly would not show up in layer_get_x or layer_get_y.
    if (layer->kind == LAYER_KIND_ROOM) {
        return vertical ? layer->y : layer->x;
    }
    const td::uilayer::UILayer* record = UILayer_FindByRoomLayer(layer);
    // The same 0 that the two callers preset for a layer that is not found.
    if (record == nullptr) {
        return 0.0;
    }
    return vertical ? UILayer_GetOffsetY(record) : UILayer_GetOffsetX(record);
}

// layer_x and layer_y: a room layer's own offset; a UI layer's lies in its record (none owning the
// layer: nothing changes).
void SetOffset(RValue& result, int argc, RValue* args, bool vertical)
{
    // The answer for success as well as failure; nothing below changes it.
    result = RValue_MakeReal(-1.0);
    if (!LayerRule_CountIs(argc, 2, "wrong number of arguments")) {
        return;
    }
    CLayer* layer = Layer_FindFromArg(Layer_GetTargetRoom(), args, 0);
    if (layer == nullptr) {
        return;
    }
    if (layer->kind == LAYER_KIND_ROOM) {
        (vertical ? layer->y : layer->x) = KVGetFloat(args, 1);
        return;
    }
    td::uilayer::UILayer* record = UILayer_FindByRoomLayer(layer);
    if (record == nullptr) {
        return;
    }
    if (vertical) {
        UILayer_SetOffsetY(record, KVGetFloat(args, 1));
    } else {
        UILayer_SetOffsetX(record, KVGetFloat(args, 1));
    }
}

// Shared by both script slots, with begin choosing the slot. The order is find the layer, check
// the reference, store it, then prepare the script instance.
void SetScript(RValue& result, int argc, RValue* args, bool begin)
{
    result = RValue_MakeReal(-1.0);
    if (!LayerRule_CountIs(argc, 2, "wrong number of arguments")) {
        return;
    }
    CLayer* layer = Layer_FindFromArg(Layer_GetTargetRoom(), args, 0);
    if (layer == nullptr) {
        return;
    }
    // Raised after the layer was found; with errors suppressed the value is stored all the same.
    if (!Script_IsReference(args[1])) {
        VM_Error("%s :: invalid script reference", RFunction_GetName());
    }
    if (begin) {
        Layer_SetBeginScript(layer, &args[1]);
    } else {
        Layer_SetEndScript(layer, &args[1]);
    }
    // Asked after the store because it reads the slot just written. Storing a value that leaves
    // nothing to run therefore creates no instance.
    const bool runnable = begin ? Layer_HasBeginScript(layer) : Layer_HasEndScript(layer);
    // The getter takes no layer, so one instance serves them all and is made when the first
    // runnable script is set.
    if (runnable && Layer_GetScriptInstance() == nullptr) {
        Layer_EnsureScriptInstance();
    }
}

void GetScript(RValue& result, int argc, RValue* args, bool begin)
{
    // The preset is a script reference with index -1, so a missing layer still answers with a
    // value of the script type.
    if (const CLayer* layer = GetterLayer(result, RValue_MakeRef(VM_SCRIPT_REF_TAG, -1), argc, args, nullptr)) {
        // The slot's value is passed on as it is, whatever it holds, and replaces the preset.
        RValue_Set(&result, begin ? &layer->beginScript : &layer->endScript);
    }
}

}  // namespace

BUILTIN_FUNCTION(F_LayerGetDepth)
{
    if (const CLayer* layer = GetterLayer(result, RValue_MakeReal(-1.0), argc, args, "layer not found in current room")) {
        result = RValue_MakeReal(layer->depth);
    }
}

BUILTIN_FUNCTION(F_LayerGetName)
{
    // This one does its own checks instead of using GetterLayer, because the layer is found
    // through the LayerRule lookup, which also hands back the room.
    result = RValue_MakeReal(-1.0);
    if (!LayerRule_CountIs(argc, 1, "takes a layer name or ID")) {
        return;
    }
    CRoom* room = nullptr;
    const CLayer* layer = LayerRule_FindTargetLayer(args, 0, &room);
    if (layer == nullptr) {
        return;
    }
    // A layer may have no name. The null is replaced here so that a layer that was found answers
    // with a string, and the number -1 is left to mean failure.
    Script_ReturnString(result, layer->name != nullptr ? layer->name : "");
}

BUILTIN_FUNCTION(F_LayerGetX)
{
    if (const CLayer* layer = GetterLayer(result, RValue_MakeReal(0.0), argc, args, nullptr)) {
        result = RValue_MakeReal(LayerOffset(layer, false));
    }
}

BUILTIN_FUNCTION(F_LayerGetY)
{
    if (const CLayer* layer = GetterLayer(result, RValue_MakeReal(0.0), argc, args, nullptr)) {
        result = RValue_MakeReal(LayerOffset(layer, true));
    }
}

BUILTIN_FUNCTION(F_LayerGetHSpeed)
{
    if (const CLayer* layer = GetterLayer(result, RValue_MakeReal(0.0), argc, args, nullptr)) {
        result = RValue_MakeReal(layer->hspeed);
    }
}

BUILTIN_FUNCTION(F_LayerGetVSpeed)
{
    if (const CLayer* layer = GetterLayer(result, RValue_MakeReal(0.0), argc, args, nullptr)) {
        result = RValue_MakeReal(layer->vspeed);
    }
}

BUILTIN_FUNCTION(F_LayerHSpeed)
{
    result = RValue_MakeReal(-1.0);
    if (!LayerRule_CountIs(argc, 2, "wrong number of arguments")) {
        return;
    }
    if (CLayer* layer = Layer_FindFromArg(Layer_GetTargetRoom(), args, 0)) {
        // The speed is stored without a range check, and the result stays -1 whether or not a
        // layer was found.
        layer->hspeed = KVGetFloat(args, 1);
    }
}

BUILTIN_FUNCTION(F_LayerVSpeed)
{
    result = RValue_MakeReal(-1.0);
    if (!LayerRule_CountIs(argc, 2, "wrong number of arguments")) {
        return;
    }
    // Whatever the layer's kind.
    if (CLayer* layer = Layer_FindFromArg(Layer_GetTargetRoom(), args, 0)) {
        layer->vspeed = KVGetFloat(args, 1);
    }
}

BUILTIN_FUNCTION(F_LayerX)
{
    SetOffset(result, argc, args, false);
}

BUILTIN_FUNCTION(F_LayerY)
{
    SetOffset(result, argc, args, true);
}

BUILTIN_FUNCTION(F_LayerGetVisible)
{
    const char* notFound = "could not find specified layer in current room";
    if (const CLayer* layer = GetterLayer(result, RValue_MakeReal(0.0), argc, args, notFound)) {
        // Any non-zero flag becomes exactly 1. A missing layer also answers 0, like a hidden one,
        // so the warning text is what tells the two apart.
        result = RValue_MakeReal(layer->visible != 0 ? 1.0 : 0.0);
    }
}

BUILTIN_FUNCTION(F_LayerGetType)
{
    // Checked like its siblings: any other count reads nothing.
    if (const CLayer* layer = GetterLayer(result, RValue_MakeReal(-1.0), argc, args, nullptr)) {
        // The raw kind number, the same member that decides where the offsets are kept.
        result = RValue_MakeReal(layer->kind);
    }
}

BUILTIN_FUNCTION(F_LayerGetShader)
{
    if (const CLayer* layer = GetterLayer(result, RValue_MakeRef(kShaderRefTag, -1), argc, args, nullptr)) {
        // A layer whose shader index is -1 gives the same reference as a missing layer.
        result = RValue_MakeRef(kShaderRefTag, layer->shader);
    }
}

BUILTIN_FUNCTION(F_LayerGetScriptBegin)
{
    GetScript(result, argc, args, true);
}

BUILTIN_FUNCTION(F_LayerGetScriptEnd)
{
    GetScript(result, argc, args, false);
}

BUILTIN_FUNCTION(F_LayerScriptBegin)
{
    SetScript(result, argc, args, true);
}

BUILTIN_FUNCTION(F_LayerScriptEnd)
{
    SetScript(result, argc, args, false);
}

BUILTIN_FUNCTION(F_LayerGetFlexpanelNode)
{
    result = RValue_MakeUndefined();
    // The one built-in of the family that goes on when the error is suppressed.
    if (!LayerRule_CountIs(argc, 1, "wrong number of arguments") && argc < 1) {
        return;
    }
    // Searched by name among the UI layers, so the target room plays no part, unlike in the other
    // getters here. Without a match the result stays undefined.
    if (const td::uilayer::UILayer* record = UILayer_FindByName(KVGetString(args, 0))) {
        result = RValue_MakeRef(kFlexPanelRefTag, UILayer_GetFlexPanelHandle(record));
    }
}
