// SequenceProperties: getters and setters of a sequence's name, timing, origin, volume, event keyframes and tracks.
#include "Files/Sequence/SequenceProperties.h"

#include <algorithm>
#include <iterator>
#include <vector>

#include "Files/Sequence/CSequence.h"
#include "Files/Sequence/CurveArrayProperty.h"
#include "Files/Support/Support_Various.h"
#include "Platform/Console.h"
#include "Platform/MemoryManager.h"

namespace {

CSequence* Sequence(KVObjectBase* self)
{
    return static_cast<CSequence*>(self);
}

// Accessors run on the prototype too (reading it there does nothing).
bool IsSequence(KVObjectBase* self)
{
    return self != nullptr && self->kind == OBJECT_KIND_SEQUENCE;
}

template <class Field, Field CSequence::*Member>
void GetNumber(KVObjectBase* self, KVObjectBase*, RValue* result, int, RValue** args)
{
    if (IsSequence(self) && !Property_RefuseIndex(args[0])) {
        RValue_SetReal(result, static_cast<double>(Sequence(self)->*Member));
    }
}

template <float CSequence::*Member>
void SetFloat(KVObjectBase* self, KVObjectBase*, RValue*, int, RValue** args)
{
    if (IsSequence(self) && !Property_RefuseIndex(args[1])) {
        Sequence(self)->*Member = static_cast<float>(RValue_ToReal(args[0]));
    }
}

// A number stored only when above 0 (else 0): the length and the volume.
template <float CSequence::*Member>
void SetNotNegative(KVObjectBase* self, KVObjectBase*, RValue*, int, RValue** args)
{
    if (IsSequence(self) && !Property_RefuseIndex(args[1])) {
        const auto value = static_cast<float>(RValue_ToReal(args[0]));
        Sequence(self)->*Member = value > 0.0f ? value : 0.0f;
    }
}

void GetName(KVObjectBase* self, KVObjectBase*, RValue* result, int, RValue** args)
{
    if (IsSequence(self) && !Property_RefuseIndex(args[0])) {
        RValue_SetString(result, Sequence(self)->name != nullptr ? Sequence(self)->name : "");
    }
}

void SetName(KVObjectBase* self, KVObjectBase*, RValue*, int, RValue** args)
{
    if (IsSequence(self) && !Property_RefuseIndex(args[1])) {
        Sequence(self)->SetName(KVGetString(args[0], 0));
    }
}

void SetLoopMode(KVObjectBase* self, KVObjectBase*, RValue*, int, RValue** args)
{
    if (!IsSequence(self) || Property_RefuseIndex(args[1])) {
        return;
    }
    const int32_t mode = RValue_ToInt32(args[0]);
    if (mode < SEQUENCE_LOOP_ONCE || mode > SEQUENCE_LOOP_PINGPONG) {
        DebugConsole->Output("Trying to set loopmode property of sequence to out-of-bounds value %f\n",
                             static_cast<double>(mode));
        return;
    }
    Sequence(self)->loopmode = mode;
}

// Speed types: 0 units per second, 1 units per game frame.
constexpr int32_t kLastSpeedType = 1;

void SetSpeedType(KVObjectBase* self, KVObjectBase*, RValue*, int, RValue** args)
{
    if (!IsSequence(self) || Property_RefuseIndex(args[1])) {
        return;
    }
    const int32_t type = RValue_ToInt32(args[0]);
    if (type < 0 || type > kLastSpeedType) {
        DebugConsole->Output("Trying to set playbackSpeedType property of sequence to out-of-bounds value %f\n",
                             static_cast<double>(type));
        return;
    }
    Sequence(self)->playbackSpeedType = type;
}

// The top-level tracks in list order.
std::vector<KVObjectBase*> Tracks(const CSequence* sequence)
{
    std::vector<KVObjectBase*> tracks;
    for (CSequenceBaseTrack* track = sequence->firstTrack; track != nullptr; track = track->next) {
        tracks.push_back(track);
    }
    return tracks;
}

void GetTracks(KVObjectBase* self, KVObjectBase*, RValue* result, int, RValue** args)
{
    if (IsSequence(self)) {
        CurveArray_Get(Tracks(Sequence(self)), result, Property_Index(args[0]), ArrayIndexWording::SequenceIndex);
    }
}

const CurveArrayNames kTracksNames{"tracks", OBJECT_KIND_SEQUENCE_TRACK, "a track"};

// A track may move only from a sequence or a track (checked before anything changes).
bool CanMove(const CSequenceBaseTrack* track)
{
    const KVObjectBase* parent = track->parent;
    if (parent == nullptr || parent->kind == OBJECT_KIND_SEQUENCE || parent->kind == OBJECT_KIND_SEQUENCE_TRACK) {
        return true;
    }
    VM_Error("Sequence track has invalid parent");
    return false;
}

void SetTracks(KVObjectBase* self, KVObjectBase*, RValue*, int, RValue** args)
{
    if (!IsSequence(self)) {
        return;
    }
    CSequence* sequence = Sequence(self);
    const int32_t index = Property_Index(args[1]);
    std::vector<KVObjectBase*> tracks = Tracks(sequence);
    if (index != ARRAY_NO_INDEX && index >= 0 && index < static_cast<int32_t>(tracks.size()) &&
        args[0]->Kind() == KIND_OBJECT && args[0]->obj == tracks[static_cast<size_t>(index)]) {
        return;  // the track already stands there
    }
    std::vector<KVObjectBase*> order = tracks;
    if (!CurveArray_Set(sequence, order, args[0], index, kTracksNames)) {
        return;
    }
    if (index != ARRAY_NO_INDEX) {
        auto* moved = static_cast<CSequenceBaseTrack*>(args[0]->obj);
        if (!CanMove(moved)) {
            return;
        }
        // The track leaves its old place in this list (the write put it at the new one).
        const auto old = std::find(tracks.begin(), tracks.end(), moved);
        if (old != tracks.end()) {
            order.erase(order.begin() + (old - tracks.begin()));
        }
    } else {
        for (KVObjectBase* track : order) {
            if (!CanMove(static_cast<CSequenceBaseTrack*>(track))) {
                return;
            }
        }
    }
    for (KVObjectBase* track : tracks) {
        sequence->RemoveTrack(static_cast<CSequenceBaseTrack*>(track));
    }
    for (KVObjectBase* track : order) {
        sequence->AddTrack(static_cast<CSequenceBaseTrack*>(track), false);
    }
}

std::vector<KVObjectBase*> Keyframes(const IKeyframeStore* store)
{
    std::vector<KVObjectBase*> keyframes;
    for (int32_t k = 0; k < store->GetCount(); ++k) {
        keyframes.push_back(store->KeyframeAt(k));
    }
    return keyframes;
}

template <class Store, Store* CSequence::*Member>
void GetKeyframes(KVObjectBase* self, KVObjectBase*, RValue* result, int, RValue** args)
{
    if (!IsSequence(self)) {
        return;
    }
    const IKeyframeStore* store = Sequence(self)->*Member;
    if (store == nullptr) {
        RValue_SetReal(result, -1.0);
        return;
    }
    CurveArray_Get(Keyframes(store), result, Property_Index(args[0]), ArrayIndexWording::SequenceIndex);
}

// Whether the value is a keyframe of the store's key class (a keyframe of another class is never
// read as the store's own).
template <class Key>
bool IsKeyframeOf(const RValue* value)
{
    return value->Kind() == KIND_OBJECT && value->obj != nullptr && value->obj->kind == OBJECT_KIND_KEYFRAME &&
           dynamic_cast<Keyframe<Key>*>(value->obj) != nullptr;
}

// The store holds the keyframes in the given order, its capacity grown to a power of two when short
// (the new tail cleared).
bool StoreKeyframes(IKeyframeStore* store, const std::vector<KVObjectBase*>& keyframes)
{
    const auto count = static_cast<int32_t>(keyframes.size());
    if (count > store->capacity) {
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
        GC_WriteBarrier(store, keyframes[static_cast<size_t>(k)]);
    }
    store->count = count;
    return true;
}

template <class Key, CKeyFrameStore<Key>* CSequence::*Member, const CurveArrayNames& Names>
void SetKeyframes(KVObjectBase* self, KVObjectBase*, RValue*, int, RValue** args)
{
    if (!IsSequence(self)) {
        return;
    }
    CKeyFrameStore<Key>* store = Sequence(self)->*Member;
    if (store == nullptr) {
        VM_Error("Sequence data is corrupted");
        return;
    }
    const RValue* value = args[0];
    const int32_t index = Property_Index(args[1]);
    if (index == ARRAY_NO_INDEX && value->Kind() == KIND_ARRAY && value->arr != nullptr) {
        for (int32_t k = 0; k < RefArray_Length(value->arr); ++k) {
            if (!IsKeyframeOf<Key>(RefArray_ElementAt(value->arr, k))) {
                VM_Error("Invalid value found in keyframe array passed to %s property", Names.property);
                return;
            }
        }
    } else if (index != ARRAY_NO_INDEX && !IsKeyframeOf<Key>(value)) {
        VM_Error("Parameter passed to %s property is not a keyframe", Names.property);
        return;
    }
    std::vector<KVObjectBase*> keyframes = Keyframes(store);
    if (CurveArray_Set(store, keyframes, value, index, Names)) {
        StoreKeyframes(store, keyframes);
    }
}

constexpr CurveArrayNames kMessageNames{"messageEventKeyframes", OBJECT_KIND_KEYFRAME, "a keyframe"};
constexpr CurveArrayNames kMomentNames{"momentKeyframes", OBJECT_KIND_KEYFRAME, "a keyframe"};

constexpr KVObjectBase::PropertyEntry kProperties[] = {
    {"name", &GetName, &SetName},
    {"loopmode", &GetNumber<int32_t, &CSequence::loopmode>, &SetLoopMode},
    {"playbackSpeed", &GetNumber<float, &CSequence::playbackSpeed>, &SetFloat<&CSequence::playbackSpeed>},
    {"playbackSpeedType", &GetNumber<int32_t, &CSequence::playbackSpeedType>, &SetSpeedType},
    {"length", &GetNumber<float, &CSequence::length>, &SetNotNegative<&CSequence::length>},
    {"xorigin", &GetNumber<float, &CSequence::xorigin>, &SetFloat<&CSequence::xorigin>},
    {"yorigin", &GetNumber<float, &CSequence::yorigin>, &SetFloat<&CSequence::yorigin>},
    {"volume", &GetNumber<float, &CSequence::volume>, &SetNotNegative<&CSequence::volume>},
    {"messageEventKeyframes",
     &GetKeyframes<CKeyFrameStore<CMessageEventKey>, &CSequence::messageEventKeyframes>,
     &SetKeyframes<CMessageEventKey, &CSequence::messageEventKeyframes, kMessageNames>},
    {"momentKeyframes", &GetKeyframes<CKeyFrameStore<CMomentEventKey>, &CSequence::momentKeyframes>,
     &SetKeyframes<CMomentEventKey, &CSequence::momentKeyframes, kMomentNames>},
    {"tracks", &GetTracks, &SetTracks},
};

}  // namespace

const KVObjectBase::PropertyEntry* SequenceProperties_Table(int32_t* count)
{
    *count = static_cast<int32_t>(std::size(kProperties));
    return kProperties;
}
