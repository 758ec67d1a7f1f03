// UILayerElement: the counterpart lookups and the anchor, keep-aspect and stretch rules of UI-layer elements.
#include "UILayers/UILayerElement.h"

#include <cmath>
#include <limits>

#include "Files/Layer/LayerElements.h"
#include "Files/Layer/LayerRoom.h"
#include "Files/Run/RunInstances.h"
#include "Platform/MemoryManager.h"

namespace td::uilayer {

namespace {

// Anchors 0..8 form a 3 x 3 grid; columns and rows pick start, middle or end of the frame.
constexpr uint32_t kAnchorColumns = 3;
constexpr uint32_t kAnchorGridCells = 9;

// The end is inclusive, hence the added 1: a frame from 10 to 109 is 100 wide and its middle is 10
// + 100 * 0.5 = 60.
float GridCoordinate(uint32_t cell, float start, float end)
{
    if (cell == 0) return start;
    if (cell == 1) return start + (end - start + 1.0f) * 0.5f;
    return end;
}

}  // namespace

CLayerElement* UILayerElement::FindRoomElement() const
{
    if (m_elementId == -1) {
        return nullptr;
    }
    // Element records are pooled, never freed, and reset when given back: a kept record that still
    // carries this id and points back here is the element.
    if (m_roomElement != nullptr && m_roomElement->id == m_elementId && m_roomElement->uiElement == this) {
        return m_roomElement;
    }
    // A failed search stores null, so the next call searches again instead of remembering the
    // miss.
    m_roomElement = Run_CurrentRoom != nullptr ? Layer_FindElement(Run_CurrentRoom, m_elementId, nullptr) : nullptr;
    return m_roomElement;
}

void UILayerElement::RemoveRoomElement()
{
    if (CLayerElement* element = FindRoomElement()) {
        // The back pointer goes first, so the record no longer refers to this element while the
        // layer removes it.
        element->uiElement = nullptr;
        Layer_RemoveElement(Run_CurrentRoom, m_elementId, false, true, true);
    }
    // The id is cleared even when no counterpart was found, which also stops FindRoomElement from
    // using the kept record.
    m_elementId = -1;
}

// Inside the grid the remainder picks the column and the quotient the row: anchor 5 is column 2,
// row 1, the middle of the right edge.
void UILayer_AnchorPoint(const Rect& f, float dx, float dy, const ElementFlexProperties& flex, float* x, float* y)
{
    if (flex.anchor >= kAnchorGridCells) {
        *x = dx;
        *y = dy;
        return;
    }
    *x = GridCoordinate(flex.anchor % kAnchorColumns, f.left, f.right) + dx;
    *y = GridCoordinate(flex.anchor / kAnchorColumns, f.top, f.bottom) + dy;
}

YGSize UILayer_KeepAspectMeasure(YGNodeConstRef node, float availableWidth, float availableHeight,
                                 const ElementFlexProperties& flex, YGSize measured)
{
    if (!flex.keepAspect || !(flex.stretchWidth || flex.stretchHeight)) {
        return measured;
    }
    if (!UILayer_IsUsableSize(measured.width) || !UILayer_IsUsableSize(measured.height)) {
        return measured;  // no aspect to keep
    }
    // A measured 200 x 100 has aspect 2. With a set width and 300 available, the height becomes
    // 150 and the measured width stays 200. The height is looked at only when the width is auto,
    // and with both auto nothing changes.
    const float aspect = measured.width / measured.height;
    if (YGNodeStyleGetWidth(node).unit != YGUnitAuto) {
        measured.height = std::fabs(availableWidth / aspect);
    } else if (YGNodeStyleGetHeight(node).unit != YGUnitAuto) {
        measured.width = std::fabs(aspect * availableHeight);
    }
    return measured;
}

void UILayer_StretchSize(const ElementFlexProperties& flex, float nw, float nh, float fw, float fh, float* w,
                         float* h)
{
    *w = flex.stretchWidth ? fw : nw;
    *h = flex.stretchHeight ? fh : nh;
    if (!flex.keepAspect || !UILayer_IsUsableSize(nw) || !UILayer_IsUsableSize(nh)) {
        return;
    }
    // With both stretches the result fits inside the frame: 200 x 100 in a 300 x 100 frame first
    // gets width 300, which exceeds 100 * 2, so it becomes 200 x 100. In a 100 x 100 frame it
    // becomes 100 x 50. With one stretch, the other side follows from the aspect.
    const float aspect = nw / nh;
    if (!flex.stretchHeight) {
        *h = *w / aspect;
    } else if (!flex.stretchWidth || *w > *h * aspect) {
        *w = *h * aspect;
    } else {
        *h = *w / aspect;
    }
}

bool UILayer_IsUsableSize(float value)
{
    return std::isfinite(value) && value > 0.0f;
}

int32_t UILayer_SaturateToInt(float value)
{
    if (std::isnan(value)) return 0;
    // The largest int32 rounds up to 2147483648 as a float, so the comparison must include
    // equality. Casting a value outside the range would be undefined behaviour.
    if (value >= static_cast<float>(std::numeric_limits<int32_t>::max())) return std::numeric_limits<int32_t>::max();
    if (value <= static_cast<float>(std::numeric_limits<int32_t>::min())) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(value);
}

void UILayer_SetClipRect(CLayerElement* element, const Rect& clip)
{
    // Four floats, kept by the element once made.
    if (element->clipRect == nullptr) {
        // The block is allocated once and rewritten in place by later layouts.
        element->clipRect = static_cast<float*>(MEMORY_ALLOC(sizeof(float) * 4));
    }
    element->clipRect[0] = clip.left;
    element->clipRect[1] = clip.top;
    element->clipRect[2] = clip.right;
    element->clipRect[3] = clip.bottom;
}

}  // namespace td::uilayer
