// The "AudioBus" struct: its members and their three errors, effect slots mirrored into the library bus, the main bus and the handle map.
#include "Files/Sound/AudioBusStruct.h"

#include "Files/Sound/AudioEffectStruct.h"
#include "Files/Sound/AudioLibraryReleases.h"
#include "Files/Sound/Audio_Interface.h"
#include "Files/Support/Support_Assert.h"
#include "KVAL/src/KVAL.h"

#include <limits>
#include <unordered_map>

namespace {

// The row order is the parameter index: kBypass and kGain, m_values and the calls to the library
// all count by it, so a row moved here must move there too. Gain has a floor of 0 and no practical
// ceiling.
constexpr AudioParamInfo kBusParams[AudioBusStruct::kParamCount] = {
    {"bypass", 0.0, 1.0, 0.0, 1},
    {"gain", 0.0, std::numeric_limits<double>::max(), 1.0, 0},
};
constexpr int32_t kBypass = 0;
constexpr int32_t kGain = 1;
// The library's main bus.
constexpr int32_t kMainBusHandle = 0;

// Every constructor hands over the address of this one pointer, so all bus structs share it.
KVObjectBase* g_Prototype = nullptr;
// Rooted in the collector for as long as it is set; AudioBus_ForgetAll removes the root before
// clearing it.
AudioBusStruct* g_MainBus = nullptr;

// The entries are plain pointers and not collector roots, so being in the map does not keep a bus
// alive. An entry has to be erased before its struct is gone, or a lookup returns a dangling
// pointer.
std::unordered_map<int32_t, AudioBusStruct*>& Buses()
{
    static std::unordered_map<int32_t, AudioBusStruct*> buses;
    return buses;
}

AudioBusStruct* Bus(KVObjectBase* self)
{
    SUPPORT_ASSERT(self->kind == OBJECT_KIND_AUDIO_BUS);
    return static_cast<AudioBusStruct*>(self);
}

// Takes the integer field as it is, without converting, so the argument must already hold an
// integer.
int32_t IndexOf(const RValue* index)
{
    return static_cast<int32_t>(index->i64);
}

void GetBypassMember(KVObjectBase* self, KVObjectBase*, RValue* result, int, RValue**)
{
    RValue_SetBool(result, Audio_BusGetParameter(Bus(self), kBypass) != 0.0);
}

void SetBypassMember(KVObjectBase* self, KVObjectBase*, RValue*, int, RValue** args)
{
    Bus(self)->SetParam(kBypass, RValue_ToBool(args[0]) ? 1.0 : 0.0);
}

void GetGainMember(KVObjectBase* self, KVObjectBase*, RValue* result, int, RValue**)
{
    RValue_SetReal(result, Audio_BusGetParameter(Bus(self), kGain));
}

void SetGainMember(KVObjectBase* self, KVObjectBase*, RValue*, int, RValue** args)
{
    Bus(self)->SetParam(kGain, RValue_ToReal(args[0]));
}

void SetSlotValue(RValue* out, AudioEffectStruct* effect)
{
    if (effect != nullptr) {
        RValue_SetObject(out, effect);
    } else {
        RValue_SetUndefined(out);
    }
}

// Tests the upper bound only. A negative index other than ARRAY_NO_INDEX passes, and the callers'
// cast to unsigned turns it into a huge slot: -5 becomes 4294967291, which reads as an empty slot
// and is ignored on a write.
bool IndexInRange(int32_t index)
{
    if (index < AudioBusStruct::kEffectSlots) {
        return true;
    }
    VM_Error("Invalid index %d for array of size %d.", index, AudioBusStruct::kEffectSlots);
    return false;
}

// Without an index, a new array each time: changing it never changes the bus.
void GetEffectsMember(KVObjectBase* self, KVObjectBase*, RValue* result, int, RValue** args)
{
    // The getter finds the index in args[0]; the setter finds it in args[1], because its args[0]
    // is the new value.
    const int32_t index = IndexOf(args[0]);
    AudioBusStruct* bus = Bus(self);
    if (index != ARRAY_NO_INDEX) {
        if (IndexInRange(index)) {
            SetSlotValue(result, bus->GetEffect(uint32_t(index)));
        }
        return;
    }
    RValue_SetNewArray(result, GC_GetContextOrGlobal());
    for (int32_t slot = 0; slot < AudioBusStruct::kEffectSlots; ++slot) {
        RValue element = RValue_MakeUndefined();
        SetSlotValue(&element, bus->GetEffect(uint32_t(slot)));
        RValue_SetIndexed(result, &element, nullptr, slot);
    }
}

void SetEffectsMember(KVObjectBase* self, KVObjectBase*, RValue*, int, RValue** args)
{
    const int32_t index = IndexOf(args[1]);
    if (index == ARRAY_NO_INDEX) {
        VM_Error("Cannot overwrite Struct.AudioBus.effects - access elements by index.");
        return;
    }
    if (!IndexInRange(index)) {
        return;
    }
    const RValue* value = args[0];
    // The object kind is checked before the cast. Undefined empties the slot, and any other value
    // raises the error and leaves the slot as it was.
    if (value->Kind() == KIND_OBJECT && value->obj != nullptr && value->obj->kind == OBJECT_KIND_AUDIO_EFFECT) {
        Bus(self)->SetEffect(uint32_t(index), static_cast<AudioEffectStruct*>(value->obj));
    } else if (value->Kind() == KIND_UNDEFINED) {
        Bus(self)->SetEffect(uint32_t(index), nullptr);
    } else {
        VM_Error("Elements in AudioBus.effects must be either of type Struct.AudioEffect or undefined.");
    }
}

constexpr KVObjectBase::PropertyEntry kMembers[] = {
    {"bypass", &GetBypassMember, &SetBypassMember},
    {"gain", &GetGainMember, &SetGainMember},
    {"effects", &GetEffectsMember, &SetEffectsMember},
};

}  // namespace

