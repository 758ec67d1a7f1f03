// CSequenceSpriteFramesTrack: the track whose keyframes give the image a sprite shows along its own sequence.
#pragma once

#include "Files/Sequence/CSequenceBaseTrack.h"
#include "Files/Sequence/CSpriteFramesTrackKey.h"
#include "Files/Sequence/KeyframeStore.h"

class CSequenceSpriteFramesTrack : public CSequenceBaseTrack {
public:
    using Store = CKeyFrameStore<CSpriteFramesTrackKey>;

    // Type 13, with a new empty store.
    CSequenceSpriteFramesTrack();

    IKeyframeStore** KeyframeStoreSlot() override { return &store; }
    // The store its keyframes are read from and added to: the one at the end of its link chain when
    // that is a frames track's, else its own.
    Store* FramesStore();

    // The image index at a head position: interpolated between the keyframe whose span holds the
    // position and the next, growing by one over the last; -1 when no keyframe holds it.
    float GetImageIndexAt(float position);

    IKeyframeStore* store;
};
