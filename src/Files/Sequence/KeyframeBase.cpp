// KeyframeBase: the script class every keyframe shows with its properties, and the stamps of keyframes whose keys follow curves of the table.
#include "Files/Sequence/Keyframe.h"

#include <algorithm>
#include <iterator>
#include <vector>

#include "Files/Sequence/AnimCurveTable.h"
#include "Files/Sequence/CAnimCurve.h"
#include "Files/Sequence/CAudioEffectTrackKey.h"
#include "Files/Sequence/CRealTrackKey.h"
#include "Files/Sequence/CurveArrayProperty.h"

namespace {

KVObjectBase* g_KeyframePrototype = nullptr;

// The keyframe the accessor runs on; null on the prototype (every object of the kind is a keyframe).
KeyframeBase* ScalarKeyframe(KVObjectBase* self, const RValue* index)
{
    if (self == nullptr || self->kind != OBJECT_KIND_KEYFRAME || Property_RefuseIndex(index)) {
        return nullptr;
    }
    return static_cast<KeyframeBase*>(self);
}

template <float KeyframeBase::*Field>
void GetNumber(KVObjectBase* self, KVObjectBase*, RValue* result, int, RValue** args)
{
    if (KeyframeBase* keyframe = ScalarKeyframe(self, args[0])) {
        RValue_SetReal(result, static_cast<double>(keyframe->*Field));
    }
}

// Stored as given: the store is not sorted again.
template <float KeyframeBase::*Field>
void SetNumber(KVObjectBase* self, KVObjectBase*, RValue*, int, RValue** args)
{
    if (KeyframeBase* keyframe = ScalarKeyframe(self, args[1])) {
        keyframe->*Field = static_cast<float>(RValue_ToReal(args[0]));
    }
}

template <uint8_t KeyframeBase::*Field>
void GetFlag(KVObjectBase* self, KVObjectBase*, RValue* result, int, RValue** args)
{
    if (KeyframeBase* keyframe = ScalarKeyframe(self, args[0])) {
        RValue_SetReal(result, keyframe->*Field != 0 ? 1.0 : 0.0);
    }
}

template <uint8_t KeyframeBase::*Field>
void SetFlag(KVObjectBase* self, KVObjectBase*, RValue*, int, RValue** args)
{
    if (KeyframeBase* keyframe = ScalarKeyframe(self, args[1])) {
        keyframe->*Field = RValue_ToBool(args[0]) ? 1 : 0;
    }
}

// Without an index the key data in order of their channel property (a stable order, as passes of
// neighbour swaps give it); with one the key data stored under that channel.
void GetChannels(KVObjectBase* self, KVObjectBase*, RValue* result, int, RValue** args)
{
    if (self == nullptr || self->kind != OBJECT_KIND_KEYFRAME) {
        return;
    }
    const auto* keyframe = static_cast<const KeyframeBase*>(self);
    const int32_t index = Property_Index(args[0]);
    if (index != ARRAY_NO_INDEX) {
        CTrackKeyBase* key = keyframe->FindChannel(index);
        if (key == nullptr) {
            VM_Error("Channel with index %d not found in keyframe", index);
            return;
        }
        RValue_SetObject(result, key);
        return;
    }
    std::vector<CTrackKeyBase*> keys;
    keyframe->CollectChannels(&keys);
    std::stable_sort(keys.begin(), keys.end(),
                     [](const CTrackKeyBase* a, const CTrackKeyBase* b) { return a->channel < b->channel; });
    CurveArray_Get(keys, result, ARRAY_NO_INDEX);
}

// With an index the key data enters under that channel and takes it as its channel; without one a
// whole array replaces the map, each under its own channel (a later one of a channel replacing an
// earlier). Only key data of the keyframe's key class are taken.
void SetChannels(KVObjectBase* self, KVObjectBase*, RValue*, int, RValue** args)
{
    if (self == nullptr || self->kind != OBJECT_KIND_KEYFRAME) {
        return;
    }
    auto* keyframe = static_cast<KeyframeBase*>(self);
    const RValue* value = args[0];
    const int32_t index = Property_Index(args[1]);
    if (index != ARRAY_NO_INDEX) {
        if (value->Kind() != KIND_OBJECT || !keyframe->AcceptsKey(value->obj)) {
            VM_Error("Parameter passed to channels property is not a keyframe channel");
            return;
        }
        auto* key = static_cast<CTrackKeyBase*>(value->obj);
        key->channel = index;
        keyframe->SetChannel(index, key);
        return;
    }
    if (value->Kind() != KIND_ARRAY || value->arr == nullptr) {
        return;
    }
    RefArray* entries = value->arr;
    for (int32_t k = 0; k < RefArray_Length(entries); ++k) {
        const RValue* entry = RefArray_ElementAt(entries, k);
        if (entry->Kind() != KIND_OBJECT || !keyframe->AcceptsKey(entry->obj)) {
            VM_Error("Entry %d in array passed to channels property is not an keyframe channel", k);
            return;
        }
    }
    keyframe->ClearChannels();
    for (int32_t k = 0; k < RefArray_Length(entries); ++k) {
        auto* key = static_cast<CTrackKeyBase*>(RefArray_ElementAt(entries, k)->obj);
        keyframe->SetChannel(key->channel, key);
    }
}

constexpr KVObjectBase::PropertyEntry kProperties[] = {
    {"frame", &GetNumber<&KeyframeBase::frame>, &SetNumber<&KeyframeBase::frame>},
    {"length", &GetNumber<&KeyframeBase::length>, &SetNumber<&KeyframeBase::length>},
    {"stretch", &GetFlag<&KeyframeBase::stretch>, &SetFlag<&KeyframeBase::stretch>},
    {"disabled", &GetFlag<&KeyframeBase::disabled>, &SetFlag<&KeyframeBase::disabled>},
    {"channels", &GetChannels, &SetChannels},
};

template <class Key>
void RefreshFromNamedCurves(Keyframe<Key>& keyframe)
{
    const uint32_t own = keyframe.modifiedStamp;
    for (auto& entry : *keyframe.channels) {
        CAnimCurve* curve = entry.value != nullptr ? AnimCurveTable_Get(entry.value->curve.index) : nullptr;
        if (curve != nullptr && curve->IsModifiedSince(own) &&
            static_cast<int32_t>(curve->modifiedStamp) > static_cast<int32_t>(keyframe.modifiedStamp)) {
            keyframe.modifiedStamp = curve->modifiedStamp;
        }
    }
}

}  // namespace

KeyframeBase::KeyframeBase() : CSequenceBaseClass(OBJECT_KIND_KEYFRAME)
{
    InitWithPrototype(&g_KeyframePrototype, "SequenceKeyframe", "SequenceKeyframePrototype", kProperties,
                      static_cast<int32_t>(std::size(kProperties)));
}

template <>
void Keyframe<CRealTrackKey>::RefreshModified()
{
    RefreshFromNamedCurves(*this);
}

template <>
void Keyframe<CAudioEffectTrackKey>::RefreshModified()
{
    RefreshFromNamedCurves(*this);
}