// The defaults go straight into m_values, so building a struct sends nothing to the library. The
// run stamp records which start of the audio library the handle belongs to.
AudioBusStruct::AudioBusStruct(int32_t handle)
    : KVObjectBase(0, KIND_UNSET), m_handle(handle), m_run(AudioLibraryReleases_CurrentRun())
{
    GC_RegisterObject(this, OBJECT_KIND_AUDIO_BUS);
    InitWithPrototype(&g_Prototype, "AudioBus", "AudioBusPrototype", kMembers, int32_t(std::size(kMembers)));
    for (int32_t i = 0; i < kParamCount; ++i) {
        m_values[i] = kBusParams[i].defaultValue;
    }
}

AudioBusStruct::~AudioBusStruct()
{
    Audio_BusDestroy(this);
}

// The slots are not script variables, so the base class does not reach them: without this loop an
// effect held only by a bus could be collected. When the base returns false the slots are skipped
// as well.
bool AudioBusStruct::Mark(uint32_t* markBits, int32_t bitCount)
{
    if (!KVObjectBase::Mark(markBits, bitCount)) {
        return false;
    }
    for (AudioEffectStruct* effect : m_slots) {
        if (effect != nullptr) {
            GC_QueueMark(effect);
        }
    }
    return true;
}

// The order matters: weak references and variables are let go while the object still exists, and
// nothing may touch it after the delete.
void AudioBusStruct::Free(bool keepSmallMap)
{
    DetachWeakRefs();
    ReleaseVariables(keepSmallMap, nullptr);
    delete this;
}

void AudioBusStruct::ThreadFree(bool keepSmallMap, GCDeferredFreeList* deferred)
{
    ThreadFreeVars(keepSmallMap, deferred);
    DeleteOrPark(deferred);
}

bool AudioBusStruct::IsOfCurrentRun() const
{
    return m_run == AudioLibraryReleases_CurrentRun();
}

