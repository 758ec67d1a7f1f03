// The equaliser effect struct: its eight bands made from member structs or the starting curve, marked with it, and attached to each library effect it makes.
#include "Files/Sound/EQEffectStruct.h"

#include "Files/Sound/Audio_Interface.h"
#include "Files/Support/Support_Assert.h"
#include "KVAL/src/KVAL.h"

#include <algorithm>

namespace {

// The value index of a filter's frequency, its q and (shelves and peaks) its gain.
constexpr int32_t kFrequency = 1;
constexpr int32_t kQ = 2;
constexpr int32_t kGain = 3;
// No gain for the two cut bands.
constexpr double kNoGain = 1e300;

struct BandStart {
    uint32_t type;
    double frequency;
    double q;                // 0: the type's default
    double gainDb;           // with the equaliser's params struct (or kNoGain)
    double gainDbWithout;    // without one: the curve the equaliser starts with
};

// The band order and the curve a band starts with when no struct of its own is given. The cut at
// the top asks for the table's largest cutoff, which the output rate then limits.
constexpr BandStart kBandStarts[EQEffectStruct::kBandCount] = {
    {AUDIO_EFFECT_HPF2, 10.0, 1.0, kNoGain, kNoGain},
    {AUDIO_EFFECT_LOSHELF, 200.0, 0.0, 0.0, 12.0},
    {AUDIO_EFFECT_PEAKEQ, 500.0, 0.0, 0.0, -24.0},
    {AUDIO_EFFECT_PEAKEQ, 1000.0, 0.0, 0.0, 0.0},
    {AUDIO_EFFECT_PEAKEQ, 2000.0, 0.0, 0.0, 0.0},
    {AUDIO_EFFECT_PEAKEQ, 3000.0, 0.0, 0.0, 0.0},
    {AUDIO_EFFECT_HISHELF, 5000.0, 0.0, 0.0, 18.0},
    {AUDIO_EFFECT_LPF2, 21600.0, 1.0, kNoGain, kNoGain},
};

double DbToLinear(double decibels)
{
    double linear = 0.0;
    KVAL_DbToLin(decibels, &linear);
    return linear;
}

// The member's struct, or null: a band member that holds anything but a plain struct gives none.
KVObjectBase* BandParams(KVObjectBase* params, const char* name)
{
    if (params == nullptr) {
        return nullptr;
    }
    const RValue* member = params->FindVarByName(name);
    return member != nullptr && RValue_IsStruct(member) ? member->obj : nullptr;
}

}  // namespace

EQEffectStruct::EQEffectStruct(KVObjectBase* params) : AudioEffectStruct(AUDIO_EFFECT_EQ)
{
    InitParams(params);
    for (int32_t i = 0; i < kBandCount; ++i) {
        const BandStart& start = kBandStarts[i];
        KVObjectBase* bandParams = BandParams(params, kEQBandNames[i]);
        AudioEffectStruct* band = AudioEffectStruct_Create(start.type, bandParams);
        SUPPORT_ASSERT(band != nullptr);
        if (bandParams == nullptr) {
            band->SetParam(kFrequency, start.frequency);
            if (start.q != 0.0) {
                band->SetParam(kQ, start.q);
            }
            const double gainDb = params != nullptr ? start.gainDb : start.gainDbWithout;
            if (gainDb != kNoGain) {
                band->SetParam(kGain, DbToLinear(gainDb));
            }
        }
        m_bands[size_t(i)] = band;
        GC_WriteBarrier(this, band);
    }
}

bool EQEffectStruct::Mark(uint32_t* markBits, int32_t bitCount)
{
    if (!KVObjectBase::Mark(markBits, bitCount)) {
        return false;
    }
    for (AudioEffectStruct* band : m_bands) {
        if (band != nullptr) {
            GC_QueueMark(band);
        }
    }
    return true;
}

AudioEffectStruct* EQEffectStruct::GetBand(int32_t index) const
{
    return index >= 0 && index < kBandCount ? m_bands[size_t(index)] : nullptr;
}

int32_t EQEffectStruct::CreateKVALEffect()
{
    const int32_t handle = AudioEffectStruct::CreateKVALEffect();
    if (handle < 0) {
        return -1;
    }
    // An entry left from an earlier audio run may carry the same number.
    std::erase_if(m_children, [&](const Children& entry) { return entry.handle == handle; });
    Children children{handle, {}};
    for (int32_t i = 0; i < kBandCount; ++i) {
        children.bands[size_t(i)] = m_bands[size_t(i)]->CreateKVALEffect();
        KVAL_EffectSetChild(handle, i, children.bands[size_t(i)]);
    }
    m_children.push_back(children);
    return handle;
}

void EQEffectStruct::ReleaseKVALEffect(int32_t handle)
{
    const std::vector<int32_t>& handles = GetKVALHandles();
    const bool mine = std::find(handles.begin(), handles.end(), handle) != handles.end();
    AudioEffectStruct::ReleaseKVALEffect(handle);
    const auto entry = std::find_if(m_children.begin(), m_children.end(),
                                    [&](const Children& children) { return children.handle == handle; });
    if (entry == m_children.end()) {
        return;
    }
    if (mine) {
        for (int32_t i = 0; i < kBandCount; ++i) {
            m_bands[size_t(i)]->ReleaseKVALEffect(entry->bands[size_t(i)]);
        }
    }
    m_children.erase(entry);
}
