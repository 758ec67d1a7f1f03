// LayerUpdate: one frame of layer scrolling and element image animation.
#include "Files/Layer/LayerUpdate.h"

#include <cmath>

#include "Files/AssetModel/Sprite/CSprite.h"
#include "Files/Background/BackgroundChunk.h"
#include "Files/Background/CBackground.h"
#include "Files/Layer/CLayer.h"
#include "Files/Room/CRoom.h"
#include "Files/Room/Room_Layers.h"
#include "Files/Run/GameSpeed.h"
#include "Files/Run/SpriteServices.h"
#include "Files/Sequence/CSequence.h"
#include "Files/Sprite/SpriteSequence.h"

namespace {

// Called once per update for a background element. An element with no data yet is left untouched.
void AnimateBackground(CLayerBackgroundElement* background, double fps)
{
    CLayerBackgroundData* data = background->data;
    if (data == nullptr) {
        return;
    }
    const int32_t frames = Sprite_GetFrameCount(data->spriteIndex);
    // A sprite with no frames keeps the image index where it is, so the advance helper is never
    // given a count of zero or less to wrap by.
    if (frames > 0) {
        data->imageIndex = Layer_AdvanceBackgroundImage(data->imageIndex, data->imageSpeed, data->speedType, fps, frames);
    }
}

// A frame of the tile set's animation lasts frameLength microseconds; a tile set without a usable
// length (a damaged record) does not animate rather than turning the position into infinity.
void AnimateTilemap(CLayerTilemapElement* tilemap, double fps)
{
    const CBackground* tileset = Background_Get(tilemap->tilesetIndex);
    // The frame length and fps are both divisors below, and the frame count is the divisor of the
    // fmod, so none of them may be zero here.
    if (tileset == nullptr || tileset->frameCount < 1 || tileset->frameLength <= 0 || fps == 0.0) {
        return;
    }
    // Microseconds become tile frames per game step: with a length of 100000 at 60 fps, 1000000 /
    // 100000 / 60 adds about 0.167, so a tile frame lasts six steps.
    const double frame = tilemap->frame + 1000000.0 / static_cast<double>(tileset->frameLength) / fps;
    // The fraction is carried over the wrap: with 4 frames, 3.9 + 0.167 becomes 0.067 and not 0,
    // which keeps the pace even.
    tilemap->frame = static_cast<float>(std::fmod(frame, static_cast<double>(tileset->frameCount)));
}

// The head moves through the sprite's own sequence; its loop mode may turn it, and its frames
// track gives the image.
void AdvanceSequenceHead(CLayerSpriteElement* element, const CSprite& sprite, double fps)
{
    // A speed per game frame is used as it stands, one per second is divided by fps: 30 at 60 fps
    // moves the head by 0.5 before direction and image speed are applied.
    const double per = sprite.playbackSpeedType == SPRITE_SPEED_PER_GAME_FRAME ? 1.0 : fps;
    float step = static_cast<float>(sprite.playbackSpeed / per) * element->headDirection * element->imageSpeed;
    // Kept before the move because the message events below are looked up between the old and the
    // new head position.
    const float previous = element->headPosition;
    element->headPosition += step;
    Sprite_SequenceWrapHead(element->spriteIndex, &element->headPosition, &step);
    // The wrap gets the step by address and may reverse it, so the direction is read back from its
    // sign. A step of zero has no sign and leaves the direction alone.
    if (step != 0.0f) {
        element->headDirection = step < 0.0f ? -1.0f : 1.0f;
    }
    // The message keys passed go out with the frame's sprite broadcasts.
    CSequence::QueueSpriteMessageEvents(sprite.sequence, element->id, static_cast<float>(fps),
                                        element->imageSpeed * element->headDirection, 1.0f, previous,
                                        element->headPosition);
    RunSpriteAnimation animation{};
    Sprite_GetAnimation(element->spriteIndex, &animation);
    // Without a frames track the head still moves and sends its messages, but the image index
    // stays as it was.
    if (animation.hasFramesTrack) {
        element->imageIndex = Sprite_SequenceImageAt(element->spriteIndex, element->headPosition);
    }
}

void AnimateSprite(CLayerSpriteElement* element, double fps)
{
    const CSprite* sprite = Sprite_Get(element->spriteIndex);
    // The fps test covers both ways below, since each is handed fps for turning a speed per second
    // into a step.
    if (sprite == nullptr || fps == 0.0) {
        return;
    }
    // A sequence takes precedence: such a sprite moves by its head position, and the plain image
    // advance below is not applied as well.
    if (sprite->sequence != nullptr) {
        AdvanceSequenceHead(element, *sprite, fps);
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
        // Speeds are added per call and not scaled by fps: an hspeed of 2 moves the layer 120
        // units in 60 calls.
        layer->x += layer->hspeed;
        layer->y += layer->vspeed;
        for (CLayerElement* element = layer->elements.first; element != nullptr; element = element->next) {
            // The type tag decides the cast, so it must match the element's real class. Elements
            // of other types are passed over.
            if (element->type == LAYER_ELEMENT_BACKGROUND) {
                AnimateBackground(static_cast<CLayerBackgroundElement*>(element), fps);
            } else if (element->type == LAYER_ELEMENT_TILEMAP) {
                AnimateTilemap(static_cast<CLayerTilemapElement*>(element), fps);
            } else if (element->type == LAYER_ELEMENT_SPRITE) {
                AnimateSprite(static_cast<CLayerSpriteElement*>(element), fps);
            }
        }
    }
}
