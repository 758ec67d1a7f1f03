// Tests of the bus graph: bus ids across restarts, effect slots, bypass and emitter rules in the mix,
// effect ids outliving their map entry, device format changes and the effect factory.
#include "KvalTestSupport.h"

#include "KVAL/src/AudioEffectFactory.h"
#include "KVAL/src/AudioEmitter.h"
#include "KVAL/src/BusGraph.h"
#include "KVAL/src/Effects/GainEffect.h"
#include "KVAL/src/Effects/LPF2Effect.h"
#include "KVAL/src/RUZizeDO/ALConstants.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace {

// The test samples become exact floats, 4096 giving 0.125 and -8192 giving -0.25, so mixes can be
// compared for equality without a tolerance.
constexpr float kS16Scale = 1.0f / 32768.0f;

// Counts the format changes it is told about.
class CountingEffect : public AudioEffect {
public:
    void SetDeviceFormat(const DeviceFormat& format) override
    {
        ++Told;
        Last = format;
    }
    void Process(float*, int32_t, int32_t) override {}
    void UpdateParams(uint32_t, double) override {}
    AudioEffectType GetType() const override { return AudioEffectType::Gain; }
    int Told = 0;
    DeviceFormat Last;
};

// An emitter without voices routed to a bus by hand.
struct FakeEmitter {
    AudioEmitter* Pointer() { return &Real; }
    AudioEmitter Real;
};

class BusGraphTest : public KvalMixFixture {
protected:
    // A direct mono source of s16 samples on the given bus; gives back the samples expected per frame.
    std::vector<float> PlayOn(MixBus* bus)
    {
        static const std::vector<int16_t> samples = {4096, -8192, 16384, 1024, 0};
        ALsource* source = MakeSource(MakeBuffer(AL_FORMAT_MONO16, samples.data(), samples.size() * 2));
        source->Bus = bus;
        std::vector<float> plain;
        // The loop stops one short: the closing 0 is played but not expected, so callers mix four
        // frames from five samples.
        for (size_t i = 0; i + 1 < samples.size(); ++i) {
            plain.push_back(float(samples[i]) * kS16Scale);
        }
        return plain;
    }
    std::shared_ptr<GainEffect> Halving()
    {
        // The first value is the bypass switch, here off, and the second the gain.
        const double params[] = {0.0, 0.5};
        return std::make_shared<GainEffect>(EffectParams(params, 2));
    }
    // Left channel of each mixed frame.
    std::vector<float> MixLeft(size_t frames)
    {
        const std::vector<float> out = MixFloat(uint32_t(frames));
        std::vector<float> left;
        for (size_t f = 0; f < frames; ++f) {
            // The mix is interleaved, so the left sample of frame f stands at f times the channel
            // count.
            left.push_back(out[f * Device->NumChan]);
        }
        return left;
    }
    static std::vector<float> Scaled(const std::vector<float>& values, float gain)
    {
        std::vector<float> scaled;
        for (float v : values) {
            // The product is taken in double and rounded once. The gains used are powers of two,
            // so the result is exact.
            scaled.push_back(float(v * double(gain)));
        }
        return scaled;
    }
    // Buses keep plain pointers to it in their emitter lists, so it is a member of the fixture and
    // outlives TearDown.
    FakeEmitter Emitter;
};

TEST_F(BusGraphTest, TheMainBusIsZeroInEveryGraphAndIdsCountOnWithin)
{
    // The second pass would start above 0 if the id counter were shared between graphs instead of
    // kept in each.
    for (int restart = 0; restart < 2; ++restart) {
        BusGraph graph;
        EXPECT_EQ(graph.GetMainBus()->GetId(), 0u);
        EXPECT_EQ(graph.CreateBus(), 1u);
        const uint32_t second = graph.CreateBus();
        EXPECT_EQ(second, 2u);
        EXPECT_EQ(graph.FindBus(0), graph.GetMainBus());
        graph.DestroyBus(graph.FindBus(1));
        EXPECT_EQ(graph.FindBus(1), nullptr);
        // Id 1 is gone but is not given out again, so an old id cannot come to mean a newer bus.
        EXPECT_EQ(graph.CreateBus(), 3u);
        graph.DestroyBus(graph.GetMainBus());  // the main bus stays
        EXPECT_EQ(graph.FindBus(0), graph.GetMainBus());
    }
}

