// UILayerSpriteGraphic: creation, measuring and placement of a UI layer's sprite.
#include "UILayers/UILayerSpriteGraphic.h"

#include "UILayers/UILayerElementStructs.h"

#include <algorithm>
#include <bit>
#include <cstdint>

#include "Files/AssetModel/Sprite/CSprite.h"
#include "Files/Graphics/CameraViews.h"
#include "Files/Layer/LayerElements.h"
#include "Files/Layer/LayerPools.h"
#include "Files/Layer/LayerRoom.h"
#include "Files/Run/RunInstances.h"
#include "Platform/Console.h"

namespace td::uilayer {

namespace {

// The colour word keeps the alpha in its top byte.
constexpr uint32_t kBlendMask = 0xFFFFFF;
constexpr int kAlphaShift = 24;
// Turns the shifted alpha byte into 0..1: 0xFF gives 1.0 and 0x80 gives about 0.502.
constexpr float kAlphaScale = 255.0f;

}  // namespace

// A missing sprite gives a record holding just the index, the other members at their defaults.
// PlacementHolds compares whole records, so a sprite that is replaced, resized or removed between
// two layouts shows up as a difference.
MeasuredSprite UILayer_ReadSprite(int32_t spriteIndex)
{
    const CSprite* sprite = Sprite_Get(spriteIndex);
    if (sprite == nullptr) {
        return {spriteIndex};
    }
    return {spriteIndex, true, sprite->width, sprite->height, sprite->xorigin, sprite->yorigin};
}

// Works with inclusive edges, where the last pixel is size - 1, and adds the 1 back at the end. A
// sprite 64 wide at scale 2 spans 0 to 127 and so measures 128.
YGSize UILayer_RotatedSpriteSize(int32_t spriteIndex, float scaleX, float scaleY, float angle)
{
    const CSprite* sprite = Sprite_Get(spriteIndex);
    if (sprite == nullptr) {
        return {0.0f, 0.0f};
    }
    const float rect[4] = {0.0f, 0.0f, static_cast<float>(sprite->width) * scaleX - 1.0f,
                           static_cast<float>(sprite->height) * scaleY - 1.0f};
    if (angle == 0.0f) {
        return {rect[2] + 1.0f, rect[3] + 1.0f};  // unrotated: the rectangle is its own bounds
    }
    float bounds[4];
    // The rectangle starts at (0, 0) in scaled pixels, so the origin has to be scaled as well to
    // be the pivot in the same space.
    Rect_GetRotatedBounds(rect, static_cast<float>(sprite->xorigin) * scaleX,
                          static_cast<float>(sprite->yorigin) * scaleY, -angle, bounds);
    return {bounds[2] - bounds[0] + 1.0f, bounds[3] - bounds[1] + 1.0f};
}

// Runs once per room element: while an id is held, a second call changes nothing. The values
// written here are starting ones; position, and scale when stretching, are written again by
// ApplyLayout.
void UILayerSpriteGraphic::Create(CLayer* layer, bool /*runEvents*/)
{
    if (m_elementId != -1) {
        return;
    }
    const bool stretching = m_data.flex.stretchWidth || m_data.flex.stretchHeight;
    CLayerSpriteElement* element = Layer_NewSpriteElement();
    element->spriteIndex = m_data.spriteIndex;
    element->imageIndex = m_data.imageIndex;
    element->headPosition = m_data.imageIndex;
    element->imageSpeed = m_data.imageSpeed;
    element->speedType = m_data.speedType;
    element->xscale = m_data.scaleX;
    element->yscale = m_data.scaleY;
    // A stretched sprite is shown unrotated, because PlaceAt fits its plain width and height to
    // the frame. The angle in m_data stays as given, and Measure goes on reading it.
    element->angle = stretching ? 0.0f : m_data.angle;
    element->blend = m_data.colour & kBlendMask;
    element->alpha = static_cast<float>(m_data.colour >> kAlphaShift) / kAlphaScale;
    element->x = m_data.x;
    element->y = m_data.y;
    element->name = m_data.name;
    element->tileHorizontal = m_data.flex.tileHorizontal ? 1 : 0;
    element->tileVertical = m_data.flex.tileVertical ? 1 : 0;
    element->order = m_order;
    element->uiElement = this;
    m_elementId = Layer_AddElement(Run_CurrentRoom, layer, element, true);
    // The id is still -1 after a failure, so the guard at the top lets a later Create try again.
    if (m_elementId == -1) {
        DebugConsole->Output("Attempting to add a sprite element with an index of -1\n");
    }
}

namespace {

// Bit for bit, so that a kept placement is skipped only when writing it again would change no bit
// (a float compare takes -0 for 0 and never NaN for NaN).
bool SameBits(float a, float b)
{
    return std::bit_cast<uint32_t>(a) == std::bit_cast<uint32_t>(b);
}

bool SameBits(const float* a, const float* b, int count)
{
    // Goes through all the floats without leaving at the first difference; a count of 0 gives
    // true.
    bool same = true;
    for (int i = 0; i < count; ++i) {
        same &= SameBits(a[i], b[i]);
    }
    return same;
}

bool SameRect(const Rect& a, const Rect& b)
{
    return SameBits(a.left, b.left) && SameBits(a.top, b.top) && SameBits(a.right, b.right) &&
           SameBits(a.bottom, b.bottom);
}

}  // namespace

// Fills out in either case; the result tells whether Measure has run, and before that out receives
// just the default record.
bool UILayerSpriteGraphic::LastMeasureRead(MeasuredSprite* out) const
{
    *out = m_measuredSprite;
    return m_measured;
}

YGSize UILayerSpriteGraphic::Measure(YGNodeConstRef node, float availableWidth, float availableHeight)
{
    // Taken before the size is worked out, so that LastMeasureRead reports the sprite this size
    // came from.
    m_measuredSprite = UILayer_ReadSprite(m_data.spriteIndex);
    m_measured = true;
    // Uses the scale in m_data, not the element's, so a stretch written by an earlier layout does
    // not feed back into the next measure.
    const YGSize size = UILayer_RotatedSpriteSize(m_data.spriteIndex, m_data.scaleX, m_data.scaleY, m_data.angle);
    return UILayer_KeepAspectMeasure(node, availableWidth, availableHeight, m_data.flex, size);
}

// Compares both the inputs of the last placement and what the element holds now. A field changed
// on the element from elsewhere therefore makes the next layout write it again, even when the
// frame is the same.
bool UILayerSpriteGraphic::PlacementHolds(const CLayerSpriteElement* element, const Rect& frame, const Rect& clip,
                                          bool clipped) const
{
    const Placement& p = m_placed;
    if (!p.valid || p.element != element || !SameRect(p.frame, frame)) {
        return false;
    }
    const float held[] = {element->x, element->y, element->xscale, element->yscale};
    const float written[] = {p.x, p.y, p.xscale, p.yscale};
    // Has to use the same arithmetic as PlaceAt, since the comparison is bit for bit. A frame from
    // 10 to 109 gives a width of 100.
    const float layoutRect[] = {frame.left, frame.top, frame.right - frame.left + 1.0f, frame.bottom - frame.top + 1.0f};
    if (!SameBits(held, written, 4) || !SameBits(element->layoutRect, layoutRect, 4)) {
        return false;
    }
    Rect clipRect;
    // When no clip would be written, the element's present clip is not looked at, because PlaceAt
    // would leave it alone too.
    if (PlacementClip(frame, clip, clipped, &clipRect)) {
        const float expected[] = {clipRect.left, clipRect.top, clipRect.right, clipRect.bottom};
        if (element->clipRect == nullptr || !SameBits(element->clipRect, expected, 4)) {
            return false;
        }
    }
    // Without stretching, PlaceAt takes nothing from the sprite's size, so the lookup is skipped.
    const bool stretching = m_data.flex.stretchWidth || m_data.flex.stretchHeight;
    return !stretching || UILayer_ReadSprite(m_data.spriteIndex) == p.sprite;
}

// Reads the position and scale back from the element, so it must run after PlaceAt; before it, the
// old values would be recorded as the placement.
void UILayerSpriteGraphic::NotePlacement(const CLayerSpriteElement* element, const Rect& frame)
{
    const MeasuredSprite sprite = UILayer_ReadSprite(m_data.spriteIndex);
    m_placed = {element, frame, sprite, element->x, element->y, element->xscale, element->yscale, true};
}

// A tiled axis must end at the frame, or the tiles would run on past it. With a horizontal tile, a
// frame from 50 to 149 and a clip from 0 to 99 leave 50 to 99; an axis without tiling keeps the
// given clip.
bool UILayerSpriteGraphic::PlacementClip(const Rect& f, const Rect& c, bool clipped, Rect* out) const
{
    const bool tileH = m_data.flex.tileHorizontal;
    const bool tileV = m_data.flex.tileVertical;
    if (clipped) {
        *out = c;
        if (tileH) {
            out->left = std::max(f.left, c.left);
            out->right = std::min(f.right, c.right);
        }
        if (tileV) {
            out->top = std::max(f.top, c.top);
            out->bottom = std::min(f.bottom, c.bottom);
        }
        return true;
    }
    // Tiling needs a clip even when the caller asks for none: the tiled axis takes the frame's
    // edges, the other the edges of c.
    if (tileH || tileV) {
        *out = {tileH ? f.left : c.left, tileV ? f.top : c.top, tileH ? f.right : c.right, tileV ? f.bottom : c.bottom};
        return true;
    }
    return false;
}

void UILayerSpriteGraphic::ApplyLayout(const Rect& f, const Rect& c, bool clipped)
{
    // The cast relies on Create, which adds a CLayerSpriteElement under this id.
    auto* element = static_cast<CLayerSpriteElement*>(FindRoomElement());
    if (element == nullptr) {
        return;
    }
    // A placement depends only on the frame, the clip, the offset and the sprite's size: when those
    // and what it wrote are unchanged, writing again would change nothing.
    if (PlacementHolds(element, f, c, clipped)) {
        return;
    }
    PlaceAt(element, f, c, clipped);
    NotePlacement(element, f);
}

// Writes the scale just when stretching, so otherwise the element keeps the one it has.
// PlacementHolds mirrors these writes: a new input or output here needs its check there and, if
// not derived from the frame or clip, a place in Placement.
void UILayerSpriteGraphic::PlaceAt(CLayerSpriteElement* element, const Rect& f, const Rect& c, bool clipped)
{
    const float fw = f.right - f.left + 1.0f;
    const float fh = f.bottom - f.top + 1.0f;
    UILayer_AnchorPoint(f, m_data.x, m_data.y, m_data.flex, &element->x, &element->y);
    const CSprite* sprite = Sprite_Get(m_data.spriteIndex);
    if ((m_data.flex.stretchWidth || m_data.flex.stretchHeight) && sprite != nullptr) {
        const float sw = static_cast<float>(sprite->width);
        const float sh = static_cast<float>(sprite->height);
        float w = 0.0f, h = 0.0f;
        // Takes the sprite's scaled size and the frame's size, both in pixels, and gives the size
        // to show.
        UILayer_StretchSize(m_data.flex, sw * m_data.scaleX, sh * m_data.scaleY, fw, fh, &w, &h);
        // A zero-sized sprite keeps its scale.
        if (UILayer_IsUsableSize(sw) && UILayer_IsUsableSize(sh)) {
            // The scale is relative to the unscaled sprite: one 50 wide shown at 200 gets 4,
            // whatever m_data.scaleX is.
            element->xscale = w / sw;
            element->yscale = h / sh;
        }
    }
    element->layoutRect[0] = f.left;
    element->layoutRect[1] = f.top;
    element->layoutRect[2] = fw;
    element->layoutRect[3] = fh;
    Rect clip;
    if (PlacementClip(f, c, clipped, &clip)) {
        UILayer_SetClipRect(element, clip);
    }
}

void UILayerSpriteGraphic::MoveOffset(float dx, float dy)
{
    // PlacementHolds does not compare the offsets, so without this the next ApplyLayout in the
    // same frame would skip the move. The element itself moves at that layout, not here.
    m_placed.valid = false;  // the anchor point moves
    m_data.x += dx;
    m_data.y += dy;
}

void UILayerSpriteGraphic::ToStruct(RValue* out) const
{
    SpriteGraphicData_ToStruct(m_data, m_elementId, out);
}

}  // namespace td::uilayer
