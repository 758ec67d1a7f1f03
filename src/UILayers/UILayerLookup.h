// UILayerLookup: the game's UI layer list, its life with the rooms and the game, and the lookups the layer built-ins use.
#pragma once

#include <cstdint>

class CLayer;
class CRoom;

namespace td::uilayer {
class UILayer;
}

// Appends a built layer to the list (the chunk reader); the list owns it through its root node.
void UILayer_Append(td::uilayer::UILayer* layer);
int32_t UILayer_GetCount();
td::uilayer::UILayer* UILayer_GetAt(int32_t index);

// Room start: once per game, each listed layer gets its room layer (depths 1, 2, 3, ...) and the GUI
// and view layers are laid out.
void UILayer_CreateRoomLayers(CRoom* room);
// The same for the current room (a row of the stage table).
void UILayer_CreateCurrentRoomLayers();
// Game end: room layers destroyed, layers deleted with their nodes, the list emptied.
void UILayer_DestroyAll();

// The UI layer record owning the room layer, or the one of exactly that name (case-sensitive);
// null when there is none.
td::uilayer::UILayer* UILayer_FindByRoomLayer(const CLayer* layer);
td::uilayer::UILayer* UILayer_FindByName(const char* name);

// A found record's position offsets.
float UILayer_GetOffsetX(const td::uilayer::UILayer* record);
float UILayer_GetOffsetY(const td::uilayer::UILayer* record);
// Lays a found record out over {left, top, right, bottom} for the layer kind (2 view, 4 GUI).
void UILayer_Layout(td::uilayer::UILayer* record, const float* rect, int32_t kind);
// Every listed layer laid out over the rectangle for the kind (the drawing pass calls it per view
// with kind 2 and in the GUI pass with kind 4).
void UILayer_LayoutAll(const float* rect, int32_t kind);
// The rectangle {0, 0, w, h} view-space UI layers are laid out over outside the drawing: the first
// visible view's camera (else port) size, or the room's size; false without a current room.
bool UILayer_GetViewRect(float* out);
// The flex-panel handle of a found record's root node.
int32_t UILayer_GetFlexPanelHandle(const td::uilayer::UILayer* record);

// Sets a found record's position offsets.
void UILayer_SetOffsetX(td::uilayer::UILayer* record, float offset);
void UILayer_SetOffsetY(td::uilayer::UILayer* record, float offset);
// Lays a found record out again over its last viewport and kind.
void UILayer_Relayout(td::uilayer::UILayer* record);
// An element's UI item (the uiElement of a layer element): moves its offset, sets its scale.
void UILayer_MoveItemOffset(void* item, float dx, float dy);
void UILayer_SetItemScaleX(void* item, float scale);
void UILayer_SetItemScaleY(void* item, float scale);
