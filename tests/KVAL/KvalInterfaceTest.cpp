// The library's start, end, tick, voice-pool size, settings, asset registry and sound operations
// through its face, on the output the machine offers (the silent device without an endpoint).
#include "KvalTestSupport.h"
#include "VoiceTestSupport.h"

#include "Harness/MemoryInUse.h"
#include "Harness/ScratchFolder.h"

#include "KVAL/src/AudioEffectFactory.h"
#include "KVAL/src/AudioEmitter.h"
#include "KVAL/src/AudioGroupManager.h"
#include "KVAL/src/AudioPlayRequest.h"
#include "KVAL/src/Audio_Listener.h"
#include "KVAL/src/Audio_Main.h"
#include "KVAL/src/Audio_Noise.h"
#include "KVAL/src/KVAL.h"
#include "KVAL/src/KVALState.h"
#include "KVAL/src/PlaybackEndTracker.h"
#include "KVAL/src/SoundAsset.h"
#include "KVAL/src/SyncGroup.h"
#include "KVAL/src/RUZizeDO/ALConstants.h"
#include "KVAL/src/RUZizeDO/KvalSources.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Library state is shared by the whole process, so each test starts the library on a reset state
// and resets it again after the end. A test may call KVAL_Quit itself, since a second end returns
// 0 as well.
class KvalInterfaceTest : public testing::Test {
protected:
    void SetUp() override
    {
        Kval_ResetForTest();
        KVAL_Init();
    }

    void TearDown() override
    {
        KVAL_Quit();
        Kval_ResetForTest();
    }

    // A registered, prepared asset of frames samples at 48000 Hz; its data lives as long as the test.
    int32_t AddTone(const char* name, uint32_t frames = 48000, int32_t type = 0)
    {
        // The asset goes through the public call first, which assigns the slot; sample data and
        // duration are then set on the object directly, in place of a loaded file.
        SoundDescription description;
        description.Name = name;
        description.Type = type;
        int32_t slot = -1;
        EXPECT_EQ(KVAL_SoundAdd(&description, &slot), 0);
        const std::vector<int16_t> samples(frames, 8000);
        // The asset keeps a raw pointer into this string. Each string sits in its own heap object,
        // so its characters stay where they are when Blocks grows with the next tone.
        Blocks.push_back(std::make_unique<std::string>(Voice_DataBlock(Voice_WavImage(samples))));
        SoundAsset* sound = Audio_FindSoundAsset(slot);
        sound->Data = reinterpret_cast<const uint8_t*>(Blocks.back()->data());
        // Data has to be set before this call, which prepares the asset from it.
        sound->Prepare();
        // Frames over the rate: the default 48000 frames make exactly 1 second, the duration that
        // the position and duration tests count on.
        sound->Duration = double(frames) / 48000.0;
        return slot;
    }

    // Returns the new voice's id, which the tests take as valid when it is above 0;
    // Audio_FindNoiseById turns it into the voice.
    int32_t Play(int32_t soundId) { return Audio_PlaySoundInternal(AudioPlayRequest::ForSound(soundId, 1.0f, true)); }

    // The device source a voice plays on.
    const ALsource* SourceOf(const AudioNoise* voice)
    {
        // Looks the source up by name in the current context, so it needs a started library. The
        // result is null when no source carries the name; callers that read it directly count on a
        // voice that is still placed.
        for (const ALsource* source : KVAL_State().CurrentContext->Sources) {
            if (source->Name == voice->SourceName()) {
                return source;
            }
        }
        return nullptr;
    }

    std::vector<std::unique_ptr<std::string>> Blocks;
};

TEST_F(KvalInterfaceTest, StartMakesTheWholeLibraryAndQuitFreesItAndAStartAgainIsFresh)
{
    KVALState& state = KVAL_State();
    ASSERT_NE(state.CurrentContext, nullptr);
    EXPECT_NE(state.CurrentContext->Device, nullptr);
    ASSERT_NE(state.Engine, nullptr);
    // 128 is the pool size after a start. The engine's limit and the list of source names must
    // agree, since both describe the same pool.
    EXPECT_EQ(state.Engine->GetVoiceLimit(), 128u);
    EXPECT_EQ(state.SourceNames.size(), 128u);
    ASSERT_NE(state.Mixer, nullptr);
    EXPECT_NE(state.Mixer->GetMainBus(), nullptr);
    EXPECT_EQ(state.Mixer->GetDeviceFormat().SampleRate, state.CurrentContext->Device->Frequency);
    ASSERT_NE(state.Listener, nullptr);
    // The orientation holds the facing vector in elements 0 to 2 and the up vector in 3 to 5, so a
    // fresh listener faces +z with +y up.
    EXPECT_EQ(state.Listener->GetOrientation()[2], 1.0f);
    EXPECT_EQ(state.Listener->GetOrientation()[4], 1.0f);
    EXPECT_NE(state.EndTracker, nullptr);
    // Set away from the test's other values so that the check after the end can tell a kept model
    // from a reset one. The tone is left playing, so the end has a live voice to deal with.
    EXPECT_EQ(KVAL_EngineSetFalloffModel(3), 0);
    const int32_t sound = AddTone("tone");
    EXPECT_GT(Play(sound), 0);

    EXPECT_EQ(KVAL_Quit(), 0);
    EXPECT_EQ(state.CurrentContext, nullptr);
    EXPECT_EQ(state.Engine, nullptr);
    EXPECT_EQ(state.Mixer, nullptr);
    EXPECT_EQ(state.Listener, nullptr);
    EXPECT_EQ(state.EndTracker, nullptr);
    EXPECT_TRUE(state.SourceNames.empty());
    EXPECT_TRUE(state.Voices.empty());
    EXPECT_TRUE(state.SoundTables[0].empty());
    EXPECT_TRUE(state.SoundNames.empty());
    // The registry of names has to go together with the tables; a name left behind would still
    // lead to a slot that no longer holds an asset.
    int32_t found = -1;
    EXPECT_EQ(KVAL_Find("tone", &found), 7);
    // The falloff model and the voice-id counter outlive the end.
    EXPECT_EQ(state.FalloffModel, 3);
    // Taken between the two runs: the voice played after the next start must get a larger id, so
    // an id held from before the end cannot come to mean a new voice.
    const int32_t nextId = KVAL_NextInstanceId();
    // A second end after a full one is harmless.
    EXPECT_EQ(KVAL_Quit(), 0);

    EXPECT_EQ(KVAL_Init(), 0);
    EXPECT_EQ(state.Engine->GetVoiceLimit(), 128u);
    EXPECT_EQ(state.SourceNames.size(), 128u);
    ASSERT_NE(state.Mixer, nullptr);
    EXPECT_NE(state.Mixer->GetMainBus(), nullptr);
    const int32_t again = AddTone("tone");
    // Slots, unlike voice ids, count from 0 again after a start.
    EXPECT_EQ(again, 0);
    EXPECT_GT(Play(again), nextId);
}

// Freeing a game's assets stops what plays them and drops them with their names and groups: the
// next game's start at slot 0 and group 0, and adding and freeing them again and again holds no more
// memory than the first time did.
TEST_F(KvalInterfaceTest, FreeingTheAssetsStopsTheirVoicesAndTheNextStartFromZero)
{
    constexpr int kRounds = 100;
    // Far below one round's assets and groups (about 2 KB); room for the figures' own small changes.
    constexpr uint64_t kSlackBytes = 4096;
    // The voice is left playing, so freeing the assets has to stop it before the data it reads
    // goes away.
    const int32_t voice = Play(AddTone("snd_playing"));
    int32_t group = -1;
    ASSERT_EQ(KVAL_GroupCreate("audiogroup_default", "", &group), 0);
    ASSERT_EQ(KVAL_SoundAssetsFree(), 0);
    // Starts as true, so the check below also fails if the call writes nothing.
    bool playing = true;
    KVAL_SoundIsPlaying(voice, &playing);
    EXPECT_FALSE(playing);
    EXPECT_EQ(Audio_FindSoundAsset(0), nullptr);
    int32_t slot = -1;
    EXPECT_NE(KVAL_Find("snd_playing", &slot), 0);

    // One round of a game's assets: three sounds and two groups, then a free of the lot. The
    // results are left unchecked here, because the figures and the slot numbers afterwards show
    // whether a round left something behind.
    const auto addAndFree = [] {
        for (const char* name : {"snd_a", "snd_b", "snd_c"}) {
            SoundDescription description;
            description.Name = name;
            int32_t added = -1;
            KVAL_SoundAdd(&description, &added);
        }
        int32_t made = -1;
        KVAL_GroupCreate("audiogroup_default", "", &made);
        KVAL_GroupCreate("sfx", "audiogroup1.dat", &made);
        KVAL_SoundAssetsFree();
    };
    // The first round runs before the measurement, so tables and lists that keep their capacity
    // are already grown and do not count as a loss.
    addAndFree();
    const uint64_t before = MemoryInUse();
    for (int round = 0; round < kRounds; ++round) {
        addAndFree();
    }
    // Over 100 rounds even 41 bytes kept per round come to 4100 and exceed the slack of 4096.
    EXPECT_LE(MemoryInUse(), before + kSlackBytes);

    SoundDescription description;
    description.Name = "snd_next";
    ASSERT_EQ(KVAL_SoundAdd(&description, &slot), 0);
    // With the tables emptied, the next asset and the next group take number 0 again, as they
    // would in a fresh start.
    EXPECT_EQ(slot, 0);
    ASSERT_EQ(KVAL_GroupCreate("audiogroup_default", "", &group), 0);
    EXPECT_EQ(group, 0);
}

TEST_F(KvalInterfaceTest, StartLoadsAnExistingGroupZeroAndQueuesItsId)
{
    // The fixture has already started the library, so it is ended first; the group manager is then
    // put in place before the start under test.
    KVAL_Quit();
    KVAL_State().Groups = new AudioGroupManager();
    KVAL_State().Groups->Create("default", nullptr);
    KVAL_Init();
    AudioGroup* group = KVAL_State().Groups->Find(0);
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->State, AudioGroupState::Loaded);
    // The id is queued as well as the state set, so a caller that waits for load events learns of
    // group 0 too.
    EXPECT_EQ(KVAL_State().Groups->PopLoaded(), 0);
}

