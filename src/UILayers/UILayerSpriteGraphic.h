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
    bool KeepsMeasure() const override;
    void ApplyLayout(const Rect& frame, const Rect& clip, bool clipped) override;
    void MoveOffset(float dx, float dy) override;
    void ToStruct(RValue* out) const override;
    const ElementFlexProperties& Flex() const override { return m_data.flex; }
    const SpriteGraphicData& Data() const { return m_data; }

    // What a measure reads of the sprite (its data's fields never change after construction).
    struct SpriteShape {
        bool found = false;
        int32_t width = 0, height = 0, xorigin = 0, yorigin = 0;
        bool operator==(const SpriteShape&) const = default;
    };

private:
    // What the last placement read and wrote.
    struct Placement {
        bool valid = false;
        const CLayerElement* element = nullptr;
        Rect frame;
        Rect clip;
        bool clipped = false;
        bool clipping = false;  // a clip rectangle was written
        float clipRect[4] = {};
        float offsetX = 0.0f, offsetY = 0.0f;
        SpriteShape shape;  // read only when stretching
        float x = 0.0f, y = 0.0f, xscale = 0.0f, yscale = 0.0f;
        float layoutRect[4] = {};
    };
    // Placing again in frame and clip would write what the element still holds.
    bool PlacementHolds(const CLayerSpriteElement* element, const Rect& frame, const Rect& clip, bool clipped) const;
    void NotePlacement(const CLayerSpriteElement* element, const Rect& frame, const Rect& clip, bool clipped);
    // The placement itself: anchor point, stretch, layout rectangle and clip.
    void PlaceAt(CLayerSpriteElement* element, const Rect& frame, const Rect& clip, bool clipped);

    SpriteGraphicData m_data;
    Placement m_placed;
    // The sprite as the last measure read it; none before the first.
    bool m_measured = false;
    SpriteShape m_measuredShape;
};

// The size of a sprite of the index scaled and rotated by angle around its scaled origin; (0, 0) without it.
YGSize UILayer_RotatedSpriteSize(int32_t spriteIndex, float scaleX, float scaleY, float angle);

}  // namespace td::uilayer
