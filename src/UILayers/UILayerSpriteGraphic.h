// UILayerSpriteGraphic: a sprite placed by a UI layer's layout, through a sprite element of its room layer.
#pragma once

#include "UILayers/UILayerElement.h"

class CLayerSpriteElement;

namespace td::uilayer {

class UILayerSpriteGraphic : public UILayerElement {
public:
    explicit UILayerSpriteGraphic(const SpriteGraphicData& data) : UILayerElement(data.order), m_data(data) {}
    ~UILayerSpriteGraphic() override { RemoveRoomElement(); }

    void Create(CLayer* layer, bool runEvents) override;
    YGSize Measure(YGNodeConstRef node, float availableWidth, float availableHeight) override;
    bool LastMeasureRead(MeasuredSprite* out) const override;
    void ApplyLayout(const Rect& frame, const Rect& clip, bool clipped) override;
    void MoveOffset(float dx, float dy) override;
    void ToStruct(RValue* out) const override;
    const ElementFlexProperties& Flex() const override { return m_data.flex; }
    const SpriteGraphicData& Data() const { return m_data; }

private:
    // What the last placement read and wrote of what its frame alone does not give (the layout
    // rectangle and the clip follow from the frame and the clip given).
    struct Placement {
        const CLayerElement* element = nullptr;
        Rect frame;
        MeasuredSprite sprite;  // compared only when stretching
        float x = 0.0f, y = 0.0f, xscale = 0.0f, yscale = 0.0f;
        bool valid = false;
    };
    // Placing again in frame and clip would write what the element still holds.
    bool PlacementHolds(const CLayerSpriteElement* element, const Rect& frame, const Rect& clip, bool clipped) const;
    void NotePlacement(const CLayerSpriteElement* element, const Rect& frame);
    // The placement itself: anchor point, stretch, layout rectangle and clip.
    void PlaceAt(CLayerSpriteElement* element, const Rect& frame, const Rect& clip, bool clipped);
    // The clip rectangle a placement writes; false when it writes none.
    bool PlacementClip(const Rect& frame, const Rect& clip, bool clipped, Rect* out) const;

    // The fields every frame reads come first, so that a frame touches few of the object's lines.
    Placement m_placed;
    // The sprite as the last measure read it (its data's fields never change after construction).
    bool m_measured = false;
    MeasuredSprite m_measuredSprite;
    SpriteGraphicData m_data;
};

// The sprite of the index as a measure reads it now.
MeasuredSprite UILayer_ReadSprite(int32_t spriteIndex);
// The size of a sprite of the index scaled and rotated by angle around its scaled origin; (0, 0) without it.
YGSize UILayer_RotatedSpriteSize(int32_t spriteIndex, float scaleX, float scaleY, float angle);

}  // namespace td::uilayer