TEST_F(KvalInterfaceTest, VoiceCountsRebuildThePoolWithinItsCeiling)
{
    struct Case {
        int32_t Count;
        size_t Sources;
        bool Logged;
    };
    // The rows build on each other, as each begins with the pool the row before left. 128 equals
    // the size after the start, so nothing is rebuilt or logged; -5 is raised to 0 and 1 << 30 is
    // cut to 4096.
    const Case cases[] = {{128, 128, false}, {-5, 0, true}, {16, 16, true}, {1 << 30, 4096, true}};
    for (const Case& row : cases) {
        KvalLogCapture log;
        EXPECT_EQ(KVAL_EngineSetNumVoices(row.Count), 0);
        EXPECT_EQ(KVAL_State().SourceNames.size(), row.Sources) << row.Count;
        EXPECT_EQ(KVAL_State().Engine->GetVoiceLimit(), row.Sources) << row.Count;
        // The line carries the count after clamping, not the one asked for: -5 is logged as 0.
        const std::string line = "Setting audio channel count to " + std::to_string(row.Sources) + "\n";
        EXPECT_EQ(log.Count(line), row.Logged ? 1 : 0) << row.Count;
    }
}

TEST_F(KvalInterfaceTest, TheSameCountLeavesPlayingVoicesAlone)
{
    const int32_t voiceId = Play(AddTone("tone"));
    ASSERT_GT(voiceId, 0);
    // The pool already has 128 voices. A rebuild would free them and end the tone, so the same
    // count must change nothing.
    KVAL_EngineSetNumVoices(128);
    EXPECT_NE(Audio_FindNoiseById(voiceId), nullptr);
}

TEST_F(KvalInterfaceTest, RebuildingThePoolLeavesNoEmitterOrQueueHoldingAFreedVoice)
{
    KVALState& state = KVAL_State();
    // Handed to the state's emitter list by raw pointer; the test does not delete it.
    auto* emitter = new AudioEmitter();
    emitter->Active = true;
    state.Emitters.push_back(emitter);
    const int32_t voiceId = Play(AddTone("tone"));
    AudioNoise* voice = Audio_FindNoiseById(voiceId);
    ASSERT_NE(voice, nullptr);
    // The link is made in both directions, voice to emitter and emitter to voice, as each side is
    // followed on its own. The rebuild must clear the emitter's side, because the voice it names
    // is freed.
    voice->Emitter = emitter;
    emitter->AddVoice(voice);
    // Table 2 is the queues' table. The queue is built by hand so that its CurrentVoice names a
    // voice of the pool about to be freed.
    auto* queue = new SoundAsset();
    queue->IsQueue = true;
    queue->CurrentVoice = voice;
    state.SoundTables[2].push_back(queue);

    // Going from 128 to 8 replaces the whole pool, including the voice that the emitter and the
    // queue point at.
    KVAL_EngineSetNumVoices(8);
    for (const AudioNoise* listed : emitter->GetVoices()) {
        EXPECT_EQ(listed, nullptr);
    }
    EXPECT_EQ(queue->CurrentVoice, nullptr);
    // The tick walks the emitters and queues again without touching freed voices.
    EXPECT_EQ(KVAL_Tick(), 0);
    EXPECT_EQ(Audio_FindNoiseById(voiceId), nullptr);
}

TEST_F(KvalInterfaceTest, TickStampsTimeAndPushesVoiceGains)
{
    KVALState& state = KVAL_State();
    const int32_t voiceId = Play(AddTone("tone"));
    AudioNoise* voice = Audio_FindNoiseById(voiceId);
    ASSERT_NE(voice, nullptr);
    // Init sets the gain at once without a ramp, so the value the tick hands on is known.
    voice->Gain.Init(0.25f);
    EXPECT_EQ(KVAL_Tick(), 0);
    // The first tick stamps both times from one reading, which is why they are equal here; later
    // ticks move TickTime and leave StartTime alone.
    const int64_t start = state.StartTime;
    EXPECT_NE(start, 0);
    EXPECT_EQ(state.TickTime, start);
    // The source heads for the gain the tick hands it.
    const ALsource* source = SourceOf(voice);
    ASSERT_NE(source, nullptr);
    EXPECT_FLOAT_EQ(source->TargetGain, voice->GetGain());
    // A source that had kept full gain would fail this bound, so the check shows that the voice's
    // 0.25 went into the product.
    EXPECT_LT(source->TargetGain, 0.5f);
    KVAL_Tick();
    EXPECT_EQ(state.StartTime, start);
    EXPECT_GE(state.TickTime, start);
}

TEST_F(KvalInterfaceTest, TickReopensTheOutputAfterADeviceChange)
{
    KVALState& state = KVAL_State();
    const int32_t voiceId = Play(AddTone("tone"));
    // Raises the flag that a change of the output device would raise; the next tick consumes it.
    Audio_SignalDeviceChange();
    EXPECT_EQ(KVAL_Tick(), 0);
    // The flag is already down, so one change leads to one reopening and the following tick does
    // not do it again.
    EXPECT_FALSE(Audio_ConsumeDeviceChange());
    ASSERT_NE(state.CurrentContext->Device, nullptr);
    // The mixer's format must follow the device now open, as its channel count may differ from the
    // one before.
    EXPECT_EQ(state.Mixer->GetDeviceFormat().Channels, state.CurrentContext->Device->NumChan);
    // The voice has to survive the reopening under the same id, since the caller still holds it.
    EXPECT_NE(Audio_FindNoiseById(voiceId), nullptr);
}

TEST_F(KvalInterfaceTest, UnavailableEngineMakesTheTickReturnAtOnce)
{
    KVAL_State().Engine->SetAvailable(false);
    EXPECT_EQ(KVAL_Tick(), 0);
    // StartTime is still 0, which shows that the tick left before it stamped the time and not
    // merely that it returned success.
    EXPECT_EQ(KVAL_State().StartTime, 0);
    EXPECT_EQ(KVAL_SubTick(), 0);
    KVAL_State().Engine->SetAvailable(true);
}

TEST_F(KvalInterfaceTest, SettingsRows)
{
    EXPECT_EQ(KVAL_EngineSetFalloffModel(5), 0);
    EXPECT_EQ(KVAL_EngineSetFalloffModel(9), 7);
    EXPECT_STREQ(KVAL_GetLastError(), "Value does not map to an audio falloff model\n");
    EXPECT_EQ(KVAL_EngineSetFalloffModel(-1), 7);
    // Both refused values, 9 and -1, left the accepted 5 in place: a value is checked before it is
    // stored.
    EXPECT_EQ(KVAL_State().FalloffModel, 5);

    bool available = false;
    EXPECT_EQ(KVAL_EngineIsAvailable(nullptr), 3);
    EXPECT_EQ(KVAL_EngineIsAvailable(&available), 0);
    EXPECT_TRUE(available);

    double value = 0.0;
    EXPECT_EQ(KVAL_DbToLin(-6.0, nullptr), 3);
    EXPECT_EQ(KVAL_DbToLin(-6.0, &value), 0);
    // Decibels here are 20 * log10 of the gain: -6 dB is 10^(-6 / 20), about 0.501, and a gain of
    // 10 is 20 dB. A gain of 0 gives minus infinity instead of an error.
    EXPECT_NEAR(value, 0.501, 0.001);
    EXPECT_EQ(KVAL_LinToDb(0.0, &value), 0);
    EXPECT_EQ(value, -std::numeric_limits<double>::infinity());
    EXPECT_EQ(KVAL_LinToDb(10.0, &value), 0);
    EXPECT_DOUBLE_EQ(value, 20.0);

    int32_t highest = 0, size = 0, active = 0;
    EXPECT_EQ(KVAL_EngineGetNumEmitters(&highest, nullptr, &active), 3);
    EXPECT_EQ(KVAL_EngineGetNumEmitters(&highest, &size, &active), 0);
    // With no emitter the highest index is -1, so that 0 can stand for a first emitter.
    EXPECT_EQ(highest, -1);
    EXPECT_EQ(size, 0);
    std::vector<AudioEmitter*>& emitters = KVAL_State().Emitters;
    // The null at index 2 counts towards the size of 3 but not towards the highest index. Index 1
    // is the highest although that emitter is not active, and one emitter is active.
    emitters = {new AudioEmitter(), new AudioEmitter(), nullptr};
    emitters[0]->Active = true;
    EXPECT_EQ(KVAL_EngineGetNumEmitters(&highest, &size, &active), 0);
    EXPECT_EQ(highest, 1);
    EXPECT_EQ(size, 3);
    EXPECT_EQ(active, 1);
}

TEST_F(KvalInterfaceTest, RegistryRows)
{
    SoundDescription description;
    int32_t slot = -1;
    EXPECT_EQ(KVAL_SoundAdd(nullptr, &slot), 3);
    EXPECT_EQ(KVAL_SoundAdd(&description, nullptr), 3);
    const int32_t first = AddTone("shared");
    // A repeated name is accepted and gets its own slot. KVAL_Find then answers with the first
    // slot, so the second asset can be reached by its handle but not by its name.
    const int32_t second = AddTone("shared");
    // Type 104 takes slot 2 and yet is left out of the count and the list below.
    const int32_t placeholder = AddTone("gap", 16, 104);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 1);
    EXPECT_EQ(placeholder, 2);
    EXPECT_EQ(KVAL_Find("shared", &slot), 0);
    EXPECT_EQ(slot, first);
    EXPECT_EQ(KVAL_Find("missing", &slot), 7);
    EXPECT_STREQ(KVAL_GetLastError(), "Name did not map to an existing audio asset\n");
    EXPECT_EQ(KVAL_Find("shared", nullptr), 3);

    // Tables other than 0 have handles of table * 100000 + slot: slot 1 of table 1 is 100001 and
    // slot 0 of table 3 is 300000. The null in table 1 is passed over, which makes 2 + 1 + 1 = 4
    // sounds.
    KVAL_State().SoundTables[1] = {nullptr, new SoundAsset()};
    KVAL_State().SoundTables[3] = {new SoundAsset()};
    int32_t count = 0;
    EXPECT_EQ(KVAL_SoundGetCount(&count), 0);
    EXPECT_EQ(count, 4);
    // KVAL_SoundList takes no length, so the caller must size the array from KVAL_SoundGetCount;
    // both have to skip the same entries or the list would run past the end.
    std::vector<int32_t> list(size_t(count), -1);
    EXPECT_EQ(KVAL_SoundList(list.data()), 0);
    EXPECT_EQ(list, (std::vector<int32_t>{0, 1, 100001, 300000}));

    // An emptied slot whose name is still registered refuses a new asset.
    SoundAsset* removed = KVAL_State().SoundTables[0][1];
    KVAL_State().SoundTables[0][1] = nullptr;
    delete removed;
    description.Name = "other";
    EXPECT_EQ(KVAL_SoundAdd(&description, &slot), 1);
    EXPECT_STREQ(KVAL_GetLastError(), "Audio index already contains asset data\n");
    // A refused add must leave the slot as it was, not half filled.
    EXPECT_EQ(KVAL_State().SoundTables[0][1], nullptr);

    const uint8_t bytes[4] = {};
    EXPECT_EQ(KVAL_AssetSetData(0, 7, bytes), 5);
    EXPECT_EQ(KVAL_AssetSetData(0, 0, bytes), 0);
    EXPECT_EQ(Audio_FindSoundAsset(first)->Data, bytes);
    // New data drops the device buffer name to -1; otherwise the asset would go on playing the
    // buffer made from its old samples.
    EXPECT_EQ(Audio_FindSoundAsset(first)->BufferName, -1);
}

