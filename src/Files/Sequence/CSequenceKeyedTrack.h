// CSequenceKeyedTrack: a track holding a keyframe store of one key class, made with the track.
#pragma once

#include "Files/Sequence/CSequenceBaseTrack.h"
#include "Files/Sequence/KeyframeStore.h"

template <class Key>
class CSequenceKeyedTrack : public CSequenceBaseTrack {
public:
    using Store = CKeyFrameStore<Key>;

    // Of the script class "SequenceTrack", with a new empty store.
    explicit CSequenceKeyedTrack(int32_t trackType) : CSequenceBaseTrack(trackType), store(new Store())
    {
        GC_WriteBarrier(this, store);
    }
    // Of a script class of its own, with a new empty store.
    CSequenceKeyedTrack(int32_t trackType, KVObjectBase** prototypeCache, const char* className, const char* prototypeName)
        : CSequenceBaseTrack(trackType, prototypeCache, className, prototypeName), store(new Store())
    {
        GC_WriteBarrier(this, store);
    }

    IKeyframeStore** KeyframeStoreSlot() override { return &store; }
    Store* KeyStore() const { return static_cast<Store*>(store); }

    IKeyframeStore* store;
};