TEST_F(BusGraphTest, BusesWithEmittersRunTheirChainAndEveryBusIsSummed)
{
    MixBus* bus = Mixer->FindBus(Mixer->CreateBus());
    bus->SetEffect(0, Halving());
    const std::vector<float> plain = PlayOn(bus);
    const size_t frames = plain.size();
    const struct {
        bool Emitter;
        bool Bypass;
        float BusGain;
        float Expected;
    } rows[] = {
        {false, false, 1.0f, 1.0f},  // no emitters: no effect runs
        {true, false, 1.0f, 0.5f},
        {true, true, 1.0f, 1.0f},    // bypassed: summed unprocessed
        {true, false, 0.5f, 0.25f},  // the slots, then the gain stage
    };
    for (const auto& row : rows) {
        // The same bus and source serve every row, so the emitter list, bypass and gain are all
        // set again and the source is rewound before each mix.
        bus->GetEmitters().clear();
        if (row.Emitter) {
            bus->GetEmitters().push_back(Emitter.Pointer());
        }
        bus->SetBypass(row.Bypass);
        bus->SetGain(row.BusGain);
        Sources.back()->Position = 0;
        Sources.back()->FirstMix = true;
        EXPECT_EQ(MixLeft(frames), Scaled(plain, row.Expected)) << row.Emitter << row.Bypass << row.BusGain;
    }
    // The main bus's own chain runs on everything, with or without emitters.
    bus->SetGain(1.0f);
    // Slot 7 is the last one. The bus still halves from the last row's emitter and this halves
    // again: 0.5 x 0.5 = 0.25.
    Mixer->GetMainBus()->SetEffect(7, Halving());
    Sources.back()->Position = 0;
    EXPECT_EQ(MixLeft(frames), Scaled(plain, 0.25f));
    // Bypassing the main bus drops only its own halving; the other bus's 0.5 remains.
    Mixer->GetMainBus()->SetBypass(true);
    Sources.back()->Position = 0;
    EXPECT_EQ(MixLeft(frames), Scaled(plain, 0.5f));
}

TEST_F(BusGraphTest, SlotsOutsideTheEightAreIgnored)
{
    MixBus* bus = Mixer->GetMainBus();
    auto effect = Halving();
    bus->SetEffect(8, effect);
    bus->SetEffect(-1, effect);
    // A count of 1 is the local pointer alone, so neither refused call kept a share of the effect.
    EXPECT_EQ(effect.use_count(), 1);
    EXPECT_EQ(bus->GetEffect(8), nullptr);
    for (int32_t slot = 0; slot < kMixBusSlots; ++slot) {
        EXPECT_EQ(bus->GetEffect(slot), nullptr);
    }
    bus->SetEffect(3, effect);
    EXPECT_EQ(bus->GetEffect(3), effect);
    // Setting null empties the slot and drops its share, bringing the count back to 1.
    bus->SetEffect(3, nullptr);
    EXPECT_EQ(effect.use_count(), 1);
}

TEST_F(BusGraphTest, ADestroyedEffectIdKeepsWorkingInItsSlot)
{
    const double params[] = {0.0, 0.5};
    // The result is signed and 64 bits wide, so a failure can be -1 without colliding with a
    // 32-bit id.
    const int64_t id = Mixer->CreateEffect(uint32_t(AudioEffectType::Gain), params, 2);
    ASSERT_GE(id, 0);
    Mixer->GetMainBus()->SetEffect(0, Mixer->GetEffect(uint32_t(id)));
    // This removes only the id's entry. The slot holds its own share of the effect, so the halving
    // is still heard below.
    Mixer->DestroyEffect(uint32_t(id));
    EXPECT_EQ(Mixer->GetEffect(uint32_t(id)), nullptr);
    const std::vector<float> plain = PlayOn(Mixer->GetMainBus());
    EXPECT_EQ(MixLeft(plain.size()), Scaled(plain, 0.5f));
    EXPECT_EQ(Mixer->CreateEffect(12, params, 2), -1);
}