TEST_F(KvalInterfaceTest, QueriesAnswerPerHandleKind)
{
    const int32_t asset = AddTone("tone");
    // Puts one sound at KVAL_BUFFER_SOUND_BASE, so the table below has a handle of that kind to
    // ask about.
    KVAL_State().SoundTables[1] = {new SoundAsset()};
    const int32_t live = Play(asset);
    const int32_t ended = Play(asset);
    // The ended voice keeps its id but no longer answers to it, unlike the live one beside it on
    // the same asset.
    Audio_StopSoundNoise(Audio_FindNoiseById(ended), true);
    ASSERT_GT(live, 0);
    struct Case {
        int32_t Handle;
        bool Exists;
        int PausedCode;
        int GainCode;
    };
    // One row for each kind of handle. A voice id with no live voice gives 6 in both queries,
    // while -1 counts as not paused without an error and is refused with 5 for its gain.
    const Case cases[] = {
        {asset, true, 0, 0},  {KVAL_BUFFER_SOUND_BASE, true, 0, 0}, {live, true, 0, 0},
        {ended, false, 6, 6}, {-1, false, 0, 5},                    {KVAL_INSTANCE_BASE, false, 6, 6},
    };
    for (const Case& row : cases) {
        // Starts as the opposite of the expected answer, so a call that writes nothing fails the
        // row.
        bool exists = !row.Exists;
        bool paused = true;
        float gain = -1.0f;
        EXPECT_EQ(KVAL_SoundExists(row.Handle, &exists), 0) << row.Handle;
        EXPECT_EQ(exists, row.Exists) << row.Handle;
        EXPECT_EQ(KVAL_SoundIsPaused(row.Handle, &paused), row.PausedCode) << row.Handle;
        EXPECT_EQ(KVAL_SoundGetGain(row.Handle, &gain), row.GainCode) << row.Handle;
        EXPECT_EQ(KVAL_SoundExists(row.Handle, nullptr), 3) << row.Handle;
    }
    bool playing = true;
    EXPECT_EQ(KVAL_SoundIsPlaying(ended, &playing), 0);
    EXPECT_FALSE(playing);
    // Asked about an asset, the query answers for its voices: one has ended and the other still
    // plays, so the asset is playing.
    EXPECT_EQ(KVAL_SoundIsPlaying(asset, &playing), 0);
    EXPECT_TRUE(playing);
    // The 77 is a marker. For an asset the call succeeds without writing a mask, while for a voice
    // it gives the voice's own mask, 1.
    int32_t mask = 77;
    EXPECT_EQ(KVAL_SoundGetListenerMask(asset, &mask), 0);
    EXPECT_EQ(mask, 77);
    EXPECT_EQ(KVAL_SoundGetListenerMask(live, &mask), 0);
    EXPECT_EQ(mask, 1);
    EXPECT_EQ(KVAL_AudioSetListenerMask(asset, 3), 6);
    int32_t soundId = -1;
    EXPECT_EQ(KVAL_SoundGetIdFromVoice(live, &soundId), 0);
    EXPECT_EQ(soundId, asset);
    float duration = 0.0f;
    EXPECT_EQ(KVAL_SoundGetDuration(live, &duration), 0);
    EXPECT_FLOAT_EQ(duration, 1.0f);
}

TEST_F(KvalInterfaceTest, GainsAndPitchesFloorNegativeAndNaNValues)
{
    const int32_t asset = AddTone("tone");
    const int32_t voiceId = Play(asset);
    AudioNoise* voice = Audio_FindNoiseById(voiceId);
    ASSERT_NE(voice, nullptr);
    // A NaN fails ordinary comparisons, so a floor written as a plain "less than 0" test would let
    // it through; it must end at the same floor as a negative value.
    for (const float bad : {-2.0f, kNaN}) {
        float value = -1.0f;
        EXPECT_EQ(KVAL_SoundSetGain(voiceId, bad, 0), 0);
        EXPECT_EQ(KVAL_SoundGetGain(voiceId, &value), 0);
        EXPECT_EQ(value, 0.0f);
        EXPECT_EQ(KVAL_SoundSetGain(asset, bad, 0), 0);
        EXPECT_EQ(KVAL_SoundGetGain(asset, &value), 0);
        EXPECT_EQ(value, 0.0f);
        for (const int32_t h : {asset, voiceId}) {
            EXPECT_EQ(KVAL_AudioSetPitch(h, bad), 0);
            EXPECT_EQ(KVAL_SoundGetPitch(h, &value), 0);
            // Pitch stops at the smallest normal float above 0, not at 0 as the gain does, so the
            // pitch stays positive. An exact 0 is lifted as well, as the check after this loop
            // shows.
            EXPECT_EQ(value, std::numeric_limits<float>::min());
        }
        EXPECT_EQ(KVAL_AudioSetPitch(asset, 0.0f), 0);
        EXPECT_EQ(KVAL_SoundGetPitch(asset, &value), 0);
        EXPECT_EQ(value, std::numeric_limits<float>::min());
    }
    // With time 0 the asset's gain reaches its voices' sources in the same call.
    EXPECT_EQ(KVAL_SoundSetGain(voiceId, 1.0f, 0), 0);
    EXPECT_EQ(KVAL_SoundSetGain(asset, 0.5f, 0), 0);
    EXPECT_FLOAT_EQ(SourceOf(voice)->TargetGain, voice->GetGain());
    EXPECT_LT(SourceOf(voice)->TargetGain, 0.75f);
    EXPECT_EQ(KVAL_SoundSetGain(-1, 1.0f, 0), 5);
    EXPECT_EQ(KVAL_AudioSetPitch(KVAL_INSTANCE_BASE, 1.0f), 6);
}

TEST_F(KvalInterfaceTest, PositionsKeepBelowTheDurationAndQueuesRefuseSeeks)
{
    const int32_t asset = AddTone("tone");
    float position = -1.0f;
    // The tone lasts 1 second, and a position equal to the duration is already refused: the last
    // valid one lies just below it. Values under 0 and NaN are moved to 0 instead of being
    // refused.
    EXPECT_EQ(KVAL_AudioSetPlaybackPosition(asset, 1.0f), 7);
    EXPECT_STREQ(KVAL_GetLastError(), "Audio playback position cannot be greater than its duration\n");
    EXPECT_EQ(KVAL_AudioSetPlaybackPosition(asset, 0.5f), 0);
    EXPECT_EQ(KVAL_AudioGetPlaybackPosition(asset, &position), 0);
    EXPECT_FLOAT_EQ(position, 0.5f);
    EXPECT_EQ(KVAL_AudioSetPlaybackPosition(asset, -3.0f), 0);
    EXPECT_EQ(KVAL_AudioGetPlaybackPosition(asset, &position), 0);
    EXPECT_EQ(position, 0.0f);
    EXPECT_EQ(KVAL_AudioSetPlaybackPosition(asset, kNaN), 0);
    EXPECT_EQ(KVAL_AudioGetPlaybackPosition(asset, &position), 0);
    EXPECT_EQ(position, 0.0f);
    // No queue has been made here, so the refusal comes from the kind of handle and precedes any
    // lookup. Handle 7 gives the same code for another reason: no asset has that slot.
    EXPECT_EQ(KVAL_AudioSetPlaybackPosition(KVAL_QUEUE_BASE, 0.0f), 5);
    EXPECT_STREQ(KVAL_GetLastError(), "Audio queues do not support seek operations\n");
    EXPECT_EQ(KVAL_AudioSetPlaybackPosition(7, 0.0f), 5);
    EXPECT_EQ(KVAL_AudioGetPlaybackPosition(-1, &position), 6);

    const int32_t voiceId = Play(asset);
    EXPECT_EQ(KVAL_AudioSetPlaybackPosition(voiceId, 0.25f), 0);
    EXPECT_EQ(KVAL_AudioGetPlaybackPosition(voiceId, &position), 0);
    // The tolerance leaves room for the voice to play on between the seek and the read.
    EXPECT_NEAR(position, 0.25f, 0.01f);
}

