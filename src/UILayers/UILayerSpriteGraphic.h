// UILayerSpriteGraphic: a sprite placed by a UI layer's layout, through a sprite element of its room layer.
#pragma once

#include "UILayers/UILayerElement.h"

namespace td::uilayer {

class UILayerSpriteGraphic : public UILayerElement {
public:
    explicit UILayerSpriteGraphic(const SpriteGraphicData& data) : UILayerElement(data.order), m_data(data) {}
    ~UILayerSpriteGraphic() override { RemoveRoomElement(); }

    void Create(CLayer* layer, bool runEvents) override;
    YGSize Measure(YGNodeConstRef node, float availableWidth, float availableHeight) override;
    void ApplyLayout(const Rect& frame, const Rect& clip, bool clipped) override;
    void MoveOffset(float dx, float dy) override;
    void ToStruct(RValue* out) const override;
    const ElementFlexProperties& Flex() const override { return m_data.flex; }
    const SpriteGraphicData& Data() const { return m_data; }

private:
    SpriteGraphicData m_data;
};

// The size of a sprite of the index scaled and rotated by angle around its scaled origin; (0, 0) without it.
YGSize UILayer_RotatedSpriteSize(int32_t spriteIndex, float scaleX, float scaleY, float angle);

}  // namespace td::uilayer
