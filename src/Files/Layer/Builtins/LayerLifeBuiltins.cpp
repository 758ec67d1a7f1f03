// LayerLifeBuiltins: layer_create, layer_destroy, layer_exists and layer_depth.
#include "Files/Layer/Builtins/LayerLifeBuiltins.h"

#include <cstdio>
#include <cstring>

#include "Files/Layer/CLayer.h"
#include "Files/Layer/LayerBuiltinRules.h"
#include "Files/Layer/LayerPools.h"
#include "Files/Layer/LayerRoom.h"
#include "Files/Layer/LayerScripts.h"
#include "Files/Run/RunInstances.h"

namespace {

// "_layer_" and up to eight hexadecimal digits with the terminator.
constexpr size_t kGeneratedNameBytes = 16;

// A UI-layer kind chosen by the name (a case-sensitive substring), else the ordinary kind.
int32_t KindForName(const char* name)
{
    if (std::strstr(name, "gui_gui_layer") != nullptr) {
        return LAYER_KIND_GUI_UI;
    }
    return std::strstr(name, "gui_layer") != nullptr ? LAYER_KIND_VIEW_UI : LAYER_KIND_ROOM;
}

bool OnDepthChangeList(const CInstance* instance)
{
    for (int32_t i = 0; i < Run_GetDepthChangeCount(); ++i) {
        if (Run_GetDepthChange(i) == instance) {
            return true;
        }
    }
    return false;
}

// The layer's instances take its depth; the run loop re-seats each once.
void MoveInstancesToDepth(const CLayer* layer)
{
    for (CLayerElement* element = layer->elements.first; element != nullptr; element = element->next) {
        if (LayerElement_Kind(element) != LAYER_ELEMENT_INSTANCE) {
            continue;
        }
        CInstance* instance = static_cast<CLayerInstanceElement*>(element)->instance;
        if (instance == nullptr) {
            continue;
        }
        instance->depth = static_cast<float>(layer->depth);
        // The list's own append does not look for the instance.
        if (!OnDepthChangeList(instance)) {
            Run_NoteDepthChange(instance);
        }
    }
}

}  // namespace

BUILTIN_FUNCTION(F_LayerCreate)
{
    result = Layer_MakeRef(-1);
    if (argc < 1) {
        VM_Error("%s() - must have at least 1 argument", RFunction_GetName());
        return;
    }
    const int32_t depth = KVGetInt32(args, 0);
    const char* name = argc >= 2 ? KVGetString(args, 1) : nullptr;
    CRoom* room = Layer_GetTargetRoom();
    CLayer* layer = Layer_Create(room, depth, name, LAYER_KIND_ROOM);
    if (name == nullptr) {
        char generated[kGeneratedNameBytes];
        std::snprintf(generated, sizeof generated, "%s_%x", "_layer", static_cast<unsigned>(layer->id));
        layer->name = String_Duplicate(generated);
    } else {
        // Placed as an ordinary layer first: a UI layer made here keeps that place.
        layer->kind = KindForName(name);
    }
    result = Layer_MakeRef(layer->id);
    if (room == nullptr) {
        // No room would ever free it: the id is spent, the record goes back.
        Layer_ReturnLayerRecord(layer);
    }
}

BUILTIN_FUNCTION(F_LayerDestroy)
{
    result = RValue_MakeReal(-1.0);
    if (!LayerRule_CountIs(argc, 1, "wrong number of arguments")) {
        return;
    }
    CRoom* room = Layer_GetTargetRoom();
    CLayer* layer = Layer_FindFromArg(room, args, 0);
    if (layer == nullptr) {
        LayerRule_Warn("layer not found in current room");
        return;
    }
    Layer_Destroy(room, layer->id);
}

BUILTIN_FUNCTION(F_LayerExists)
{
    result = RValue_MakeReal(0.0);
    if (!LayerRule_CountIs(argc, 1, "wrong number of arguments")) {
        return;
    }
    const bool found = Layer_FindFromArg(Layer_GetTargetRoom(), args, 0) != nullptr;
    result = RValue_MakeReal(found ? 1.0 : 0.0);
}

BUILTIN_FUNCTION(F_LayerDepth)
{
    result = RValue_MakeReal(-1.0);
    if (!LayerRule_CountIs(argc, 2, "wrong number of parameters")) {
        return;
    }
    CRoom* room = nullptr;
    CLayer* layer = LayerRule_FindTargetLayer(args, 0, &room);
    if (layer == nullptr) {
        return;
    }
    const int32_t depth = KVGetInt32(args, 1);
    if (layer->kind != LAYER_KIND_ROOM) {
        VM_Error("Can't set depth on a UI layer");
        return;
    }
    if (depth == layer->depth) {
        return;
    }
    Layer_SetDepth(room, layer, depth, false);
    MoveInstancesToDepth(layer);
}
