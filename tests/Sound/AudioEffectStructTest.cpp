// The audio effect structs on the running library: starting values from the tables and params structs, the equaliser's bands, members, and library effects made per slot.
#include "AudioStructTestSupport.h"

#include "Files/Sound/AudioBusStruct.h"
#include "Files/Sound/AudioEffectStruct.h"
#include "Files/Sound/Audio_Interface.h"
#include "Files/Sound/EQEffectStruct.h"
#include "KVAL/src/KVAL.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

using builtin_test::Value;

namespace {

// Each ordered comparison with NaN is false, so a clamp written as two plain comparisons would let
// it through; the compressor row checks that it ends at the minimum.
const double kNaN = std::numeric_limits<double>::quiet_NaN();

class AudioEffectStructTest : public AudioStructFixture {
protected:
    // Runs after early exits too: an ASSERT failing in a 44100 Hz case returns with that rate
    // still set, so 48000 is put back for whatever follows. It has to happen before the base
    // TearDown, and only while audio runs, since one test never starts it.
    void TearDown() override
    {
        if (g_AudioState == AUDIO_STATE_RUNNING) {
            SetDeviceRate(48000);
        }
        AudioStructFixture::TearDown();
    }

    // Goes through float because effect values are kept in single precision; without the cast the
    // expected gain would carry digits that a stored value cannot have.
    double Linear(double decibels)
    {
        double linear = 0.0;
        KVAL_DbToLin(decibels, &linear);
        return double(float(linear));
    }
};

// One row: a struct of this type is made from params while the device runs at rate, and entry
// index of its values must then equal stored.
struct StartCase {
    const char* what;
    uint32_t type;
    std::vector<std::pair<const char*, double>> params;
    uint32_t rate;
    // Entry 0 is bypass, so an effect's own parameters start at 1.
    int32_t index;
    // Compared exactly, so a fraction that float cannot hold has to be written as its float value:
    // double(0.8f), not 0.8.
    double stored;
};

TEST_F(AudioEffectStructTest, StartingValuesAreRoundedClampedFlooredAndFiltersFollowTheOutputRate)
{
    Start();
    // Both cutoff limits are 0.45 of the output rate: 44100 * 0.45 = 19845 and 48000 * 0.45 =
    // 21600. The rows ask for 30000 or 21000 so that the limit decides the result, while the
    // delay's 4.5 has to come through unchanged.
    const std::vector<StartCase> cases = {
        {"whole values floored", AUDIO_EFFECT_BITCRUSHER, {{"resolution", 9.7}}, 48000, 3, 9.0},
        {"below the minimum", AUDIO_EFFECT_BITCRUSHER, {{"factor", 0.0}}, 48000, 2, 1.0},
        {"a default untouched by another member", AUDIO_EFFECT_BITCRUSHER, {{"factor", 0.0}}, 48000, 4, double(0.8f)},
        {"cutoff above the 44100 Hz limit", AUDIO_EFFECT_LPF2, {{"cutoff", 30000.0}}, 44100, 1, 19845.0},
        {"cutoff above the 48000 Hz limit", AUDIO_EFFECT_LPF2, {{"cutoff", 30000.0}}, 48000, 1, 21600.0},
        {"a shelf frequency limited too", AUDIO_EFFECT_HISHELF, {{"freq", 21000.0}}, 44100, 1, 19845.0},
        {"a delay time is no frequency", AUDIO_EFFECT_DELAY, {{"time", 4.5}}, 44100, 1, 4.5},
        {"single precision first", AUDIO_EFFECT_GAIN, {{"gain", 0.1}}, 48000, 1, double(0.1f)},
        {"NaN becomes the minimum", AUDIO_EFFECT_COMPRESSOR, {{"threshold", kNaN}}, 48000, 2, 0.001},
        {"infinity becomes the maximum", AUDIO_EFFECT_TREMOLO, {{"shape", 1e9}}, 48000, 4, 4.0},
        {"bypass floored on the way in, 0.7 is off", AUDIO_EFFECT_REVERB1, {{"bypass", 0.7}}, 48000, 0, 0.0},
        {"bypass 1.5 floored to 1", AUDIO_EFFECT_REVERB1, {{"bypass", 1.5}}, 48000, 0, 1.0},
    };
    for (const StartCase& c : cases) {
        // The rate has to be set before the struct is made, because the frequency limit is applied
        // to the starting values.
        SetDeviceRate(c.rate);
        Value params = Params(c.params);
        AudioEffectStruct* effect = Audio_EffectStructCreate(c.type, params.value.obj);
        ASSERT_NE(effect, nullptr) << c.what;
        EXPECT_EQ(effect->GetParamValues()[c.index], c.stored) << c.what;
    }
    // Correcting a starting value is silent: none of the rows may log an error or a warning.
    EXPECT_TRUE(Capture->Errors().empty());
    EXPECT_TRUE(Capture->Warnings().empty());
}

TEST_F(AudioEffectStructTest, EveryTypeHasItsClassDefaultsAndOnlyTwelveTypesExist)
{
    Start();
    // Indexed by type id, so the order matters and a new type needs its name added here; the loop
    // below runs to AUDIO_EFFECT_TYPE_COUNT.
    const char* const names[] = {"BitcrusherEffect", "DelayEffect", "GainEffect",   "HPF2Effect",
                                 "LPF2Effect",       "Reverb1Effect", "TremoloEffect", "PeakEQEffect",
                                 "HiShelfEffect",    "LoShelfEffect", "EQEffect",      "CompressorEffect"};
    for (uint32_t type = 0; type < AUDIO_EFFECT_TYPE_COUNT; ++type) {
        AudioEffectStruct* effect = Audio_EffectStructCreate(type, nullptr);
        ASSERT_NE(effect, nullptr) << type;
        EXPECT_STREQ(effect->className, names[type]);
        EXPECT_EQ(std::string(effect->prototype->className), std::string(names[type]) + "Prototype");
        int32_t count = 0;
        const AudioParamInfo* table = AudioEffect_ParamInfo(type, &count);
        // Fatal on a mismatch, because the loop below indexes both the values and the table with
        // this one count.
        ASSERT_EQ(effect->GetParamCount(), count);
        for (int32_t i = 0; i < count; ++i) {
            EXPECT_EQ(effect->GetParamValues()[i], double(float(table[i].defaultValue))) << names[type] << i;
        }
        // The library takes exactly the struct's values: a made effect proves the counts agree.
        const int32_t made = effect->CreateKVALEffect();
        EXPECT_GE(made, 0) << names[type];
        effect->ReleaseKVALEffect(made);
        Value type32 = Read(effect, "type");
        EXPECT_EQ(type32.value.Kind(), KIND_INT32);
        EXPECT_EQ(type32.value.i32, int32_t(type));
    }
    // Ids run from 0 to 11, so 12 is the first one refused.
    EXPECT_EQ(Audio_EffectStructCreate(12, nullptr), nullptr);
    EXPECT_EQ(Audio_EffectStructCreate(uint32_t(-1), nullptr), nullptr) << "a negative type read unsigned";
    EXPECT_TRUE(Capture->Errors().empty());
}

// Start() is deliberately not called here.
TEST_F(AudioEffectStructTest, NothingIsMadeBeforeAudioStarts)
{
    EXPECT_EQ(Audio_EffectStructCreate(AUDIO_EFFECT_GAIN, nullptr), nullptr);
    // Comparing the whole list also proves that the refused call warns just once.
    EXPECT_EQ(Capture->Warnings(),
              std::vector<std::string>{"Warning: Prevented call into an uninitialised kval from Audio_EffectStructCreate\n"});
}

TEST_F(AudioEffectStructTest, MembersRoundClampAndReachEveryLibraryEffectOfTheStruct)
{
    Start();
    AudioEffectStruct* filter = Audio_EffectStructCreate(AUDIO_EFFECT_HPF2, nullptr);
    // Both writes fall below their minimum: q 0.5 becomes 1 and cutoff 5 becomes 10.
    Write(filter, "q", builtin_test::Num(0.5));
    Write(filter, "cutoff", builtin_test::Num(5.0));
    EXPECT_EQ(Read(filter, "q").value.real, 1.0);
    EXPECT_EQ(Read(filter, "cutoff").value.real, 10.0);
    Write(filter, "cutoff", builtin_test::Num(90000.0));
    EXPECT_EQ(filter->GetParamValues()[1], 21600.0) << "written members follow the output rate too";

    AudioEffectStruct* gain = Audio_EffectStructCreate(AUDIO_EFFECT_GAIN, nullptr);
    Write(gain, "type", builtin_test::Num(7.0));
    EXPECT_EQ(gain->GetType(), AUDIO_EFFECT_GAIN) << "type is read-only";
    EXPECT_EQ(Read(gain, "type").value.i32, int32_t(AUDIO_EFFECT_GAIN));
    EXPECT_FALSE(Capture->Errors().empty()) << "writing it is refused";
    // The refused write above logged an error; clearing it lets the final check cover only the
    // steps that follow.
    Capture->Clear();
    AudioBusStruct* bus = Audio_BusCreate();
    ASSERT_NE(bus, nullptr);
    // The same struct goes into two slots on different buses, so later writes have two library
    // effects to reach.
    bus->SetEffect(0, gain);
    AudioBus_GetMain()->SetEffect(3, gain);
    ASSERT_EQ(gain->GetKVALHandles().size(), 2u) << "one library effect per slot";
    // A copy, because the struct's own list shrinks when a slot is cleared and the released handle
    // is still needed afterwards.
    const std::vector<int32_t> handles = gain->GetKVALHandles();
    Write(gain, "gain", builtin_test::Num(0.1));
    EXPECT_EQ(Read(gain, "gain").value.real, double(0.1f)) << "0.100000001490116...";
    // Written through the member, 0.7 turns bypass on, whereas the same number in a params struct
    // is floored to 0 and leaves it off.
    Write(gain, "bypass", builtin_test::Num(0.7));
    EXPECT_EQ(Read(gain, "bypass").value.Kind(), KIND_BOOL);
    EXPECT_TRUE(ReadBool(gain, "bypass"));
    for (int32_t handle : handles) {
        EXPECT_NEAR(LibraryGain(handle), 0.1, 1e-7) << handle;
        EXPECT_TRUE(LibraryBypassed(handle)) << handle;
    }
    bus->SetEffect(0, nullptr);
    EXPECT_EQ(gain->GetKVALHandles(), std::vector<int32_t>{handles[1]}) << "clearing a slot frees only its effect";
    // LibraryGain gives -1 for a handle whose effect has been released.
    EXPECT_EQ(LibraryGain(handles[0]), -1.0);
    EXPECT_TRUE(Capture->Errors().empty()) << Capture->LastError();
}

TEST_F(AudioEffectStructTest, TheEqualiserStartsItsBandsFromItsParamsOrFromItsCurve)
{
    Start();
    // Entry index of the named band's values: 1 is the frequency, 2 is q and 3 is the linear gain.
    struct Expect {
        const char* band;
        int32_t index;
        double value;
    };
    // No params at all: the starting curve.
    auto* curve = static_cast<EQEffectStruct*>(Audio_EffectStructCreate(AUDIO_EFFECT_EQ, nullptr));
    ASSERT_NE(curve, nullptr);
    // A gain of 1.0 is 0 dB. The hicut frequency of 21600 is the limit at 48000 Hz.
    const std::vector<Expect> withoutParams = {
        {"locut", 1, 10.0},         {"locut", 2, 1.0},          {"loshelf", 1, 200.0},
        {"loshelf", 3, Linear(12)}, {"eq1", 1, 500.0},          {"eq1", 3, Linear(-24)},
        {"eq2", 1, 1000.0},         {"eq2", 3, 1.0},            {"eq4", 1, 3000.0},
        {"hishelf", 1, 5000.0},     {"hishelf", 3, Linear(18)}, {"hicut", 1, 21600.0},
    };
    for (const Expect& e : withoutParams) {
        Value band = Read(curve, e.band);
        // Checked before the cast below, which would accept a value of another kind without
        // complaint.
        ASSERT_EQ(band.value.Kind(), KIND_OBJECT) << e.band;
        EXPECT_NEAR(static_cast<AudioEffectStruct*>(band.value.obj)->GetParamValues()[e.index], e.value, 1e-6)
            << e.band << " " << e.index;
    }
    // An empty params struct: flat gains.
    Value empty = Params({});
    auto* flat = static_cast<EQEffectStruct*>(Audio_EffectStructCreate(AUDIO_EFFECT_EQ, empty.value.obj));
    // Passing a params struct, even an empty one, replaces the starting curve: loshelf, for
    // example, drops from 12 dB to a gain of 1.
    for (const char* band : {"loshelf", "eq1", "hishelf"}) {
        EXPECT_NEAR(static_cast<AudioEffectStruct*>(Read(flat, band).value.obj)->GetParamValues()[3], 1.0, 1e-6);
    }
    // One band given as a struct takes its values from it; the others keep the flat curve.
    Value eq1 = Params({{"freq", 800.0}});
    // hicut is given as a plain number on purpose, to show that it is ignored and does not become
    // a frequency of 5.
    Value partial = Params({{"bypass", 1.0}, {"hicut", 5.0}});
    partial.value.obj->AddValue("eq1", &eq1.value, PROPERTY_FLAGS_ALL);
    auto* mixed = static_cast<EQEffectStruct*>(Audio_EffectStructCreate(AUDIO_EFFECT_EQ, partial.value.obj));
    EXPECT_EQ(mixed->GetParamValues()[0], 1.0);
    // Bands are numbered along the chain: loshelf is 1, eq1 is 2 and hicut is 7.
    EXPECT_EQ(mixed->GetBand(2)->GetParamValues()[1], 800.0);
    EXPECT_EQ(mixed->GetBand(2)->GetParamValues()[3], double(0.01f)) << "a given band keeps the table's gain";
    EXPECT_EQ(mixed->GetBand(7)->GetParamValues()[1], 21600.0) << "a number is no band struct";
    EXPECT_NEAR(mixed->GetBand(1)->GetParamValues()[3], 1.0, 1e-6);
    // The write must leave the same band object in place, so identity is compared and not just its
    // values.
    Write(mixed, "eq1", builtin_test::Num(3.0));
    EXPECT_EQ(Read(mixed, "eq1").value.obj, mixed->GetBand(2)) << "bands are read-only";
}

TEST_F(AudioEffectStructTest, ReleasingAnEqualiserEffectReleasesTheBandEffectsMadeWithIt)
{
    Start();
    auto* eq = static_cast<EQEffectStruct*>(Audio_EffectStructCreate(AUDIO_EFFECT_EQ, nullptr));
    AudioBusStruct* bus = AudioBus_GetMain();
    // The slot is not cleared between rounds, so each assignment replaces the effect made by the
    // one before. If the old one or its band effects were kept, the counts would reach 2 in the
    // second round.
    for (int round = 0; round < 3; ++round) {
        bus->SetEffect(0, eq);
        ASSERT_EQ(eq->GetKVALHandles().size(), 1u);
        for (int32_t band = 0; band < EQEffectStruct::kBandCount; ++band) {
            EXPECT_EQ(eq->GetBand(band)->GetKVALHandles().size(), 1u) << "round " << round << " band " << band;
        }
    }
    bus->SetEffect(0, nullptr);
    EXPECT_TRUE(eq->GetKVALHandles().empty());
    // The bands belong to the equaliser and sit in no slot themselves, so clearing its slot is
    // what has to empty their handle lists.
    for (int32_t band = 0; band < EQEffectStruct::kBandCount; ++band) {
        EXPECT_TRUE(eq->GetBand(band)->GetKVALHandles().empty()) << band;
    }
    EXPECT_TRUE(Capture->Errors().empty()) << Capture->LastError();
}

}  // namespace
