// AudioEffectStruct: the collected script struct behind every audio effect class, and the twelve classes it takes.
#pragma once

#include "Files/Code/Script.h"
#include "Files/Sound/AudioParamInfo.h"

#include <array>
#include <cstdint>
#include <vector>

// Effect type numbers, as the library knows them.
constexpr uint32_t AUDIO_EFFECT_BITCRUSHER = 0;
constexpr uint32_t AUDIO_EFFECT_DELAY = 1;
constexpr uint32_t AUDIO_EFFECT_GAIN = 2;
constexpr uint32_t AUDIO_EFFECT_HPF2 = 3;
constexpr uint32_t AUDIO_EFFECT_LPF2 = 4;
constexpr uint32_t AUDIO_EFFECT_REVERB1 = 5;
constexpr uint32_t AUDIO_EFFECT_TREMOLO = 6;
constexpr uint32_t AUDIO_EFFECT_PEAKEQ = 7;
constexpr uint32_t AUDIO_EFFECT_HISHELF = 8;
constexpr uint32_t AUDIO_EFFECT_LOSHELF = 9;
constexpr uint32_t AUDIO_EFFECT_EQ = 10;
constexpr uint32_t AUDIO_EFFECT_COMPRESSOR = 11;
constexpr uint32_t AUDIO_EFFECT_TYPE_COUNT = 12;

// The description table of a type (null and 0 for an unknown type) and its number of rows.
const AudioParamInfo* AudioEffect_ParamInfo(uint32_t type, int32_t* count);
// "LPF2Effect" and so on (null for an unknown type).
const char* AudioEffect_ClassName(uint32_t type);

// The sample rate the frequency limits follow: the library's output rate, 48000 when it cannot say.
int32_t AudioEffect_OutputSampleRate();

class AudioEffectStruct : public KVObjectBase {
public:
    ~AudioEffectStruct() override;

    void Free(bool keepSmallMap) override;
    void ThreadFree(bool keepSmallMap, GCDeferredFreeList* deferred) override;

    // A new library effect made from the current values, remembered until released; -1 on failure.
    virtual int32_t CreateKVALEffect();
    // Clamped (floored when whole), stored and sent to every library effect made from the struct.
    virtual void SetParam(int32_t index, double value);
    virtual const AudioParamInfo* GetParamInfoTable() const = 0;
    // Frees one library effect made from the struct; a handle it did not make is left alone.
    virtual void ReleaseKVALEffect(int32_t handle);

    uint32_t GetType() const { return m_type; }
    int32_t GetParamCount() const { return m_count; }
    double* GetParamValues() { return m_values.data(); }
    // The library effects made from the struct in the current audio run, oldest first.
    const std::vector<int32_t>& GetKVALHandles();
    // The most values a type has (the compressor's seven): held in place, no allocation per struct.
    static constexpr int32_t kMostParams = 7;

protected:
    explicit AudioEffectStruct(uint32_t type);
    // Starting values from the table defaults or the params struct's members, rounded to single
    // precision; the frequency of a filter is limited by the output rate.
    void InitParams(KVObjectBase* params);
    // Stores an already clamped value and sends it to every library effect of the struct.
    void StoreParam(int32_t index, double value);
    // Forgets handles of an earlier audio run (the library that made them has ended).
    void ForgetStaleHandles();

private:
    uint32_t m_type;
    int32_t m_count = 0;
    std::array<double, kMostParams> m_values{};
    std::vector<int32_t> m_handles;
    uint32_t m_run = 0;
};

// One class per effect type; the five filters limit their frequency (index 1) by the output rate.
template <uint32_t Type>
class AudioEffectStructOf final : public AudioEffectStruct {
public:
    explicit AudioEffectStructOf(KVObjectBase* params);
    void SetParam(int32_t index, double value) override;
    const AudioParamInfo* GetParamInfoTable() const override;
};

using BitcrusherEffectStruct = AudioEffectStructOf<AUDIO_EFFECT_BITCRUSHER>;
using DelayEffectStruct = AudioEffectStructOf<AUDIO_EFFECT_DELAY>;
using GainEffectStruct = AudioEffectStructOf<AUDIO_EFFECT_GAIN>;
using HPF2EffectStruct = AudioEffectStructOf<AUDIO_EFFECT_HPF2>;
using LPF2EffectStruct = AudioEffectStructOf<AUDIO_EFFECT_LPF2>;
using Reverb1EffectStruct = AudioEffectStructOf<AUDIO_EFFECT_REVERB1>;
using TremoloEffectStruct = AudioEffectStructOf<AUDIO_EFFECT_TREMOLO>;
using PeakEQEffectStruct = AudioEffectStructOf<AUDIO_EFFECT_PEAKEQ>;
using HiShelfEffectStruct = AudioEffectStructOf<AUDIO_EFFECT_HISHELF>;
using LoShelfEffectStruct = AudioEffectStructOf<AUDIO_EFFECT_LOSHELF>;
using CompressorEffectStruct = AudioEffectStructOf<AUDIO_EFFECT_COMPRESSOR>;

// A new struct of the type with starting values from params (a struct, or null for the defaults);
// null for a type above 11 (so for a negative number too).
AudioEffectStruct* AudioEffectStruct_Create(uint32_t type, KVObjectBase* params);