TEST_F(BusGraphTest, ASlotOnlyEffectFollowsADeviceChangeOnce)
{
    const double params[] = {0.0, 2000.0, 0.7};
    const int64_t id = Mixer->CreateEffect(uint32_t(AudioEffectType::LPF2), params, 3);
    std::shared_ptr<AudioEffect> lowPass = Mixer->GetEffect(uint32_t(id));
    MixBus* bus = Mixer->FindBus(Mixer->CreateBus());
    bus->SetEffect(2, lowPass);
    // From here the graph reaches the filter only through slot 2, so a format change passed on by
    // id alone would miss it.
    Mixer->DestroyEffect(uint32_t(id));
    auto counting = std::make_shared<CountingEffect>();
    bus->SetEffect(0, counting);
    // The same effect now sits in two buses. Being told once shows that the graph notifies each
    // effect, not each slot that holds it.
    Mixer->GetMainBus()->SetEffect(5, counting);

    const DeviceFormat changed{22050, 2};
    Mixer->OnDeviceFormatChanged(changed);
    EXPECT_EQ(counting->Told, 1);
    EXPECT_EQ(counting->Last, changed);
    EXPECT_EQ(Mixer->GetDeviceFormat(), changed);

    // The kept filter now filters exactly as one made for the new rate.
    LPF2Effect fresh(EffectParams(params, 3), changed);
    std::vector<float> kept(256 * 2), reference;
    for (size_t i = 0; i < kept.size(); ++i) {
        kept[i] = float(std::sin(double(i) * 0.37));
    }
    // Both filters get the same input and neither has processed sound before, so any difference
    // would come from the rate they were set up for.
    reference = kept;
    lowPass->Process(kept.data(), 2, 256);
    fresh.Process(reference.data(), 2, 256);
    EXPECT_EQ(kept, reference);
}

TEST_F(BusGraphTest, DestroyingABusMovesItsEmittersAndSourcesToTheMainBus)
{
    MixBus* bus = Mixer->FindBus(Mixer->CreateBus());
    bus->GetEmitters().push_back(Emitter.Pointer());
    bus->SetEffect(0, Halving());
    const std::vector<float> plain = PlayOn(bus);
    // Destruction settles three things: the emitter joins the main bus's list and points to it,
    // the source's bus becomes null, and the halving goes with the bus. The last check shows that
    // a source with a null bus is still heard, at full level.
    Mixer->DestroyBus(bus);
    EXPECT_EQ(Mixer->GetMainBus()->GetEmitters(), std::vector<AudioEmitter*>{Emitter.Pointer()});
    EXPECT_EQ(Emitter.Real.GetBus(), Mixer->GetMainBus());
    EXPECT_EQ(Sources.back()->Bus, nullptr);
    EXPECT_EQ(MixLeft(plain.size()), plain);
}

TEST_F(BusGraphTest, TheFactoryMakesEachTypeWithItsBypass)
{
    const double bypassed[] = {1.0};
    // Each type gets a single parameter, the bypass, so creation must also cope with the remaining
    // ones being absent.
    for (uint32_t type = 0; type < 12; ++type) {
        std::shared_ptr<AudioEffect> effect = CreateAudioEffect(type, bypassed, 1, DeviceFormat{48000, 2});
        ASSERT_NE(effect, nullptr) << type;
        EXPECT_EQ(uint32_t(effect->GetType()), type);
        EXPECT_TRUE(effect->IsBypassed()) << type;
    }
    // Types run from 0 to 11; the first number past them gives null, which CreateEffect turns into
    // -1.
    EXPECT_EQ(CreateAudioEffect(12, nullptr, 0, DeviceFormat{48000, 2}), nullptr);
}

}  // namespace
