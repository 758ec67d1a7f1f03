// The linear resampler's fidelity: a 1 kHz sine at 44.1 kHz mixed at 48 kHz against the exact sine at
// the fixed-point read positions.
#include "KvalTestSupport.h"

#include "KVAL/src/RUZizeDO/ALConstants.h"
#include "KVAL/src/RUZizeDO/Mixer.h"
#include "KVAL/src/RUZizeDO/Resample.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace {

using ResampleQuality = KvalMixFixture;

// Plays a stored sine through the mixer and compares the output with the sine computed exactly.
// The test keeps its own fixed-point position and adds the source's step for each output frame, so
// it follows the resampler's read positions across blocks. Summed squares of signal and error give
// the ratio checked at the end.
constexpr double kToneHertz = 1000.0;
constexpr uint32_t kSourceRate = 44100;
constexpr double kAmplitude = 30000.0;
constexpr uint32_t kBlock = 1600;
constexpr int kBlocks = 20;
constexpr double kRequiredSnrDecibels = 52.0;

TEST_F(ResampleQuality, SineAt44100MixedAt48000KeepsFiftyTwoDecibels)
{
    // One second of source is enough: 20 x 1600 = 32000 output frames at 48 kHz read about 29400
    // of the 44100.
    std::vector<int16_t> sine(kSourceRate);
    for (uint32_t n = 0; n < sine.size(); ++n) {
        sine[n] = int16_t(std::lround(kAmplitude * std::sin(2 * std::numbers::pi * kToneHertz * n / kSourceRate)));
    }
    ALsource* source = MakeSource(MakeBuffer(AL_FORMAT_MONO16, sine.data(), sine.size() * 2, kSourceRate));
    const uint32_t step = Resample_Step(source, &Buffers.back()->Record, Device);
    double signal = 0.0, noise = 0.0;
    uint64_t position = 0;  // fixed point, as the resampler walks
    for (int block = 0; block < kBlocks; ++block) {
        const std::vector<float> out = MixFloat(kBlock);
        Mixer_AdvanceSources(Device, kBlock);
        for (uint32_t i = 0; i < kBlock; ++i, position += step) {
            const double seconds = double(position) / kFractionOne / kSourceRate;
            const double exact = kAmplitude / 32768.0 * std::sin(2 * std::numbers::pi * kToneHertz * seconds);
            signal += exact * exact;
            // Output frames are interleaved pairs, so i * 2 picks the first channel of frame i.
            noise += (out[i * 2] - exact) * (out[i * 2] - exact);
        }
    }
    const double snr = 10.0 * std::log10(signal / noise);
    EXPECT_GE(snr, kRequiredSnrDecibels);
    RecordProperty("snr_db", std::to_string(snr));
}

}  // namespace
