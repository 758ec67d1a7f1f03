// UILayerSequenceGraphic: creation, measuring and placement of a UI layer's sequence.
#include "UILayers/UILayerSequenceGraphic.h"

#include "UILayers/UILayerElementStructs.h"

#include "Files/Layer/LayerElements.h"
#include "Files/Layer/LayerPools.h"
#include "Files/Layer/LayerRoom.h"
#include "Files/Run/RunInstances.h"
#include "Files/Sequence/CSequence.h"
#include "Files/Sequence/SequenceTable.h"

namespace td::uilayer {

namespace {

// The colour word keeps the alpha in its top byte.
constexpr uint32_t kBlendMask = 0xFFFFFF;
constexpr int kAlphaShift = 24;
constexpr float kAlphaScale = 255.0f;

}  // namespace

// Fills a new sequence element from the data and only then adds it to the layer. Sequences have no
// creation events to run here, so the flag is ignored; an element id other than -1 makes a second
// call do nothing.
void UILayerSequenceGraphic::Create(CLayer* layer, bool /*runEvents*/)
{
    if (m_elementId != -1) {
        return;
    }
    CLayerSequenceElement* element = Layer_NewSequenceElement();
    element->sequenceIndex = m_data.sequenceIndex;
    element->headPosition = m_data.headPosition;
    element->speedType = m_data.speedType;
    element->xscale = m_data.scaleX;
    element->yscale = m_data.scaleY;
    // Stretching on either axis drops the rotation, so data with an angle of 30 and stretchWidth
    // set shows at 0.
    element->angle = (m_data.flex.stretchWidth || m_data.flex.stretchHeight) ? 0.0f : m_data.angle;
    element->blend = m_data.colour & kBlendMask;
    // 0x40FFFFFF shifts down to 64, and 64 / 255 gives an alpha of about 0.25.
    element->alpha = static_cast<float>(m_data.colour >> kAlphaShift) / kAlphaScale;
    element->x = m_data.x;
    element->y = m_data.y;
    element->speedScale = m_data.imageSpeed;
    element->name = m_data.name;
    element->order = m_order;
    element->uiElement = this;
    // The returned id is kept because ApplyLayout reaches the element through FindRoomElement, and
    // it marks this element as created.
    m_elementId = Layer_AddElement(Run_CurrentRoom, layer, element, true);
}

// Takes the sequence's own width and height; unlike an instance's measure, the data's scale and
// angle play no part. A missing sequence measures 0 by 0.
YGSize UILayerSequenceGraphic::Measure(YGNodeConstRef node, float availableWidth, float availableHeight)
{
    const CSequence* sequence = SequenceTable_Get(m_data.sequenceIndex);
    const YGSize size = sequence != nullptr ? YGSize{sequence->width, sequence->height} : YGSize{0.0f, 0.0f};
    return UILayer_KeepAspectMeasure(node, availableWidth, availableHeight, m_data.flex, size);
}

void UILayerSequenceGraphic::ApplyLayout(const Rect& f, const Rect& c, bool clipped)
{
    auto* element = static_cast<CLayerSequenceElement*>(FindRoomElement());
    if (element == nullptr) {
        return;
    }
    // The anchor point is written straight into the element while m_data keeps the plain offset,
    // so laying out again does not add up.
    UILayer_AnchorPoint(f, m_data.x, m_data.y, m_data.flex, &element->x, &element->y);
    // The mask records that the position was set from outside; the scale has its own bit, raised
    // below only when the scale is rewritten.
    element->changedMask |= SEQUENCE_CHANGED_POSITION;
    const CSequence* sequence = SequenceTable_Get(m_data.sequenceIndex);
    // Zero or otherwise unusable sizes are kept away from the divisions below; in that case, or
    // without stretching, the element keeps the scale it has.
    if ((m_data.flex.stretchWidth || m_data.flex.stretchHeight) && sequence != nullptr &&
        UILayer_IsUsableSize(sequence->width) && UILayer_IsUsableSize(sequence->height)) {
        float w = 0.0f, h = 0.0f;
        UILayer_StretchSize(m_data.flex, sequence->width, sequence->height, f.right - f.left + 1.0f,
                            f.bottom - f.top + 1.0f, &w, &h);
        // The target size becomes a scale: a sequence 320 wide stretched to 640 gets an xscale of
        // 2. It replaces the data's scale and does not multiply it.
        element->xscale = w / sequence->width;
        element->yscale = h / sequence->height;
        element->changedMask |= SEQUENCE_CHANGED_SCALE;
    }
    if (clipped) {
        UILayer_SetClipRect(element, c);
    }
}

// Touches only the stored offset; the room element follows at the next ApplyLayout.
void UILayerSequenceGraphic::MoveOffset(float dx, float dy)
{
    m_data.x += dx;
    m_data.y += dy;
}

void UILayerSequenceGraphic::ToStruct(RValue* out) const
{
    SequenceGraphicData_ToStruct(m_data, m_elementId, out);
}

}  // namespace td::uilayer
