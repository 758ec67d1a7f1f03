// The layer-effect built-ins: each checks its count, finds its layer in the target room and writes or reads the layer's effect fields.
#include "Files/Function/LayerEffectBuiltins.h"

#include "Files/Layer/CLayer.h"
#include "Files/Layer/LayerBuiltinRules.h"
#include "Files/Layer/LayerScripts.h"
#include "Files/Room/CRoom.h"
#include "Files/Shader/EffectInstance.h"

namespace {

// The layer the first argument names in the target room (with that room in *room), or null.
CLayer* EffectLayer(RValue* args, CRoom** room)
{
    *room = Layer_GetTargetRoom();
    // The lookup runs only once a room is known, so a non-null layer also means *room is non-null.
    // The callers test just the layer before they use the room.
    return *room != nullptr ? Layer_FindFromArg(*room, args, 0) : nullptr;
}

// Reports any count but the exact one; callers must return on false before they read further
// arguments.
bool CountIs(int argc, int expected, const char* name)
{
    if (argc != expected) {
        VM_Error("%s() - wrong number of arguments", name);
        return false;
    }
    return true;
}

}  // namespace

BUILTIN_FUNCTION(F_LayerSetFx)
{
    // Set before any check, so each early return leaves -1; success leaves it too.
    Script_ReturnReal(result, -1.0);
    if (!CountIs(argc, 2, "layer_set_fx")) {
        return;
    }
    // Tested before the layer lookup, so a wrong value raises an error even when the layer is
    // missing, while a missing layer alone passes silently.
    if (!EffectInstance_IsValue(args[1])) {
        VM_Error("layer_set_fx() - second parameter should be an FX object");
        return;
    }
    CRoom* room = nullptr;
    CLayer* layer = EffectLayer(args, &room);
    if (layer != nullptr) {
        layer->SetEffect(&args[1]);
        // The room tracks effect layers by id; F_LayerClearFx removes the same id, so the two must
        // stay in step.
        room->AddEffectLayer(static_cast<uint32_t>(layer->id));
    }
}

BUILTIN_FUNCTION(F_LayerGetFx)
{
    Script_ReturnReal(result, -1.0);
    if (!CountIs(argc, 1, "layer_get_fx")) {
        return;
    }
    CRoom* room = nullptr;
    const CLayer* layer = EffectLayer(args, &room);
    // A layer whose field holds no effect object keeps the -1 set above.
    if (layer != nullptr && EffectInstance_IsValue(layer->effect)) {
        RValue_Assign(&result, &layer->effect);
    }
}

BUILTIN_FUNCTION(F_LayerClearFx)
{
    Script_ReturnReal(result, -1.0);
    if (!CountIs(argc, 1, "layer_clear_fx")) {
        return;
    }
    CRoom* room = nullptr;
    CLayer* layer = EffectLayer(args, &room);
    if (layer != nullptr) {
        // Undefined goes straight to SetEffect, since F_LayerSetFx would refuse it.
        const RValue none = RValue_MakeUndefined();
        layer->SetEffect(&none);
        room->RemoveEffectLayer(static_cast<uint32_t>(layer->id));
    }
}

BUILTIN_FUNCTION(F_LayerEnableFx)
{
    Script_ReturnReal(result, -1.0);
    if (!CountIs(argc, 2, "layer_enable_fx")) {
        return;
    }
    CRoom* room = nullptr;
    CLayer* layer = EffectLayer(args, &room);
    if (layer != nullptr) {
        layer->effectEnabled = KVGetBool(args, 1) ? 1 : 0;
    }
}

BUILTIN_FUNCTION(F_LayerFxIsEnabled)
{
    // The fallback here is 1, so a missing layer reads as enabled.
    Script_ReturnReal(result, 1.0);
    if (!CountIs(argc, 1, "layer_fx_is_enabled")) {
        return;
    }
    CRoom* room = nullptr;
    const CLayer* layer = EffectLayer(args, &room);
    if (layer != nullptr) {
        Script_ReturnReal(result, layer->effectEnabled != 0 ? 1.0 : 0.0);
    }
}
