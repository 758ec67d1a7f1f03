// Parameter writes from a second thread racing the mixing thread's blocks: every effect's output stays
// finite whatever values arrive, NaN and infinities included.
#include "EffectTestSupport.h"

#include "KVAL/src/Effects/BitcrusherEffect.h"
#include "KVAL/src/Effects/CompressorEffect.h"
#include "KVAL/src/Effects/DelayEffect.h"
#include "KVAL/src/Effects/EQEffect.h"
#include "KVAL/src/Effects/GainEffect.h"
#include "KVAL/src/Effects/HPF2Effect.h"
#include "KVAL/src/Effects/HiShelfEffect.h"
#include "KVAL/src/Effects/LPF2Effect.h"
#include "KVAL/src/Effects/LoShelfEffect.h"
#include "KVAL/src/Effects/PeakEQEffect.h"
#include "KVAL/src/Effects/Reverb1Effect.h"
#include "KVAL/src/Effects/TremoloEffect.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <thread>

namespace {

// The loop's upper bound per effect and format; a block that is not finite ends the run earlier.
constexpr int32_t kRaceBlocks = 200;

std::vector<std::shared_ptr<AudioEffect>> AllEffects(const DeviceFormat& format)
{
    const EffectParams none;
    auto eq = std::make_shared<EQEffect>(none);
    std::vector<std::shared_ptr<AudioEffect>> effects = {
        std::make_shared<BitcrusherEffect>(none),       std::make_shared<DelayEffect>(none, format),
        std::make_shared<GainEffect>(none),             std::make_shared<HPF2Effect>(none, format),
        std::make_shared<LPF2Effect>(none, format),     std::make_shared<Reverb1Effect>(none, format),
        std::make_shared<TremoloEffect>(none, format),  std::make_shared<PeakEQEffect>(none, format),
        std::make_shared<HiShelfEffect>(none, format),  std::make_shared<LoShelfEffect>(none, format),
        eq,                                             std::make_shared<CompressorEffect>(none, format),
    };
    // The picks are entries 3, 5, 7, 9 and 4 (for i = 4, 8 % 7 = 1), so the EQ at entry 10 never
    // becomes a band of itself. The bands are the listed objects, which the test races before it
    // reaches the EQ.
    for (int32_t i = 0; i < 5; ++i) {
        eq->SetBand(i, effects[size_t(3 + i * 2 % 7)]);
    }
    return effects;
}

TEST(AudioEffect, ParameterWritesRacingProcessKeepTheOutputFinite)
{
    // Every value a clamp must catch; gains stay below what overflows a sample by itself.
    const double values[] = {std::numeric_limits<double>::quiet_NaN(), -std::numeric_limits<double>::infinity(),
                             -1e300, 0.0, 0.5, 1.0, 4.0, 100.0, 25000.0, 1e-300, -0.0};
    for (const DeviceFormat format : {kStereo48, kSurround44}) {
        const int32_t channels = int32_t(format.Channels);
        const std::vector<std::shared_ptr<AudioEffect>> effects = AllEffects(format);
        for (const std::shared_ptr<AudioEffect>& effect : effects) {
            std::atomic<bool> done{false};
            std::thread writer([&] {
                for (uint32_t n = 0; !done.load(); ++n) {
                    // The value changes with each write and the parameter index after each run of
                    // 11 values, so 77 writes cover the 7 indices. For n = 25 the index is 25 / 11
                    // = 2 and the value is values[3], 0.0.
                    effect->UpdateParams(n / std::size(values) % 7, values[n % std::size(values)]);
                    if (n % 64 == 0) {
                        std::this_thread::yield();
                    }
                }
            });
            std::vector<float> block = Signal_Sine(kTestBlockFrames, channels, 220.0, format.SampleRate, 0.9);
            bool finite = true;
            for (int32_t b = 0; b < kRaceBlocks && finite; ++b) {
                effect->Process(block.data(), channels, kTestBlockFrames);
                finite = Signal_AllFinite(block);
                // Process works in place, so the sine is made afresh; otherwise the gains of
                // successive blocks would multiply until a sample overflowed by itself.
                block = Signal_Sine(kTestBlockFrames, channels, 220.0, format.SampleRate, 0.9);
            }
            // The writer refers to done and effect on this stack frame, so it is stopped and
            // joined before either goes out of scope. Destroying a thread that is still joinable
            // would end the process, which is why the loop records a failure instead of returning
            // from the test.
            done = true;
            writer.join();
            EXPECT_TRUE(finite) << int(effect->GetType()) << " at " << format.SampleRate;
        }
    }
}

}  // namespace
