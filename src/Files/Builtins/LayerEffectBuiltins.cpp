// The effect and layer-effect built-ins: effect objects made and configured, and layers' effect fields written and read.
#include "Files/Builtins/LayerEffectBuiltins.h"

#include "Files/Layer/CLayer.h"
#include "Files/Layer/Effects/EffectInfo.h"
#include "Files/Layer/Effects/EffectInstance.h"
#include "Files/Layer/Effects/EffectsManager.h"
#include "Files/Layer/LayerBuiltinRules.h"
#include "Files/Layer/LayerScripts.h"
#include "Files/Room/CRoom.h"

namespace {

// The layer the first argument names in the target room (with that room in *room), or null.
CLayer* EffectLayer(RValue* args, CRoom** room)
{
    *room = Layer_GetTargetRoom();
    // A null return covers both a missing room and a missing layer. Callers test the layer alone,
    // since a layer that was found implies that *room is set.
    return *room != nullptr ? Layer_FindFromArg(*room, args, 0) : nullptr;
}

// Raises the error itself, so a caller just returns on false and leaves the default it already put
// in result.
bool CountIs(int argc, int expected, const char* name)
{
    if (argc != expected) {
        VM_Error("%s() - wrong number of arguments", name);
        return false;
    }
    return true;
}

// The effect object of an argument, or null after the error "<name>() - <text>".
EffectInstance* EffectArgument(const RValue& value, const char* name, const char* text)
{
    EffectInstance* instance = EffectInstance_FromValue(value);
    if (instance == nullptr) {
        VM_Error("%s() - %s", name, text);
    }
    return instance;
}

// The two texts differ by arity: the first serves built-ins that take just the effect, the second
// those that take more after it.
constexpr const char* kOnlyParameter = "parameter should be an FX object";
constexpr const char* kFirstParameter = "first parameter should be an FX object";

}  // namespace

BUILTIN_FUNCTION(F_FxCreate)
{
    // -1 is stored before the checks, so a wrong count or an effect that could not be created both
    // give -1 to the script.
    Script_ReturnReal(result, -1.0);
    if (!CountIs(argc, 1, "fx_create")) {
        return;
    }
    const char* name = KVGetString(args, 0);
    if (EffectInstance* instance = g_EffectsManager.CreateEffect(name)) {
        RValue_SetObject(&result, instance);
    }
}

BUILTIN_FUNCTION(F_FxGetName)
{
    Script_ReturnReal(result, -1.0);
    if (!CountIs(argc, 1, "fx_get_name")) {
        return;
    }
    const EffectInstance* instance = EffectArgument(args[0], "fx_get_name", kOnlyParameter);
    // An effect object can be without info; the name then stays -1, a number and not a string.
    if (instance != nullptr && instance->info != nullptr) {
        RValue_SetString(&result, instance->info->name.c_str());
    }
}

BUILTIN_FUNCTION(F_FxGetParameterNames)
{
    Script_ReturnReal(result, -1.0);
    if (!CountIs(argc, 1, "fx_get_parameter_names")) {
        return;
    }
    // A bad argument has already been reported by EffectArgument, so the null case needs no branch
    // of its own.
    if (EffectInstance* instance = EffectArgument(args[0], "fx_get_parameter_names", kOnlyParameter)) {
        EffectInstance_GetParameterNames(instance, &result);
    }
}

BUILTIN_FUNCTION(F_FxGetParameter)
{
    Script_ReturnReal(result, -1.0);
    if (!CountIs(argc, 2, "fx_get_parameter")) {
        return;
    }
    EffectInstance* instance = EffectArgument(args[0], "fx_get_parameter", kFirstParameter);
    // The null test keeps the parameter name from being read when the effect argument was refused.
    // An unknown parameter that yields null leaves -1 without an error.
    const RValue* value = instance != nullptr ? EffectInstance_GetParameterRef(instance, KVGetString(args, 1)) : nullptr;
    if (value != nullptr) {
        RValue_Set(&result, value);
    }
}

BUILTIN_FUNCTION(F_FxGetParameters)
{
    Script_ReturnReal(result, -1.0);
    if (!CountIs(argc, 1, "fx_get_parameters")) {
        return;
    }
    if (EffectInstance* instance = EffectArgument(args[0], "fx_get_parameters", kOnlyParameter)) {
        EffectInstance_GetParameters(instance, &result);
    }
}

BUILTIN_FUNCTION(F_FxGetSingleLayer)
{
    // The default is 0 and not the -1 of the neighbouring getters, so a refused argument or an
    // absent member reads as false.
    Script_ReturnReal(result, 0.0);
    if (!CountIs(argc, 1, "fx_get_single_layer")) {
        return;
    }
    EffectInstance* instance = EffectArgument(args[0], "fx_get_single_layer", kOnlyParameter);
    const RValue* single = instance != nullptr ? EffectInstance_GetHostMember(instance, "tdAffectsSingleLayerOnly") : nullptr;
    if (single != nullptr && RValue_ToBool(single)) {
        Script_ReturnReal(result, 1.0);
    }
}

