// SequenceLists: reading and writing track lists and keyframe lists, with the checks that keep them whole.
#include "Files/Sequence/SequenceLists.h"

#include <algorithm>

#include "Files/Sequence/CSequence.h"
#include "Files/Sequence/CurveArrayProperty.h"
#include "Files/Sequence/KeyframeStore.h"
#include "Files/Support/Support_Assert.h"
#include "Files/Support/Support_Various.h"
#include "Platform/MemoryManager.h"

namespace {

// Track lists are linked lists and keyframe lists are arrays in a store, and both are read and
// written here as plain vectors of objects. A write takes a snapshot of the current list, lets
// CurveArray_Set apply the value to a copy, checks the result and only then changes the real list.
// Tracks are rewritten by removing every old one and appending the new order, keyframes by
// overwriting the store's array. An index of ARRAY_NO_INDEX stands for the whole list, any other
// for a single entry.
const CurveArrayNames kTracksNames{"tracks", OBJECT_KIND_SEQUENCE_TRACK, "a track"};

bool IsTrackHolder(const KVObjectBase* holder)
{
    return holder->kind == OBJECT_KIND_SEQUENCE || holder->kind == OBJECT_KIND_SEQUENCE_TRACK;
}

// A track may move in only from a sequence or a track, and never into itself or a track below it
// (checked before anything changes).
bool CanHold(const KVObjectBase* holder, const CSequenceBaseTrack* track)
{
    const KVObjectBase* parent = track->parent;
    const bool movable =
        parent == nullptr || parent->kind == OBJECT_KIND_SEQUENCE || parent->kind == OBJECT_KIND_SEQUENCE_TRACK;
    // Only a track holder can lie below the moved track, so a sequence as holder skips this test.
    const bool below = holder->kind == OBJECT_KIND_SEQUENCE_TRACK &&
                       !static_cast<const CSequenceBaseTrack*>(holder)->CanHold(track);
    if (!movable || below) {
        VM_Error("Sequence track has invalid parent");
        return false;
    }
    return true;
}

// A holder that is not a sequence is cast to a track unchecked, so callers must pass one of those
// two kinds.
void Remove(KVObjectBase* holder, CSequenceBaseTrack* track)
{
    if (holder->kind == OBJECT_KIND_SEQUENCE) {
        static_cast<CSequence*>(holder)->RemoveTrack(track);
    } else {
        static_cast<CSequenceBaseTrack*>(holder)->RemoveSubTrack(track);
    }
}

void Append(KVObjectBase* holder, CSequenceBaseTrack* track)
{
    if (holder->kind == OBJECT_KIND_SEQUENCE) {
        static_cast<CSequence*>(holder)->AddTrack(track, false);
    } else {
        static_cast<CSequenceBaseTrack*>(holder)->AddSubTrack(track, false);
    }
}

// The store holds the keyframes in the given order, its capacity grown to a power of two when short
// (the new tail cleared).
bool StoreKeyframes(IKeyframeStore* store, const std::vector<KVObjectBase*>& keyframes)
{
    const auto count = static_cast<int32_t>(keyframes.size());
    if (count > store->capacity) {
        // Five keyframes in a store with room for four grow it to eight. If the allocation fails,
        // the store's array, count and capacity stay as they were.
        const auto capacity = static_cast<int32_t>(Support_NextPowerOfTwo(static_cast<uint32_t>(count)));
        void* array = MEMORY_REALLOC(store->keyframes, sizeof(KeyframeBase*) * static_cast<uint64_t>(capacity));
        if (array == nullptr) {
            return false;
        }
        store->keyframes = static_cast<KeyframeBase**>(array);
        for (int32_t k = store->capacity; k < capacity; ++k) {
            store->keyframes[k] = nullptr;
        }
        store->capacity = capacity;
    }
    for (int32_t k = 0; k < count; ++k) {
        store->keyframes[k] = static_cast<KeyframeBase*>(keyframes[static_cast<size_t>(k)]);
        // The collector has to be told of each reference the store gains, since the array is
        // written directly here.
        GC_WriteBarrier(store, keyframes[static_cast<size_t>(k)]);
    }
    store->count = count;
    SUPPORT_ASSERT(store->count <= store->capacity);
    return true;
}

}  // namespace

std::vector<KVObjectBase*> SequenceLists_Tracks(const KVObjectBase* holder)
{
    SUPPORT_ASSERT(IsTrackHolder(holder));
    const CSequenceBaseTrack* first = holder->kind == OBJECT_KIND_SEQUENCE
                                          ? static_cast<const CSequence*>(holder)->firstTrack
                                          : static_cast<const CSequenceBaseTrack*>(holder)->firstSubTrack;
    std::vector<KVObjectBase*> tracks;
    // The links are copied out first because removing and appending tracks relinks them; callers
    // can then change the list while walking the vector.
    for (const CSequenceBaseTrack* track = first; track != nullptr; track = track->next) {
        tracks.push_back(const_cast<CSequenceBaseTrack*>(track));
    }
    return tracks;
}

