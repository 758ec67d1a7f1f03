// UILayerFlexPanel: a panel of a UI layer's tree, with the panel style it was read with.
#pragma once

#include "UILayers/UILayerContainer.h"

namespace td::uilayer {

class UILayerChild : public UILayerBase {};

// The panel style read from the game data; all zero for a panel made at run time.
struct PanelStyle {
    StyleValue width, height, minWidth, minHeight, maxWidth, maxHeight, left, right, top, bottom;
    uint32_t positionType = 0;
    uint32_t alignSelf = 0;
    StyleValue marginLeft, marginRight, marginTop, marginBottom;
    float flexGrow = 0.0f;
    float flexShrink = 0.0f;
};

class UILayerFlexPanel : public UILayerChild, public UILayerContainer {
public:
    UILayerFlexPanel(YGNodeRef node, bool clipContent) : UILayerContainer(node) { SetClipContent(clipContent); }
    bool IsRoot() const override { return false; }

    PanelStyle style;
};

}  // namespace td::uilayer
