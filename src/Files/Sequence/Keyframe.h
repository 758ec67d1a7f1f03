// Keyframe: one span of a store's time line with, per channel, the key data of the store's key class.
#pragma once

#include <cstdint>
#include <vector>

#include "Files/Sequence/CSequenceBaseClass.h"
#include "Files/Sequence/CTrackKeyBase.h"
#include "Files/Support/Support_Assert.h"
#include "Platform/CHashMap.h"

// What every keyframe holds whatever its key class; the stores order and search these fields, the
// script properties reach the channel map through the key-class-free questions below.
class KeyframeBase : public CSequenceBaseClass {
public:
    // A keyframe at frame 0, length 0, neither stretched nor disabled, of class "SequenceKeyframe"
    // with its properties frame, length, stretch, disabled and channels.
    KeyframeBase();

    // The key data of the channel map, in slot order.
    virtual void CollectChannels(std::vector<CTrackKeyBase*>* keys) const = 0;
    // The key data under the channel; null when none.
    virtual CTrackKeyBase* FindChannel(int32_t channel) const = 0;
    // Whether the object is key data of the keyframe's key class (no other may enter its map).
    virtual bool AcceptsKey(const KVObjectBase* object) const = 0;
    // Enters key data of the key class under the channel, replacing what stood there (write barrier).
    virtual void SetChannel(int32_t channel, CTrackKeyBase* key) = 0;
    // Empties the channel map (the key data are left to the collector).
    virtual void ClearChannels() = 0;

    float frame = 0.0f;
    float length = 0.0f;
    uint8_t stretch = 0;   // reaches to the next keyframe (the sequence's end for the last)
    uint8_t disabled = 0;  // shown to scripts only
};

// A channel map starts with one bucket: most keyframes hold the one channel 0.
constexpr int kKeyframeChannelMapCapacity = 1;

template <class Key>
class Keyframe : public KeyframeBase {
public:
    using ChannelMap = CHashMap<int, Key*>;

    // Takes over the channel map (an empty one of its own when none is given).
    explicit Keyframe(ChannelMap* map = nullptr)
        : channels(map != nullptr ? map : new ChannelMap(kKeyframeChannelMapCapacity))
    {
    }
    ~Keyframe() override { delete channels; }

    // The key data of the first used bucket, in bucket order; null when the map holds none.
    Key* GetFirstChannel() const
    {
        auto first = channels->begin();
        return first == channels->end() ? nullptr : first->value;
    }

    // The base mark, then (when newly marked) every key data of the map.
    bool Mark(uint32_t* markBits, int32_t bitCount) override
    {
        if (!KeyframeBase::Mark(markBits, bitCount)) {
            return false;
        }
        for (auto& entry : *channels) {
            Sequence_QueueMark(entry.value);
        }
        return true;
    }

    // The newest stamp among the key data that changed after this keyframe's own stamp.
    void RefreshModified() override
    {
        const uint32_t own = modifiedStamp;
        for (auto& entry : *channels) {
            if (entry.value != nullptr && entry.value->IsModifiedSince(own) &&
                static_cast<int32_t>(entry.value->modifiedStamp) > static_cast<int32_t>(modifiedStamp)) {
                modifiedStamp = entry.value->modifiedStamp;
            }
        }
    }

    void CollectChannels(std::vector<CTrackKeyBase*>* keys) const override
    {
        for (auto& entry : *channels) {
            if (entry.value != nullptr) {
                keys->push_back(entry.value);
            }
        }
    }
    CTrackKeyBase* FindChannel(int32_t channel) const override
    {
        Key* const* key = channels->Find(channel);
        return key != nullptr ? *key : nullptr;
    }
    bool AcceptsKey(const KVObjectBase* object) const override
    {
        return object != nullptr && object->kind == OBJECT_KIND_KEYFRAME_DATA && dynamic_cast<const Key*>(object) != nullptr;
    }
    void SetChannel(int32_t channel, CTrackKeyBase* key) override
    {
        SUPPORT_ASSERT(AcceptsKey(key));
        channels->Insert(channel, static_cast<Key*>(key));
        GC_WriteBarrier(this, key);
    }
    void ClearChannels() override { channels->Empty(); }

    // Write barriers from the keyframe to every key data it holds.
    void BarrierChannels()
    {
        for (auto& entry : *channels) {
            if (entry.value != nullptr) {
                GC_WriteBarrier(this, entry.value);
            }
        }
    }

    ChannelMap* channels;
};

class CRealTrackKey;
class CAudioEffectTrackKey;
// Keyframes of real and audio-effect keys take the newest stamp of the curves that their keys name by
// index in the curve table; the keys themselves and their embedded curves are not consulted.
template <>
void Keyframe<CRealTrackKey>::RefreshModified();
template <>
void Keyframe<CAudioEffectTrackKey>::RefreshModified();
