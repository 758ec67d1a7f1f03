// UILayerLookup: the UI layer list, its room layers' life, the finders and the layout entries.
#include "UILayers/UILayerLookup.h"

#include <cstring>
#include <vector>

#include "Files/Graphics/CCamera.h"
#include "Files/Graphics/CCameraManager.h"
#include "Files/Layer/CLayer.h"
#include "Files/Layer/GUIViewMatrices.h"
#include "Files/Room/CRoom.h"
#include "Files/Room/RoomView.h"
#include "Files/Run/RunInstances.h"
#include "Files/Support/Support_Assert.h"
#include "UILayers/FlexPanelNodes.h"
#include "UILayers/UILayer.h"
#include "UILayers/UILayerTextItem.h"

using td::uilayer::Rect;
using td::uilayer::UILayer;

namespace {

// Views a view rectangle is looked for in.
constexpr int32_t kViewsSearched = 8;

struct UILayerList {
    std::vector<UILayer*> layers;
    // Set by the first UILayer_CreateRoomLayers and cleared by UILayer_DestroyAll; in between,
    // further room starts leave the room layers alone.
    bool roomLayersCreated = false;
};

// The list is built on first use, so it exists whenever a caller reaches it, whatever the order of
// static initialisation.
UILayerList& List()
{
    static UILayerList list;
    return list;
}

// Reads exactly four floats in the order left, top, right, bottom; the caller's array must hold
// them all.
Rect ToRect(const float* r)
{
    return {r[0], r[1], r[2], r[3]};
}

}  // namespace

void UILayer_Append(UILayer* layer)
{
    List().layers.push_back(layer);
}

int32_t UILayer_GetCount()
{
    return static_cast<int32_t>(List().layers.size());
}

UILayer* UILayer_GetAt(int32_t index)
{
    const auto& layers = List().layers;
    return index >= 0 && index < UILayer_GetCount() ? layers[static_cast<size_t>(index)] : nullptr;
}

// The room argument is not used here; the view rectangle comes from Run_CurrentRoom, which should
// therefore be set before the call.
void UILayer_CreateRoomLayers(CRoom* /*room*/)
{
    UILayerList& list = List();
    if (list.roomLayersCreated) {
        return;
    }
    float gui[4] = {};
    float view[4] = {};
    // Both rectangles are fetched once for all layers. When one is unknown, layers of that type
    // still get their room layer but are not laid out here.
    const bool guiKnown = GUI_GetVisibleRect(gui);
    const bool viewKnown = UILayer_GetViewRect(view);
    int32_t depth = 1;
    for (UILayer* layer : list.layers) {
        // The room layer has to exist before Layout, because elements without a room element have
        // nothing to place. Depth follows list order, so the first layer appended gets 1.
        layer->CreateRoomLayer(depth++);
        if (layer->GetType() == td::uilayer::kUILayerTypeGUI && guiKnown) {
            layer->Layout(ToRect(gui), LAYER_KIND_GUI_UI);
        } else if (layer->GetType() == td::uilayer::kUILayerTypeView && viewKnown) {
            layer->Layout(ToRect(view), LAYER_KIND_VIEW_UI);
        }
    }
    list.roomLayersCreated = true;
}

void UILayer_DestroyAll()
{
    UILayerList& list = List();
    // All room layers are taken down in a pass of their own, while every UILayer is still alive.
    for (UILayer* layer : list.layers) {
        layer->DestroyRoomLayer();
    }
    // The layer goes with its nodes: a handle kept across a restart then names a deleted node.
    for (UILayer* layer : list.layers) {
        FlexPanel_DeleteNode(layer->GetNode(), true);
    }
    // The pointers dangle once the nodes are deleted, so the list is emptied before anything can
    // walk it again. Clearing the flag lets a restarted game build its room layers anew.
    list.layers.clear();
    list.roomLayersCreated = false;
}

UILayer* UILayer_FindByRoomLayer(const CLayer* layer)
{
    // Without this check a null argument would match a record that has no room layer.
    if (layer == nullptr) {
        return nullptr;
    }
    for (UILayer* record : List().layers) {
        if (record->GetRoomLayer() == layer) {
            return record;
        }
    }
    return nullptr;
}

