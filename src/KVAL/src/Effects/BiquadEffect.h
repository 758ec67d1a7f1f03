// The shared part of the second-order filters: parameters, coefficients over a0 and a Direct Form I
// pass with single-precision states that keeps tracking the input while bypassed.
#pragma once

#include "KVAL/src/Effects/AudioEffect.h"
#include "KVAL/src/Effects/EffectParams.h"

#include <atomic>

struct BiquadCoefficients {
    double B0 = 1.0;
    double B1 = 0.0;
    double B2 = 0.0;
    double A1 = 0.0;
    double A2 = 0.0;
};

// The design values of the cookbook formulas for one filter.
struct BiquadDesign {
    double Cw;     // cos(w0)
    double Alpha;  // sin(w0) / 2Q
    double A;      // sqrt(gain), for the peak and shelves
};

class BiquadEffect : public AudioEffect {
public:
    static constexpr uint32_t kParamFrequency = 1;
    static constexpr uint32_t kParamQ = 2;
    static constexpr uint32_t kParamGain = 3;
    static constexpr int32_t kMaxChannels = 8;

    // Keeps the stored frequency; the coefficients use it up to the new rate's limit.
    void SetDeviceFormat(const DeviceFormat& format) override;
    void Process(float* samples, int32_t channels, int32_t frames) override;
    void UpdateParams(uint32_t index, double value) override;

    double GetFrequency() const { return m_Frequency; }
    double GetQ() const { return m_Q; }
    double GetGain() const { return m_Gain; }
    int32_t GetSampleRate() const { return m_SampleRate; }
    // The last set published whole.
    BiquadCoefficients GetCoefficients() const;
    float GetX1(int32_t channel) const { return m_X1[channel]; }
    float GetY1(int32_t channel) const { return m_Y1[channel]; }

protected:
    using DesignFunction = BiquadCoefficients (*)(const BiquadDesign& design);
    struct Defaults {
        double Frequency;
        double Q;
        double Gain;  // 0 for the filters without a gain parameter
    };

    BiquadEffect(const EffectParams& params, const DeviceFormat& format, const Defaults& defaults,
                 DesignFunction design);

private:
    template <int32_t Count>
    void RunChannels(const BiquadCoefficients& k, float* samples, int32_t stride, int32_t frames, int32_t first,
                     bool bypassed);
    // A whole published set, or false while a change is being written.
    bool TryLoadCoefficients(BiquadCoefficients* out) const;
    void SetFrequency(double value);
    void SetQ(double value);
    void SetGain(double value);
    void UpdateCoefficients();

    DesignFunction m_Design;
    bool m_HasGain;
    int32_t m_SampleRate;
    double m_Frequency;
    double m_Q;
    double m_Gain;
    // Written by the parameter side, read by the mixing pass: the version is odd while a set is being
    // written, so a pass never runs a block on half of one set and half of another (a torn set can
    // put the poles outside the unit circle and the state never comes back from infinity).
    std::atomic<uint32_t> m_Version{0};
    std::atomic<double> m_Published[5];
    // The set the mixing pass last ran with (its own).
    BiquadCoefficients m_Running;
    float m_X1[kMaxChannels] = {};
    float m_X2[kMaxChannels] = {};
    float m_Y1[kMaxChannels] = {};
    float m_Y2[kMaxChannels] = {};
};