TEST_F(KvalInterfaceTest, PauseResumeStopAndEndedRecords)
{
    const int32_t asset = AddTone("tone");
    const int32_t voiceId = Play(asset);
    bool paused = false;
    EXPECT_EQ(KVAL_SoundPause(voiceId), 0);
    EXPECT_EQ(KVAL_SoundIsPaused(voiceId, &paused), 0);
    EXPECT_TRUE(paused);
    EXPECT_EQ(KVAL_SoundResumeAll(), 0);
    // The asset is asked here instead of the voice; its answer follows the voice, which the
    // general resume has set going again.
    EXPECT_EQ(KVAL_SoundIsPaused(asset, &paused), 0);
    EXPECT_FALSE(paused);
    EXPECT_EQ(KVAL_SoundPauseAll(), 0);
    EXPECT_EQ(KVAL_SoundIsPaused(asset, &paused), 0);
    EXPECT_TRUE(paused);
    EXPECT_EQ(KVAL_SoundResume(asset), 0);
    EXPECT_EQ(KVAL_SoundPause(KVAL_INSTANCE_BASE), 6);

    KVALPlaybackEnded ended;
    // A known text is planted because code 8 only says that no record is waiting. Callers poll for
    // it, so it must not replace the last real error.
    KVAL_SetLastError(0, "%s", "before");
    EXPECT_EQ(KVAL_PopPlaybackEnded(&ended), 8);
    EXPECT_STREQ(KVAL_GetLastError(), "before");
    EXPECT_EQ(KVAL_PopPlaybackEnded(nullptr), 3);
    EXPECT_EQ(KVAL_SoundStopAll(true), 0);
    // Ends recorded by a stop become available to the pop once the tracker has resolved them. The
    // test does this by hand instead of ticking.
    KVAL_State().EndTracker->Resolve();
    ASSERT_EQ(KVAL_PopPlaybackEnded(&ended), 0);
    EXPECT_EQ(ended.VoiceId, voiceId);
    EXPECT_EQ(ended.SoundId, asset);
    // Tells an end caused by a stop from a sound that ran out.
    EXPECT_EQ(ended.Stopped, 1);
    bool playing = true;
    EXPECT_EQ(KVAL_SoundIsPlaying(voiceId, &playing), 0);
    EXPECT_FALSE(playing);
}

}  // namespace

namespace {

const ALbuffer* DeviceBufferOf(int32_t handle)
{
    const SoundAsset* sound = Audio_FindSoundAsset(handle);
    // Null when the handle has no asset. A BufferName of -1 becomes 0xFFFFFFFF in the cast, so
    // callers check the result before they read it.
    return sound ? kvalFindBuffer(uint32_t(sound->BufferName)) : nullptr;
}

TEST_F(KvalInterfaceTest, BufferSoundsTakeTheTabledFormatAndTheirDuration)
{
    struct Case {
        int32_t SampleFormat;
        int32_t Channels;
        uint32_t Format;
    };
    // The first number is the sample format (1 for 8 bits, 2 for 16) and the second the channel
    // choice (0 mono, 1 stereo). The choice 2 falls back to mono in the last row.
    const Case cases[] = {{1, 0, AL_FORMAT_MONO8},
                          {2, 0, AL_FORMAT_MONO16},
                          {1, 1, AL_FORMAT_STEREO8},
                          {2, 1, AL_FORMAT_STEREO16},
                          {2, 2, AL_FORMAT_MONO16}};
    const std::vector<uint8_t> bytes(88200, 0x80);
    for (const Case& row : cases) {
        int32_t handle = -1;
        ASSERT_EQ(KVAL_BufferSoundCreate(bytes.data(), 9, row.SampleFormat, 44100, 0, 88200, row.Channels, &handle), 0);
        // The handle is the same in each round because the free at the end of the round gives the
        // slot back.
        EXPECT_EQ(handle, KVAL_BUFFER_SOUND_BASE);
        ASSERT_NE(DeviceBufferOf(handle), nullptr);
        EXPECT_EQ(DeviceBufferOf(handle)->Format, row.Format);
        int32_t bufferId = -1;
        EXPECT_EQ(KVAL_BufferSoundFree(handle, &bufferId), 0);
        // The free reports the caller's own buffer id, 9, so that the caller knows which of its
        // buffers is no longer in use.
        EXPECT_EQ(bufferId, 9);
    }
    int32_t handle = -1;
    ASSERT_EQ(KVAL_BufferSoundCreate(bytes.data(), 3, 1, 44100, 0, 88200, 1, &handle), 0);
    float duration = 0.0f;
    EXPECT_EQ(KVAL_SoundGetDuration(handle, &duration), 0);
    // Stereo at 8 bits takes 2 bytes a frame: 88200 / (44100 * 2) = 1 second.
    EXPECT_EQ(duration, 1.0f);
    const char* name = Audio_FindSoundAsset(handle)->Name.c_str();
    EXPECT_STREQ(name, "buffer sound: 100000");
    EXPECT_EQ(KVAL_BufferSoundCreate(bytes.data(), 3, 1, 44100, 0, 88200, 1, nullptr), 3);
    int32_t bufferId = -1;
    EXPECT_EQ(KVAL_BufferSoundFree(KVAL_BUFFER_SOUND_BASE + 5, &bufferId), 5);
    EXPECT_STREQ(KVAL_GetLastError(), "Index did not map to an existing buffer sound\n");
}

TEST_F(KvalInterfaceTest, ABufferSoundKeepsItsSamplesWhenTheScriptBufferChanges)
{
    auto script = std::make_unique<std::vector<uint8_t>>(4000);
    // The pattern makes the offset visible: byte 1000 holds 7000 % 256 = 88 and byte 0 holds 0, so
    // a copy taken from the start of the buffer would not match.
    for (size_t i = 0; i < script->size(); ++i) {
        (*script)[i] = uint8_t(i * 7);
    }
    const std::vector<uint8_t> original(script->begin() + 1000, script->begin() + 3000);
    int32_t handle = -1;
    // Offset 1000 and length 2000 select bytes 1000 to 2999, the range saved in original.
    ASSERT_EQ(KVAL_BufferSoundCreate(script->data(), 1, 2, 48000, 1000, 2000, 0, &handle), 0);
    // The script resizes its buffer: the old block is overwritten and then released.
    std::fill(script->begin(), script->end(), uint8_t(0));
    // From here on a pointer kept into the script's buffer would dangle, so the device buffer must
    // hold its own copy of the 2000 bytes.
    script.reset();
    const ALbuffer* buffer = DeviceBufferOf(handle);
    ASSERT_NE(buffer, nullptr);
    ASSERT_EQ(buffer->Size, 2000);
    const auto* samples = static_cast<const uint8_t*>(buffer->Data);
    EXPECT_EQ(std::vector<uint8_t>(samples, samples + 2000), original);
}

TEST_F(KvalInterfaceTest, AQueueFeedsOneVoiceRefusesFreesOfItsBuffersAndReportsThemWhenFreed)
{
    int32_t queue = -1;
    ASSERT_EQ(KVAL_QueueCreate(2, 48000, 0, true, &queue), 0);
    EXPECT_EQ(queue, KVAL_QUEUE_BASE);
    const std::vector<uint8_t> bytes(960, 0x10);
    int32_t first = -1, second = -1;
    // 41 is the caller's id for the data, which comes back in the queue's events. 960 bytes of
    // 16-bit mono are 480 frames, 10 ms at 48000 Hz.
    ASSERT_EQ(KVAL_QueueBuffer(queue, bytes.data(), 41, 0, 960, &first), 0);
    ASSERT_EQ(KVAL_QueueBuffer(queue, bytes.data(), 42, 0, 960, &second), 0);
    // Both calls give the same voice: a queue plays its buffers one after another on one voice
    // instead of starting one for each.
    EXPECT_EQ(first, second);
    int32_t queued = 0;
    EXPECT_EQ(KVAL_QueueGetNumBuffers(queue, &queued), 0);
    EXPECT_EQ(queued, 2);
    // The queue's own buffer sounds stay the queue's.
    int32_t bufferId = -1;
    EXPECT_EQ(KVAL_BufferSoundFree(KVAL_BUFFER_SOUND_BASE, &bufferId), 5);
    EXPECT_STREQ(KVAL_GetLastError(), "Index did not map to an existing buffer sound\n");
    EXPECT_NE(Audio_FindSoundAsset(KVAL_BUFFER_SOUND_BASE), nullptr);
    EXPECT_EQ(KVAL_AudioSetPlaybackPosition(queue, 0.0f), 5);
    EXPECT_EQ(KVAL_QueueBuffer(queue, bytes.data(), 43, 0, 960, nullptr), 3);
    EXPECT_EQ(KVAL_QueueBuffer(queue + 1, bytes.data(), 43, 0, 960, &first), 5);

    // Both buffers are still queued, so the free has to report each of them; otherwise the caller
    // could not tell when to release its data.
    EXPECT_EQ(KVAL_QueueFree(queue), 0);
    EXPECT_EQ(Audio_FindSoundAsset(queue), nullptr);
    int32_t count = 0;
    EXPECT_EQ(KVAL_QueueGetNumEvents(&count), 0);
    ASSERT_EQ(count, 2);
    std::vector<KVALQueueEvent> events(2);
    EXPECT_EQ(KVAL_QueueGetEvents(events.data()), 0);
    // Events come in the order the buffers were queued, 41 before 42.
    EXPECT_EQ(events[0].QueueId, queue);
    EXPECT_EQ(events[0].BufferId, 41);
    EXPECT_EQ(events[1].BufferId, 42);
    EXPECT_EQ(events[1].Freed, 1);
    // Fetching the events also empties the list, so each is handed out once. The count must be
    // read before the fetch, as the array is sized from it.
    EXPECT_EQ(KVAL_QueueGetNumEvents(&count), 0);
    EXPECT_EQ(count, 0);
    // The buffer sounds that the queue made for itself are gone with it and leave no entry in the
    // count.
    EXPECT_EQ(KVAL_SoundGetCount(&count), 0);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(KVAL_QueueFree(queue), 5);
}

}  // namespace

