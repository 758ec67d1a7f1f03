// UILayerElement: the abstract element of a UI-layer container and the placement rules its kinds share.
#pragma once

#include <cstdint>

#include "UILayers/UILayerRecords.h"

class CLayer;
class CLayerElement;
struct RValue;

namespace td::uilayer {

class UILayerElement {
public:
    UILayerElement(int32_t order) : m_order(order) {}
    virtual ~UILayerElement() = default;
    // Makes the element's room-layer counterpart on the layer; nothing when it already has one.
    virtual void Create(CLayer* layer, bool runEvents) = 0;
    // The element's natural size for the measure callback.
    virtual YGSize Measure(YGNodeConstRef node, float availableWidth, float availableHeight) = 0;
    // The sprite the element's last measure read, when the sprite's shape is all that measure read
    // that can change; false for kinds that read more, and before the first measure. A leaf whose
    // elements all measured sprites that are unchanged is not marked for measuring again.
    virtual bool LastMeasureRead(MeasuredSprite* out) const
    {
        (void)out;
        return false;
    }
    // Places the counterpart in its container's frame.
    virtual void ApplyLayout(const Rect& frame, const Rect& clip, bool clipped) = 0;
    // The offset from the anchor point (layer_*_x / layer_*_y move it).
    virtual void MoveOffset(float dx, float dy) = 0;
    // The element as a script struct (its kind's keys).
    virtual void ToStruct(RValue* out) const = 0;
    virtual const ElementFlexProperties& Flex() const = 0;

    int32_t GetOrder() const { return m_order; }
    void OffsetOrder(int32_t delta) { m_order += delta; }
    int32_t GetElementId() const { return m_elementId; }
    void SetElementId(int32_t id) { m_elementId = id; }
    // The counterpart in the current room, or null.
    CLayerElement* FindRoomElement() const;

protected:
    // Removes the counterpart from the current room (its instance too).
    void RemoveRoomElement();

    int32_t m_order;
    int32_t m_elementId = -1;
    // The record last found for m_elementId (the layout asks every frame).
    mutable CLayerElement* m_roomElement = nullptr;
};

// The point of frame f an anchor names, plus the element's offset (dx, dy); "Custom" and above: the offset.
void UILayer_AnchorPoint(const Rect& f, float dx, float dy, const ElementFlexProperties& flex, float* x, float* y);
// The keep-aspect rule on a measured size (nothing unless keepAspect with a stretch).
YGSize UILayer_KeepAspectMeasure(YGNodeConstRef node, float availableWidth, float availableHeight,
                                 const ElementFlexProperties& flex, YGSize measured);
// The stretch rule of sequence and sprite graphics: the size (w, h) of natural size (nw, nh) in a
// frame of fw x fh. A zero or non-finite natural size is returned unchanged (no division).
void UILayer_StretchSize(const ElementFlexProperties& flex, float nw, float nh, float fw, float fh, float* w,
                         float* h);
// True when value is finite and above zero: the only sizes divided by.
bool UILayer_IsUsableSize(float value);
// A float clamped into int32 (NaN gives 0).
int32_t UILayer_SaturateToInt(float value);
// Writes the clip rectangle of a room-layer element (allocated on first use).
void UILayer_SetClipRect(CLayerElement* element, const Rect& clip);

}  // namespace td::uilayer
