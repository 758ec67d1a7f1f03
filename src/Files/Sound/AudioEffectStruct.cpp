// Audio effect structs: the per-type description tables, the script members, creation from a params struct, and how values reach the library effects.
#include "Files/Sound/AudioEffectStruct.h"

#include "Files/Sound/AudioLibraryReleases.h"
#include "Files/Sound/Audio_Interface.h"
#include "Files/Sound/EQEffectStruct.h"
#include "Files/Support/Support_Assert.h"
#include "KVAL/src/KVAL.h"

#include <algorithm>
#include <array>
#include <limits>

namespace {

// Stands for "no upper limit" in the tables below.
constexpr double kMax = std::numeric_limits<double>::max();
// A filter's frequency stays below the output's Nyquist limit with some room: 0.45 x the rate.
constexpr double kFrequencyLimitOfRate = 0.45;
// The rate assumed when the library cannot tell its output rate.
constexpr int32_t kFallbackSampleRate = 48000;
constexpr int32_t kMostParams = AudioEffectStruct::kMostParams;

// The first row of every table, so index 0 is bypass for every type. The bypass accessors and the
// loops that start at 1 rely on it.
constexpr AudioParamInfo kBypass = {"bypass", 0.0, 1.0, 0.0, 1};

// Each row gives the name, minimum, maximum, default and whole-number flag. The row's position is
// the index used in m_values and in the library calls, so rows cannot be reordered here alone.
constexpr AudioParamInfo kBitcrusher[] = {kBypass,
                                          {"gain", 0.0, kMax, 1.0, 0},
                                          {"factor", 1.0, 100.0, 20.0, 1},
                                          {"resolution", 2.0, 16.0, 8.0, 1},
                                          {"mix", 0.0, 1.0, 0.8, 0}};
constexpr AudioParamInfo kDelay[] = {
    kBypass, {"time", 0.0, 5.0, 0.2, 0}, {"feedback", 0.0, 1.0, 0.5, 0}, {"mix", 0.0, 1.0, 0.35, 0}};
constexpr AudioParamInfo kGain[] = {kBypass, {"gain", 0.0, kMax, 0.5, 0}};
// The maximum of 21600 is 0.45 x 48000. For the filter types SetParam replaces it with a limit
// computed from the real output rate.
constexpr AudioParamInfo kHPF2[] = {kBypass, {"cutoff", 10.0, 21600.0, 1500.0, 0}, {"q", 1.0, 100.0, 1.5, 0}};
constexpr AudioParamInfo kLPF2[] = {kBypass, {"cutoff", 10.0, 21600.0, 500.0, 0}, {"q", 1.0, 100.0, 1.5, 0}};
constexpr AudioParamInfo kReverb1[] = {
    kBypass, {"size", 0.0, 1.0, 0.7, 0}, {"damp", 0.0, 1.0, 0.1, 0}, {"mix", 0.0, 1.0, 0.35, 0}};
constexpr AudioParamInfo kTremolo[] = {kBypass,
                                       {"rate", 0.0, 20.0, 5.0, 0},
                                       {"intensity", 0.0, 1.0, 1.0, 0},
                                       {"offset", 0.0, 1.0, 0.0, 0},
                                       {"shape", 0.0, 4.0, 0.0, 1}};
// Unlike the gain effect's, this gain has a floor above zero: setting 0 stores 0.000001. The two
// shelf tables do the same.
constexpr AudioParamInfo kPeakEQ[] = {
    kBypass, {"freq", 10.0, 21600.0, 1500.0, 0}, {"q", 1.0, 100.0, 1.0, 0}, {"gain", 0.000001, kMax, 0.01, 0}};
constexpr AudioParamInfo kHiShelf[] = {
    kBypass, {"freq", 10.0, 21600.0, 5000.0, 0}, {"q", 1.0, 100.0, 1.0, 0}, {"gain", 0.000001, kMax, 0.01, 0}};
constexpr AudioParamInfo kLoShelf[] = {
    kBypass, {"freq", 10.0, 21600.0, 500.0, 0}, {"q", 1.0, 100.0, 1.0, 0}, {"gain", 0.000001, kMax, 0.01, 0}};
// The equaliser has no parameter of its own beyond bypass; its settings live in the band structs.
constexpr AudioParamInfo kEQ[] = {kBypass};
// The longest table, with seven rows including bypass. kMostParams and the two accessor tables
// must cover it.
constexpr AudioParamInfo kCompressor[] = {kBypass,
                                          {"ingain", 0.0, kMax, 1.0, 0},
                                          {"threshold", 0.001, 1.0, 0.125, 0},
                                          {"ratio", 1.0, kMax, 4.0, 0},
                                          {"attack", 0.001, 0.1, 0.05, 0},
                                          {"release", 0.01, 1.0, 0.25, 0},
                                          {"outgain", 0.0, kMax, 1.0, 0}};

// The table is held as a pointer, which loses its length, so count must travel with it.
struct EffectClass {
    const char* name;
    const char* prototypeName;
    const AudioParamInfo* table;
    int32_t count;
};

// Takes the count from the array's own type, so it cannot drift from the table when a row is
// added.
template <size_t N>
constexpr EffectClass Class(const char* name, const char* prototypeName, const AudioParamInfo (&table)[N])
{
    return {name, prototypeName, table, int32_t(N)};
}

// One row per type, in type order.
constexpr EffectClass kClasses[] = {
    Class("BitcrusherEffect", "BitcrusherEffectPrototype", kBitcrusher),
    Class("DelayEffect", "DelayEffectPrototype", kDelay),
    Class("GainEffect", "GainEffectPrototype", kGain),
    Class("HPF2Effect", "HPF2EffectPrototype", kHPF2),
    Class("LPF2Effect", "LPF2EffectPrototype", kLPF2),
    Class("Reverb1Effect", "Reverb1EffectPrototype", kReverb1),
    Class("TremoloEffect", "TremoloEffectPrototype", kTremolo),
    Class("PeakEQEffect", "PeakEQEffectPrototype", kPeakEQ),
    Class("HiShelfEffect", "HiShelfEffectPrototype", kHiShelf),
    Class("LoShelfEffect", "LoShelfEffectPrototype", kLoShelf),
    Class("EQEffect", "EQEffectPrototype", kEQ),
    Class("CompressorEffect", "CompressorEffectPrototype", kCompressor),
};
// Checks the number of rows only. A row in the wrong position still compiles and gives a type
// another type's name and table.
static_assert(std::size(kClasses) == AUDIO_EFFECT_TYPE_COUNT, "one class per effect type");

// The types whose parameter 1 is a frequency ("cutoff" or "freq"), which SetParam limits by the
// output rate.
constexpr bool IsFilter(uint32_t type)
{
    return type == AUDIO_EFFECT_HPF2 || type == AUDIO_EFFECT_LPF2 || type == AUDIO_EFFECT_PEAKEQ ||
           type == AUDIO_EFFECT_HISHELF || type == AUDIO_EFFECT_LOSHELF;
}

// ---- Script members ----

AudioEffectStruct* Effect(KVObjectBase* self)
{
    SUPPORT_ASSERT(self->kind == OBJECT_KIND_AUDIO_EFFECT);
    return static_cast<AudioEffectStruct*>(self);
}

void GetTypeMember(KVObjectBase* self, KVObjectBase*, RValue* result, int, RValue**)
{
    RValue_SetInt32(result, int32_t(Effect(self)->GetType()));
}

void GetBypassMember(KVObjectBase* self, KVObjectBase*, RValue* result, int, RValue**)
{
    RValue_SetBool(result, Effect(self)->GetParamValues()[0] != 0.0);
}

void SetBypassMember(KVObjectBase* self, KVObjectBase*, RValue*, int, RValue** args)
{
    Effect(self)->SetParam(0, RValue_ToBool(args[0]) ? 1.0 : 0.0);
}

// The accessor signature carries no parameter index, so each index gets its own instance of the
// template.
template <int32_t Index>
void GetParamMember(KVObjectBase* self, KVObjectBase*, RValue* result, int, RValue**)
{
    RValue_SetReal(result, Effect(self)->GetParamValues()[Index]);
}

// Script values travel as single precision, as the library's own parameters do.
template <int32_t Index>
void SetParamMember(KVObjectBase* self, KVObjectBase*, RValue*, int, RValue** args)
{
    // Rounding to single precision shows when a script reads the value back: 0.1 returns as about
    // 0.1000000015.
    Effect(self)->SetParam(Index, double(float(RValue_ToReal(args[0]))));
}

template <int32_t Band>
void GetBandMember(KVObjectBase* self, KVObjectBase*, RValue* result, int, RValue**)
{
    // The downcast holds because MembersOf installs the band getters for the equaliser type alone.
    RValue_SetObject(result, static_cast<EQEffectStruct*>(Effect(self))->GetBand(Band));
}

// Entry 0 is null because bypass has its own boolean accessors; MembersOf never reads it.
constexpr PropertyAccessor kParamGetters[kMostParams] = {nullptr,
                                                         &GetParamMember<1>,
                                                         &GetParamMember<2>,
                                                         &GetParamMember<3>,
                                                         &GetParamMember<4>,
                                                         &GetParamMember<5>,
                                                         &GetParamMember<6>};
constexpr PropertyAccessor kParamSetters[kMostParams] = {nullptr,
                                                         &SetParamMember<1>,
                                                         &SetParamMember<2>,
                                                         &SetParamMember<3>,
                                                         &SetParamMember<4>,
                                                         &SetParamMember<5>,
                                                         &SetParamMember<6>};
constexpr PropertyAccessor kBandGetters[EQEffectStruct::kBandCount] = {
    &GetBandMember<0>, &GetBandMember<1>, &GetBandMember<2>, &GetBandMember<3>,
    &GetBandMember<4>, &GetBandMember<5>, &GetBandMember<6>, &GetBandMember<7>};

// type, bypass, then the further parameters (the equaliser: its bands).
constexpr int32_t kMostMembers = 2 + EQEffectStruct::kBandCount;

// A fixed capacity for any type. The equaliser needs the most room; the compressor, the longest of
// the others, fills 8 entries: type, bypass and six parameters.
struct MemberTable {
    KVObjectBase::PropertyEntry entries[kMostMembers];
    int32_t count;
};

// Builds the script members in order. A delay, with 4 table rows, gets 5 members: type, bypass,
// time, feedback and mix.
MemberTable MembersOf(uint32_t type)
{
    MemberTable members{};
    members.entries[0] = {"type", &GetTypeMember, nullptr};
    members.entries[1] = {"bypass", &GetBypassMember, &SetBypassMember};
    members.count = 2;
    if (type == AUDIO_EFFECT_EQ) {
        // Bands have no setter: a script can change a band's own members but cannot put another
        // struct in its place.
        for (int32_t band = 0; band < EQEffectStruct::kBandCount; ++band) {
            members.entries[members.count++] = {kEQBandNames[band], kBandGetters[band], nullptr};
        }
        return members;
    }
    // Starts at 1 because row 0, bypass, was added above.
    for (int32_t i = 1; i < kClasses[type].count; ++i) {
        members.entries[members.count++] = {kClasses[type].table[i].name, kParamGetters[i], kParamSetters[i]};
    }
    return members;
}

// The class prototypes, made with the first struct of each type.
KVObjectBase* g_Prototypes[AUDIO_EFFECT_TYPE_COUNT] = {};

}  // namespace

