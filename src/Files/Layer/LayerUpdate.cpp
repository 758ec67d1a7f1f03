// LayerUpdate: one frame of layer scrolling and element image animation.
#include "Files/Layer/LayerUpdate.h"

#include "Files/AssetModel/Sprite/CSprite.h"
#include "Files/Layer/CLayer.h"
#include "Files/Room/CRoom.h"
#include "Files/Room/Room_Layers.h"
#include "Files/Run/GameSpeed.h"

namespace {

void AnimateBackground(CLayerBackgroundElement* background, double fps)
{
    CLayerBackgroundData* data = background->data;
    if (data == nullptr) {
        return;
    }
    const int32_t frames = Sprite_GetFrameCount(data->spriteIndex);
    if (frames > 0) {
        data->imageIndex = Layer_AdvanceBackgroundImage(data->imageIndex, data->imageSpeed, data->speedType, fps, frames);
    }
}

void AnimateSprite(CLayerSpriteElement* element, double fps)
{
    const CSprite* sprite = Sprite_Get(element->spriteIndex);
    if (sprite == nullptr || fps == 0.0) {
        return;
    }
    if (sprite->sequence != nullptr) {
        // The head moves through the sprite's own sequence; its frames come with the sequences.
        const double per = sprite->playbackSpeedType == 1 ? 1.0 : fps;
        element->headPosition +=
            static_cast<float>(sprite->playbackSpeed / per) * element->headDirection * element->imageSpeed;
        return;
    }
    if (sprite->frameCount > 0) {
        element->imageIndex = Layer_AdvanceSpriteImage(element->imageIndex, sprite->playbackSpeed,
                                                       sprite->playbackSpeedType, element->imageSpeed, fps,
                                                       sprite->frameCount);
    }
}

}  // namespace

void Layer_UpdateRoomLayers(CRoom* room)
{
    if (room == nullptr) {
        return;
    }
    const double fps = GameSpeed_GetFPS(&g_GameSpeed);
    for (CLayer* layer = room->firstLayer; layer != nullptr; layer = layer->next) {
        layer->x += layer->hspeed;
        layer->y += layer->vspeed;
        for (CLayerElement* element = layer->elements.first; element != nullptr; element = element->next) {
            if (element->type == LAYER_ELEMENT_BACKGROUND) {
                AnimateBackground(static_cast<CLayerBackgroundElement*>(element), fps);
            } else if (element->type == LAYER_ELEMENT_SPRITE) {
                AnimateSprite(static_cast<CLayerSpriteElement*>(element), fps);
            }
        }
    }
}
