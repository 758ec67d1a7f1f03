// RoomDrawEvents: draw events performed layer by layer, with the fast way for rooms without layer scripts.
#include "Files/Layer/RoomDrawEvents.h"

#include "Files/Graphics/CCameraManager.h"
#include "Files/Graphics/DrawClear.h"
#include "Files/Graphics/DrawDepth.h"
#include "Files/Graphics/Win32/Graphics_WindowM.h"
#include "Files/Graphics_API/DirectX11/Matrix.h"
#include "Files/Graphics_API/DirectX11/VertexBuilderM.h"
#include "Files/Layer/CLayer.h"
#include "Files/Layer/LayerPools.h"
#include "Files/Layer/LayerRoom.h"
#include "Files/Layer/LayerScripts.h"
#include "Files/Layer/LayerViewSpace.h"
#include "Files/Object/CObject.h"
#include "Files/Object/ObjectLists.h"
#include "Files/Room/CRoom.h"
#include "Files/Run/CurrentEvent.h"
#include "Files/Layer/Effects/EffectInstance.h"
#include "Files/Run/EventDispatch.h"
#include "Files/Run/RunInstances.h"
#include "Files/Script/ScriptCode.h"
#include "Files/Script/ScriptPerform.h"
#include "Files/Shader/CShader.h"