// In band order: entry i names the band that kBandGetters[i] returns.
const char* const kEQBandNames[EQEffectStruct::kBandCount] = {"locut", "loshelf", "eq1",     "eq2",
                                                              "eq3",   "eq4",     "hishelf", "hicut"};

// An unknown type gives null and a count of 0, so a loop over the result simply does not run.
const AudioParamInfo* AudioEffect_ParamInfo(uint32_t type, int32_t* count)
{
    if (type >= AUDIO_EFFECT_TYPE_COUNT) {
        *count = 0;
        return nullptr;
    }
    *count = kClasses[type].count;
    return kClasses[type].table;
}

const char* AudioEffect_ClassName(uint32_t type)
{
    return type < AUDIO_EFFECT_TYPE_COUNT ? kClasses[type].name : nullptr;
}

// A failed query and a rate of zero or less both give 48000, so the filter limit computed from the
// result stays positive.
int32_t AudioEffect_OutputSampleRate()
{
    int32_t rate = 0;
    if (Audio_CheckResult(KVAL_EngineGetSampleRate(&rate)) != 0 || rate <= 0) {
        return kFallbackSampleRate;
    }
    return rate;
}

// ---- The base ----

AudioEffectStruct::AudioEffectStruct(uint32_t type)
    : KVObjectBase(0, KIND_UNSET), m_type(type), m_run(AudioLibraryReleases_CurrentRun())
{
    // The type indexes the class, prototype and member tables below, so it is checked before any
    // of them is read.
    SUPPORT_ASSERT(type < AUDIO_EFFECT_TYPE_COUNT);
    GC_RegisterObject(this, OBJECT_KIND_AUDIO_EFFECT);
    // Built once, for all types, when the first effect is made. Being static, the entries outlive
    // every constructor call, so the pointers handed to InitWithPrototype stay valid.
    static const auto members = [] {
        std::array<MemberTable, AUDIO_EFFECT_TYPE_COUNT> tables{};
        for (uint32_t t = 0; t < AUDIO_EFFECT_TYPE_COUNT; ++t) {
            tables[t] = MembersOf(t);
        }
        return tables;
    }();
    InitWithPrototype(&g_Prototypes[type], kClasses[type].name, kClasses[type].prototypeName, members[type].entries,
                      members[type].count);
    SUPPORT_ASSERT(kClasses[type].count <= kMostParams);
    // Read from kClasses and not through GetParamInfoTable, because a virtual call in a base
    // constructor does not reach the derived class. The parameter values wait for the derived
    // constructor for the same reason.
    m_count = kClasses[type].count;
}

