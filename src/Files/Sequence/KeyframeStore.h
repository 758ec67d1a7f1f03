// KeyframeStore: a track's (or a sequence's event list's) keyframes, kept in ascending frame order.
#pragma once

#include <cstdint>

#include "Files/Sequence/Keyframe.h"

// The untyped part of every store: the ordered array and the questions asked of it.
class IKeyframeStore : public CSequenceBaseClass {
public:
    // An empty store of class "SequenceKeyframeStore", with its own variable "keyframes": a property
    // bound to the store that reads its keyframes and replaces them whole.
    IKeyframeStore();
    // Frees the array; the keyframes are collected objects.
    ~IKeyframeStore() override;

    // Whether the object is a keyframe of the store's key class (no other may enter the store).
    virtual bool AcceptsKeyframe(const KVObjectBase* object) const = 0;

    int32_t GetCount() const { return count; }
    KeyframeBase* KeyframeAt(int32_t index) const;
    // The span a keyframe covers: its length, or when stretched up to the next keyframe (the
    // sequence's end for the last), less one frame; 0 for an index outside the store.
    float GetKeyLength(int32_t index, float sequenceLength) const;
    // How far a keyframe reaches from its frame: its length, or when stretched up to the next
    // keyframe's frame (up to lastEnd for the last); 0 for an index outside the store.
    float GetKeySpan(int32_t index, float lastEnd) const;
    // The last keyframe at or before the frame (bisection over the ordered frames); -1 when the frame
    // lies before the first.
    int32_t FindAtOrBefore(float frame) const;
    // The keyframe whose span holds the position: frame <= position < frame + span, the span being
    // the length, up to the next keyframe when stretched, endless for the last stretched one; the
    // last keyframe also holds a position at the sequence's end when its span ends there. -1 when none.
    int32_t FindKeyframeAt(float position, float sequenceLength) const;

    // The keyframes the head passed moving from start to end in one update, as up to two index
    // ranges (range 0, then range 1, each from its first to its last, counting down when first >
    // last; -1 where a range is empty), for loop mode 0 (once), 1 (loop) or 2 (ping-pong). stepRate
    // is the updates per frame (its inverse the expected step), direction > 0 moves towards the
    // end, includeBoundary closes the interval at the sequence's end (or start moving down), wrapped
    // tells that the head wrapped or bounced. True when any keyframe was found.
    bool FindKeysInRange(int32_t loopMode, float stepRate, float length, float start, float end, float direction,
                         int32_t first[2], int32_t last[2], bool includeBoundary, bool wrapped) const;

    // The base mark, then (when newly marked) every keyframe.
    bool Mark(uint32_t* markBits, int32_t bitCount) override;
    // The newest stamp among the keyframes that changed after the store's own stamp.
    void RefreshModified() override;

    KeyframeBase** keyframes = nullptr;
    int32_t count = 0;
    int32_t capacity = 0;

protected:
    // Whether a keyframe stands at exactly this frame.
    bool HasFrame(float frame) const;
    // Places the keyframe in frame order (the array doubles from 1 when full); false when no room
    // could be made.
    bool Insert(KeyframeBase* keyframe);
};

// The keyframes met moving between a and b (either order), written in travel order; a keyframe
// reaches the interval when its span [frame, frame + length] meets it. Moving up the interval is
// [low, high), moving down (low, high]; includeBoundary closes the far end when it is boundary
// (moving up) or 0 (moving down). False when none.
bool KeyframeStore_FindRange(const IKeyframeStore* store, float a, float b, int32_t* first, int32_t* last,
                             float direction, bool includeBoundary, float boundary);

template <class Key>
class CKeyFrameStore : public IKeyframeStore {
public:
    using ChannelMap = typename Keyframe<Key>::ChannelMap;

    // Adds a keyframe that takes over the channel map; false, with nothing changed and the map still
    // the caller's, when a keyframe stands at exactly that frame.
    bool AddKeyframe(float frame, float length, bool stretch, bool disabled, ChannelMap* channels)
    {
        if (HasFrame(frame)) {
            return false;
        }
        auto* keyframe = new Keyframe<Key>(channels);
        keyframe->frame = frame;
        keyframe->length = length;
        keyframe->stretch = stretch ? 1 : 0;
        keyframe->disabled = disabled ? 1 : 0;
        keyframe->BarrierChannels();
        if (!Insert(keyframe)) {
            // The keyframe is unreachable and the collector takes it; the map stays the caller's.
            keyframe->channels = new ChannelMap(kKeyframeChannelMapCapacity);
            return false;
        }
        keyframe->MarkModified();
        MarkModified();
        return true;
    }

    Keyframe<Key>* At(int32_t index) const { return static_cast<Keyframe<Key>*>(KeyframeAt(index)); }

    bool AcceptsKeyframe(const KVObjectBase* object) const override
    {
        return object != nullptr && object->kind == OBJECT_KIND_KEYFRAME &&
               dynamic_cast<const Keyframe<Key>*>(object) != nullptr;
    }
};
