// Image animation: plain sprites advance and wrap image_index; sequence-backed sprites move their head.
#include "Files/Run/RunImage.h"

#include <cmath>

#include "Files/Code/Script.h"
#include "Files/Run/EventDispatch.h"
#include "Files/Run/GameSpeed.h"
#include "Files/Run/RunEvents.h"
#include "Files/Run/RunHookCall.h"
#include "Files/Run/SpriteServices.h"

namespace {

// image_index and the frames track's index differ by more than this only when a script set image_index.
constexpr float kImageIndexTolerance = 0.00001f;
// A share this close to a whole key belongs to the next key.
constexpr float kKeyShareTolerance = 0.00001f;

// The embedded-sequence values of an instance.
constexpr int kSequenceHead = 0;
// The head as it stood before the latest move; together with the current head it bounds the
// stretch handed to the message events.
constexpr int kSequencePreviousHead = 1;
constexpr int kSequenceDirection = 2;

void AnimationEnd(CInstance* instance)
{
    PerformEventGuarded(instance, instance, EVENT_OTHER, EVENT_OTHER_ANIMATION_END);
}

// Works in two moves: an image_index changed from outside first pulls the head to the matching
// key, then the normal step starts from there. Without the first move the step would overwrite the
// script's value with the image of the old head.
void AdvanceSequenceHead(CInstance* instance, const RunSpriteAnimation& animation)
{
    const int32_t sprite = instance->spriteIndex;
    float* values = instance->sequenceValues;
    if (animation.hasFramesTrack && animation.keyCount > 0) {
        const float shown =
            HookTable_Call(Run_GetSpriteServices(), &SpriteServiceHooks::sequenceImageAt, sprite, values[kSequenceHead]);
        int32_t key = 0;
        float fraction = 0.0f;
        if (std::fabs(instance->imageIndex - shown) > kImageIndexTolerance &&
            Run_SequenceKeyForImage(instance->imageIndex, instance->GetImageNumber(), animation.keyCount, &key, &fraction)) {
            float start = 0.0f;
            float length = 0.0f;
            HookTable_Call(Run_GetSpriteServices(), &SpriteServiceHooks::sequenceKey, sprite, key, &start, &length);
            // Quiet, because a jump must not queue the messages of the keys it skips; the
            // animation-end event can still come from this call.
            Run_SetSequenceHead(instance, start + fraction * length, true);
        }
    }
    float speed = animation.playbackSpeed;
    // Speed type 0 counts per second, so it is divided by the game's rate: 30 at 60 frames per
    // second moves the head 0.5 a frame. Other types are used as they are, per game frame.
    if (animation.speedType == 0) {
        speed /= static_cast<float>(GameSpeed_GetFPS(&g_GameSpeed));
    }
    Run_SetSequenceHead(instance, values[kSequenceHead] + instance->imageSpeed * values[kSequenceDirection] * speed, false);
}

}  // namespace

bool Run_SequenceKeyForImage(float imageIndex, int32_t imageNumber, int32_t keyCount, int32_t* key, float* fraction)
{
    // With no frames the share of the frames is undefined: the head stays where it is.
    if (imageNumber <= 0 || keyCount <= 0) {
        return false;
    }
    // Worked case: image 2.5 of 4 frames gives share 0.625; with 5 keys the position is 3.125, so
    // key 3 and fraction 0.125.
    float share = imageIndex / static_cast<float>(imageNumber);
    share -= std::trunc(share);
    // Truncation keeps the sign, so a negative index is folded back from the end: -1 of 4 frames
    // gives -0.25, then 0.75.
    if (share < 0.0f) {
        share += 1.0f;
    }
    const float position = static_cast<float>(keyCount) * share;
    int32_t index = static_cast<int32_t>(position);
    float rest = position - static_cast<float>(index);
    // Float rounding can leave a position just below a whole key; it then counts as the start of
    // the next one. This may raise index to keyCount, which the clamp below brings back to the
    // last key.
    if (rest + kKeyShareTolerance >= 1.0f) {
        rest = 0.0f;
        ++index;
    }
    *key = index < 0 ? 0 : (index > keyCount - 1 ? keyCount - 1 : index);
    *fraction = rest;
    return true;
}

void Run_AdvanceImage(CInstance* instance)
{
    RunSpriteAnimation animation{};
    const bool hasSprite =
        HookTable_Call(Run_GetSpriteServices(), &SpriteServiceHooks::animation, instance->spriteIndex, &animation);
    if (hasSprite && animation.sequenceBacked) {
        AdvanceSequenceHead(instance, animation);
        return;
    }
    // Also the path when no animation service is installed, since the call then answers false;
    // image_speed alone is the step.
    if (!hasSprite) {
        instance->imageIndex += instance->imageSpeed;
    } else if (animation.speedType == 1) {
        instance->imageIndex += instance->imageSpeed * animation.playbackSpeed;
    } else {
        instance->imageIndex +=
            (animation.playbackSpeed / static_cast<float>(GameSpeed_GetFPS(&g_GameSpeed))) * instance->imageSpeed;
    }
    const float count = static_cast<float>(instance->GetImageNumber());
    // One wrap at most per call: at 4 frames an index of 9.5 becomes 5.5 and still lies past the
    // end until the next call.
    if (instance->imageIndex >= count) {
        // Takes up what the wrap removes, so the sum of both values runs on without a jump: 4.25
        // of 4 frames leaves index 0.25 and adds 4 here.
        instance->skeletonFrameAdvance += count;
        instance->imageIndex -= count;
    } else if (instance->imageIndex < 0.0f) {
        instance->skeletonFrameAdvance -= count;
        instance->imageIndex += count;
    } else {
        return;
    }
    AnimationEnd(instance);
}

void Run_SetSequenceHead(CInstance* instance, float head, bool quiet)
{
    const int32_t sprite = instance->spriteIndex;
    float* values = instance->sequenceValues;
    float step = instance->imageSpeed * values[kSequenceDirection];
    values[kSequencePreviousHead] = values[kSequenceHead];
    values[kSequenceHead] = head;
    const SpriteServiceHooks& sprites = Run_GetSpriteServices();
    // Head and step go in by address, so the service can correct both; everything below must use
    // the values as they are after this call.
    const bool passedEnd =
        HookTable_Call(sprites, &SpriteServiceHooks::sequenceWrapHead, sprite, &values[kSequenceHead], &step);
    RunSpriteAnimation animation{};
    HookTable_Call(sprites, &SpriteServiceHooks::animation, sprite, &animation);
    // Taken from the wrapped head, so that the next AdvanceSequenceHead finds the two in agreement
    // and does not mistake the difference for a script's change.
    if (animation.hasFramesTrack) {
        instance->imageIndex = HookTable_Call(sprites, &SpriteServiceHooks::sequenceImageAt, sprite, values[kSequenceHead]);
    }
    if (!quiet && animation.playbackSpeed != 0.0f && animation.hasMessageKeys) {
        HookTable_Call(sprites, &SpriteServiceHooks::queueMessageEvents, instance,
                       static_cast<float>(GameSpeed_GetFPS(&g_GameSpeed)), animation.playbackSpeed, step,
                       values[kSequencePreviousHead], values[kSequenceHead]);
    }
    // Raised last, so the event's code sees the new head and image_index, and a head it sets
    // itself is not overwritten here.
    if (passedEnd) {
        AnimationEnd(instance);
    }
}
