// UILayerLookup: the game's UI layer records as the layer built-ins reach them (none exist until the UI layers are built).
#pragma once

#include <cstdint>

class CLayer;

namespace td::uilayer {
class UILayer;
}

// The UI layer record owning the room layer, or the one of exactly that name (case-sensitive);
// null when there is none.
td::uilayer::UILayer* UILayer_FindByRoomLayer(const CLayer* layer);
td::uilayer::UILayer* UILayer_FindByName(const char* name);

// A found record's position offsets.
float UILayer_GetOffsetX(const td::uilayer::UILayer* record);
float UILayer_GetOffsetY(const td::uilayer::UILayer* record);
// Lays a found record out over {left, top, right, bottom} for the layer kind (2 view, 4 GUI).
void UILayer_Layout(td::uilayer::UILayer* record, const float* rect, int32_t kind);
// The current room's view rectangle the view-space UI layers are laid out over; false without one.
bool UILayer_GetViewRect(float* out);
// The flex-panel handle of a found record's root node.
int32_t UILayer_GetFlexPanelHandle(const td::uilayer::UILayer* record);

// Sets a found record's position offsets.
void UILayer_SetOffsetX(td::uilayer::UILayer* record, float offset);
void UILayer_SetOffsetY(td::uilayer::UILayer* record, float offset);
// Brings a found record's layout up to date, placing its elements.
void UILayer_Relayout(td::uilayer::UILayer* record);
// An element's UI item (the uiElement of a layer element): moves its offset, sets its scale.
void UILayer_MoveItemOffset(void* item, float dx, float dy);
void UILayer_SetItemScaleX(void* item, float scale);
void UILayer_SetItemScaleY(void* item, float scale);