BUILTIN_FUNCTION(F_FxSetParameter)
{
    // Nothing later in this function writes result, so a successful call returns -1 too; the value
    // tells the script nothing about success.
    Script_ReturnReal(result, -1.0);
    // A lower bound instead of CountIs, because the values after the name may be one or many.
    if (argc < 3) {
        VM_Error("fx_set_parameter() - wrong number of arguments");
        return;
    }
    EffectInstance* instance = EffectArgument(args[0], "fx_set_parameter", kFirstParameter);
    if (instance == nullptr) {
        return;
    }
    const char* name = KVGetString(args, 1);
    // A single value is passed on as it is, not wrapped in an array of one.
    if (argc == 3) {
        EffectInstance_SetParameter(instance, name, &args[2]);
        return;
    }
    // More values make one array of them, in order.
    ScopedRValue values;
    RValue_SetNewArray(&values.value, GC_GetContextOrGlobal());
    // Runs from the last argument down, so no write goes past the index of the first one. With
    // five arguments, i = 4, 3, 2 fills elements 2, 1, 0, and the script's order is kept.
    for (int i = argc - 1; i >= 2; --i) {
        RValue_SetIndexed(&values.value, &args[i], nullptr, i - 2);
    }
    EffectInstance_SetParameter(instance, name, &values.value);
}

BUILTIN_FUNCTION(F_FxSetParameters)
{
    Script_ReturnReal(result, -1.0);
    if (!CountIs(argc, 2, "fx_set_parameters")) {
        return;
    }
    EffectInstance* instance = EffectArgument(args[0], "fx_set_parameters", kFirstParameter);
    if (instance == nullptr) {
        return;
    }
    // The kind is tested before obj is read, since obj has meaning just for object values. This
    // accepts any object, not a particular struct type.
    if (args[1].Kind() != KIND_OBJECT || args[1].obj == nullptr) {
        VM_Error("fx_set_parameters() - second parameter should be a parameter struct");
        return;
    }
    EffectInstance_SetParameters(instance, args[1].obj);
}

BUILTIN_FUNCTION(F_FxSetSingleLayer)
{
    Script_ReturnReal(result, -1.0);
    if (!CountIs(argc, 2, "fx_set_single_layer")) {
        return;
    }
    EffectInstance* instance = EffectArgument(args[0], "fx_set_single_layer", kFirstParameter);
    // An effect without a host is skipped silently: no error is raised and the flag is not stored.
    if (instance != nullptr && instance->host != nullptr) {
        // Reduced to one byte of 0 or 1 to match the EFFECT_PARAM_BOOL type and the count of 1
        // passed with it. F_FxGetSingleLayer reads the same member name, so the two strings must
        // stay equal.
        const uint8_t flag = KVGetBool(args, 1) ? 1 : 0;
        EffectInstance_SetParameterFromData(instance, "tdAffectsSingleLayerOnly", EFFECT_PARAM_BOOL, 1, &flag);
    }
}

BUILTIN_FUNCTION(F_LayerSetFx)
{
    Script_ReturnReal(result, -1.0);
    if (!CountIs(argc, 2, "layer_set_fx")) {
        return;
    }
    // Checked before the layer is looked up, so a wrong value is reported even when the layer does
    // not exist, and the layer keeps its old effect. An unset value does not pass; detaching is
    // done by layer_clear_fx.
    if (!EffectInstance_IsValue(args[1])) {
        VM_Error("layer_set_fx() - second parameter should be an FX object");
        return;
    }
    CRoom* room = nullptr;
    CLayer* layer = EffectLayer(args, &room);
    if (layer != nullptr) {
        layer->SetEffect(&args[1]);
        // The room keeps its own record of layers with effects, by id, so it has to be updated
        // along with the layer. Replacing an effect sends the same id again.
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
    // The field may hold something other than an effect, such as the undefined value
    // layer_clear_fx stores; the script then gets -1.
    if (layer != nullptr && EffectInstance_IsValue(layer->effect)) {
        RValue_Set(&result, &layer->effect);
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
        const RValue none = RValue_MakeUndefined();
        // Detaching goes through SetEffect with undefined instead of writing the field directly,
        // the same path that attaching takes.
        layer->SetEffect(&none);
        // Undoes the AddEffectLayer of F_LayerSetFx. It runs even when the layer had no effect, so
        // the id may not be in the room's record.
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
        // Changes just the switch: the effect object and the room's record stay, so enabling again
        // needs no new layer_set_fx.
        layer->effectEnabled = KVGetBool(args, 1) ? 1 : 0;
    }
}

BUILTIN_FUNCTION(F_LayerFxIsEnabled)
{
    // Unlike the other getters this defaults to 1, so a layer that cannot be found is reported as
    // enabled.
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
