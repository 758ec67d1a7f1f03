// The base of the bus effects: the effect's id, bypass, and the format, process and parameter operations.
#pragma once

#include "KVAL/src/Effects/DeviceDependent.h"

#include <atomic>
#include <cstdint>

// The factory's type numbers.
enum class AudioEffectType : uint32_t {
    Bitcrusher = 0,
    Delay = 1,
    Gain = 2,
    HPF2 = 3,
    LPF2 = 4,
    Reverb1 = 5,
    Tremolo = 6,
    PeakEQ = 7,
    HiShelf = 8,
    LoShelf = 9,
    EQ = 10,
    Compressor = 11,
};

// Parameter 0 of every effect.
constexpr uint32_t kEffectParamBypass = 0;

class AudioEffect : public DeviceDependent {
public:
    AudioEffect();
    AudioEffect(const AudioEffect&) = delete;
    AudioEffect& operator=(const AudioEffect&) = delete;

    void SetDeviceFormat(const DeviceFormat&) override {}
    // Processes the interleaved block in place; runs on the mixing thread under the mixer's lock.
    virtual void Process(float* samples, int32_t channels, int32_t frames) = 0;
    // Sets one parameter from the script thread; unknown indexes and NaN values change nothing.
    virtual void UpdateParams(uint32_t index, double value) = 0;
    virtual AudioEffectType GetType() const = 0;

    uint32_t GetId() const { return m_Id; }
    bool IsBypassed() const { return m_Bypass.load(std::memory_order_relaxed); }
    // Clamped to [0, 1]; any value above 0 bypasses. NaN keeps the setting.
    void SetBypass(double value);

private:
    uint32_t m_Id;
    std::atomic<bool> m_Bypass{false};
};
