// The bus and effect built-ins on the running library: buses and effects made as structs, emitters routed through buses and read back, a bus's emitters listed and cleared, the kind checks of bus and parameter arguments, and a routed emitter's tone changed by its bus's low-pass effect.
#include "AudioStructTestSupport.h"

#include "Files/Builtins/SoundFamily.h"
#include "Files/Sound/AudioBusStruct.h"
#include "Files/Sound/AudioEffectStruct.h"
#include "Files/Sound/Audio_Interface.h"
#include "Harness/DispatchTestSupport.h"
#include "KVAL/src/KVAL.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace builtin_test;

namespace {

// Runs the built-ins by name through CallBuiltin on top of the struct fixture, so argument checks
// and results are tested as a script call would meet them.
class AudioBusBuiltinsTest : public AudioStructFixture {
protected:
    void SetUp() override
    {
        AudioStructFixture::SetUp();
        // The table is emptied first so that what the two calls below register is what the test
        // finds.
        Function_FreeAll();
        DispatchTest_Install();
        Function_Sound_Init();
    }

    void TearDown() override
    {
        // The base fixture ends before the function table is emptied, the same order of the two as
        // in SetUp.
        AudioStructFixture::TearDown();
        Function_FreeAll();
    }

    // Gives null for anything that is not an object, so a built-in that returned undefined fails
    // the null checks instead of being read as a pointer.
    static KVObjectBase* ObjectOf(const Value& v)
    {
        return v.value.Kind() == KIND_OBJECT ? v.value.obj : nullptr;
    }

    // The emitter indexes the built-in lists for the bus value.
    static std::vector<std::string> Emitters(const Value& bus)
    {
        // The indexes come back as text, which is why the expected lists are built with
        // std::to_string.
        return ArrayTexts(CallBuiltin("audio_bus_get_emitters", {bus}));
    }
};

TEST_F(AudioBusBuiltinsTest, EmittersAreRoutedThroughABusReadBackListedAndCleared)
{
    Start();
    const Value bus = CallBuiltin("audio_bus_create", {});
    KVObjectBase* made = ObjectOf(bus);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->kind, OBJECT_KIND_AUDIO_BUS);
    EXPECT_TRUE(Emitters(bus).empty()) << "a new bus holds no emitter";

    const Value first = CallBuiltin("audio_emitter_create", {});
    const Value second = CallBuiltin("audio_emitter_create", {});
    EXPECT_EQ(ObjectOf(CallBuiltin("audio_emitter_get_bus", {first})), AudioBus_GetMain())
        << "a new emitter is on the main bus";
    // The second emitter is routed before the first, so a list in routing order would differ from
    // the expected list by index.
    CallBuiltin("audio_emitter_bus", {second, bus});
    CallBuiltin("audio_emitter_bus", {first, bus});
    EXPECT_EQ(ObjectOf(CallBuiltin("audio_emitter_get_bus", {first})), made);
    EXPECT_EQ(Emitters(bus), (std::vector<std::string>{std::to_string(first.value.i32),
                                                       std::to_string(second.value.i32)}))
        << "by increasing index";

    CallBuiltin("audio_emitter_free", {second});
    EXPECT_EQ(Emitters(bus), std::vector<std::string>{std::to_string(first.value.i32)}) << "a freed emitter leaves";
    CallBuiltin("audio_bus_clear_emitters", {bus});
    EXPECT_TRUE(Emitters(bus).empty());
    EXPECT_EQ(ObjectOf(CallBuiltin("audio_emitter_get_bus", {first})), AudioBus_GetMain());
    // Checked before the main bus is cleared, because that call is meant to add the one error
    // counted at the end.
    EXPECT_TRUE(Capture->Errors().empty()) << Capture->LastError();

    Value main;
    RValue_SetObject(&main.value, AudioBus_GetMain());
    CallBuiltin("audio_bus_clear_emitters", {main});
    EXPECT_EQ(Capture->Errors().size(), 1u) << "the library refuses to clear the main bus";
}