namespace {

// Instances that no draw event reaches: destroyed, deactivated or excluded.
constexpr uint32_t kNotDrawnFlags = INSTANCE_FLAG_DESTROYED | INSTANCE_FLAG_DEACTIVATED | INSTANCE_FLAG_EXCLUDED;

// Both the full walk and the single-instance way ask this before a handler runs, so they agree on
// which instances take part.
bool DrawEventReaches(const CInstance* instance, int32_t type, int32_t subtype)
{
    return instance->HasFlag(INSTANCE_FLAG_VISIBLE) && !instance->HasFlag(kNotDrawnFlags) &&
           instance->object != nullptr && instance->object->HasEvent(type, subtype);
}

// What the fast way found: no instance at all, exactly one, or several (the full walk decides).
struct FastWayResult {
    bool several = false;
    CInstance* single = nullptr;
};

// The listed objects' usable instances (not destroyed, not excluded), counted up to two.
FastWayResult FindByObjectLists(int32_t type, int32_t subtype)
{
    FastWayResult result;
    const int32_t count = ObjectLists_GetCount(type, subtype);
    const int32_t* entries = ObjectLists_GetEntries(type, subtype);
    // Two finds settle the question, so the search ends there: the break leaves the inner loop and
    // this condition the outer one.
    for (int32_t i = 0; i < count && !result.several; ++i) {
        const CObject* object = Object_Find(entries[i]);
        if (object == nullptr) {
            continue;
        }
        for (CObjectInstanceNode* node = object->ownInstances.first; node != nullptr; node = node->next) {
            CInstance* instance = node->instance;
            // Hidden and deactivated instances are still counted here; SingleInstance applies the
            // stricter DrawEventReaches test afterwards.
            if (instance == nullptr || instance->IsGone()) {
                continue;
            }
            if (result.single != nullptr) {
                result.several = true;
                break;
            }
            result.single = instance;
        }
    }
    return result;
}

// The clear the pre-draw pass owes before its first handler.
struct PendingClear {
    bool wanted = false;
    bool done = false;
};

// Clears at most once per pass, just before the first handler. The done flag is what
// Room_PerformPreDrawEvent returns, so a pass in which no handler ran reports false. Ordinary draw
// passes hand in null.
void ClearBeforeHandler(PendingClear* clear)
{
    if (clear != nullptr && clear->wanted && !clear->done) {
        GR_Draw_Clear(Window_GetColour());
        clear->done = true;
    }
}

// The layer's frame, hooks, shader, scripts and depth around its instances; pre-draw differs in
// which parts run.
struct LayerWalk {
    CRoom* room;
    int32_t type;
    int32_t subtype;
    bool preDraw;
    PendingClear* clear;
};

void BeginLayer(const LayerWalk& walk, CLayer* layer)
{
    // The view-space frame comes first so that the effect hook and the instances already draw
    // inside it. EndLayer takes the parts back in reverse order, and pre-draw leaves the frame out
    // on both sides.
    if (!walk.preDraw) {
        Layer_BeginViewSpaceDraw(layer);
    }
    Layer_RunEffectHook(layer, "layer_begin", walk.type, walk.subtype);
    Layer_SetShader(layer->shader);
}

void EndLayer(const LayerWalk& walk, CLayer* layer)
{
    // The reset precedes the end hook, so the hook does not run under the layer's shader. -1 means
    // the layer has none.
    if (layer->shader != -1) {
        Layer_ResetShader();
    }
    Layer_RunEffectHook(layer, "layer_end", walk.type, walk.subtype);
    if (!walk.preDraw) {
        Layer_EndViewSpaceDraw(layer);
    }
}

// Both ways send their events through here, which is what puts the pending clear ahead of the
// first handler.
void PerformFor(const LayerWalk& walk, CInstance* instance)
{
    ClearBeforeHandler(walk.clear);
    PerformEventGuarded(instance, instance, walk.type, walk.subtype);
}

// The instances of one layer; false when the layer went away meanwhile.
bool WalkInstances(const LayerWalk& walk, int32_t layerId, CLayer* layer)
{
    CLayerElement* element = layer->elements.first;
    while (element != nullptr) {
        // Read again on each round, since a handler may have run in between. On an ordinary room
        // layer the walk ends at the first element that is not an instance; on other kinds such
        // elements are skipped.
        const bool ordinary = layer->kind == LAYER_KIND_ROOM;
        if (LayerElement_Kind(element) != LAYER_ELEMENT_INSTANCE) {
            if (ordinary) {
                return true;
            }
            element = element->next;
            continue;
        }
        CInstance* instance = static_cast<CLayerInstanceElement*>(element)->instance;
        // On an ordinary layer a deactivated instance ends the walk too, so nothing listed behind
        // it is drawn in this pass.
        if (ordinary && instance != nullptr && instance->HasFlag(INSTANCE_FLAG_DEACTIVATED)) {
            return true;
        }
        if (instance == nullptr || !DrawEventReaches(instance, walk.type, walk.subtype)) {
            element = element->next;
            continue;
        }
        PerformFor(walk, instance);
        // The handler may have destroyed the layer. The id is looked up anew and the pointer
        // compared, so another layer found under the same id also counts as gone.
        if (Layer_FindByID(walk.room, layerId) != layer) {
            return false;
        }
        // The next element is found by id through the room instead of being remembered from before
        // the call, as the handler may have changed the list.
        element = Room_NextAfterCallback(walk.room, layerId, layer, element->id);
    }
    return true;
}

// Layer_RunScript ensures this instance before it performs a numbered script, so the answer may
// differ from one pass to the next.
bool LayerScriptsInUse()
{
    return Layer_GetScriptInstance() != nullptr;
}

void WalkLayer(const LayerWalk& walk, int32_t layerId, CLayer* layer)
{
    // Copied because the layer may no longer exist when the early returns below have to decide
    // whether to reset the shader.
    const int32_t shader = layer->shader;
    BeginLayer(walk, layer);
    // Decided once, so that the begin and end scripts run as a pair even if the script instance
    // appears in between. Pre-draw runs them without asking.
    const bool scripts = walk.preDraw || LayerScriptsInUse();
    if (scripts) {
        Layer_RunScript(layerId, layer->beginScript, walk.type, walk.subtype);
    }
    if (Layer_FindByID(walk.room, layerId) != layer) {
        // Its own script destroyed it: only the shader it set is taken back.
        if (shader != -1) {
            Layer_ResetShader();
        }
        return;
    }
    // Set after the begin script, so a depth the script gives the layer already counts for its
    // instances.
    if (!walk.preDraw) {
        Layer_ApplyDrawDepth(layer);
    }
    // False means the layer is gone, so EndLayer, which reads the layer, must not be called.
    if (!WalkInstances(walk, layerId, layer)) {
        if (shader != -1) {
            Layer_ResetShader();
        }
        return;
    }
    if (scripts) {
        Layer_RunScript(layerId, layer->endScript, walk.type, walk.subtype);
        if (Layer_FindByID(walk.room, layerId) != layer) {
            if (shader != -1) {
                Layer_ResetShader();
            }
            return;
        }
    }
    EndLayer(walk, layer);
}

void FullWay(const LayerWalk& walk, int32_t mask)
{
    // The ids are a snapshot: a handler may create or destroy layers without upsetting the loop. A
    // destroyed one is no longer found and is skipped, and a new one is not visited in this pass.
    for (const int32_t id : Room_LayerIds(walk.room)) {
        CLayer* layer = Layer_FindByID(walk.room, id);
        // Kinds are matched as bits: a layer of kind 2 is drawn with a mask of 2 or 3 and skipped
        // with 1. Pre-draw ignores the mask.
        if (layer == nullptr || !layer->visible || (!walk.preDraw && (layer->kind & mask) == 0)) {
            continue;
        }
        WalkLayer(walk, id, layer);
    }
}

// The one instance that has the event, drawn inside its layer's frame.
void SingleInstance(const LayerWalk& walk, CInstance* instance, int32_t mask)
{
    CLayer* layer = Layer_FindByID(walk.room, instance->layer);
    if (layer == nullptr || !layer->visible || (!walk.preDraw && (layer->kind & mask) == 0)) {
        return;
    }
    // Tested before the layer begins, so an instance that gets no event causes no effect hook,
    // shader change or clear.
    if (!DrawEventReaches(instance, walk.type, walk.subtype)) {
        return;
    }
    // Id and shader are copied because the handler may destroy the layer, after which its fields
    // cannot be read.
    const int32_t layerId = layer->id;
    const int32_t shader = layer->shader;
    BeginLayer(walk, layer);
    PerformFor(walk, instance);
    if (Layer_FindByID(walk.room, layerId) != layer) {
        if (shader != -1) {
            Layer_ResetShader();
        }
        return;
    }
    EndLayer(walk, layer);
}

void PerformPass(const LayerWalk& walk, int32_t mask)
{
    if (walk.room == nullptr) {
        return;
    }
    // Once layer scripts are in use, each visible layer has to be walked for their sake, even with
    // one instance or none to draw.
    if (!LayerScriptsInUse()) {
        const FastWayResult found = FindByObjectLists(walk.type, walk.subtype);
        // With no instance found the pass ends here, so no layer's effect hooks run either. Two or
        // more need the full walk, which puts them in layer order.
        if (!found.several) {
            if (found.single != nullptr) {
                SingleInstance(walk, found.single, mask);
            }
            return;
        }
    }
    FullWay(walk, mask);
}

void UseBounds(const float* bounds)
{
    // Null keeps the view bounds that are already set.
    if (bounds != nullptr) {
        GR_CopyViewBounds(bounds);
    }
}

}  // namespace

