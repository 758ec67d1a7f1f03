// UILayerLookup: answers over the UI layer records, an empty list until the UI layers are built.
#include "UILayers/UILayerLookup.h"

#include "Files/Support/Support_Assert.h"

td::uilayer::UILayer* UILayer_FindByRoomLayer(const CLayer* /*layer*/)
{
    return nullptr;
}

td::uilayer::UILayer* UILayer_FindByName(const char* /*name*/)
{
    return nullptr;
}

// No record can be found yet, so none reaches the accessors below.
float UILayer_GetOffsetX(const td::uilayer::UILayer* record)
{
    SUPPORT_ASSERT(record == nullptr);
    return 0.0f;
}

float UILayer_GetOffsetY(const td::uilayer::UILayer* record)
{
    SUPPORT_ASSERT(record == nullptr);
    return 0.0f;
}

void UILayer_Layout(td::uilayer::UILayer* record, const float* /*rect*/, int32_t /*kind*/)
{
    SUPPORT_ASSERT(record == nullptr);
}

bool UILayer_GetViewRect(float* /*out*/)
{
    return false;
}

int32_t UILayer_GetFlexPanelHandle(const td::uilayer::UILayer* record)
{
    SUPPORT_ASSERT(record == nullptr);
    return -1;
}

void UILayer_SetOffsetX(td::uilayer::UILayer* record, float /*offset*/)
{
    SUPPORT_ASSERT(record == nullptr);
}

void UILayer_SetOffsetY(td::uilayer::UILayer* record, float /*offset*/)
{
    SUPPORT_ASSERT(record == nullptr);
}

void UILayer_Relayout(td::uilayer::UILayer* record)
{
    SUPPORT_ASSERT(record == nullptr);
}

// No layer element holds a UI item before the UI layers make them.
void UILayer_MoveItemOffset(void* item, float /*dx*/, float /*dy*/)
{
    SUPPORT_ASSERT(item == nullptr);
}

void UILayer_SetItemScaleX(void* item, float /*scale*/)
{
    SUPPORT_ASSERT(item == nullptr);
}

void UILayer_SetItemScaleY(void* item, float /*scale*/)
{
    SUPPORT_ASSERT(item == nullptr);
}
