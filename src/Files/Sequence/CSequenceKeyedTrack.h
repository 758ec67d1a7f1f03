// CSequenceKeyedTrack: a track holding a keyframe store of one key class, made with the track.
#pragma once

#include "Files/Sequence/CSequenceBaseTrack.h"
#include "Files/Sequence/KeyframeStore.h"

// Base: the track class below (the parameter tracks put their sample lists between).
template <class Key, class Base = CSequenceBaseTrack>
class CSequenceKeyedTrack : public Base {
public:
    using KeyClass = Key;
    using Store = CKeyFrameStore<Key>;

    // Of the script class "SequenceTrack", with a new empty store.
    explicit CSequenceKeyedTrack(int32_t trackType) : Base(trackType), store(new Store())
    {
        GC_WriteBarrier(this, store);
    }
    // Of a script class of its own, with a new empty store.
    CSequenceKeyedTrack(int32_t trackType, KVObjectBase** prototypeCache, const char* className, const char* prototypeName)
        : Base(trackType, prototypeCache, className, prototypeName), store(new Store())
    {
        GC_WriteBarrier(this, store);
    }

    IKeyframeStore** KeyframeStoreSlot() override { return &store; }
    Store* KeyStore() const { return static_cast<Store*>(store); }

    IKeyframeStore* store;
};

// The store a keyed track reads: the last linked track's when that is of its own kind (its keys are
// of the kind's key class), else its own.
inline IKeyframeStore* SequenceTrack_ReadKeyframeStore(CSequenceBaseTrack* track)
{
    CSequenceBaseTrack* source = track->ResolveTrack();
    if (source == nullptr || source->type != track->type) {
        source = track;
    }
    return source->GetKeyframeStore();
}
template <class Track>
typename Track::Store* SequenceTrack_ReadStore(CSequenceBaseTrack* track)
{
    return static_cast<typename Track::Store*>(SequenceTrack_ReadKeyframeStore(track));
}