std::vector<int32_t> Room_LayerIds(const CRoom* room)
{
    std::vector<int32_t> ids;
    if (room == nullptr) {
        return ids;
    }
    // Clamped at zero because a negative count cast to size_t would ask for an enormous
    // reservation. The loop below goes by the links and not by this count.
    ids.reserve(static_cast<size_t>(room->layerCount > 0 ? room->layerCount : 0));
    // The order runs up the depths (UI layers first): drawing goes down them, the farthest layer
    // first and the UI layers over the room.
    for (const CLayer* layer = room->lastLayer; layer != nullptr; layer = layer->prev) {
        ids.push_back(layer->id);
    }
    return ids;
}

CLayerElement* Room_NextAfterCallback(CRoom* room, int32_t layerId, const CLayer* layer, int32_t elementId)
{
    if (Layer_FindByID(room, layerId) != layer) {
        return nullptr;
    }
    CLayer* holder = nullptr;
    CLayerElement* element = Layer_FindElement(room, elementId, &holder);
    // An element that was removed or moved to another layer gives null. For WalkInstances that
    // ends the layer, so the instances behind it are not reached in this pass.
    if (element == nullptr || holder != layer) {
        return nullptr;
    }
    return element->next;
}

void Room_PerformDrawEvent(const float* bounds, int32_t type, int32_t subtype, int32_t mask)
{
    UseBounds(bounds);
    PerformPass(LayerWalk{Run_CurrentRoom, type, subtype, false, nullptr}, mask);
}

bool Room_PerformPreDrawEvent(const float* bounds, int32_t type, int32_t subtype, bool clear)
{
    UseBounds(bounds);
    PendingClear pending{clear, false};
    // The mask of 0 has no effect, since the pre-draw walk does not test it.
    PerformPass(LayerWalk{Run_CurrentRoom, type, subtype, true, &pending}, 0);
    return pending.done;
}

