// LayerVisibilityBuiltins: layer_set_target_room, layer_set_visible (with a UI layer's layout and activation) and layer_shader.
#include "Files/Layer/Builtins/LayerVisibilityBuiltins.h"

#include "Files/Layer/CLayer.h"
#include "Files/Layer/GUIViewMatrices.h"
#include "Files/Layer/LayerBuiltinRules.h"
#include "Files/Layer/LayerRoom.h"
#include "Files/Layer/LayerScripts.h"
#include "UILayers/UILayerLookup.h"

namespace {

// A UI layer just shown is laid out over the GUI space (its GUI kind) or the room's view.
void LayOutShownUILayer(const CLayer* layer)
{
    td::uilayer::UILayer* record = UILayer_FindByName(layer->name);
    if (record == nullptr) {
        return;
    }
    float rect[4] = {};
    const bool gui = layer->kind == LAYER_KIND_GUI_UI;
    const bool known = gui ? GUI_GetVisibleRect(rect) : UILayer_GetViewRect(rect);
    if (known) {
        UILayer_Layout(record, rect, gui ? LAYER_KIND_GUI_UI : LAYER_KIND_VIEW_UI);
    }
}

// A UI layer's instances follow its visibility at once, not through the run loop's lists.
void SetInstancesActive(const CLayer* layer, bool active)
{
    for (CLayerElement* element = layer->elements.first; element != nullptr; element = element->next) {
        if (LayerElement_Kind(element) != LAYER_ELEMENT_INSTANCE) {
            continue;
        }
        if (CInstance* instance = static_cast<CLayerInstanceElement*>(element)->instance) {
            if (active) {
                instance->Activate();
            } else {
                instance->Deactivate();
            }
        }
    }
}

}  // namespace

BUILTIN_FUNCTION(F_LayerSetTargetRoom)
{
    // Registered with one argument; a call without it changes nothing.
    if (argc >= 1) {
        Layer_SetTargetRoomIndex(KVGetInt32(args, 0));
    }
}

BUILTIN_FUNCTION(F_LayerSetVisible)
{
    result = RValue_MakeReal(-1.0);
    if (!LayerRule_CountIs(argc, 2, "wrong number of arguments")) {
        return;
    }
    CLayer* layer = Layer_FindFromArg(Layer_GetTargetRoom(), args, 0);
    if (layer == nullptr) {
        LayerRule_Warn("could not find specified layer in current room");
        return;
    }
    const bool visible = KVGetBool(args, 1);
    if (visible == (layer->visible != 0)) {
        return;
    }
    layer->visible = visible ? 1 : 0;
    if (layer->kind == LAYER_KIND_ROOM) {
        return;
    }
    if (visible) {
        LayOutShownUILayer(layer);
    }
    SetInstancesActive(layer, visible);
}

BUILTIN_FUNCTION(F_LayerShader)
{
    result = RValue_MakeReal(-1.0);
    if (!LayerRule_CountIs(argc, 2, "wrong number of arguments")) {
        return;
    }
    if (CLayer* layer = Layer_FindFromArg(Layer_GetTargetRoom(), args, 0)) {
        layer->shader = KVGetInt32(args, 1);
    }
}
