// UILayerInstance: creating a UI layer's instance (codes attached, not run), measuring it and placing it.
#include "UILayers/UILayerInstance.h"

#include "UILayers/UILayerElementStructs.h"

#include "Files/Code/Script.h"
#include "Files/AssetModel/Sprite/CSprite.h"
#include "Files/Graphics/CameraViews.h"
#include "Files/Layer/LayerElements.h"
#include "Files/Layer/LayerRoom.h"
#include "Files/Object/CEvent.h"
#include "Files/Room/CRoom.h"
#include "Files/Room/Room.h"
#include "Files/Run/CurrentEvent.h"
#include "Files/Run/EventDispatch.h"
#include "Files/Run/RunInstances.h"
#include "UILayers/UILayerSpriteGraphic.h"

namespace td::uilayer {

namespace {

// The colour word keeps the alpha in its top byte.
constexpr uint32_t kBlendMask = 0xFFFFFF;
constexpr int kAlphaShift = 24;
constexpr float kAlphaScale = 255.0f;

// The data's id, or the next free one when it has none or another instance holds it already.
int32_t ChooseInstanceId(int32_t wanted)
{
    // A wanted id is kept only when it is zero or more and no instance holds it; -1 or a taken id
    // falls through to the counter.
    if (wanted >= 0 && Instance_Find(wanted) == nullptr) {
        return wanted;
    }
    int32_t id = wanted;
    // The counter is stored on each pass, even when the id turns out to be taken, so no id is
    // tried twice. With a last id of 100004 and 100005 in use, the loop passes 100005 and returns
    // 100006.
    do {
        id = Room_GetLastInstanceId() + 1;
        Room_SetLastInstanceId(id);
    } while (Instance_Find(id) != nullptr);
    return id;
}

}  // namespace

UILayerInstance::~UILayerInstance()
{
    // The room element goes first, while this object is still whole; only then is the root on the
    // variables struct released, after which the collector may free it.
    RemoveRoomElement();
    if (m_data.instanceVariables != nullptr) {
        GC_RemoveRoot(m_data.instanceVariables);
    }
}

// Makes the instance in a fixed order: fields, physics fixture, layer, room, Pre-Create, the
// data's variables, Create. Each step relies on the ones before it, so new steps have to be fitted
// in with care.
void UILayerInstance::Create(CLayer* layer, bool runEvents)
{
    CRoom* room = Run_CurrentRoom;
    // An element id other than -1 means the instance was already put on a layer, so a second call
    // changes nothing.
    if (m_elementId != -1 || room == nullptr) {
        return;
    }
    const int32_t id = ChooseInstanceId(m_data.instanceId);
    auto* instance = new CInstance(m_data.x, m_data.y, id, m_data.objectIndex, true);
    instance->creationCode = Room_GetInstanceCode(m_data.creationCode);
    instance->preCreationCode = Room_GetInstanceCode(m_data.preCreationCode);
    instance->SetImageXScale(m_data.scaleX);
    instance->SetImageYScale(m_data.scaleY);
    instance->imageSpeed = m_data.imageSpeed;
    instance->imageIndex = m_data.imageIndex;
    instance->imageBlend = m_data.colour & kBlendMask;
    // The shift leaves only the top byte: 0x80FFFFFF gives 128, and 128 / 255 is about 0.5. A
    // colour of 0 gives a fully transparent black instance.
    instance->imageAlpha = static_cast<float>(m_data.colour >> kAlphaShift) / kAlphaScale;
    instance->UpdateSimpleDrawFlag();
    instance->SetImageAngle(m_data.angle);
    CurrentEvent event = Event_GetCurrent();
    event.objectIndex = instance->objectIndex;
    Event_SetCurrent(event);
    instance->CreatePhysicsFixture(room);
    // A stretched element is shown unrotated. The angle in m_data stays, and Measure and
    // ApplyLayout still pass it on when they work out the sprite's size.
    if (m_data.flex.stretchWidth || m_data.flex.stretchHeight) {
        instance->SetImageAngle(0.0f);
    }
    Layer_AddInstanceToLayer(room, layer, instance, m_order);
    // Adding to the layer is what makes the map entry, so the lookup has to follow it. Without an
    // entry m_elementId stays -1 and ApplyLayout returns at once.
    if (CLayerInstanceElement** element = room->instanceElementMap.Find(instance->id)) {
        m_elementId = (*element)->id;
        (*element)->uiElement = this;
    }
    m_createdInstanceId = instance->id;
    room->AddInstance(instance);
    if (runEvents) {
        PerformEvent(instance, instance, instance->objectIndex, EVENT_PRE_CREATE, 0, false);
    }
    // Copied between the two events: the data's values replace those Pre-Create set under the same
    // names, and the Create event already sees them. The copy happens even when runEvents is
    // false.
    if (m_data.instanceVariables != nullptr) {
        UILayer_CopyVariables(instance, m_data.instanceVariables);
    }
    if (runEvents) {
        instance->instanceFlags |= INSTANCE_FLAG_CREATE_DONE;
        PerformEvent(instance, instance, instance->objectIndex, EVENT_CREATE, 0, false);
    }
    // Comes last, so an instance on a hidden layer has still run its creation events before it is
    // deactivated.
    if (layer->visible == 0) {
        instance->Deactivate();
    }
}

// Uses the scale from m_data, not the instance's present image scale, which ApplyLayout rewrites;
// otherwise one layout's stretch would feed into the next measure. Without a live instance the
// size is 0 by 0.
YGSize UILayerInstance::Measure(YGNodeConstRef node, float availableWidth, float availableHeight)
{
    const CInstance* instance = Instance_Find(m_createdInstanceId);
    const YGSize size = instance != nullptr
                            ? UILayer_RotatedSpriteSize(instance->spriteIndex, m_data.scaleX, m_data.scaleY, m_data.angle)
                            : YGSize{0.0f, 0.0f};
    return UILayer_KeepAspectMeasure(node, availableWidth, availableHeight, m_data.flex, size);
}

void UILayerInstance::ApplyLayout(const Rect& f, const Rect& c, bool clipped)
{
    if (m_elementId == -1 || Run_CurrentRoom == nullptr) {
        return;
    }
    auto* element = static_cast<CLayerInstanceElement*>(FindRoomElement());
    if (element == nullptr) {
        // The instance's element was made again (moved between layers): follow it by the instance id.
        CLayerInstanceElement** mapped = Run_CurrentRoom->instanceElementMap.Find(m_createdInstanceId);
        if (mapped == nullptr) {
            return;
        }
        element = *mapped;
        m_elementId = element->id;
        element->uiElement = this;
    }
    CInstance* instance = element->instance;
    if (instance == nullptr) {
        return;
    }
    // Frames are inclusive, hence the + 1: left 10 and right 109 make a width of 100.
    const float fw = f.right - f.left + 1.0f;
    const float fh = f.bottom - f.top + 1.0f;
    // Local copies: the centring below shifts these and not m_data, so repeated layouts start from
    // the same offset and don't drift.
    float x = m_data.x;
    float y = m_data.y;
    // Measured at scale 1, so a target size divided by b is directly the image scale to set.
    const YGSize b = UILayer_RotatedSpriteSize(instance->spriteIndex, 1.0f, 1.0f, m_data.angle);
    // Guards the divisions below; with an unusable size no scale is touched and the instance is
    // only positioned.
    const bool usable = UILayer_IsUsableSize(b.width) && UILayer_IsUsableSize(b.height);
    const ElementFlexProperties& flex = m_data.flex;
    if (usable && flex.stretchWidth && flex.stretchHeight) {
        const float aspect = b.width / b.height;
        float w = fw, h = fh;
        if (flex.keepAspect) {
            // Shrinks the side that is too long. A 50 by 50 sprite in a 200 by 100 frame has
            // aspect 1, so w drops from 200 to 100, both scales become 2, and x moves by +50 to
            // centre it.
            if (w > h * aspect) w = h * aspect; else h = w / aspect;
        }
        instance->SetImageXScale(w / b.width);
        instance->SetImageYScale(h / b.height);
        if (flex.keepAspect) {
            x -= (w - fw) * 0.5f;
            y -= (h - fh) * 0.5f;
        }
    } else if (usable && flex.stretchWidth) {
        // Only the width is fitted; keepAspect makes the height follow. A 50 by 20 sprite in a 100
        // by 100 frame gets scale 2 on both axes, is 40 high, and y moves by +30.
        instance->SetImageXScale(fw / b.width);
        if (flex.keepAspect) {
            instance->SetImageYScale(instance->imageXScale);
            y -= (b.height * instance->imageYScale - fh) * 0.5f;
        }
    } else if (usable && flex.stretchHeight) {
        // The same with the axes swapped. The width that follows may exceed the frame: 80 by 40 in
        // 100 by 100 gets scale 2.5, is 200 wide, and x moves by -50.
        instance->SetImageYScale(fh / b.height);
        if (flex.keepAspect) {
            instance->SetImageXScale(instance->imageYScale);
            x -= (b.width * instance->imageXScale - fw) * 0.5f;
        }
    }
    float px = 0.0f, py = 0.0f;
    UILayer_AnchorPoint(f, x, y, flex, &px, &py);
    instance->SetPosition(px, py);
    if (clipped) {
        UILayer_SetClipRect(element, c);
    }
}

// Changes the stored offset only; the instance itself moves at the next ApplyLayout.
void UILayerInstance::MoveOffset(float dx, float dy)
{
    m_data.x += dx;
    m_data.y += dy;
}

void UILayerInstance::ToStruct(RValue* out) const
{
    InstanceData_ToStruct(m_data, m_elementId, m_createdInstanceId, out);
}

}  // namespace td::uilayer
