// LayerUIItemBuiltins: moving the UI item an element stands for, through its layer's layout.
#include "Files/Layer/Builtins/LayerUIItemBuiltins.h"

#include "Files/Layer/CLayer.h"
#include "UILayers/UILayerLookup.h"

// Turns an absolute coordinate into a relative shift of a UI item's offset, for elements that pass
// the test here.
bool LayerUIItem_Has(const CLayerElement* element)
{
    return element->layer != nullptr && element->layer->kind != LAYER_KIND_ROOM && element->uiElement != nullptr;
}

bool LayerUIItem_Move(CLayerElement* element, const float* position, RValue* args, int index, bool vertical)
{
    if (!LayerUIItem_Has(element)) {
        return false;
    }
    if (td::uilayer::UILayer* record = UILayer_FindByRoomLayer(element->layer)) {
        UILayer_Relayout(record);
    }
    // Read through the pointer only now, since the layout may have changed the field: at 100, an
    // argument of 130 shifts by 30.
    const float delta = KVGetFloat(args, index) - *position;
    UILayer_MoveItemOffset(element->uiElement, vertical ? 0.0f : delta, vertical ? delta : 0.0f);
    return true;
}
