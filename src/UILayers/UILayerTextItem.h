// UILayerTextItem: a text placed by a UI layer's layout, through a text element of its room layer.
#pragma once

#include "UILayers/UILayerElement.h"

namespace td::uilayer {

class UILayerTextItem : public UILayerElement {
public:
    // Copies the text.
    explicit UILayerTextItem(const TextItemData& data);
    ~UILayerTextItem() override;

    void Create(CLayer* layer, bool runEvents) override;
    YGSize Measure(YGNodeConstRef node, float availableWidth, float availableHeight) override;
    void ApplyLayout(const Rect& frame, const Rect& clip, bool clipped) override;
    void MoveOffset(float dx, float dy) override;
    void ToStruct(RValue* out) const override;
    const ElementFlexProperties& Flex() const override { return m_data.flex; }
    // The scaled size of the room element's text at the available width; (0, 0) without the element.
    YGSize MeasureText(float availableWidth);
    // layer_text_xscale / layer_text_yscale on a UI text: its own scale, applied at the next layout.
    void SetScaleX(float scale) { m_data.scaleX = scale; }
    void SetScaleY(float scale) { m_data.scaleY = scale; }

private:
    TextItemData m_data;
};

}  // namespace td::uilayer