namespace {

TEST_F(KvalInterfaceTest, LoopRowsPerHandleKind)
{
    const int32_t asset = AddTone("tone");
    const int32_t voiceId = Play(asset);
    int32_t queue = -1;
    KVAL_QueueCreate(2, 48000, 0, false, &queue);
    SoundDescription description;
    description.Name = "silent";
    // This asset never gets data, so it has no duration for a loop point to be measured against.
    int32_t undated = -1;
    KVAL_SoundAdd(&description, &undated);

    EXPECT_EQ(KVAL_LoopSetStart(asset, 0.25), 0);
    EXPECT_EQ(KVAL_LoopSetEnd(asset, 0.75), 0);
    double value = -1.0;
    EXPECT_EQ(KVAL_LoopGetStart(asset, &value), 0);
    EXPECT_DOUBLE_EQ(value, 0.25);
    // The asset's points reach its playing voice.
    EXPECT_EQ(KVAL_LoopGetEnd(voiceId, &value), 0);
    EXPECT_DOUBLE_EQ(value, 0.75);
    // A voice can be given its own loop start after it has taken over the asset's 0.25.
    EXPECT_EQ(KVAL_LoopSetStart(voiceId, 0.5), 0);
    EXPECT_EQ(KVAL_LoopGetStart(voiceId, &value), 0);
    EXPECT_DOUBLE_EQ(value, 0.5);

    EXPECT_EQ(KVAL_LoopSetStart(queue, 0.1), 5);
    EXPECT_STREQ(KVAL_GetLastError(), "Audio queues do not support looping operations\n");
    EXPECT_EQ(KVAL_LoopSetEnd(undated, 0.1), 1);
    EXPECT_STREQ(KVAL_GetLastError(), "Audio asset did not have a valid duration\n");
    EXPECT_EQ(KVAL_LoopSetStart(-1, 0.1), 5);
    EXPECT_EQ(KVAL_LoopGetStart(KVAL_INSTANCE_BASE, &value), 6);

    bool loop = false;
    // Whether a sound loops belongs to a voice, so an asset handle is refused with 6 although it
    // accepts loop points.
    EXPECT_EQ(KVAL_LoopGetState(asset, &loop), 6);
    EXPECT_EQ(KVAL_LoopSetState(asset, true), 6);
    EXPECT_EQ(KVAL_LoopSetState(voiceId, false), 0);
    EXPECT_EQ(KVAL_LoopGetState(voiceId, &loop), 0);
    EXPECT_FALSE(loop);
}

TEST_F(KvalInterfaceTest, StreamsReadTheirDurationAtCreationAndFreeTheirSlot)
{
    ScratchFolder folder("kvalstream");
    // 24000 samples at 48000 Hz make the half second expected below.
    const std::vector<int16_t> samples(24000, 100);
    ASSERT_TRUE(folder.WriteFile("half.wav", Voice_WavImage(samples)));
    int32_t stream = -1;
    EXPECT_EQ(KVAL_StreamCreate((folder / "half.wav").c_str(), false, nullptr), 3);
    ASSERT_EQ(KVAL_StreamCreate((folder / "half.wav").c_str(), false, &stream), 0);
    EXPECT_EQ(stream, KVAL_STREAM_BASE);
    float duration = 0.0f;
    // Nothing has been played yet, so the duration must already come from the file's header at
    // creation.
    EXPECT_EQ(KVAL_SoundGetDuration(stream, &duration), 0);
    EXPECT_FLOAT_EQ(duration, 0.5f);
    bool streamed = false;
    EXPECT_EQ(KVAL_StreamFree(stream), 0);
    // The slot is empty after the free; asking whether it exists is no error, while freeing it a
    // second time is.
    EXPECT_EQ(KVAL_SoundExists(stream, &streamed), 0);
    EXPECT_FALSE(streamed);
    EXPECT_EQ(KVAL_StreamFree(stream), 5);
    EXPECT_STREQ(KVAL_GetLastError(), "Index did not map to an existing audio stream\n");
}

}  // namespace

namespace {

// Ticks until the group is stopped or two seconds pass; whether it stopped.
bool TickUntilStopped(int32_t sync)
{
    // Starts as true so that at least one tick runs. The fade moves on with the ticks, and the
    // wait of 10 ms after each gives it real time to pass: 200 rounds are about 2 seconds.
    bool playing = true;
    for (int i = 0; i < 200 && playing; ++i) {
        KVAL_Tick();
        KVAL_SyncGroupIsPlaying(sync, &playing);
        if (playing) {
            Sleep(10);
        }
    }
    return !playing;
}

TEST_F(KvalInterfaceTest, SyncGroupsPlayPauseResumeAndFadeToStoppedThroughTicks)
{
    const int32_t first = AddTone("bass");
    const int32_t second = AddTone("drums");
    int32_t sync = -1;
    ASSERT_EQ(KVAL_SyncGroupCreate(true, &sync), 0);
    EXPECT_EQ(sync, 0);
    int32_t track = -1;
    EXPECT_EQ(KVAL_SyncGroupAddSound(sync, first, &track), 0);
    EXPECT_EQ(track, 0);
    EXPECT_EQ(KVAL_SyncGroupAddSound(sync, second, &track), 0);
    EXPECT_EQ(track, 1);
    float position = -1.0f;
    // A group that has not started reports position 0 instead of an error.
    EXPECT_EQ(KVAL_SyncGroupGetPlaybackPosition(sync, &position), 0);
    EXPECT_EQ(position, 0.0f);

    EXPECT_EQ(KVAL_SyncGroupPlay(sync), 0);
    bool playing = false, paused = true;
    EXPECT_EQ(KVAL_SyncGroupIsPlaying(sync, &playing), 0);
    EXPECT_TRUE(playing);
    EXPECT_TRUE(Audio_FindNoiseForSound(first)->Active);
    // No finite priority lies above this one, so an ordinary sound cannot outrank a track; losing
    // one voice would break the group.
    EXPECT_EQ(Audio_FindNoiseForSound(second)->Priority, std::numeric_limits<float>::max());
    {
        KvalLogCapture log;
        // The call still returns 0 for a group that is playing. The refusal shows in the log and
        // in the unchanged count of two tracks.
        EXPECT_EQ(KVAL_SyncGroupAddSound(sync, first, &track), 0);
        EXPECT_EQ(log.Count("Error: Cannot add assets to a sync group that isn't stopped\n"), 1);
        EXPECT_EQ(SyncGroup_Get(sync)->GetTrackCount(), 2u);
        KVAL_SyncGroupResume(sync);
        EXPECT_EQ(log.Count("Error: Cannot resume a sync group that isn't paused\n"), 1);
    }
    EXPECT_EQ(KVAL_SyncGroupPause(sync), 0);
    EXPECT_EQ(KVAL_SyncGroupIsPaused(sync, &paused), 0);
    EXPECT_TRUE(paused);
    EXPECT_EQ(KVAL_SyncGroupGetPlaybackPosition(sync, &position), 0);
    EXPECT_GE(position, 0.0f);
    EXPECT_EQ(KVAL_SyncGroupResume(sync), 0);
    EXPECT_EQ(KVAL_SyncGroupIsPaused(sync, &paused), 0);
    EXPECT_FALSE(paused);

    // The stop begins a fade, so the group reaches Stopped through later ticks and not within this
    // call.
    EXPECT_EQ(KVAL_SyncGroupStop(sync), 0);
    EXPECT_TRUE(TickUntilStopped(sync));
    EXPECT_EQ(SyncGroup_Get(sync)->GetState(), SyncGroupState::Stopped);
    EXPECT_EQ(KVAL_SyncGroupGetPlaybackPosition(sync, &position), 0);
    // Stopping takes the position back to 0, in contrast to the pause above, which keeps the place
    // for the resume.
    EXPECT_EQ(position, 0.0f);
    // Played again after the fade, the group starts anew.
    EXPECT_EQ(KVAL_SyncGroupPlay(sync), 0);
    EXPECT_EQ(SyncGroup_Get(sync)->GetState(), SyncGroupState::Playing);
}

TEST_F(KvalInterfaceTest, AFailedSyncPlayGivesBackTheVoicesItTook)
{
    const int32_t sound = AddTone("tone");
    int32_t sync = -1;
    KVAL_SyncGroupCreate(false, &sync);
    SyncGroup* group = SyncGroup_Get(sync);
    // Tracks are added on the group itself, because KVAL_SyncGroupAddSound refuses a sound that
    // does not exist, and this test needs one in the list.
    group->AddSound(sound);
    // A track whose sound does not exist makes the request invalid after the first voice is taken.
    group->AddSound(99);
    KVAL_SyncGroupPlay(sync);
    EXPECT_EQ(group->GetState(), SyncGroupState::Stopped);
    // The voice still carries the sound it was taken for, which is how it can be found here, but
    // it is no longer active.
    AudioNoise* taken = Audio_FindNoiseForSound(sound);
    ASSERT_NE(taken, nullptr);
    EXPECT_FALSE(taken->Active);
    // The voice never played, so giving it back must not leave an end record for the caller to
    // pop.
    EXPECT_EQ(KVAL_State().EndTracker->RecordCount(taken->SourceIndex), 0u);
    // The pool's only voice is free for an ordinary sound.
    KVAL_EngineSetNumVoices(1);
    // With a pool of one voice the failing play takes the very voice that the next line needs. If
    // it were not given back, Play would find none free.
    group->Play();
    EXPECT_GT(Play(sound), 0);
}

TEST_F(KvalInterfaceTest, RebuildingThePoolAndFreeingStopSyncGroupsFirst)
{
    const int32_t sound = AddTone("tone");
    int32_t sync = -1, paused = -1, track = -1;
    KVAL_SyncGroupCreate(true, &sync);
    // The second group is freed while paused, so freeing is tried on a group that still holds
    // voices, while the first one meets the rebuild of the pool.
    KVAL_SyncGroupCreate(true, &paused);
    KVAL_SyncGroupAddSound(sync, sound, &track);
    KVAL_SyncGroupAddSound(paused, sound, &track);
    KVAL_SyncGroupPlay(sync);
    KVAL_SyncGroupPlay(paused);
    KVAL_SyncGroupPause(paused);

    EXPECT_EQ(KVAL_SyncGroupFree(paused), 0);
    EXPECT_EQ(SyncGroup_Get(paused), nullptr);
    int32_t reused = -1;
    KVAL_SyncGroupCreate(false, &reused);
    // The freed index is the lowest free one and is handed out again, so an index kept after the
    // free may name another group.
    EXPECT_EQ(reused, paused);

    KVAL_EngineSetNumVoices(8);
    // The group's voices are about to be freed with the old pool, so it has to be stopped first;
    // the tick below would otherwise follow tracks to voices that are gone.
    EXPECT_EQ(SyncGroup_Get(sync)->GetState(), SyncGroupState::Stopped);
    EXPECT_EQ(KVAL_Tick(), 0);
    // The tracks themselves survive the rebuild, and playing takes voices from the new pool.
    EXPECT_EQ(KVAL_SyncGroupPlay(sync), 0);
    EXPECT_EQ(SyncGroup_Get(sync)->GetState(), SyncGroupState::Playing);
}

TEST_F(KvalInterfaceTest, SyncGroupRows)
{
    const int32_t sound = AddTone("tone");
    int32_t track = -1;
    bool flag = false;
    EXPECT_EQ(KVAL_SyncGroupCreate(false, nullptr), 3);
    EXPECT_EQ(KVAL_SyncGroupPlay(0), 5);
    EXPECT_STREQ(KVAL_GetLastError(), "Index did not map to an existing audio sync group\n");
    EXPECT_EQ(KVAL_SyncGroupFree(-1), 5);
    EXPECT_EQ(KVAL_SyncGroupIsPlaying(3, &flag), 5);
    EXPECT_EQ(KVAL_SyncGroupIsPaused(0, nullptr), 3);
    int32_t sync = -1;
    KVAL_SyncGroupCreate(false, &sync);
    // The sound is looked up before it is added, so 55 is refused with a text about the asset and
    // not about the group.
    EXPECT_EQ(KVAL_SyncGroupAddSound(sync, 55, &track), 5);
    EXPECT_STREQ(KVAL_GetLastError(), "Index did not map to an existing audio asset\n");
    EXPECT_EQ(KVAL_SyncGroupAddSound(sync, sound, nullptr), 3);
    EXPECT_EQ(KVAL_SyncGroupAddSound(sync + 1, sound, &track), 5);
    KvalLogCapture log;
    // An empty group is not an error code matter: the play is refused through the log, and the
    // group stays stopped, as the failing stop after it confirms.
    KVAL_SyncGroupPlay(sync);
    EXPECT_EQ(log.Count("Error: Cannot play a sync group that contains no tracks\n"), 1);
    KVAL_SyncGroupStop(sync);
    EXPECT_EQ(log.Count("Error: Cannot stop a sync group that isn't playing\n"), 1);
}

}  // namespace

