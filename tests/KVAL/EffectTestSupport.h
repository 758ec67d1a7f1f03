// Shared pieces of the effect tests: parameter arrays, block-by-block driving as the mixer does it,
// signals, the cookbook filters in double and a sine's amplitude in a block.
#pragma once

#include "KVAL/src/DeviceFormat.h"
#include "KVAL/src/Effects/AudioEffect.h"
#include "KVAL/src/Effects/EffectParams.h"

#include <complex>
#include <cstdint>
#include <memory>
#include <numbers>
#include <vector>

constexpr double kTestPi = std::numbers::pi;

constexpr DeviceFormat kStereo48{48000, 2};
constexpr DeviceFormat kSurround44{44100, 6};
// The mixer's block at 48 kHz (10 ms).
constexpr int32_t kTestBlockFrames = 480;

// A parameter array and the view effects are built from.
struct TestParams {
    std::vector<double> Values;
    EffectParams View() const { return EffectParams(Values.data(), uint32_t(Values.size())); }
};

// Runs samples (interleaved, channels wide) through the effect in blocks of kTestBlockFrames.
void Effect_RunBlocks(AudioEffect& effect, std::vector<float>& samples, int32_t channels,
                      int32_t blockFrames = kTestBlockFrames);
// frames x channels samples of value, or an impulse of 1 at frame 0 in every channel.
std::vector<float> Signal_Constant(int32_t frames, int32_t channels, float value);
std::vector<float> Signal_Impulse(int32_t frames, int32_t channels);
std::vector<float> Signal_Sine(int32_t frames, int32_t channels, double frequency, double rate, double amplitude);
// The amplitude of the given frequency in channel c over frames [first, first + count).
double Signal_Amplitude(const std::vector<float>& samples, int32_t channels, int32_t c, int32_t first,
                        int32_t count, double frequency, double rate);
bool Signal_AllFinite(const std::vector<float>& samples);

// The cookbook filters, written out here in double from their published formulas.
enum class TestFilter { LowPass, HighPass, Peak, LowShelf, HighShelf };
struct TestBiquad {
    double B0, B1, B2, A1, A2;  // over a0
    double Gain(double frequency, double rate) const;
    // Direct Form I in double, all states double.
    std::vector<double> Run(const std::vector<double>& input) const;
};
TestBiquad TestBiquad_Design(TestFilter filter, double frequency, double q, double gain, double rate);