// Two kinds of failure give undefined: an unknown effect type does so silently, an unknown emitter
// with one error. The errors field holds that difference.
TEST_F(AudioBusBuiltinsTest, NoStructMadeOrFoundIsUndefined)
{
    Start();
    struct Case {
        const char* what;
        const char* name;
        std::vector<Value> args;
        size_t errors;
    };
    const Case cases[] = {
        {"an unknown effect type", "audio_effect_create", {Num(12)}, 0},
        {"a negative effect type", "audio_effect_create", {Num(-1)}, 0},
        {"the bus of an unknown emitter", "audio_emitter_get_bus", {Num(57)}, 1},
    };
    for (const Case& c : cases) {
        // Cleared for each case so the error count belongs to that call alone.
        Capture->Clear();
        EXPECT_EQ(CallBuiltin(c.name, c.args).value.Kind(), KIND_UNDEFINED) << c.what;
        EXPECT_EQ(Capture->Errors().size(), c.errors) << c.what;
    }
    // The system is ended after the table has run, as the cases above need it running.
    Audio_Quit();
    Capture->Clear();
    EXPECT_EQ(CallBuiltin("audio_bus_create", {}).value.Kind(), KIND_UNDEFINED) << "after the end";
}

TEST_F(AudioBusBuiltinsTest, EffectsAreMadeFromTheirTypeAndAParameterStruct)
{
    Start();
    // Without a parameter struct the effect keeps its default cutoff of 500; the struct passed
    // further down replaces it with 2000.
    const Value plain = CallBuiltin("audio_effect_create", {Num(AUDIO_EFFECT_LPF2)});
    ASSERT_NE(ObjectOf(plain), nullptr);
    EXPECT_EQ(ObjectOf(plain)->kind, OBJECT_KIND_AUDIO_EFFECT);
    EXPECT_DOUBLE_EQ(Read(ObjectOf(plain), "cutoff").value.real, 500.0);

    const Value tuned = CallBuiltin("audio_effect_create", {Num(AUDIO_EFFECT_LPF2), Params({{"cutoff", 2000.0}})});
    ASSERT_NE(ObjectOf(tuned), nullptr);
    EXPECT_DOUBLE_EQ(Read(ObjectOf(tuned), "cutoff").value.real, 2000.0);
    EXPECT_TRUE(Capture->Errors().empty()) << Capture->LastError();

    // This call is meant to fail, so it follows the check that the valid calls reported nothing.
    CallBuiltin("audio_effect_create", {});
    EXPECT_EQ(Capture->LastError(), "audio_effect_create requires at least 1 argument");
}

// A plain struct read as a bus would lend its own fields as the handle; numbers are no structs.
TEST_F(AudioBusBuiltinsTest, BusAndParameterArgumentsMustBeOfTheirKind)
{
    Start();
    const Value emitter = CallBuiltin("audio_emitter_create", {});
    // Has the bus's member names but is a plain struct, so a check by field names would let it
    // through. The effect below is the other near miss: an audio struct of the wrong kind.
    const Value lookalike = Params({{"bypass", 0.0}, {"gain", 1.0}});
    const Value effect = CallBuiltin("audio_effect_create", {Num(AUDIO_EFFECT_GAIN)});
    struct Case {
        const char* name;
        std::vector<Value> args;
        const char* kindText;
    };
    const Case cases[] = {
        {"audio_emitter_bus", {emitter, lookalike}, "argument 2 incorrect type (struct) expecting a Struct.AudioBus"},
        {"audio_emitter_bus", {emitter, effect}, "argument 2 incorrect type (struct) expecting a Struct.AudioBus"},
        {"audio_emitter_bus", {emitter, Num(0)}, "argument 2 incorrect type (number) expecting a Struct.AudioBus"},
        {"audio_bus_get_emitters", {lookalike}, "argument 1 incorrect type (struct) expecting a Struct.AudioBus"},
        {"audio_bus_clear_emitters", {Undef()}, "argument 1 incorrect type (undefined) expecting a Struct.AudioBus"},
        {"audio_effect_create", {Num(AUDIO_EFFECT_GAIN), Num(0.5)}, "argument 2 incorrect type (number) needs to be a struct"},
    };
    for (const Case& c : cases) {
        Capture->Clear();
        const Value result = CallBuiltin(c.name, c.args);
        // Exactly one error is required, so a call that reports the wrong argument and then
        // carries on into a second error fails here.
        ASSERT_EQ(Capture->Errors().size(), 1u) << c.name << " " << c.kindText;
        EXPECT_EQ(Capture->LastError(), std::string(c.name) + " " + c.kindText);
        EXPECT_NE(result.value.Kind(), KIND_OBJECT) << c.name;
    }
    // Three of the cases tried to route this emitter; it must still be where a new emitter starts.
    EXPECT_EQ(ObjectOf(CallBuiltin("audio_emitter_get_bus", {emitter})), AudioBus_GetMain()) << "nothing was routed";
}

