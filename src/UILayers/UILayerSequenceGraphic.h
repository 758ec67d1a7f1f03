// UILayerSequenceGraphic: a sequence placed by a UI layer's layout, through a sequence element of its room layer.
#pragma once

#include "UILayers/UILayerElement.h"

namespace td::uilayer {

class UILayerSequenceGraphic : public UILayerElement {
public:
    explicit UILayerSequenceGraphic(const SequenceGraphicData& data) : UILayerElement(data.order), m_data(data) {}
    ~UILayerSequenceGraphic() override { RemoveRoomElement(); }

    void Create(CLayer* layer, bool runEvents) override;
    YGSize Measure(YGNodeConstRef node, float availableWidth, float availableHeight) override;
    void ApplyLayout(const Rect& frame, const Rect& clip, bool clipped) override;
    void MoveOffset(float dx, float dy) override;
    void ToStruct(RValue* out) const override;
    const ElementFlexProperties& Flex() const override { return m_data.flex; }

private:
    SequenceGraphicData m_data;
};

}  // namespace td::uilayer
