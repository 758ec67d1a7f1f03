// Benchmarks of the bus effects: each effect's Process on 1024-frame stereo blocks at 48 kHz in ns per
// frame, the filters and the equaliser against a plain double-state biquad loop, the reverb against a
// plain single-precision reverberator loop, and an eight-slot chain's share of real time on one core.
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

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

namespace {

constexpr int32_t kFrames = 1024;
constexpr int32_t kChannels = 2;
constexpr DeviceFormat kFormat{48000, kChannels};
// One frame's share of real time: 1e9 / 48000 is about 20833 ns.
constexpr double kNsPerFrameAtRate = 1e9 / 48000.0;

// A fixed seed gives each benchmark the same interleaved block of 2048 samples. The generator
// relies on unsigned arithmetic wrapping at 32 bits.
std::vector<float> Noise()
{
    std::vector<float> samples(size_t(kFrames) * kChannels);
    uint32_t seed = 12345;
    for (float& s : samples) {
        seed = seed * 1664525u + 1013904223u;
        // The shift leaves 24 bits, 0 to 16777215. Taking away 8388608 centres them on zero, and
        // dividing by 16777216 gives samples from -0.5 to just under 0.5.
        s = float(int32_t(seed >> 8) - (1 << 23)) / float(1 << 24);
    }
    return samples;
}

// Every iteration processes a fresh copy of the same noise block, as the mixer hands a new mix each time.
void RunEffect(benchmark::State& state, AudioEffect& effect)
{
    const std::vector<float> input = Noise();
    std::vector<float> block = input;
    for (auto _ : state) {
        // Process works in place, so without this copy an effect would be fed its own output from
        // the iteration before. The copy is inside the timed part, here and in the anchors alike.
        // The effect's internal state does carry over from block to block.
        std::copy(input.begin(), input.end(), block.begin());
        effect.Process(block.data(), kChannels, kFrames);
        // Makes the compiler treat the block as read, so the writes to it cannot be dropped.
        benchmark::ClobberMemory();
    }
    // Inverted rates: seconds per (frame / 1e9) is ns per frame; per a frame's share of real time, percent.
    const double frames = double(state.iterations()) * kFrames;
    // For 1000 iterations taking 0.01024 s, frames is 1024000. The first counter is 0.01024 /
    // 0.001024 = 10 ns per frame, and the second 0.01024 / 0.21333 = 0.048 percent, the same as 10
    // out of 20833.
    const auto inverse = benchmark::Counter::kIsRate | benchmark::Counter::kInvert;
    state.counters["ns_per_frame"] = benchmark::Counter(frames / 1e9, inverse);
    state.counters["real_time_percent"] = benchmark::Counter(frames * kNsPerFrameAtRate / 1e11, inverse);
    state.SetItemsProcessed(state.iterations() * kFrames);
}

// The anchor: `stages` plain biquads in series, five multiplies per sample, double state per channel.
void RunPlainBiquads(benchmark::State& state, int stages)
{
    const std::vector<float> input = Noise();
    std::vector<float> block = input;
    // The feedback terms put the poles at a radius of about 0.45, well inside the unit circle, so
    // the filter stays stable however many blocks are run through it.
    const double b0 = 0.2, b1 = 0.4, b2 = 0.2, a1 = -0.6, a2 = 0.2;
    // Four doubles for each channel of each stage: two past inputs and two past outputs. Eight
    // stages in stereo need 64. The vector lives outside the timed loop, so the filters continue
    // from one block to the next.
    std::vector<double> history(size_t(stages) * kChannels * 4, 0.0);
    for (auto _ : state) {
        std::copy(input.begin(), input.end(), block.begin());
        for (int s = 0; s < stages; ++s) {
            for (int32_t c = 0; c < kChannels; ++c) {
                // Stage 1, channel 1 starts at (1 * 2 + 1) * 4 = 12. The state is held in locals
                // during the block and written back after it.
                double* h = &history[(size_t(s) * kChannels + c) * 4];
                double x1 = h[0], x2 = h[1], y1 = h[2], y2 = h[3];
                for (int32_t f = 0; f < kFrames; ++f) {
                    // Each stage overwrites the block, and the stage loop is the outermost, so the
                    // next stage reads this one's output. That is what puts them in series.
                    float& sample = block[size_t(f) * kChannels + c];
                    const double x = sample;
                    const double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
                    // The older value has to be moved before the newer one is overwritten; the
                    // comma operator guarantees this left-to-right order.
                    x2 = x1, x1 = x, y2 = y1, y1 = y;
                    sample = float(y);
                }
                h[0] = x1, h[1] = x2, h[2] = y1, h[3] = y2;
            }
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kFrames);
}

// The reverb's anchor: the same eight combs and four allpasses per channel as plain arrays and loops.
void RunPlainReverb(benchmark::State& state)
{
    // These are the lengths for channel 0. Channel 1 adds 25 samples to each, so 1215 becomes
    // 1240.
    static const int32_t combSizes[] = {1215, 1293, 1390, 1476, 1548, 1623, 1695, 1760};
    static const int32_t allpassSizes[] = {605, 480, 371, 245};
    // A circular delay line: Index is both the next sample to read and the place to write. Store
    // is the low-pass state inside a comb's feedback; the allpasses leave it unused.
    struct Line {
        std::vector<float> Samples;
        int32_t Index = 0;
        float Store = 0.0f;
    };
    // Lines are appended channel by channel, so channel c's combs start at c * 8 and its allpasses
    // at c * 4. The indexing in the loop below depends on that order and on those counts.
    std::vector<Line> combs, allpasses;
    for (int32_t c = 0; c < kChannels; ++c) {
        for (int32_t size : combSizes) {
            combs.push_back({std::vector<float>(size_t(size + 25 * c), 0.0f)});
        }
        for (int32_t size : allpassSizes) {
            allpasses.push_back({std::vector<float>(size_t(size + 25 * c), 0.0f)});
        }
    }
    const std::vector<float> input = Noise();
    std::vector<float> block = input;
    // The two damping weights add up to 1, so the comb's filter passes a constant level unchanged,
    // and feedback below 1 lets the tail die away.
    const float feedback = 0.896f, damp1 = 0.04f, damp2 = 0.96f, wet = 0.35f;
    for (auto _ : state) {
        std::copy(input.begin(), input.end(), block.begin());
        for (int32_t f = 0; f < kFrames; ++f) {
            for (int32_t c = 0; c < kChannels; ++c) {
                float& sample = block[size_t(f) * kChannels + c];
                // The input is scaled down because the combs build it up. For a constant level
                // each comb settles at 1 / (1 - 0.896), about 9.6 times its input; eight of them
                // give about 77, and times 0.015 that is about 1.15.
                const float in = sample * 0.015f;
                float sum = 0.0f;
                for (int32_t i = 0; i < 8; ++i) {
                    Line& comb = combs[size_t(c) * 8 + i];
                    // The old sample is read before its place is reused, so the delay equals the
                    // full length of the line.
                    const float out = comb.Samples[size_t(comb.Index)];
                    comb.Store = out * damp2 + damp1 * comb.Store;
                    comb.Samples[size_t(comb.Index)] = comb.Store * feedback + in;
                    // Wraps by comparison instead of a remainder: with 1215 samples, index 1214 is
                    // followed by 0.
                    comb.Index = comb.Index + 1 == int32_t(comb.Samples.size()) ? 0 : comb.Index + 1;
                    sum += out;
                }
                float v = sum;
                for (int32_t i = 0; i < 4; ++i) {
                    Line& allpass = allpasses[size_t(c) * 4 + i];
                    const float bo = allpass.Samples[size_t(allpass.Index)];
                    // The line must be written while v still holds this stage's input, because the
                    // last statement replaces v with the output for the next allpass. A constant
                    // input passes at its own level: the line settles at 2v, and 2v - v is v.
                    allpass.Samples[size_t(allpass.Index)] = bo * 0.5f + v;
                    allpass.Index = allpass.Index + 1 == int32_t(allpass.Samples.size()) ? 0 : allpass.Index + 1;
                    v = bo - v;
                }
                sample = (1.0f - wet) * sample + v * wet;
            }
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kFrames);
}

// The equaliser with the eight bands the script struct gives it.
struct DefaultEQ {
    // The struct shares ownership of the bands with whatever else holds them, so they live at
    // least as long as it does.
    std::shared_ptr<AudioEffect> Bands[8];
    std::shared_ptr<EQEffect> Effect = std::make_shared<EQEffect>(EffectParams());

    DefaultEQ()
    {
        // The count passed with each array below is its length: three values for the two cut
        // filters, four for the shelves and peaks. Changing an array means changing its count too.
        const double lowCut[] = {0, 10, 1}, loShelf[] = {0, 200, 1, 3.98}, eq1[] = {0, 500, 1, 0.063},
                     eq[] = {0, 1000, 1, 1}, hiShelf[] = {0, 5000, 1, 7.94}, highCut[] = {0, 21600, 1};
        Bands[0] = std::make_shared<HPF2Effect>(EffectParams(lowCut, 3), kFormat);
        Bands[1] = std::make_shared<LoShelfEffect>(EffectParams(loShelf, 4), kFormat);
        Bands[2] = std::make_shared<PeakEQEffect>(EffectParams(eq1, 4), kFormat);
        // Bands 3 to 5 are separate effects made from the same values, each with filter state of
        // its own.
        for (int i = 3; i < 6; ++i) {
            Bands[i] = std::make_shared<PeakEQEffect>(EffectParams(eq, 4), kFormat);
        }
        Bands[6] = std::make_shared<HiShelfEffect>(EffectParams(hiShelf, 4), kFormat);
        Bands[7] = std::make_shared<LPF2Effect>(EffectParams(highCut, 3), kFormat);
        for (int i = 0; i < 8; ++i) {
            Effect->SetBand(i, Bands[i]);
        }
    }
};

void BM_EffectLPF2(benchmark::State& state)
{
    LPF2Effect effect(EffectParams(), kFormat);
    RunEffect(state, effect);
}
void BM_EffectLPF2_Anchor(benchmark::State& state) { RunPlainBiquads(state, 1); }
void BM_EffectHPF2(benchmark::State& state)
{
    HPF2Effect effect(EffectParams(), kFormat);
    RunEffect(state, effect);
}
void BM_EffectHPF2_Anchor(benchmark::State& state) { RunPlainBiquads(state, 1); }
void BM_EffectPeakEQ(benchmark::State& state)
{
    PeakEQEffect effect(EffectParams(), kFormat);
    RunEffect(state, effect);
}
void BM_EffectPeakEQ_Anchor(benchmark::State& state) { RunPlainBiquads(state, 1); }
void BM_EffectHiShelf(benchmark::State& state)
{
    HiShelfEffect effect(EffectParams(), kFormat);
    RunEffect(state, effect);
}
void BM_EffectHiShelf_Anchor(benchmark::State& state) { RunPlainBiquads(state, 1); }
void BM_EffectLoShelf(benchmark::State& state)
{
    LoShelfEffect effect(EffectParams(), kFormat);
    RunEffect(state, effect);
}
void BM_EffectLoShelf_Anchor(benchmark::State& state) { RunPlainBiquads(state, 1); }
void BM_EffectEQ(benchmark::State& state)
{
    DefaultEQ eq;
    // The bands and the equaliser stay alive until RunEffect has returned, as it only borrows the
    // effect by reference.
    RunEffect(state, *eq.Effect);
}
// One plain biquad stands for each of the equaliser's eight bands.
void BM_EffectEQ_Anchor(benchmark::State& state) { RunPlainBiquads(state, 8); }
void BM_EffectReverb1(benchmark::State& state)
{
    Reverb1Effect effect(EffectParams(), kFormat);
    RunEffect(state, effect);
}
void BM_EffectReverb1_Anchor(benchmark::State& state) { RunPlainReverb(state); }

void BM_EffectGain(benchmark::State& state)
{
    GainEffect effect(EffectParams{});
    RunEffect(state, effect);
}
void BM_EffectBitcrusher(benchmark::State& state)
{
    BitcrusherEffect effect{EffectParams()};
    RunEffect(state, effect);
}
void BM_EffectCompressor(benchmark::State& state)
{
    CompressorEffect effect(EffectParams(), kFormat);
    RunEffect(state, effect);
}
void BM_EffectTremolo(benchmark::State& state)
{
    TremoloEffect effect(EffectParams(), kFormat);
    RunEffect(state, effect);
}
void BM_EffectDelay(benchmark::State& state)
{
    DelayEffect effect(EffectParams(), kFormat);
    RunEffect(state, effect);
}

// A bus's eight slots filled: EQ, reverb, delay, compressor, bitcrusher, tremolo, gain, low-pass.
class EffectChain : public AudioEffect {
public:
    EffectChain()
    {
        const EffectParams none;
        // The slot shares the equaliser with m_EQ, and keeping the whole DefaultEQ as a member
        // keeps its bands alive as long as the chain.
        m_Slots[0] = m_EQ.Effect;
        m_Slots[1] = std::make_shared<Reverb1Effect>(none, kFormat);
        m_Slots[2] = std::make_shared<DelayEffect>(none, kFormat);
        m_Slots[3] = std::make_shared<CompressorEffect>(none, kFormat);
        m_Slots[4] = std::make_shared<BitcrusherEffect>(none);
        m_Slots[5] = std::make_shared<TremoloEffect>(none, kFormat);
        m_Slots[6] = std::make_shared<GainEffect>(none);
        m_Slots[7] = std::make_shared<LPF2Effect>(none, kFormat);
    }
    void Process(float* samples, int32_t channels, int32_t frames) override
    {
        // Each slot rewrites the same buffer, so its output is the next slot's input and the array
        // order is the signal path.
        for (const std::shared_ptr<AudioEffect>& slot : m_Slots) {
            slot->Process(samples, channels, frames);
        }
    }
    // The chain has no parameters of its own; the slots keep the ones they were built with.
    void UpdateParams(uint32_t, double) override {}
    // RunEffect only calls Process, so the type given here has no bearing on the measurement.
    AudioEffectType GetType() const override { return AudioEffectType::Gain; }

private:
    DefaultEQ m_EQ;
    std::shared_ptr<AudioEffect> m_Slots[8];
};

void BM_EffectChainEightSlots(benchmark::State& state)
{
    // Since the chain is itself an effect, it goes through the same loop as a single one, and its
    // real_time_percent covers all eight slots together.
    EffectChain chain;
    RunEffect(state, chain);
}

// The time listed for each of these benchmarks covers a whole 1024-frame block, copy included; the
// ns_per_frame counter has it per frame for the runs that go through RunEffect.
BENCHMARK(BM_EffectLPF2);
BENCHMARK(BM_EffectLPF2_Anchor);
BENCHMARK(BM_EffectHPF2);
BENCHMARK(BM_EffectHPF2_Anchor);
BENCHMARK(BM_EffectPeakEQ);
BENCHMARK(BM_EffectPeakEQ_Anchor);
BENCHMARK(BM_EffectHiShelf);
BENCHMARK(BM_EffectHiShelf_Anchor);
BENCHMARK(BM_EffectLoShelf);
BENCHMARK(BM_EffectLoShelf_Anchor);
BENCHMARK(BM_EffectEQ);
BENCHMARK(BM_EffectEQ_Anchor);
BENCHMARK(BM_EffectReverb1);
BENCHMARK(BM_EffectReverb1_Anchor);
BENCHMARK(BM_EffectGain);
BENCHMARK(BM_EffectBitcrusher);
BENCHMARK(BM_EffectCompressor);
BENCHMARK(BM_EffectTremolo);
BENCHMARK(BM_EffectDelay);
BENCHMARK(BM_EffectChainEightSlots);

}  // namespace
