// UILayerTextItem: creation, measuring (wrapped or not) and placement of a UI layer's text.
#include "UILayers/UILayerTextItem.h"

#include "UILayers/UILayerElementStructs.h"

#include "Files/Code/Script.h"
#include "Files/Font/TextLayout.h"
#include "Files/Layer/LayerElements.h"
#include "Files/Layer/LayerPools.h"
#include "Files/Layer/LayerRoom.h"
#include "Files/Run/RunInstances.h"
#include "Platform/MemoryManager.h"

namespace td::uilayer {

namespace {

// The colour word keeps the alpha in its top byte.
constexpr uint32_t kBlendMask = 0xFFFFFF;
constexpr int kAlphaShift = 24;
constexpr float kAlphaScale = 255.0f;
// The alignment word: horizontal in the low byte, vertical in the next.
constexpr int kVerticalAlignShift = 8;
// Applied after the shift as well, so an alignment word of 0x0102 gives 2 horizontally and 1
// vertically.
constexpr uint32_t kAlignByte = 0xFF;

}  // namespace

UILayerTextItem::UILayerTextItem(const TextItemData& data) : UILayerElement(data.order), m_data(data)
{
    // The member copy above took just the caller's pointer; this replaces it with a string the
    // item owns and frees. A null text becomes an empty one, so m_data.text is not left null.
    m_data.text = String_Duplicate(data.text != nullptr ? data.text : "");
}

UILayerTextItem::~UILayerTextItem()
{
    RemoveRoomElement();
    MEMORY_FREE(const_cast<char*>(m_data.text));
}

// Does nothing while an element id is held, so the text is not added to the room twice.
void UILayerTextItem::Create(CLayer* layer, bool /*runEvents*/)
{
    if (m_elementId != -1) {
        return;
    }
    CLayerTextElement* element = Layer_NewTextElement();
    element->x = m_data.x;
    element->y = m_data.y;
    element->font = m_data.fontIndex;
    element->xscale = m_data.scaleX;
    element->yscale = m_data.scaleY;
    element->angle = m_data.angle;
    element->blend = m_data.colour & kBlendMask;
    element->alpha = static_cast<float>(m_data.colour >> kAlphaShift) / kAlphaScale;
    element->xorigin = m_data.originX;
    element->yorigin = m_data.originY;
    element->origin = m_data.origin;
    // The element gets its own copy, apart from the one the destructor frees. MeasureText reads
    // the element's, so a text changed there is measured as changed.
    element->text = String_Duplicate(m_data.text);
    element->halign = static_cast<uint8_t>(static_cast<uint32_t>(m_data.alignment) & kAlignByte);
    element->valign = static_cast<uint8_t>((static_cast<uint32_t>(m_data.alignment) >> kVerticalAlignShift) & kAlignByte);
    element->charSpacing = m_data.characterSpacing;
    element->lineSpacing = m_data.lineSpacing;
    element->paragraphSpacing = m_data.paragraphSpacing;
    element->frameWidth = m_data.frameWidth;
    element->frameHeight = m_data.frameHeight;
    element->wrap = m_data.wrap ? 1 : 0;
    element->wrapMode = m_data.wrapMode ? 1 : 0;
    element->name = m_data.name;
    element->order = m_order;
    element->uiElement = this;
    m_elementId = Layer_AddElement(Run_CurrentRoom, layer, element, true);
}

// Text, font and spacing come from the room element, but scale, wrap and frame width from m_data.
// The scale a stretch wrote to the element thus does not enter the next measure.
YGSize UILayerTextItem::MeasureText(float availableWidth)
{
    const auto* element = static_cast<const CLayerTextElement*>(FindRoomElement());
    if (element == nullptr) {
        return {0.0f, 0.0f};
    }
    float tw = 0.0f, th = 0.0f;
    if (m_data.wrap) {
        float wrapWidth = m_data.frameWidth;
        if (m_data.flex.stretchWidth) {
            // Wrapping happens in unscaled units: 300 available at a scale of 2 wraps at 150. A
            // scale of 0 uses the width undivided.
            wrapWidth = m_data.scaleX != 0.0f ? availableWidth / m_data.scaleX : availableWidth;
        }
        GR_Text_MeasureWrappedWithFont(element->text, element->font, UILayer_SaturateToInt(wrapWidth), true,
                                       element->wrapMode, element->charSpacing, element->lineSpacing,
                                       element->paragraphSpacing, &tw, &th);
    } else {
        GR_Text_MeasureWithFont(element->text, element->font, element->charSpacing, element->lineSpacing,
                                element->paragraphSpacing, &tw, &th);
    }
    return {tw * m_data.scaleX, th * m_data.scaleY};
}

YGSize UILayerTextItem::Measure(YGNodeConstRef node, float availableWidth, float availableHeight)
{
    const YGSize size = MeasureText(availableWidth);
    // A wrapped text's height follows from its line breaks, so its size is returned without the
    // aspect step.
    return m_data.wrap ? size : UILayer_KeepAspectMeasure(node, availableWidth, availableHeight, m_data.flex, size);
}

// Scale comes first, then the frame size, which is divided by it. Nothing is cached: each call
// measures and writes again.
void UILayerTextItem::ApplyLayout(const Rect& f, const Rect& c, bool clipped)
{
    auto* element = static_cast<CLayerTextElement*>(FindRoomElement());
    if (element == nullptr) {
        return;
    }
    const float fw = f.right - f.left + 1.0f;
    const float fh = f.bottom - f.top + 1.0f;
    // Measured at the final frame width, which can differ from the width offered to Measure.
    const YGSize measured = MeasureText(fw);
    const ElementFlexProperties& flex = m_data.flex;
    // Wrapped text fills its frame by breaking lines, not by scaling. This branch also brings in a
    // scale set through SetScaleX or SetScaleY.
    if (m_data.wrap || !(flex.stretchWidth || flex.stretchHeight)) {
        element->xscale = m_data.scaleX;
        element->yscale = m_data.scaleY;
    } else if (UILayer_IsUsableSize(measured.width) && UILayer_IsUsableSize(measured.height)) {
        // An empty text has no size to stretch: it keeps its scale.
        const float aspect = measured.width / measured.height;
        float w = flex.stretchWidth ? fw : measured.width;
        float h = flex.stretchHeight ? fh : measured.height;
        // Keeps the text's proportions. For a text of 100 by 20 (aspect 5) in a frame of 300 by
        // 40: stretching width alone gives 300 by 60, height alone 200 by 40, and both the larger
        // size that still fits, 200 by 40.
        if (flex.keepAspect) {
            if (!flex.stretchHeight) {
                h = w / aspect;
            } else if (flex.stretchWidth && w <= h * aspect) {
                h = w / aspect;
            } else {
                w = h * aspect;
            }
        }
        // The measured width already includes scaleX, so it is multiplied back in: 50 unscaled at
        // scale 2 measures 100, and a target of 200 gives 4.
        if (flex.stretchWidth || flex.keepAspect) element->xscale = w * m_data.scaleX / measured.width;
        if (flex.stretchHeight || flex.keepAspect) element->yscale = h * m_data.scaleY / measured.height;
    }
    UILayer_AnchorPoint(f, m_data.x, m_data.y, flex, &element->x, &element->y);
    const bool scaleXUsable = element->xscale != 0.0f;
    const bool scaleYUsable = element->yscale != 0.0f;
    // The element's frame is in unscaled units, so a layout width of 300 at xscale 2 becomes 150.
    // With a scale of 0 the frame size from m_data is used instead of dividing.
    element->frameWidth = flex.stretchWidth && scaleXUsable ? fw / element->xscale : m_data.frameWidth;
    element->frameHeight = flex.stretchHeight && scaleYUsable ? fh / element->yscale : m_data.frameHeight;
    if (clipped) {
        UILayer_SetClipRect(element, c);
    }
}

// Changes just the stored offset; the element follows at the next ApplyLayout, through the anchor
// point.
void UILayerTextItem::MoveOffset(float dx, float dy)
{
    m_data.x += dx;
    m_data.y += dy;
}

void UILayerTextItem::ToStruct(RValue* out) const
{
    TextItemData_ToStruct(m_data, m_elementId, out);
}

}  // namespace td::uilayer
