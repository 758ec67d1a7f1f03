// The "AudioBus" struct on the running library: its members and their errors, the main bus, and collected buses and effects releasing their library objects at the next tick.
#include "AudioStructTestSupport.h"

#include "Files/BuiltinVariables/RunVariables.h"
#include "Files/Sound/AudioBusStruct.h"
#include "Files/Sound/AudioEffectStruct.h"
#include "Files/Sound/AudioLibraryReleases.h"
#include "Files/Sound/Audio_Interface.h"
#include "KVAL/src/KVAL.h"
#include "KVAL/src/KVALState.h"
#include "KVAL/src/RUZizeDO/ALCcontext.h"
#include "KVAL/src/RUZizeDO/ALCdevice_null.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <cmath>
#include <string>
#include <vector>

using builtin_test::Num;
using builtin_test::Undef;
using builtin_test::Value;

namespace {

// Compares two views of the same bus: what the struct stores, and what the library reports for its
// handle through the helpers below.
class AudioBusStructTest : public AudioStructFixture {
protected:
    // The library's parameter of the bus (NaN when refused).
    static double LibraryParam(int32_t bus, int32_t param)
    {
        // NaN equals nothing, so a refused read also fails a plain comparison with an expected
        // value.
        double value = std::numeric_limits<double>::quiet_NaN();
        KVAL_BusGetParameter(bus, param, &value);
        return value;
    }
    static int32_t LibrarySlot(int32_t bus, int32_t slot)
    {
        // The library reports -1 for an empty slot, so starting at -2 keeps a refused read apart
        // from an empty slot.
        int32_t effect = -2;
        KVAL_BusGetEffect(bus, slot, &effect);
        return effect;
    }
};

// Follows one effect in slot 0 of the main bus through its life: put in, bypassed, changed and
// removed, with the mix level measured after each step.
TEST_F(AudioBusStructTest, AGainEffectOnTheMainBusHalvesTheMixAndBypassRestoresIt)
{
    constexpr uint32_t kToneFrames = 48000 * 4;
    // The mix follows parameter changes within a block or two; a few per cent is rounding and ramps.
    constexpr float kSlack = 0.03f;
    const int32_t tone = AddTone("snd_level", kToneFrames);
    Start();
    Audio_EngineSetDebugMode(true);
    AudioPlaySoundParams play;
    play.sound = tone;
    play.loop = true;
    ASSERT_GE(Audio_SoundPlay(&play), 0);
    // The level without effects is the divisor of the readings below, which makes them plain gain
    // factors.
    const float plain = MixLevel();
    ASSERT_GT(plain, 0.1f) << "the tone reaches the mix";

    // Made without parameters, the effect has its default gain, which the next reading shows to be
    // 0.5.
    AudioEffectStruct* half = Audio_EffectStructCreate(AUDIO_EFFECT_GAIN, nullptr);
    Write(AudioBus_GetMain(), "effects", builtin_test::Obj(half), 0);
    EXPECT_NEAR(MixLevel() / plain, 0.5f, kSlack);
    Write(half, "bypass", Num(1.0));
    EXPECT_NEAR(MixLevel() / plain, 1.0f, kSlack);
    // The bypass is lifted together with the new gain, so the reading of 0.25 shows that both
    // writes reached an effect already sitting in a slot.
    Write(half, "bypass", Num(0.0));
    Write(half, "gain", Num(0.25));
    EXPECT_NEAR(MixLevel() / plain, 0.25f, kSlack);
    // Undefined empties the slot. The gain was 0.25 just before, so a level back at 1 means the
    // effect is out of the path.
    Write(AudioBus_GetMain(), "effects", Undef(), 0);
    EXPECT_NEAR(MixLevel() / plain, 1.0f, kSlack);
    EXPECT_TRUE(Capture->Errors().empty()) << Capture->LastError();
}

TEST_F(AudioBusStructTest, ALowPassEffectRemovesAHighToneUntilItsCutoffIsRaised)
{
    constexpr uint32_t kToneFrames = 48000 * 4;
    constexpr double kHighTone = 10000.0;
    const int32_t tone = AddSound("snd_high", kToneFrames, AudioTest_SineBlock(kToneFrames, kHighTone));
    Start();
    Audio_EngineSetDebugMode(true);
    AudioPlaySoundParams play;
    play.sound = tone;
    play.loop = true;
    ASSERT_GE(Audio_SoundPlay(&play), 0);
    const float plain = MixLevel();
    ASSERT_GT(plain, 0.1f);

    // The cutoff is given at creation here, so the filter is already set when it enters the bus.
    Value params = Params({{"cutoff", 500.0}});
    AudioEffectStruct* lowPass = Audio_EffectStructCreate(AUDIO_EFFECT_LPF2, params.value.obj);
    // Slot 7 is the last of the eight, so the test also shows that the far end of the chain is
    // processed.
    Write(AudioBus_GetMain(), "effects", builtin_test::Obj(lowPass), 7);
    // 10000 / 500 is 20, a little over four octaves. Two poles cut by about 20 * 20, leaving
    // 0.0025, well under 0.05.
    EXPECT_LT(MixLevel() / plain, 0.05f) << "two octaves and more above a 500 Hz cutoff";
    // The cutoff now lies above the tone. The bound is 0.7 and not close to 1 because the filter
    // stays in the path and may still take a little off.
    Write(lowPass, "cutoff", Num(30000.0));
    EXPECT_GT(MixLevel() / plain, 0.7f) << "the cutoff written from script reaches the library's filter";
    EXPECT_TRUE(Capture->Errors().empty()) << Capture->LastError();
}

// Parameter 0 is the bypass and parameter 1 the gain, in GetParamValues and in the library alike.
// A new bus starts with 0 and 1, that is, active at full level.
TEST_F(AudioBusStructTest, GainAndBypassAreClampedStoredAndSentToTheLibrary)
{
    Start();
    AudioBusStruct* bus = Audio_BusCreate();
    ASSERT_NE(bus, nullptr);
    EXPECT_STREQ(bus->className, "AudioBus");
    EXPECT_STREQ(bus->prototype->className, "AudioBusPrototype");
    EXPECT_EQ(bus->GetParamValues()[0], 0.0);
    EXPECT_EQ(bus->GetParamValues()[1], 1.0);
    // -3 is below the range and becomes 0, in the struct and in the library.
    Write(bus, "gain", Num(-3.0));
    EXPECT_EQ(bus->GetParamValues()[1], 0.0);
    EXPECT_EQ(LibraryParam(bus->GetHandle(), 1), 0.0);
    Write(bus, "gain", Num(0.25));
    EXPECT_EQ(Read(bus, "gain").value.real, 0.25);
    // The bypass is a switch: 0.7 is stored and sent as 1 and reads back as true.
    Write(bus, "bypass", Num(0.7));
    EXPECT_EQ(bus->GetParamValues()[0], 1.0);
    EXPECT_EQ(LibraryParam(bus->GetHandle(), 0), 1.0);
    EXPECT_TRUE(ReadBool(bus, "bypass"));
    // Set directly, past the member write, so it is SetParam itself that must turn NaN into a
    // number.
    bus->SetParam(1, std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(bus->GetParamValues()[1], 0.0) << "NaN becomes the minimum";
    EXPECT_TRUE(Capture->Errors().empty()) << Capture->LastError();
}

TEST_F(AudioBusStructTest, EffectSlotsRefuseWholeArraysIndexesPastTheEndAndOtherValues)
{
    Start();
    AudioBusStruct* bus = Audio_BusCreate();
    AudioEffectStruct* gain = Audio_EffectStructCreate(AUDIO_EFFECT_GAIN, nullptr);
    // What this write reports is cleared, but its effect is still covered: the loop over the slots
    // further down expects slot 0 to be empty.
    Write(bus, "effects", Value(RValue_MakeReal(0)), 0);
    Capture->Clear();
    struct Refusal {
        Value value;
        int32_t index;
        const char* error;
    };
    // One case for each rule: no whole array, no index past 7, no number and no struct of another
    // kind. The index case passes a valid effect, so only the index can be at fault.
    const std::vector<Refusal> refusals = {
        {builtin_test::Array({Undef()}), ARRAY_NO_INDEX, "Cannot overwrite Struct.AudioBus.effects - access elements by index."},
        {builtin_test::Obj(gain), 8, "Invalid index 8 for array of size 8."},
        {Num(5.0), 0, "Elements in AudioBus.effects must be either of type Struct.AudioEffect or undefined."},
        {Value(Params({})), 1, "Elements in AudioBus.effects must be either of type Struct.AudioEffect or undefined."},
    };
    for (const Refusal& r : refusals) {
        Capture->Clear();
        Write(bus, "effects", r.value, r.index);
        EXPECT_EQ(Capture->LastError(), r.error);
    }
    Capture->Clear();
    Read(bus, "effects", 8);
    EXPECT_EQ(Capture->LastError(), "Invalid index 8 for array of size 8.");
    // After all the refusals both sides must agree that nothing was stored: null in the struct and
    // -1 in the library.
    for (int32_t slot = 0; slot < AudioBusStruct::kEffectSlots; ++slot) {
        EXPECT_EQ(bus->GetEffect(uint32_t(slot)), nullptr) << slot;
        EXPECT_EQ(LibrarySlot(bus->GetHandle(), slot), -1) << slot;
    }
    Capture->Clear();
    // A negative index is not treated like one past the end: reading and writing are both silent.
    // The effect's empty handle list shows that it entered no slot.
    Write(bus, "effects", builtin_test::Obj(gain), -1);
    EXPECT_EQ(Read(bus, "effects", -1).value.Kind(), KIND_UNDEFINED) << "a negative index reads undefined";
    EXPECT_TRUE(gain->GetKVALHandles().empty()) << "and writes nothing";
    EXPECT_TRUE(Capture->Errors().empty()) << Capture->LastError();
}

TEST_F(AudioBusStructTest, SlotsHoldEffectsInTheLibraryAndUndefinedEmptiesThem)
{
    Start();
    AudioBusStruct* bus = Audio_BusCreate();
    AudioEffectStruct* gain = Audio_EffectStructCreate(AUDIO_EFFECT_GAIN, nullptr);
    // Putting an effect in a slot is what makes its library object; the struct then lists that
    // object's handle.
    Write(bus, "effects", builtin_test::Obj(gain), 2);
    EXPECT_EQ(Read(bus, "effects", 2).value.obj, gain);
    ASSERT_EQ(gain->GetKVALHandles().size(), 1u);
    // Kept aside because the list is empty once the slot is cleared, and the freed effect is asked
    // for by this number at the end.
    const int32_t made = gain->GetKVALHandles()[0];
    EXPECT_EQ(LibrarySlot(bus->GetHandle(), 2), made);

    Value first = Read(bus, "effects");
    Value second = Read(bus, "effects");
    ASSERT_EQ(first.value.Kind(), KIND_ARRAY);
    EXPECT_NE(first.value.arr, second.value.arr) << "a new array each read";
    EXPECT_EQ(builtin_test::ArrayTexts(first).size(), 8u);
    // Writes undefined into element 2 of the copy, the element that holds the effect, so a shared
    // array would empty the slot.
    RValue none = RValue_MakeUndefined();
    RValue_SetIndexed(&first.value, &none, nullptr, 2);
    EXPECT_EQ(bus->GetEffect(2), gain) << "changing the copy leaves the bus";

    // Emptying the slot must undo all of it: the struct's pointer, the library's slot, the handle
    // in the effect's list and the library effect itself.
    Write(bus, "effects", Undef(), 2);
    EXPECT_EQ(bus->GetEffect(2), nullptr);
    EXPECT_EQ(LibrarySlot(bus->GetHandle(), 2), -1);
    EXPECT_TRUE(gain->GetKVALHandles().empty());
    EXPECT_EQ(LibraryGain(made), -1.0) << "the library effect is freed";
    EXPECT_TRUE(Capture->Errors().empty()) << Capture->LastError();
}

TEST_F(AudioBusStructTest, TheMainBusIsOneRootedStructPerRunAndAudioBusMainGivesIt)
{
    // Read before Start, while there is no library and so no main bus to give.
    Value before;
    GV_AudioBusMain(nullptr, ARRAY_NO_INDEX, &before.value);
    EXPECT_EQ(before.value.Kind(), KIND_UNDEFINED) << "no main bus before the start";
    Start();
    AudioBusStruct* main = AudioBus_GetMain();
    ASSERT_NE(main, nullptr);
    // Handle 0 is the main bus, and the library numbers it so in the slot checks as well.
    EXPECT_EQ(main->GetHandle(), 0);
    EXPECT_EQ(AudioBus_GetMain(), main);
    EXPECT_EQ(AudioBus_FindByHandle(0), main);
    Value variable;
    GV_AudioBusMain(nullptr, ARRAY_NO_INDEX, &variable.value);
    EXPECT_EQ(variable.value.obj, main);
    // Nothing but the slot refers to this effect, so its survival of the collection below shows
    // that the bus keeps its slots alive.
    Write(main, "effects", builtin_test::Obj(Audio_EffectStructCreate(AUDIO_EFFECT_GAIN, nullptr)), 0);
    GC_CollectAll();
    EXPECT_EQ(AudioBus_GetMain(), main) << "a permanent root";
    EXPECT_NE(main->GetEffect(0), nullptr) << "the main bus keeps its slots alive";

    Audio_Quit();
    EXPECT_EQ(AudioBus_GetMain(), nullptr);
    // The old struct can still be read: it has lost its root, but no collection has been run
    // since.
    EXPECT_EQ(main->GetEffect(0), nullptr) << "the slots of the ended run are emptied";
    EXPECT_FALSE(GC_GetRootContainer()->Contains(main)) << "unrooted at the end";
    // Put back by hand so that Start can bring the system up a second time within one test.
    g_AudioState = AUDIO_STATE_NOT_STARTED;
    Start();
    ASSERT_NE(AudioBus_GetMain(), nullptr);
    EXPECT_NE(AudioBus_GetMain(), main) << "a restart makes its own main bus";
    // The effect put into slot 0 in the first run must not turn up in the new library's main bus.
    EXPECT_EQ(LibrarySlot(0, 0), -1);
}

// A release has two stages: the collector removes the struct and queues its library object, and
// the next Audio_Tick frees that object. In between the library still knows the bus.
TEST_F(AudioBusStructTest, CollectedBusesAndEffectsLeaveTheMapAtOnceAndTheLibraryAtTheNextTick)
{
    Start();
    AudioBusStruct* bus = Audio_BusCreate();
    // The numbers are copied now because both structs are gone after the collection and may not be
    // read.
    const int32_t handle = bus->GetHandle();
    AudioEffectStruct* gain = Audio_EffectStructCreate(AUDIO_EFFECT_GAIN, nullptr);
    bus->SetEffect(0, gain);
    const int32_t made = gain->GetKVALHandles()[0];
    ASSERT_EQ(AudioBus_FindByHandle(handle), bus);
    // The local pointers are no roots, so the bus goes and, with it, the effect that its slot
    // alone kept alive.
    GC_CollectAll();
    EXPECT_EQ(AudioBus_FindByHandle(handle), nullptr) << "out of the map at once";
    EXPECT_EQ(AudioLibraryReleases_PendingCount(), 2u) << "the bus and its effect wait for the tick";
    EXPECT_FALSE(std::isnan(LibraryParam(handle, 1))) << "the library bus is still there";
    Audio_Tick();
    EXPECT_EQ(AudioLibraryReleases_PendingCount(), 0u);
    // The last check thus covers the two reads that follow: asking for a bus or an effect already
    // freed must give no warning.
    Capture->Clear();
    EXPECT_TRUE(std::isnan(LibraryParam(handle, 1))) << "gone after the tick";
    EXPECT_EQ(LibraryGain(made), -1.0);
    EXPECT_TRUE(Capture->Warnings().empty()) << Capture->Warnings().front();
}

// Handles are reused after a restart, so releasing an old struct by its number would destroy a new
// bus or effect. The test lets the old structs be collected while the new ones hold the same bus
// number.
TEST_F(AudioBusStructTest, NothingIsReleasedIntoARestartedLibraryForStructsOfTheEndedRun)
{
    Start();
    AudioBusStruct* oldBus = Audio_BusCreate();
    AudioEffectStruct* oldEffect = Audio_EffectStructCreate(AUDIO_EFFECT_GAIN, nullptr);
    // Rooted so that both structs outlive the end of the first run and are collected in the
    // second.
    GC_AddRoot(oldBus);
    GC_AddRoot(oldEffect);
    oldBus->SetEffect(0, oldEffect);
    const int32_t oldHandle = oldBus->GetHandle();
    Audio_Quit();
    EXPECT_EQ(AudioLibraryReleases_PendingCount(), 0u);

    g_AudioState = AUDIO_STATE_NOT_STARTED;
    Start();
    AudioBusStruct* newBus = Audio_BusCreate();
    // The test rests on this: with different numbers a wrong release would not touch the new bus.
    ASSERT_EQ(newBus->GetHandle(), oldHandle) << "the new graph numbers its buses from the start again";
    AudioEffectStruct* newEffect = Audio_EffectStructCreate(AUDIO_EFFECT_GAIN, nullptr);
    newBus->SetEffect(0, newEffect);
    // The new bus needs a root for the collection below; its slot keeps the new effect alive.
    GC_AddRoot(newBus);
    // Dropping the roots makes the two old structs collectable, at a time when their handles
    // belong to the new run.
    GC_RemoveRoot(oldBus);
    GC_RemoveRoot(oldEffect);
    GC_CollectAll();
    EXPECT_EQ(AudioLibraryReleases_PendingCount(), 0u) << "stale handles are never queued";
    Audio_Tick();
    // The tick has had its chance to release things, and the new bus must still be mapped with its
    // effect in slot 0.
    EXPECT_EQ(AudioBus_FindByHandle(oldHandle), newBus);
    ASSERT_EQ(newEffect->GetKVALHandles().size(), 1u);
    EXPECT_EQ(LibrarySlot(newBus->GetHandle(), 0), newEffect->GetKVALHandles()[0]);

    // After the end nothing is queued and nothing is said.
    Audio_Quit();
    Capture->Clear();
    // This bus was made in the run that has just ended, so its collection must queue nothing
    // either.
    GC_RemoveRoot(newBus);
    GC_CollectAll();
    EXPECT_EQ(AudioLibraryReleases_PendingCount(), 0u);
    EXPECT_TRUE(Capture->Warnings().empty()) << Capture->Warnings().front();
}

TEST_F(AudioBusStructTest, ABusOfTheEndedRunReachesNoBusOfTheRestartedLibrary)
{
    Start();
    AudioBusStruct* oldBus = Audio_BusCreate();
    // Both buses are rooted and unrooted at the end, as they are used through plain pointers that
    // do not keep them alive.
    GC_AddRoot(oldBus);
    const int32_t oldHandle = oldBus->GetHandle();
    Audio_Quit();
    g_AudioState = AUDIO_STATE_NOT_STARTED;
    Start();
    AudioBusStruct* newBus = Audio_BusCreate();
    GC_AddRoot(newBus);
    ASSERT_EQ(newBus->GetHandle(), oldHandle) << "the same number names the new bus";
    const int32_t emitter = Audio_EmitterCreate();
    ASSERT_GE(emitter, 0);
    // The emitter sits on the new bus before the old one is used, so a call that went by number
    // alone would act on it.
    Audio_EmitterSetBus(emitter, newBus);
    const double newGain = LibraryParam(newBus->GetHandle(), 1);

    Capture->Clear();
    // Routes, sets and clears through the old struct, whose number now names the new bus. The gain
    // of 0.25 differs from a new bus's 1, so a value that got through would show.
    Audio_EmitterSetBus(emitter, oldBus);
    Audio_BusSetParameter(oldBus, 1, 0.25);
    Audio_BusClearEmitters(oldBus);
    EXPECT_EQ(Audio_EmitterGetBus(emitter), newBus) << "the emitter stays where it was";
    EXPECT_EQ(LibraryParam(newBus->GetHandle(), 1), newGain) << "the new bus keeps its gain";
    // The new bus does hold an emitter, so an empty list means the old struct was not answered
    // with the new bus's.
    EXPECT_TRUE(Audio_BusGetEmitterIds(oldBus).empty());
    EXPECT_FALSE(Capture->Warnings().empty()) << "each refusal is reported as for a missing bus";
    GC_RemoveRoot(oldBus);
    GC_RemoveRoot(newBus);
}

// SetEffect makes the library effect and then offers it to the bus. If the bus refuses, the effect
// must not stay behind in the struct's handle list.
TEST_F(AudioBusStructTest, ABusRefusingAnEffectReleasesTheEffectJustMade)
{
    Start();
    AudioBusStruct* bus = Audio_BusCreate();
    AudioEffectStruct* gain = Audio_EffectStructCreate(AUDIO_EFFECT_GAIN, nullptr);
    // The library loses the bus behind the struct's back.
    ASSERT_EQ(KVAL_BusDestroy(bus->GetHandle()), 0);
    bus->SetEffect(1, gain);
    EXPECT_TRUE(gain->GetKVALHandles().empty());
}

}  // namespace