namespace {

TEST_F(KvalInterfaceTest, EmitterRows)
{
    int32_t emitter = -1, second = -1;
    EXPECT_EQ(KVAL_EmitterCreate(nullptr), 3);
    ASSERT_EQ(KVAL_EmitterCreate(&emitter), 0);
    ASSERT_EQ(KVAL_EmitterCreate(&second), 0);
    EXPECT_EQ(emitter, 0);
    EXPECT_EQ(second, 1);
    bool exists = false;
    EXPECT_EQ(KVAL_EmitterExists(emitter, &exists), 0);
    EXPECT_TRUE(exists);
    int32_t bus = -1;
    // A new emitter belongs to bus 0, the main bus.
    EXPECT_EQ(KVAL_EmitterGetBus(emitter, &bus), 0);
    EXPECT_EQ(bus, 0);

    EXPECT_EQ(KVAL_EmitterSetPosition(emitter, 1.0, 2.0, 3.0), 0);
    EXPECT_EQ(KVAL_EmitterSetVelocity(emitter, 4.0, 5.0, 6.0), 0);
    float vector[3] = {};
    EXPECT_EQ(KVAL_EmitterGetPosition(emitter, vector), 0);
    EXPECT_EQ(vector[2], 3.0f);
    EXPECT_EQ(KVAL_EmitterGetVelocity(emitter, vector), 0);
    EXPECT_EQ(vector[0], 4.0f);

    // A pitch of 0 or less (or NaN) is stored as 0; a negative time applies the gain at once.
    float value = -1.0f;
    // Unlike a voice or an asset, whose pitch stops at the smallest normal float, an emitter keeps
    // a plain 0.
    for (const double pitch : {0.0, -2.0, double(kNaN)}) {
        EXPECT_EQ(KVAL_EmitterSetPitch(emitter, pitch), 0);
        EXPECT_EQ(KVAL_EmitterGetPitch(emitter, &value), 0);
        EXPECT_EQ(value, 0.0f) << pitch;
    }
    EXPECT_EQ(KVAL_EmitterSetGain(emitter, 0.5, -100), 0);
    EXPECT_EQ(KVAL_EmitterGetGain(emitter, &value), 0);
    EXPECT_EQ(value, 0.5f);
    EXPECT_EQ(KVAL_EmitterSetGain(emitter, double(kNaN), 0), 0);
    EXPECT_EQ(KVAL_EmitterGetGain(emitter, &value), 0);
    EXPECT_EQ(value, 0.0f);
    EXPECT_EQ(KVAL_EmitterSetListenerMask(emitter, 6), 0);
    int32_t mask = 0;
    EXPECT_EQ(KVAL_EmitterGetListenerMask(emitter, &mask), 0);
    EXPECT_EQ(mask, 6);
    EXPECT_EQ(KVAL_EmitterSetFalloff(emitter, 2.0, 50.0, 0.5), 0);
    EXPECT_EQ(Audio_FindEmitter(emitter)->MaxDistance, 50.0f);

    // The bus is made on the mixer directly, and its id is used as the handle that the emitter
    // calls expect.
    int32_t made = int32_t(KVAL_State().Mixer->CreateBus());
    EXPECT_EQ(KVAL_EmitterSetBus(emitter, made), 0);
    EXPECT_EQ(KVAL_EmitterGetBus(emitter, &bus), 0);
    EXPECT_EQ(bus, made);
    // 77 names no bus, so the call is refused before the emitter is moved.
    EXPECT_EQ(KVAL_EmitterSetBus(emitter, 77), 5);
    EXPECT_STREQ(KVAL_GetLastError(), "Handle did not map to an existing audio bus\n");

    // Freed, the emitter goes back to the main bus and its slot is the next one made.
    EXPECT_EQ(KVAL_EmitterFree(emitter), 0);
    EXPECT_EQ(KVAL_EmitterExists(emitter, &exists), 0);
    EXPECT_FALSE(exists);
    EXPECT_EQ(KVAL_EmitterGetGain(emitter, &value), 5);
    EXPECT_STREQ(KVAL_GetLastError(), "Index did not map to an existing audio emitter\n");
    EXPECT_EQ(KVAL_EmitterFree(emitter), 5);
    EXPECT_EQ(KVAL_EmitterCreate(&made), 0);
    // The freed slot is reused, so its settings have to be reset: the new emitter must not start
    // with the old one's bus or its pitch of 0.
    EXPECT_EQ(made, emitter);
    EXPECT_EQ(KVAL_EmitterGetBus(made, &bus), 0);
    EXPECT_EQ(bus, 0);
    EXPECT_EQ(KVAL_EmitterGetPitch(made, &value), 0);
    EXPECT_EQ(value, 1.0f);
    EXPECT_EQ(KVAL_EmitterSetPosition(-1, 0.0, 0.0, 0.0), 5);
}

TEST_F(KvalInterfaceTest, EmitterPositionsReachTheirVoicesAtTheTick)
{
    int32_t emitter = -1;
    KVAL_EmitterCreate(&emitter);
    const int32_t voiceId = Play(AddTone("tone"));
    AudioNoise* voice = Audio_FindNoiseById(voiceId);
    // The voice and the emitter are linked in both directions by hand, because Play starts a sound
    // without an emitter.
    voice->Emitter = Audio_FindEmitter(emitter);
    voice->Emitter->AddVoice(voice);
    KVAL_EmitterSetPosition(emitter, 7.0, 0.0, -1.0);
    // Setting the position changes the emitter alone; the tick carries it to the sources of its
    // voices, so several moves between two ticks reach the device as one.
    EXPECT_NE(SourceOf(voice)->Location[0], 7.0f);
    KVAL_Tick();
    EXPECT_EQ(SourceOf(voice)->Location[0], 7.0f);
    EXPECT_EQ(SourceOf(voice)->Location[2], -1.0f);
    // Freeing the emitter fades its voice out.
    EXPECT_EQ(KVAL_EmitterFree(emitter), 0);
    // The id stops leading to the voice as soon as the emitter is freed, with no tick in between.
    EXPECT_EQ(Audio_FindNoiseById(voiceId), nullptr);
}

TEST_F(KvalInterfaceTest, ListenerRows)
{
    int32_t count = 0;
    EXPECT_EQ(KVAL_ListenerGetCount(&count), 0);
    EXPECT_EQ(count, 1);
    KVALListenerInfo info;
    EXPECT_EQ(KVAL_ListenerGetInfo(0, &info), 0);
    EXPECT_STREQ(info.Name, "default");
    EXPECT_EQ(info.Mask, 1);
    EXPECT_EQ(KVAL_ListenerGetInfo(1, &info), 5);
    EXPECT_STREQ(KVAL_GetLastError(), "Index did not map to an existing audio listener\n");
    EXPECT_EQ(KVAL_ListenerSetPosition(0, 1.0, 2.0, 3.0), 0);
    EXPECT_EQ(KVAL_ListenerSetVelocity(0, 4.0, 5.0, 6.0), 0);
    EXPECT_EQ(KVAL_ListenerSetOrientation(0, 0.0, 0.0, -1.0, 0.0, 1.0, 0.0), 0);
    float data[12] = {};
    // The 12 floats are position, velocity, facing and up, three each. So data[5] is the
    // velocity's z (6), data[8] the facing z (-1) and data[10] the up vector's y (1).
    EXPECT_EQ(KVAL_ListenerGetData(0, data), 0);
    EXPECT_EQ(data[0], 1.0f);
    EXPECT_EQ(data[5], 6.0f);
    EXPECT_EQ(data[8], -1.0f);
    EXPECT_EQ(data[10], 1.0f);
    EXPECT_EQ(KVAL_ListenerGetData(2, data), 5);
    EXPECT_EQ(KVAL_ListenerSetGain(0, kNaN), 0);
    float gain = -1.0f;
    EXPECT_EQ(KVAL_ListenerGetGain(0, &gain), 0);
    EXPECT_EQ(gain, 0.0f);
    EXPECT_EQ(KVAL_ListenerSetGlobalMask(5), 0);
    int32_t mask = 0;
    EXPECT_EQ(KVAL_ListenerGetGlobalMask(&mask), 0);
    EXPECT_EQ(mask, 5);
    KVAL_ListenerSetGlobalMask(1);
    KVAL_Quit();
    // After the end there is no listener to set, which gives code 2; an index out of range on a
    // running library gives 5. The count can still be asked for.
    EXPECT_EQ(KVAL_ListenerSetPosition(0, 0.0, 0.0, 0.0), 2);
    EXPECT_STREQ(KVAL_GetLastError(), "Audio listener has not been initialised\n");
    EXPECT_EQ(KVAL_ListenerGetCount(&count), 0);
}

}  // namespace