void SequenceLists_ReadTracks(const KVObjectBase* holder, RValue* result, int32_t index)
{
    CurveArray_Get(SequenceLists_Tracks(holder), result, index, ArrayIndexWording::SequenceIndex);
}

void SequenceLists_WriteTracks(KVObjectBase* holder, const RValue* value, int32_t index)
{
    const std::vector<KVObjectBase*> tracks = SequenceLists_Tracks(holder);
    // Without this return the track would be lost: writing B over itself in A, B, C leaves the
    // order unchanged, and the erase further down would then take out its only entry, leaving A,
    // C.
    if (index != ARRAY_NO_INDEX && index >= 0 && index < static_cast<int32_t>(tracks.size()) &&
        value->Kind() == KIND_OBJECT && value->obj == tracks[static_cast<size_t>(index)]) {
        return;  // the track already stands there
    }
    // The old list is kept apart from the new order, as it is needed later to find the track's
    // former place and to detach every old track.
    std::vector<KVObjectBase*> order = tracks;
    if (!CurveArray_Set(holder, order, value, index, kTracksNames)) {
        return;
    }
    if (index != ARRAY_NO_INDEX) {
        auto* moved = static_cast<CSequenceBaseTrack*>(value->obj);
        if (!CanHold(holder, moved)) {
            return;
        }
        // The track leaves its old place in this list (the write put it at the new one): a track
        // written beside itself takes the replaced one's neighbours, never itself.
        const auto old = std::find(tracks.begin(), tracks.end(), moved);
        // Writing B at 0 in A, B, C gives B, B, C, and erasing old place 1 leaves B, C. Writing A
        // at 2 gives A, B, A, and erasing place 0 leaves B, A.
        if (old != tracks.end()) {
            order.erase(order.begin() + (old - tracks.begin()));
        }
    } else {
        // Every track is checked before the first removal, so one that cannot be held leaves the
        // whole list as it was.
        for (KVObjectBase* track : order) {
            if (!CanHold(holder, static_cast<CSequenceBaseTrack*>(track))) {
                return;
            }
        }
    }
    // Taking all old tracks off first makes the appends below alone decide the order; an old track
    // missing from the new order stays detached.
    for (KVObjectBase* track : tracks) {
        Remove(holder, static_cast<CSequenceBaseTrack*>(track));
    }
    // A track given twice ends where it was given last.
    for (KVObjectBase* track : order) {
        Append(holder, static_cast<CSequenceBaseTrack*>(track));
    }
}

std::vector<KVObjectBase*> SequenceLists_Keyframes(const IKeyframeStore* store)
{
    std::vector<KVObjectBase*> keyframes;
    for (int32_t k = 0; k < store->GetCount(); ++k) {
        keyframes.push_back(store->KeyframeAt(k));
    }
    return keyframes;
}

void SequenceLists_ReadKeyframes(const IKeyframeStore* store, RValue* result, int32_t index)
{
    CurveArray_Get(SequenceLists_Keyframes(store), result, index, ArrayIndexWording::SequenceIndex);
}

void SequenceLists_WriteKeyframes(IKeyframeStore* store, const RValue* value, int32_t index, const char* property)
{
    // Every entry is tested against the store's own key type before anything is written, so one
    // wrong entry rejects the whole array and the store keeps its keyframes.
    if (index == ARRAY_NO_INDEX && value->Kind() == KIND_ARRAY && value->arr != nullptr) {
        for (int32_t k = 0; k < RefArray_Length(value->arr); ++k) {
            const RValue* entry = RefArray_ElementAt(value->arr, k);
            if (entry->Kind() != KIND_OBJECT || !store->AcceptsKeyframe(entry->obj)) {
                VM_Error("Invalid value found in keyframe array passed to %s property", property);
                return;
            }
        }
    } else if (index != ARRAY_NO_INDEX && (value->Kind() != KIND_OBJECT || !store->AcceptsKeyframe(value->obj))) {
        VM_Error("Parameter passed to %s property is not a keyframe", property);
        return;
    }
    const CurveArrayNames names{property, OBJECT_KIND_KEYFRAME, "a keyframe"};
    std::vector<KVObjectBase*> keyframes = SequenceLists_Keyframes(store);
    // The store is touched only once the value has been applied to the copy; a refused value
    // leaves its array and count alone.
    if (CurveArray_Set(store, keyframes, value, index, names)) {
        StoreKeyframes(store, keyframes);
    }
}