// The library effects are queued for freeing, not freed on the spot. GetKVALHandles first drops
// handles from an ended library run, so their numbers never reach the queue.
AudioEffectStruct::~AudioEffectStruct()
{
    for (int32_t handle : GetKVALHandles()) {
        AudioLibraryReleases_QueueEffectFree(handle);
    }
}

void AudioEffectStruct::Free(bool keepSmallMap)
{
    DetachWeakRefs();
    ReleaseVariables(keepSmallMap, nullptr);
    delete this;
}

void AudioEffectStruct::ThreadFree(bool keepSmallMap, GCDeferredFreeList* deferred)
{
    ThreadFreeVars(keepSmallMap, deferred);
    DeleteOrPark(deferred);
}

// Null params, or a member that is missing or unset, leaves the default. Everything passes through
// SetParam, so script values are clamped here too: a delay made with a time of 9 starts at 5, with
// feedback 0.5 and mix at its default 0.35.
void AudioEffectStruct::InitParams(KVObjectBase* params)
{
    const EffectClass& effectClass = kClasses[m_type];
    for (int32_t i = 0; i < effectClass.count; ++i) {
        double value = effectClass.table[i].defaultValue;
        if (params != nullptr) {
            const RValue* member = params->FindVarByName(effectClass.table[i].name);
            if (member != nullptr && member->Kind() != KIND_UNSET) {
                value = RValue_ToReal(member);
            }
        }
        // Rounded to single precision like the script setters, so a value given at creation equals
        // the same value assigned later.
        SetParam(i, double(float(value)));
    }
}