namespace {

TEST(KvalBusBeforeStart, TheMainBusIsRefusedAndOtherBusesPassWithoutAGraph)
{
    // The fixture is not used here, because it would start the library; the reset gives a state
    // with no mixer and no device.
    Kval_ResetForTest();
    // The main bus is refused with 4 even without a graph, so that check comes before the one for
    // a graph. Destroying another bus or an effect then has nothing to do and succeeds, while
    // creating a bus needs the graph and gives 2.
    EXPECT_EQ(KVAL_BusDestroy(0), 4);
    EXPECT_STREQ(KVAL_GetLastError(), "Cannot free main audio bus\n");
    EXPECT_EQ(KVAL_BusDestroy(3), 0);
    int32_t out = 0;
    EXPECT_EQ(KVAL_BusCreate(&out), 2);
    EXPECT_EQ(KVAL_BusClearEffect(0, 8), 2);
    EXPECT_EQ(KVAL_EngineGetSampleRate(&out), 2);
    EXPECT_STREQ(KVAL_GetLastError(), "Audio output device has not been initialised\n");
    EXPECT_EQ(KVAL_EffectFree(1), 0);
}

TEST_F(KvalInterfaceTest, BusAndEffectRows)
{
    BusGraph* graph = KVAL_State().Mixer;
    int32_t bus = -1;
    ASSERT_EQ(KVAL_BusCreate(&bus), 0);
    EXPECT_EQ(bus, 1);
    // Parameter 0 is a switch: 0.5 reads back as 1, and so does NaN, because neither is equal to
    // 0.
    EXPECT_EQ(KVAL_BusSetParameter(bus, 0, 0.5), 0);
    double value = -1.0;
    EXPECT_EQ(KVAL_BusGetParameter(bus, 0, &value), 0);
    EXPECT_EQ(value, 1.0);
    EXPECT_EQ(KVAL_BusSetParameter(bus, 0, double(kNaN)), 0);
    EXPECT_EQ(KVAL_BusGetParameter(bus, 0, &value), 0);
    EXPECT_EQ(value, 1.0);
    EXPECT_EQ(KVAL_BusSetParameter(bus, 1, 0.25), 0);
    EXPECT_EQ(KVAL_BusGetParameter(bus, 1, &value), 0);
    // Compared as float, since the gain may pass through one on its way.
    EXPECT_FLOAT_EQ(float(value), 0.25f);
    EXPECT_EQ(KVAL_BusGetParameter(bus, 2, &value), 4);
    EXPECT_STREQ(KVAL_GetLastError(), "Attempted to get unknown bus parameter\n");
    EXPECT_EQ(KVAL_BusSetParameter(bus, 2, 1.0), 4);
    EXPECT_EQ(KVAL_BusGetParameter(9, 0, &value), 5);

    const double params[2] = {0.0, 0.5};
    const int32_t gain = int32_t(graph->CreateEffect(uint32_t(AudioEffectType::Gain), params, 2));
    // The count of 1 hands the EQ just the first of the two values, its bypass.
    const int32_t eq = int32_t(graph->CreateEffect(uint32_t(AudioEffectType::EQ), params, 1));
    ASSERT_GE(gain, 0);
    int32_t slotted = 0;
    EXPECT_EQ(KVAL_BusSetEffect(bus, 2, gain), 0);
    EXPECT_EQ(KVAL_BusGetEffect(bus, 2, &slotted), 0);
    EXPECT_EQ(slotted, gain);
    // Asking for a slot outside the 8 is answered with -1 and no error, as for an empty slot.
    // Clearing one is stricter: 8 gives 7, while -1 gives the code of an empty slot, 4.
    for (const int32_t outside : {8, -1}) {
        EXPECT_EQ(KVAL_BusGetEffect(bus, outside, &slotted), 0);
        EXPECT_EQ(slotted, -1);
    }
    EXPECT_EQ(KVAL_BusSetEffect(bus, 2, 999), 5);
    EXPECT_STREQ(KVAL_GetLastError(), "Handle did not map to an existing audio effect\n");
    EXPECT_EQ(KVAL_BusClearEffect(bus, 8), 7);
    EXPECT_EQ(KVAL_BusClearEffect(bus, -1), 4);
    EXPECT_EQ(KVAL_BusClearEffect(bus, 3), 4);
    EXPECT_STREQ(KVAL_GetLastError(), "Attempted to clear an empty bus slot\n");
    EXPECT_EQ(KVAL_BusClearEffect(bus, 2), 0);
    EXPECT_EQ(KVAL_BusGetEffect(bus, 2, &slotted), 0);
    EXPECT_EQ(slotted, -1);

    EXPECT_EQ(KVAL_EffectSetParameter(gain, 1, 0.75), 0);
    EXPECT_EQ(KVAL_EffectSetParameter(999, 1, 0.75), 5);
    EXPECT_EQ(KVAL_EffectSetChild(eq, 0, gain), 0);
    // Child indices outside the EQ's range are refused with 7, including the negative one and one
    // far beyond the end.
    for (const int32_t outside : {8, -1, 1000}) {
        EXPECT_EQ(KVAL_EffectSetChild(eq, outside, gain), 7) << outside;
    }
    EXPECT_EQ(KVAL_EffectFree(gain), 0);
    // The id is dead after the free, although the effect had been set as the EQ's child before.
    EXPECT_EQ(KVAL_EffectSetParameter(gain, 1, 0.75), 5);

    int32_t rate = 0;
    EXPECT_EQ(KVAL_EngineGetSampleRate(&rate), 0);
    EXPECT_EQ(uint32_t(rate), KVAL_State().CurrentContext->Device->Frequency);
    EXPECT_EQ(KVAL_BusDestroy(bus), 0);
    EXPECT_EQ(KVAL_BusDestroy(bus), 5);
}

TEST_F(KvalInterfaceTest, EffectsAreMadeFromEveryValueOfTheirType)
{
    // Each type's last value changes the output, so a count one short (or a shifted array) shows.
    struct Row {
        AudioEffectType Type;
        std::vector<double> Values;
        float Expected;  // for a steady input of 0.3
    };
    // The gain row gives 0.3 * 0.5 = 0.15. The Bitcrusher's last 0 lets the input through
    // unchanged at 0.3, and the Compressor's last 0 silences it.
    const Row rows[] = {
        {AudioEffectType::Gain, {0.0, 0.5}, 0.15f},
        {AudioEffectType::Bitcrusher, {0.0, 1.0, 1.0, 2.0, 0.0}, 0.3f},
        {AudioEffectType::Compressor, {0.0, 1.0, 1.0, 1.0, 0.05, 0.25, 0.0}, 0.0f},
    };
    for (const Row& row : rows) {
        int32_t id = -1;
        // The call is given no count, so the library has to know how many values each type reads
        // from the array. The arrays here have 2, 5 and 7.
        ASSERT_EQ(KVAL_EffectCreate(int32_t(row.Type), row.Values.data(), &id), 0);
        const std::shared_ptr<AudioEffect> effect = KVAL_State().Mixer->GetEffect(uint32_t(id));
        ASSERT_NE(effect, nullptr);
        EXPECT_EQ(effect->GetType(), row.Type);
        // 16 floats are the 8 stereo frames passed to Process. The last sample is the one checked,
        // so the effect must have covered the whole block.
        std::vector<float> block(16, 0.3f);
        effect->Process(block.data(), 2, 8);
        EXPECT_NEAR(block.back(), row.Expected, 1e-6f) << int(row.Type);
    }
    // Every type reads at least its bypass; a null array takes the defaults.
    for (uint32_t type = 0; type <= uint32_t(AudioEffectType::Compressor); ++type) {
        // The first value of each type is its bypass, so an array of ones gives a bypassed effect,
        // whereas the defaults taken for a null array leave it switched on.
        const std::vector<double> values(AudioEffect_ParameterCount(type), 1.0);
        int32_t on = -1, plain = -1;
        ASSERT_EQ(KVAL_EffectCreate(int32_t(type), values.data(), &on), 0) << type;
        ASSERT_EQ(KVAL_EffectCreate(int32_t(type), nullptr, &plain), 0) << type;
        EXPECT_NE(on, plain);
        EXPECT_TRUE(KVAL_State().Mixer->GetEffect(uint32_t(on))->IsBypassed()) << type;
        EXPECT_FALSE(KVAL_State().Mixer->GetEffect(uint32_t(plain))->IsBypassed()) << type;
    }
    // Starts away from -1, so the check shows that a refused create overwrites the result and a
    // caller cannot go on with an old id.
    int32_t id = 5;
    EXPECT_EQ(KVAL_EffectCreate(12, nullptr, &id), 7);
    EXPECT_EQ(id, -1);
    EXPECT_EQ(KVAL_EffectCreate(-1, nullptr, &id), 7);
    EXPECT_EQ(KVAL_EffectCreate(2, nullptr, nullptr), 3);
    KVAL_Quit();
    EXPECT_EQ(KVAL_EffectCreate(2, nullptr, &id), 2);
    KVAL_Init();
}

TEST_F(KvalInterfaceTest, BusEmitterCountsMatchTheIdsWrittenAfterAFree)
{
    int32_t a = -1, b = -1, c = -1, bus = -1;
    KVAL_EmitterCreate(&a);
    KVAL_EmitterCreate(&b);
    KVAL_EmitterCreate(&c);
    KVAL_BusCreate(&bus);
    KVAL_EmitterSetBus(c, bus);
    KVAL_EmitterFree(a);
    int32_t count = -1;
    EXPECT_EQ(KVAL_BusGetNumEmitters(0, &count), 0);
    ASSERT_EQ(count, 1);
    // One element more than the count, filled with -7: if the call wrote more ids than it had
    // counted, the marker would be gone. The freed emitter must be missing from both.
    std::vector<int32_t> ids(size_t(count) + 1, -7);
    EXPECT_EQ(KVAL_BusGetEmitterIds(0, ids.data()), 0);
    EXPECT_EQ(ids, (std::vector<int32_t>{b, -7}));

    EXPECT_EQ(KVAL_BusClearEmitters(0), 4);
    EXPECT_STREQ(KVAL_GetLastError(), "Cannot clear emitters on the main audio bus\n");
    EXPECT_EQ(KVAL_BusClearEmitters(bus), 0);
    EXPECT_EQ(KVAL_BusGetNumEmitters(bus, &count), 0);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(KVAL_BusGetNumEmitters(0, &count), 0);
    // Clearing a bus does not free its emitters but moves them to the main bus, where c now joins
    // b.
    EXPECT_EQ(count, 2);
}

}  // namespace