AudioEffectStruct* AudioBusStruct::GetEffect(uint32_t slot) const
{
    return slot < uint32_t(kEffectSlots) ? m_slots[slot] : nullptr;
}

// Each filled slot has a library effect of its own, even when one struct sits in several: the same
// effect in slots 0 and 3 owns two handles. That is why the old handle is asked of the library
// instead of taken from the struct.
void AudioBusStruct::SetEffect(uint32_t slot, AudioEffectStruct* effect)
{
    if (slot >= uint32_t(kEffectSlots)) {
        return;
    }
    int32_t current = -1;
    Audio_CheckResult(KVAL_BusGetEffect(m_handle, int32_t(slot), &current));
    if (current >= 0) {
        // Taken off the bus before it is freed, so the bus never refers to a freed effect.
        Audio_CheckResult(KVAL_BusClearEffect(m_handle, int32_t(slot)));
        if (m_slots[slot] != nullptr) {
            m_slots[slot]->ReleaseKVALEffect(current);
        }
    }
    // Stored before the library effect is made, so the script still reads the effect back if the
    // library fails to make one.
    m_slots[slot] = effect;
    if (effect == nullptr) {
        return;
    }
    // Tells the collector about the new reference, which it could otherwise miss if it has already
    // marked this bus.
    GC_WriteBarrier(this, effect);
    const int32_t made = effect->CreateKVALEffect();
    // An effect the bus refuses would stay made for nothing (and keep taking parameter writes).
    if (made >= 0 && KVAL_BusSetEffect(m_handle, int32_t(slot), made) != 0) {
        effect->ReleaseKVALEffect(made);
    }
}

void AudioBusStruct::SetParam(int32_t index, double value)
{
    if (index < 0 || index >= kParamCount) {
        return;
    }
    // The stored value and the one sent are the same clamped number: a gain of -0.5 is kept and
    // sent as 0.
    m_values[index] = kBusParams[index].Clamp(value);
    Audio_BusSetParameter(this, index, m_values[index]);
}

void AudioBusStruct::ForgetEffects()
{
    for (AudioEffectStruct*& effect : m_slots) {
        effect = nullptr;
    }
}

const AudioParamInfo* AudioBus_GetParamInfoTable()
{
    return kBusParams;
}

void AudioBus_CreateMain()
{
    // A start without the end before it: the earlier main bus names a graph that is gone.
    AudioBus_ForgetAll();
    g_MainBus = new AudioBusStruct(kMainBusHandle);
    // The root keeps the main bus alive even when no script refers to it.
    GC_AddRoot(g_MainBus);
}

AudioBusStruct* AudioBus_GetMain()
{
    return g_MainBus;
}

void AudioBus_ForgetAll()
{
    if (g_MainBus != nullptr) {
        // Scripts may still hold the struct after it is unrooted, so its slots are emptied first.
        g_MainBus->ForgetEffects();
        GC_RemoveRoot(g_MainBus);
        g_MainBus = nullptr;
    }
    Buses().clear();
}

// The new struct is not rooted, so the caller must make it reachable before the next collection.
AudioBusStruct* AudioBus_Create()
{
    int32_t handle = -1;
    if (Audio_CheckResult(KVAL_BusCreate(&handle)) != 0 || handle < 0) {
        return nullptr;
    }
    auto* bus = new AudioBusStruct(handle);
    // Assignment replaces any entry left under the same handle.
    Buses()[handle] = bus;
    return bus;
}

AudioBusStruct* AudioBus_FindByHandle(int32_t handle)
{
    // The main bus is never entered in the map, so it has to be tested separately.
    if (g_MainBus != nullptr && g_MainBus->GetHandle() == handle) {
        return g_MainBus;
    }
    const auto found = Buses().find(handle);
    return found != Buses().end() ? found->second : nullptr;
}

void AudioBus_Unregister(int32_t handle)
{
    Buses().erase(handle);
}
