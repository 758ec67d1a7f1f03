// CSequenceSpriteFramesTrack: its store and the image index along the time line.
#include "Files/Sequence/CSequenceSpriteFramesTrack.h"

#include <cfloat>

CSequenceSpriteFramesTrack::CSequenceSpriteFramesTrack() : CSequenceBaseTrack(SEQUENCE_TRACK_SPRITE_FRAMES), store(new Store())
{
    GC_WriteBarrier(this, store);
}

CSequenceSpriteFramesTrack::Store* CSequenceSpriteFramesTrack::FramesStore()
{
    // Only a frames track's store holds frames keys; a link to a track of another kind reads the own store.
    CSequenceBaseTrack* last = ResolveTrack();
    IKeyframeStore* resolved = last->GetKeyframeStore();
    return static_cast<Store*>(last->type == SEQUENCE_TRACK_SPRITE_FRAMES && resolved != nullptr ? resolved : store);
}

float CSequenceSpriteFramesTrack::GetImageIndexAt(float position)
{
    const Store* frames = FramesStore();
    const int32_t at = frames->FindAtOrBefore(position);
    if (at < 0) {
        return -1.0f;
    }
    const Keyframe<CSpriteFramesTrackKey>* current = frames->At(at);
    const Keyframe<CSpriteFramesTrackKey>* following = frames->At(at + 1);
    float span = current->length;
    if (current->stretch != 0) {
        span = following != nullptr ? following->frame - current->frame : FLT_MAX;
    }
    if (!(position < current->frame + span)) {
        return -1.0f;
    }
    const CSpriteFramesTrackKey* key = current->GetFirstChannel();
    const CSpriteFramesTrackKey* nextKey = following != nullptr ? following->GetFirstChannel() : nullptr;
    if (key == nullptr) {
        return nextKey != nullptr ? static_cast<float>(nextKey->imageIndex) : -1.0f;
    }
    const auto index = static_cast<float>(key->imageIndex);
    if (nextKey != nullptr) {
        return (position - current->frame) / (following->frame - current->frame) *
                   (static_cast<float>(nextKey->imageIndex) - index) + index;
    }
    // Over the last key the index grows by one, a zero-length key counting as one frame.
    float end = current->frame + current->length;
    if (end == current->frame) {
        end += 1.0f;
    }
    return (position - current->frame) / (end - current->frame) + index;
}