// The reference is to the live list: making or releasing an effect changes it and ends any
// iteration over it.
const std::vector<int32_t>& AudioEffectStruct::GetKVALHandles()
{
    ForgetStaleHandles();
    return m_handles;
}

// Handles are numbers from one run of the library, and after a restart the same number may name
// another effect. They are therefore dropped without being freed. The parameter values stay, so a
// later CreateKVALEffect starts from them.
void AudioEffectStruct::ForgetStaleHandles()
{
    const uint32_t run = AudioLibraryReleases_CurrentRun();
    if (m_run != run) {
        m_handles.clear();
        m_run = run;
    }
}

// An index outside the table is ignored. Overrides that need a different range clamp for
// themselves and call StoreParam.
void AudioEffectStruct::SetParam(int32_t index, double value)
{
    if (index < 0 || index >= GetParamCount()) {
        return;
    }
    StoreParam(index, GetParamInfoTable()[index].Clamp(value));
}

// Does not clamp, so the caller must pass a value already in range. One struct can stand behind
// several library effects, one for each bus slot it fills, and each of them gets the new value.
void AudioEffectStruct::StoreParam(int32_t index, double value)
{
    SUPPORT_ASSERT(index >= 0 && index < GetParamCount());
    m_values[size_t(index)] = value;
    for (int32_t handle : GetKVALHandles()) {
        KVAL_EffectSetParameter(handle, index, value);
    }
}

// Each call makes one more library effect, starting from the struct's current values, and records
// its handle so that later parameter writes reach it. Returns -1 on failure, with nothing
// recorded.
int32_t AudioEffectStruct::CreateKVALEffect()
{
    ForgetStaleHandles();
    int32_t handle = -1;
    if (Audio_CheckResult(KVAL_EffectCreate(int32_t(m_type), m_values.data(), &handle)) != 0 || handle < 0) {
        return -1;
    }
    m_handles.push_back(handle);
    return handle;
}