namespace {

TEST_F(KvalInterfaceTest, GroupRows)
{
    int32_t group = -1, count = -1;
    EXPECT_EQ(KVAL_GroupCreate("default", "unused.dat", nullptr), 3);
    ASSERT_EQ(KVAL_GroupCreate("default", "unused.dat", &group), 0);
    EXPECT_EQ(group, 0);
    SoundDescription description;
    description.Name = "music";
    // The sound names group 1 before that group exists. It must be counted once the group is made,
    // so assets may be registered ahead of their groups.
    description.GroupId = 1;
    int32_t music = -1;
    KVAL_SoundAdd(&description, &music);
    ASSERT_EQ(KVAL_GroupCreate("music", "music.dat", &group), 0);
    EXPECT_EQ(group, 1);
    EXPECT_EQ(KVAL_GroupGetCount(&count), 0);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(KVAL_GroupGetNumAssets(1, &count), 0);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(KVAL_GroupGetNumAssets(4, &count), 5);
    EXPECT_STREQ(KVAL_GetLastError(), "Index did not map to an existing audio group\n");
    int32_t ids[2] = {-1, -1};
    EXPECT_EQ(KVAL_GroupGetAssetIds(1, ids), 0);
    EXPECT_EQ(ids[0], music);
    EXPECT_EQ(ids[1], -1);

    const char* text = nullptr;
    EXPECT_EQ(KVAL_GroupGetName(1, &text), 0);
    EXPECT_STREQ(text, "music");
    EXPECT_EQ(KVAL_GroupGetFileName(1, &text), 0);
    EXPECT_STREQ(text, "music.dat");
    // An unknown group gives a placeholder text and success, unlike the count of its assets, which
    // gives 5.
    EXPECT_EQ(KVAL_GroupGetName(9, &text), 0);
    EXPECT_STREQ(text, "<undefined>");
    EXPECT_EQ(KVAL_GroupGetFileName(9, &text), 0);
    EXPECT_STREQ(text, "<undefined>");

    float gain = -1.0f;
    // Both bad values at once: NaN becomes a gain of 0, and a negative time applies it without a
    // ramp, so the next line can read it.
    EXPECT_EQ(KVAL_GroupSetGain(1, kNaN, -5), 0);
    EXPECT_EQ(KVAL_GroupGetGain(1, &gain), 0);
    EXPECT_EQ(gain, 0.0f);
    EXPECT_EQ(KVAL_GroupSetGain(9, 1.0f, 0), 5);

    double progress = -1.0;
    // Group 0 counts as loaded from its creation, which is why it reports 100 and is refused both
    // a load and an unload below. An unknown group reports 0 without an error.
    EXPECT_EQ(KVAL_GroupGetLoadProgress(0, &progress), 0);
    EXPECT_EQ(progress, 100.0);
    EXPECT_EQ(KVAL_GroupGetLoadProgress(9, &progress), 0);
    EXPECT_EQ(progress, 0.0);
    int32_t state = -1;
    EXPECT_EQ(KVAL_GroupIsLoaded(1, &state), 0);
    EXPECT_EQ(state, 0);
    EXPECT_EQ(KVAL_GroupLoad(0, nullptr), 4);
    EXPECT_STREQ(KVAL_GetLastError(), "Failed to load audio group\n");
    EXPECT_EQ(KVAL_GroupUnload(0), 4);
    // Group 1 was never loaded, so it has nothing to unload.
    EXPECT_EQ(KVAL_GroupUnload(1), 4);
    EXPECT_STREQ(KVAL_GetLastError(), "Failed to unload audio group\n");
    EXPECT_EQ(KVAL_GroupPopLoaded(&group), 8);
    void* data = nullptr;
    EXPECT_EQ(KVAL_GroupPopReleasedData(&data), 8);
    EXPECT_EQ(KVAL_GroupPopLoaded(nullptr), 3);
}

TEST_F(KvalInterfaceTest, AGroupLoadsThroughTicksAndHandsItsImageBackAfterUnloading)
{
    int32_t group = -1;
    // The first group takes index 0, which needs no loading; the second overwrites group with 1,
    // the one under test.
    KVAL_GroupCreate("default", "unused.dat", &group);
    KVAL_GroupCreate("music", "music.dat", &group);
    SoundDescription description;
    description.Name = "music";
    description.GroupId = group;
    int32_t music = -1;
    KVAL_SoundAdd(&description, &music);
    // The asset is given a pointer into this string, so it has to stay in place while the group
    // loads and plays.
    const std::string block = Voice_DataBlock(Voice_WavImage(std::vector<int16_t>(4800, 500)));
    ASSERT_EQ(KVAL_AssetSetData(group, 0, reinterpret_cast<const uint8_t*>(block.data())), 0);
    // Used for its address, which has to come back unchanged at the end; it marks the memory that
    // the caller lent to the group.
    static char image[4];
    ASSERT_EQ(KVAL_GroupLoad(group, image), 0);
    // The group is already loading, so a second load is refused even though no tick has run.
    EXPECT_EQ(KVAL_GroupLoad(group, image), 4);
    int32_t state = 0;
    // State 2 means loaded. Loading moves on between ticks, so the loop ticks and sleeps for about
    // 2 seconds at the longest.
    for (int i = 0; i < 200 && state != 2; ++i) {
        KVAL_Tick();
        KVAL_GroupIsLoaded(group, &state);
        Sleep(state == 2 ? 0 : 10);
    }
    ASSERT_EQ(state, 2);
    int32_t loaded = -1;
    EXPECT_EQ(KVAL_GroupPopLoaded(&loaded), 0);
    EXPECT_EQ(loaded, group);
    const int32_t voiceId = Play(music);
    EXPECT_GT(voiceId, 0);

    // Unloading stops the group's voices.
    EXPECT_EQ(KVAL_GroupUnload(group), 0);
    EXPECT_EQ(Audio_FindNoiseById(voiceId), nullptr);
    void* released = nullptr;
    // The image is not free when the unload returns: work that still reads it may be under way. It
    // comes back through the queue after later ticks, and the caller must keep it until then.
    for (int i = 0; i < 200 && !released; ++i) {
        KVAL_Tick();
        KVAL_GroupPopReleasedData(&released);
        Sleep(released ? 0 : 10);
    }
    EXPECT_EQ(released, static_cast<void*>(image));
    KVAL_GroupIsLoaded(group, &state);
    EXPECT_EQ(state, 0);
}

}  // namespace

namespace {

TEST_F(KvalInterfaceTest, DebugRecordsDescribeEverySourceInOrder)
{
    const int32_t voiceId = Play(AddTone("tone"));
    const AudioNoise* voice = Audio_FindNoiseById(voiceId);
    int32_t count = 0;
    ASSERT_EQ(KVAL_EngineGetDebugInfoCount(&count), 0);
    // There is a record for each source of the pool, idle ones included, so the array is sized by
    // the pool and not by the voices playing.
    EXPECT_EQ(count, 128);
    std::vector<KVALSourceDebugInfo> records(static_cast<size_t>(count));
    ASSERT_EQ(KVAL_EngineGetDebugInfo(records.data()), 0);
    // Records follow the order of the sources, so a voice's source index leads straight to its
    // record.
    const KVALSourceDebugInfo& playing = records[size_t(voice->SourceIndex)];
    EXPECT_EQ(playing.SourceId, voice->SourceName());
    EXPECT_STREQ(playing.BufferName, "tone");
    EXPECT_EQ(playing.LinkedSourceId, -1);
    // Full gain is given as the largest 16-bit value.
    EXPECT_EQ(playing.Gain, 65535u);
    EXPECT_TRUE(playing.State == 1 || playing.State == 2) << playing.State;
    // One voice plays in a pool of 128, so the last source is idle: no buffer, the name "none" and
    // state 0.
    const KVALSourceDebugInfo& idle = records.back();
    EXPECT_EQ(idle.BufferId, -1);
    EXPECT_STREQ(idle.BufferName, "none");
    EXPECT_EQ(idle.State, 0u);
    EXPECT_EQ(idle.Progress, 0.0f);

    EXPECT_EQ(KVAL_EngineGetDebugInfoCount(nullptr), 3);
    KVAL_Quit();
    EXPECT_EQ(KVAL_EngineGetDebugInfoCount(&count), 2);
    EXPECT_STREQ(KVAL_GetLastError(), "Audio context has not been initialised\n");
    EXPECT_EQ(KVAL_EngineGetDebugInfo(records.data()), 2);
    EXPECT_STREQ(KVAL_GetLastError(), "The audio context has not been initialised\n");
}

}  // namespace

namespace {

TEST_F(KvalInterfaceTest, TheTickLogsAFailedDecodingTaskAndStopsItsVoice)
{
    ScratchFolder folder("kvalfail");
    int32_t stream = -1;
    // Creating the stream succeeds although the file does not exist; the failure is left to the
    // decoding task that opens it after the play.
    ASSERT_EQ(KVAL_StreamCreate((folder / "missing.ogg").c_str(), true, &stream), 0);
    KvalLogCapture log;
    const int32_t voiceId = Play(stream);
    // The voice gets a valid id because the failure is not yet known, so the caller learns of it
    // from the voice ending at a later tick.
    ASSERT_GT(voiceId, 0);
    bool ended = false;
    for (int i = 0; i < 200 && !ended; ++i) {
        // The pass gives the task time to run and fail between the two ticks; the full tick then
        // logs the message and stops the voice, after which its id finds nothing.
        KVAL_SubTick();
        Sleep(10);
        KVAL_Tick();
        ended = Audio_FindNoiseById(voiceId) == nullptr;
    }
    EXPECT_TRUE(ended);
    // The task's own message, once, behind the tick's prefix.
    EXPECT_EQ(log.Count("Error: Failed to open file stream\n"), 1);
    // The failed start leaves no end record behind.
    KVALPlaybackEnded record;
    // Resolving first makes sure that a waiting record would be offered, so the 8 below means that
    // there is none.
    KVAL_State().EndTracker->Resolve();
    EXPECT_EQ(KVAL_PopPlaybackEnded(&record), 8);
}

}  // namespace