// A 10 kHz tone on an emitter: through a bus whose low-pass effect (cut off at 500 Hz) it all but
// vanishes from the mix, bypassed it comes back, and back on the main bus it is whole again.
TEST_F(AudioBusBuiltinsTest, ALowPassOnAnEmittersBusRemovesItsHighTone)
{
    constexpr double kToneHz = 10000.0;
    // 192000 frames, looped below, so the tone is still sounding at the last level reading.
    constexpr uint32_t kFrames = 48000 * 4;
    // A two-pole low pass at 500 Hz takes a 10 kHz tone down by about 50 dB; a tenth is plenty.
    constexpr float kRemoved = 0.1f;
    constexpr float kSlack = 0.05f;
    const int32_t high = AddSound("snd_high", kFrames, AudioTest_SineBlock(kFrames, kToneHz));
    Start();
    Audio_EngineSetDebugMode(true);

    const Value emitter = CallBuiltin("audio_emitter_create", {});
    AudioPlaySoundParams play;
    play.kind = 2;
    play.emitter = emitter.value.i32;
    play.sound = high;
    play.loop = true;
    ASSERT_GE(Audio_SoundPlay(&play), 0);
    // Later levels are divided by this one, so the test does not depend on the absolute loudness.
    // The check that follows keeps the divisor well away from zero.
    const float whole = MixLevel();
    ASSERT_GT(whole, 0.1f) << "the tone reaches the mix";

    const Value bus = CallBuiltin("audio_bus_create", {});
    const Value lowPass = CallBuiltin("audio_effect_create", {Num(AUDIO_EFFECT_LPF2)});
    // The effect goes into slot 0 while the bus has no emitter yet, so the routing on the next
    // line is what brings the tone under the filter.
    Write(ObjectOf(bus), "effects", lowPass, 0);
    CallBuiltin("audio_emitter_bus", {emitter, bus});
    // The tone is 20 times the cutoff, and two poles cut it by about 20 * 20 = 400, to 0.0025 of
    // its level, far under the limit of 0.1.
    EXPECT_LT(MixLevel() / whole, kRemoved);
    // The bypass is written on the effect, not on the bus, so the emitter stays routed while the
    // filter is skipped. Setting it back to 0 must bring the filter in again.
    Write(ObjectOf(lowPass), "bypass", Num(1.0));
    EXPECT_NEAR(MixLevel() / whole, 1.0f, kSlack);
    Write(ObjectOf(lowPass), "bypass", Num(0.0));
    EXPECT_LT(MixLevel() / whole, kRemoved);
    // The effect is active at this point, so the level can return only because the emitter has
    // left the bus for the main one, which carries no effect.
    CallBuiltin("audio_bus_clear_emitters", {bus});
    EXPECT_NEAR(MixLevel() / whole, 1.0f, kSlack);
    EXPECT_TRUE(Capture->Errors().empty()) << Capture->LastError();
}

}  // namespace