UILayer* UILayer_FindByName(const char* name)
{
    if (name == nullptr) {
        return nullptr;
    }
    // Searched in list order, so of two layers with the same name the one appended first is found.
    for (UILayer* record : List().layers) {
        if (std::strcmp(record->GetName(), name) == 0) {
            return record;
        }
    }
    return nullptr;
}

float UILayer_GetOffsetX(const UILayer* record)
{
    SUPPORT_ASSERT(record != nullptr);
    return record->GetOffsetX();
}

float UILayer_GetOffsetY(const UILayer* record)
{
    SUPPORT_ASSERT(record != nullptr);
    return record->GetOffsetY();
}

void UILayer_Layout(UILayer* record, const float* rect, int32_t kind)
{
    SUPPORT_ASSERT(record != nullptr);
    record->Layout(ToRect(rect), kind);
}

// Passes the kind to every record without looking at its type, unlike UILayer_CreateRoomLayers,
// which picks by type.
void UILayer_LayoutAll(const float* rect, int32_t kind)
{
    for (UILayer* record : List().layers) {
        record->Layout(ToRect(rect), kind);
    }
}

// Starts from the room's size and lets one view replace it. In a 1366 by 768 room with view 0
// hidden and view 1 showing a 640 by 360 camera, the result is {0, 0, 640, 360}. On false, out is
// left untouched.
bool UILayer_GetViewRect(float* out)
{
    const CRoom* room = Run_CurrentRoom;
    if (room == nullptr) {
        return false;
    }
    float w = static_cast<float>(room->width);
    float h = static_cast<float>(room->height);
    // With views disabled the loop never runs and the room's size stands; hidden or null slots are
    // skipped.
    for (int32_t i = 0; room->viewsEnabled && i < kViewsSearched; ++i) {
        const RoomView* view = room->views[i];
        if (view == nullptr || !view->visible) {
            continue;
        }
        if (const CCamera* camera = g_CameraManager.GetCamera(view->cameraId)) {
            w = camera->GetViewWidth();
            h = camera->GetViewHeight();
        } else {
            w = static_cast<float>(view->portWidth);
            h = static_cast<float>(view->portHeight);
        }
        // The first visible view decides; later ones are not looked at.
        break;
    }
    out[0] = 0.0f;
    out[1] = 0.0f;
    out[2] = w;
    out[3] = h;
    return true;
}

int32_t UILayer_GetFlexPanelHandle(const UILayer* record)
{
    SUPPORT_ASSERT(record != nullptr);
    return FlexPanel_GetNodeIndex(record->GetNode());
}

void UILayer_SetOffsetX(UILayer* record, float offset)
{
    SUPPORT_ASSERT(record != nullptr);
    record->SetOffsetX(offset);
}

void UILayer_SetOffsetY(UILayer* record, float offset)
{
    SUPPORT_ASSERT(record != nullptr);
    record->SetOffsetY(offset);
}

// Accepts null and does nothing, while the other entries that take a record assert on it.
void UILayer_Relayout(UILayer* record)
{
    if (record != nullptr) {
        record->Layout(record->GetCachedViewport(), record->GetCachedLayerKind());
    }
}

// The untyped pointer is read back as a UILayerElement, so it must point to one. MoveOffset is
// virtual, so each kind of element shifts its own data.
void UILayer_MoveItemOffset(void* item, float dx, float dy)
{
    SUPPORT_ASSERT(item != nullptr);
    static_cast<td::uilayer::UILayerElement*>(item)->MoveOffset(dx, dy);
}

// Only text elements take a scale from the layer built-ins; it is applied at the next layout.
void UILayer_SetItemScaleX(void* item, float scale)
{
    // The dynamic cast gives null for any other kind of element, and the scale is then not set.
    auto* text = dynamic_cast<td::uilayer::UILayerTextItem*>(static_cast<td::uilayer::UILayerElement*>(item));
    SUPPORT_ASSERT(text != nullptr);
    if (text != nullptr) text->SetScaleX(scale);
}

void UILayer_SetItemScaleY(void* item, float scale)
{
    // Same check as for the x scale; the two axes are set independently.
    auto* text = dynamic_cast<td::uilayer::UILayerTextItem*>(static_cast<td::uilayer::UILayerElement*>(item));
    SUPPORT_ASSERT(text != nullptr);
    if (text != nullptr) text->SetScaleY(scale);
}

void UILayer_CreateCurrentRoomLayers()
{
    UILayer_CreateRoomLayers(Run_CurrentRoom);
}