// A handle not in the list, whether already released or dropped as stale, does nothing, so the
// library is not asked to free it twice.
void AudioEffectStruct::ReleaseKVALEffect(int32_t handle)
{
    ForgetStaleHandles();
    const auto found = std::find(m_handles.begin(), m_handles.end(), handle);
    if (found == m_handles.end()) {
        return;
    }
    // Removed from the list before the free, so no later parameter write goes to a freed effect.
    m_handles.erase(found);
    Audio_CheckResult(KVAL_EffectFree(handle));
}

// ---- The classes ----

template <uint32_t Type>
AudioEffectStructOf<Type>::AudioEffectStructOf(KVObjectBase* params) : AudioEffectStruct(Type)
{
    // Called from this constructor and not the base one, so that the virtual SetParam resolves to
    // this class and the filter limit applies to the initial values too.
    InitParams(params);
}

// For filters, parameter 1 is clamped to a limit that follows the output rate at the moment of the
// call; a value stored earlier is not clamped again if the rate changes. Other parameters and
// types take the base path.
template <uint32_t Type>
void AudioEffectStructOf<Type>::SetParam(int32_t index, double value)
{
    if constexpr (IsFilter(Type)) {
        if (index == 1) {
            // A copy of the row, so the shared table keeps its own maximum.
            AudioParamInfo limit = kClasses[Type].table[1];
            // At 44100 the limit is 19845; at 96000 it is 43200, above the table's 21600.
            limit.maximum = kFrequencyLimitOfRate * AudioEffect_OutputSampleRate();
            // Goes straight to StoreParam, because the base SetParam would clamp again with the
            // table and cut 43200 down to 21600.
            StoreParam(index, limit.Clamp(value));
            return;
        }
    }
    AudioEffectStruct::SetParam(index, value);
}

template <uint32_t Type>
const AudioParamInfo* AudioEffectStructOf<Type>::GetParamInfoTable() const
{
    return kClasses[Type].table;
}

// The template members are defined in this source file, so other files can link only to the types
// instantiated here. A new type needs a line of its own; the equaliser has none because it is a
// separate class.
template class AudioEffectStructOf<AUDIO_EFFECT_BITCRUSHER>;
template class AudioEffectStructOf<AUDIO_EFFECT_DELAY>;
template class AudioEffectStructOf<AUDIO_EFFECT_GAIN>;
template class AudioEffectStructOf<AUDIO_EFFECT_HPF2>;
template class AudioEffectStructOf<AUDIO_EFFECT_LPF2>;
template class AudioEffectStructOf<AUDIO_EFFECT_REVERB1>;
template class AudioEffectStructOf<AUDIO_EFFECT_TREMOLO>;
template class AudioEffectStructOf<AUDIO_EFFECT_PEAKEQ>;
template class AudioEffectStructOf<AUDIO_EFFECT_HISHELF>;
template class AudioEffectStructOf<AUDIO_EFFECT_LOSHELF>;
template class AudioEffectStructOf<AUDIO_EFFECT_COMPRESSOR>;

// Defined here because kEQ is visible only inside this file.
const AudioParamInfo* EQEffectStruct::GetParamInfoTable() const
{
    return kEQ;
}

// An unknown type gives null. The new struct is registered with the collector but not rooted, so
// the caller must store it where it can be reached.
AudioEffectStruct* AudioEffectStruct_Create(uint32_t type, KVObjectBase* params)
{
    switch (type) {
    case AUDIO_EFFECT_BITCRUSHER: return new BitcrusherEffectStruct(params);
    case AUDIO_EFFECT_DELAY: return new DelayEffectStruct(params);
    case AUDIO_EFFECT_GAIN: return new GainEffectStruct(params);
    case AUDIO_EFFECT_HPF2: return new HPF2EffectStruct(params);
    case AUDIO_EFFECT_LPF2: return new LPF2EffectStruct(params);
    case AUDIO_EFFECT_REVERB1: return new Reverb1EffectStruct(params);
    case AUDIO_EFFECT_TREMOLO: return new TremoloEffectStruct(params);
    case AUDIO_EFFECT_PEAKEQ: return new PeakEQEffectStruct(params);
    case AUDIO_EFFECT_HISHELF: return new HiShelfEffectStruct(params);
    case AUDIO_EFFECT_LOSHELF: return new LoShelfEffectStruct(params);
    case AUDIO_EFFECT_EQ: return new EQEffectStruct(params);
    case AUDIO_EFFECT_COMPRESSOR: return new CompressorEffectStruct(params);
    default: return nullptr;
    }
}