void Layer_RunEffectHook(CLayer* layer, const char* name, int32_t type, int32_t subtype)
{
    // Only a layer whose effect is an effect object switched on for this frame.
    if (layer->effectActive == 0 || !EffectInstance_IsValue(layer->effect)) {
        return;
    }
    KVObjectBase* host = EffectInstance_GetFilterHost(layer->effect);
    if (host == nullptr) {
        return;
    }
    // The method may clear the layer's effect: the host is held by a copy while it runs.
    ScopedRValue held;
    RValue_Set(&held.value, &layer->effect);
    // The hook runs with the draw event and this layer's id as the current event, and the id is
    // also its single argument.
    const CurrentEventScope scope(CurrentEvent{type, subtype, layer->id});
    RValue layerId = RValue_MakeInt32(layer->id);
    FilterHost_CallMethod(host, name, 1, &layerId);
}

void Layer_RunScript(int32_t layerId, const RValue& script, int32_t type, int32_t subtype)
{
    const CurrentEventScope scope(CurrentEvent{type, subtype, layerId});
    ScopedRValue result;
    // A method object runs with the camera manager's script self and not with the layer script
    // instance. If there is no such self, nothing runs.
    if (script.Kind() == KIND_OBJECT) {
        if (CInstance* self = g_CameraManager.GetScriptSelf(); self != nullptr && script.obj != nullptr) {
            Method_CallSelf(self, &result.value, &script, 0, nullptr);
        }
        return;
    }
    // The conversion takes a pointer to a value it may write to, while the layer's script comes in
    // as const.
    RValue copy = script;
    const int32_t number = RValue_ToInt32(&copy);
    // Only script numbers run: below the script base they are script indexes.
    const int32_t scriptId = number < FUNCTION_ID_SCRIPT_BASE ? number + FUNCTION_ID_SCRIPT_BASE : number;
    // The sign is tested on the number as given: -1 would otherwise become the id just below the
    // script base. An id without a script is ignored.
    if (number < 0 || !Script_Exists(scriptId)) {
        return;
    }
    Layer_EnsureScriptInstance();
    CInstance* self = Layer_GetScriptInstance();
    SUPPORT_ASSERT(self != nullptr);
    // The flag and layer are taken back also when the script raises.
    struct ScriptLayerScope {
        CInstance* instance;
        ScriptLayerScope(CInstance* i, int32_t layer) : instance(i)
        {
            // While the script runs, its instance counts as being on the layer being drawn, so the
            // layer can be read from it.
            instance->instanceFlags |= INSTANCE_FLAG_ON_LAYER;
            instance->layer = layer;
        }
        ~ScriptLayerScope()
        {
            instance->instanceFlags &= ~INSTANCE_FLAG_ON_LAYER;
            instance->layer = -1;
        }
    } layerScope(self, layerId);
    // The script instance serves as both self and other, and the result is dropped when its scope
    // ends.
    Script_Perform(scriptId, self, self, 0, &result.value, nullptr);
}

void Layer_SetShader(int32_t shaderId)
{
    if (shaderId == -1) {
        return;
    }
    CShader* shader = Shader_Get(shaderId);
    if (shader == nullptr) {
        return;
    }
    // Vertices gathered so far belong to the previous shader and must be sent before the selection
    // changes.
    VertexBuilder_Flush();
    Shader_Select(shader);
    // Selecting does not yet apply the shader; applying is left out when the selection is the same
    // as before.
    if (Shader_SelectionChanged()) {
        Shader_Apply();
    }
}

void Layer_ResetShader()
{
    // Flushed first so that what the layer has drawn still goes out under its own shader.
    // Selecting null then takes that shader away.
    VertexBuilder_Flush();
    Shader_Select(nullptr);
    if (Shader_SelectionChanged()) {
        Shader_Apply();
    }
}

void Layer_ApplyDrawDepth(const CLayer* layer)
{
    // A forced depth replaces the depth of whichever layer is being drawn; otherwise the layer's
    // own depth is used.
    GR_SetDrawDepth(g_LayerForceDepth ? g_LayerForcedDepth : static_cast<float>(layer->depth));
}
