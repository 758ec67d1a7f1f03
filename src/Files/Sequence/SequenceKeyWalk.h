// SequenceKeyWalk: walks over a track's keys and over the sequences its sequence keys play, each pushed on the evaluation path while it is visited.
#pragma once

#include <vector>

#include "Files/Sequence/CSequence.h"
#include "Files/Sequence/CSequenceTrackKey.h"
#include "Files/Sequence/KeyframeStore.h"
#include "Files/Sequence/SequencePath.h"
#include "Files/Sequence/SequenceTable.h"

// Every key of every keyframe of the store, the keyframe and the key on the path while visit(key)
// runs; null keys are passed over. A keyframe's keys are read before the first visit, which may run
// script that changes the keyframe.
template <class Key, class Visit>
void SequenceKeys_ForEach(CKeyFrameStore<Key>* store, Visit visit)
{
    if (store == nullptr) {
        return;
    }
    for (int32_t i = 0; i < store->GetCount(); ++i) {
        Keyframe<Key>* keyframe = store->At(i);
        std::vector<Key*> keys;
        for (auto& channel : *keyframe->channels) {
            keys.push_back(channel.value);
        }
        SequencePathScope onKeyframe(keyframe);
        for (Key* key : keys) {
            if (key != nullptr) {
                SequencePathScope onKey(key);
                visit(key);
            }
        }
    }
}

// The sequences a sequence track's keys play, each on the path after its keyframe and key while
// visit(sequence) runs. Keys naming no sequence are passed over, and so is a sequence already on the
// path: a sequence that plays itself would be walked without end.
template <class Visit>
void SequenceKeys_ForEachNested(CKeyFrameStore<CSequenceTrackKey>* store, Visit visit)
{
    SequenceKeys_ForEach(store, [&visit](CSequenceTrackKey* key) {
        CSequence* nested = SequenceTable_Get(key->sequence);
        if (nested != nullptr && !SequencePath_Contains(nested)) {
            SequencePathScope onSequence(nested);
            visit(nested);
        }
    });
}
