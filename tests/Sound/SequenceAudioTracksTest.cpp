// Tests the audio tracks of sequences through the real element update on the running library: voices started once per keyframe entry, restarted on wraps and turns, placed and tuned from the node, paused, stopped and released; emitters per path; buses and effects driven by their tracks.
#include "AudioTestSupport.h"
#include "Harness/TestRoom.h"

#include "Files/Layer/CLayer.h"
#include "Files/Layer/LayerElements.h"
#include "Files/Layer/LayerPools.h"
#include "Files/Layer/LayerRoom.h"
#include "Files/Sequence/CSequence.h"
#include "Files/Sequence/CSequenceAudioEffectTrack.h"
#include "Files/Sequence/CSequenceAudioTrack.h"
#include "Files/Sequence/CSequenceRealTrack.h"
#include "Files/Sequence/CSequenceSequenceTrack.h"
#include "Files/Sequence/Play/CSequenceManager.h"
#include "Files/Sequence/Play/SequenceAudioTracks.h"
#include "Files/Sequence/Play/SequenceTrackInstances.h"
#include "Files/Sequence/SequenceInstances.h"
#include "Files/Sequence/SequencePath.h"
#include "Files/Sequence/SequenceTable.h"
#include "Files/Sequence/TrackEvalNode.h"
#include "Files/Sequence/TrackTag.h"
#include "Files/Sound/AudioBusStruct.h"
#include "Files/Sound/AudioEffectStruct.h"
#include "Files/Sound/Audio_Interface.h"
#include "Harness/SequenceElementSupport.h"
#include "KVAL/src/AudioEmitter.h"
#include "KVAL/src/Audio_Main.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

// Four seconds of tone at 48000 Hz: longer than any offset a test starts at.
constexpr uint32_t kToneFrames = 4 * 48000;
// Playback positions come back from the mixing thread, which may have moved on a little.
constexpr float kPositionSlack = 0.1f;
// Tolerance for values that pass through float arithmetic on their way to the emitter, such as a
// gain multiplied from three factors. Values expected to arrive unscaled, such as distances and
// positions, are compared exactly instead.
constexpr float kValueSlack = 1e-5f;
// Playback speed type counting in frames per update.
constexpr int32_t kSpeedPerFrame = 1;

// Runs sequences on a room layer with the audio library started. Each test builds its tracks on
// m_sequence, or on a sequence it puts there, places it with AddElement and drives it with
// UpdateElement or UpdateTo; it then compares the instance's audio map, the evaluated node and the
// library's own answers.
class SequenceAudioTracksTest : public AudioFixture {
protected:
    void SetUp() override
    {
        AudioFixture::SetUp();
        m_room = m_testRoom.Open();
        Layer_InitPools();
        Layer_ResetIds();
        // Starts from an empty set of hooks and keeps the earlier set, which TearDown puts back.
        // The two install calls therefore have to come after this line, or their hooks would be
        // wiped.
        m_savedHooks = SequenceInstance_SetHooks(SequenceInstanceHooks{});
        SequenceTrackInstances_InstallHooks();
        SequenceAudioTracks_InstallHooks();
        m_layer = Layer_Create(m_room, 0, "seqs", LAYER_KIND_ROOM);
        // The tone is added before Start. AddAudioTrack gives its index to each key it makes, so
        // it must exist before a test builds tracks.
        m_sound = AddTone("snd_tone", kToneFrames);
        Start();
        m_sequence = NewSequence(60.0f);
    }
    void TearDown() override
    {
        // The hooks stay installed until the layer, the instances and the sequence table have been
        // emptied, so whatever those steps release can still reach the audio hooks. Restoring the
        // hooks earlier would cut that path.
        Layer_Destroy(m_room, m_layer->id);
        SequenceInstance_Clear();
        SequenceTable_Clear();
        SequenceInstance_SetHooks(m_savedHooks);
        m_testRoom.Close();
        AudioFixture::TearDown();
    }

    // A sequence whose head moves one frame per update, played once.
    static CSequence* NewSequence(float length)
    {
        // The sequence lives in the table, which TearDown clears, so tests never delete one.
        // Elements and nested sequence keys refer to it by its index, not by pointer.
        CSequence* sequence = SequenceTable_Create();
        sequence->length = length;
        sequence->playbackSpeed = 1.0f;
        sequence->playbackSpeedType = kSpeedPerFrame;
        return sequence;
    }

    // One keyframe holding the keys in channels 0, 1, ...
    template <class Track>
    static std::vector<typename Track::KeyClass*> AddKeys(Track* track, float frame, float length, int32_t count = 1)
    {
        // The keys are returned in channel order, so a caller can fill in what the template cannot
        // know, such as a sound or a nested sequence's index.
        std::vector<typename Track::KeyClass*> keys;
        auto* channels = new typename Track::Store::ChannelMap(1);
        for (int32_t i = 0; i < count; ++i) {
            keys.push_back(new typename Track::KeyClass());
            channels->Insert(i, keys.back());
        }
        // EXPECT is used because gtest's ASSERT macros return without a value, which does not
        // compile in a function that returns one.
        EXPECT_TRUE(track->KeyStore()->AddKeyframe(frame, length, false, false, channels));
        return keys;
    }

    // Gives all of its keys the same tone. A test that needs a silent key sets that key's
    // soundIndex to -1 afterwards.
    CSequenceAudioTrack* AddAudioTrack(CSequence* sequence, float frame, float length, int32_t keys = 1)
    {
        auto* track = new CSequenceAudioTrack();
        for (CAudioTrackKey* key : AddKeys(track, frame, length, keys)) {
            key->soundIndex = m_sound;
        }
        sequence->AddTrack(track, false);
        return track;
    }

    // A sub-track of the kind whose channels hold the values from frame 0 on, put last among the sub-tracks.
    template <class Track>
    static Track* AddValueTrack(CSequenceBaseTrack* owner, int32_t subType, std::vector<float> values)
    {
        // An empty value list still makes a keyframe, with no channels in it. The effect tests use
        // this for a track that should have its effect but sets no parameter.
        auto* track = new Track();
        track->subType = subType;
        auto* channels = new typename Track::Store::ChannelMap(1);
        for (size_t i = 0; i < values.size(); ++i) {
            auto* key = new typename Track::KeyClass();
            key->value = values[i];
            channels->Insert(static_cast<int>(i), key);
        }
        EXPECT_TRUE(track->KeyStore()->AddKeyframe(0.0f, 1.0f, false, false, channels));
        std::vector<CSequenceBaseTrack*> later;
        // The sub-tracks are gathered before the first removal, so the walk never follows a next
        // link that a removal has changed.
        for (CSequenceBaseTrack* sub = owner->firstSubTrack; sub != nullptr; sub = sub->next) {
            later.push_back(sub);
        }
        for (CSequenceBaseTrack* sub : later) {
            owner->RemoveSubTrack(sub);
        }
        // The additions here go in at the front, so appending means rebuilding the list from its
        // end. With A and B present and C new, C goes in first, then B, then A, which leaves A, B,
        // C. The effect tests depend on this order, as it decides the bus slots.
        owner->AddSubTrackAtFront(track);
        for (auto it = later.rbegin(); it != later.rend(); ++it) {
            owner->AddSubTrackAtFront(*it);
        }
        return track;
    }

    CLayerSequenceElement* AddElement(CSequence* sequence)
    {
        CLayerSequenceElement* element = SequenceTest_AddElement(m_room, m_layer, sequence->index);
        EXPECT_GE(element->id, 0);
        return element;
    }

    static CSequenceInstance* InstanceOf(const CLayerSequenceElement* element)
    {
        return SequenceTest_InstanceOf(element);
    }

    // The update that leaves the head at the frame (the head moves by the speed from one step back).
    static void UpdateTo(CLayerSequenceElement* element, float head)
    {
        // The step is worked out from the instance's present direction and speed scale, so a test
        // must set those first. The target must also be reachable in one step without a wrap or a
        // turn on the way.
        CSequenceInstance* instance = InstanceOf(element);
        const CSequence* sequence = SequenceTable_Get(instance->sequence);
        // With a speed scale of 1, a head of 45 at speed 30 forwards is set to 15 and the update
        // carries it to 45. For 25 at speed 8 backwards it is set to 33.
        instance->headPosition = head - instance->speedScale * instance->headDirection * sequence->playbackSpeed;
        g_SequenceManager.UpdateElement(element, false);
    }

    // The audio entry of the path (null when none).
    static const SequenceAudioEntry* EntryAt(const CLayerSequenceElement* element, std::vector<KVObjectBase*> path)
    {
        // The key borrows the storage of the by-value path, which lasts through the lookup. The
        // result points into the instance's map, so tests use it at once and look it up again
        // after further updates.
        const SequencePathItems key{static_cast<int32_t>(path.size()), path.data()};
        SequenceAudioMap& map = InstanceOf(element)->audioMap;
        const int32_t slot = map.Find(key);
        return slot >= 0 ? &map.At(slot).value : nullptr;
    }

    static KVObjectBase* KeyframeOf(CSequenceBaseTrack* track, int32_t index)
    {
        return track->GetKeyframeStore()->KeyframeAt(index);
    }

    // The first key of the track's keyframe.
    static CAudioTrackKey* KeyOf(CSequenceAudioTrack* track, int32_t keyframe, int32_t channel = 0)
    {
        // The result of Find is dereferenced directly, so the keyframe and the channel must both
        // exist.
        return *track->KeyStore()->At(keyframe)->channels->Find(channel);
    }

    // The voice of the track's only key.
    int32_t VoiceOf(const CLayerSequenceElement* element, CSequenceAudioTrack* track)
    {
        // The path starts at m_sequence, so a test that builds another sequence must store it
        // there before asking. A missing entry gives -2, which keeps it apart from an entry that
        // exists with no voice, -1.
        const SequenceAudioEntry* entry = EntryAt(element, {m_sequence, track, KeyframeOf(track, 0), KeyOf(track, 0)});
        return entry != nullptr ? entry->voice : -2;
    }

    TestRoom m_testRoom;
    CRoom* m_room = nullptr;
    // The hooks that were in place before SetUp, held for TearDown to restore.
    SequenceInstanceHooks m_savedHooks{};
    CLayer* m_layer = nullptr;
    CSequence* m_sequence = nullptr;
    int32_t m_sound = -1;
};

// One update must make the entry, the emitter and the voice together, and later updates inside the
// same keyframe must leave that voice alone.
TEST_F(SequenceAudioTracksTest, ARoomElementsAudioKeyStartsItsSoundOnceAndTheNodeShowsItsEmitterAndVoice)
{
    CSequenceAudioTrack* track = AddAudioTrack(m_sequence, 0.0f, 20.0f);
    CLayerSequenceElement* element = AddElement(m_sequence);
    g_SequenceManager.UpdateElement(element, false);

    // An entry is keyed by the whole route to the key: sequence, track, keyframe, key.
    const SequenceAudioEntry* entry = EntryAt(element, {m_sequence, track, KeyframeOf(track, 0), KeyOf(track, 0)});
    ASSERT_NE(entry, nullptr);
    EXPECT_TRUE(Audio_EmitterExists(entry->emitter));
    const int32_t voice = entry->voice;
    ASSERT_NE(voice, -1);
    EXPECT_TRUE(Audio_SoundIsPlaying(voice));
    const TrackEvalNode* node = InstanceOf(element)->activeTracks;
    EXPECT_EQ(node->emitterIndex, entry->emitter);
    EXPECT_EQ(node->soundIndex, voice);

    // The head is still inside the 20-frame keyframe after these two updates. A restart would show
    // as a different voice handle, as the wrap test expects.
    g_SequenceManager.UpdateElement(element, false);
    g_SequenceManager.UpdateElement(element, false);
    EXPECT_EQ(VoiceOf(element, track), voice);
    EXPECT_TRUE(Audio_SoundIsPlaying(voice));
}

// Covers a lookup that compares hashes alone: such a lookup would take the planted entry for the
// key's own and start the voice there.
TEST_F(SequenceAudioTracksTest, AnotherPathOfTheSameHashNeverStandsForAnAudioKeysEntry)
{
    CSequenceAudioTrack* track = AddAudioTrack(m_sequence, 0.0f, 20.0f);
    CLayerSequenceElement* element = AddElement(m_sequence);
    // The key's path with two more items whose terms cancel in the hash: another occurrence, one hash.
    std::vector<KVObjectBase*> own = {m_sequence, track, KeyframeOf(track, 0), KeyOf(track, 0)};
    std::vector<KVObjectBase*> other = own;
    // These two items are plain numbers cast to pointers and refer to no objects. They serve as
    // path items to hash and compare, and must not be dereferenced.
    other.push_back(reinterpret_cast<KVObjectBase*>(uintptr_t{0x100}));
    other.push_back(reinterpret_cast<KVObjectBase*>(uintptr_t{0x200}));
    const SequencePathItems otherPath{static_cast<int32_t>(other.size()), other.data()};
    // The collision is checked first, because without it the rest of the test would pass without
    // proving anything.
    ASSERT_EQ(SequencePath_Hash(SequencePathItems{static_cast<int32_t>(own.size()), own.data()}),
              SequencePath_Hash(otherPath));
    SequencePathItems stored;
    // The map gets a copy of the path, since otherPath merely points into a local vector. The
    // entry goes in before the first update, so the key's first lookup already meets it.
    SequencePath_Copy(otherPath, &stored);
    InstanceOf(element)->audioMap.Insert(&stored, SequenceAudioEntry{});

    g_SequenceManager.UpdateElement(element, false);
    const SequenceAudioEntry* entry = EntryAt(element, own);
    ASSERT_NE(entry, nullptr) << "the key made an entry of its own";
    EXPECT_TRUE(Audio_EmitterExists(entry->emitter));
    EXPECT_TRUE(Audio_SoundIsPlaying(entry->voice));
    const SequenceAudioEntry* untouched = EntryAt(element, other);
    ASSERT_NE(untouched, nullptr);
    EXPECT_EQ(untouched->voice, -1) << "the other occurrence's entry plays nothing";
    EXPECT_EQ(untouched->emitter, -1);
    EXPECT_EQ(InstanceOf(element)->activeTracks->soundIndex, entry->voice);
    SequenceAudioMap& map = InstanceOf(element)->audioMap;
    // Takes the entry with the made-up addresses out again before the tear-down deals with the
    // instance.
    map.EraseAt(map.Find(otherPath));
}

// A voice that starts part-way into its keyframe must skip the part already passed, measured from
// the keyframe's start going forwards and from its end going backwards.
TEST_F(SequenceAudioTracksTest, AVoiceStartsAtTheHeadsOffsetInItsDirectionInSeconds)
{
    struct Case {
        const char* name;
        float frame, length;
        int32_t loopmode;
        float direction, speed, head;
        float seconds;
    };
    const Case cases[] = {
        // 15 frames in at 30 frames per second.
        {"forwards", 30.0f, 20.0f, SEQUENCE_LOOP_ONCE, 1.0f, 30.0f, 45.0f, 0.5f},
        // From the end backwards: 10 + 20 - 1 - 25 = 4 frames at 8 per second.
        {"backwards", 10.0f, 20.0f, SEQUENCE_LOOP_PINGPONG, -1.0f, 8.0f, 25.0f, 0.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CSequence* sequence = NewSequence(60.0f);
        sequence->loopmode = c.loopmode;
        sequence->playbackSpeed = c.speed;
        // VoiceOf builds its path from m_sequence, so the case's own sequence has to take that
        // place.
        m_sequence = sequence;
        CSequenceAudioTrack* track = AddAudioTrack(sequence, c.frame, c.length);
        CLayerSequenceElement* element = AddElement(sequence);
        InstanceOf(element)->headDirection = c.direction;
        // UpdateTo sets the head to 15 and to 33, both outside their keyframes of 30 to 50 and 10
        // to 30. This single update therefore enters the keyframe and starts the voice at the
        // offset.
        UpdateTo(element, c.head);
        ASSERT_EQ(InstanceOf(element)->headPosition, c.head);
        const int32_t voice = VoiceOf(element, track);
        ASSERT_GE(voice, 0);
        // Forwards, 45 - 30 = 15 frames at 30 per second is 0.5 seconds; backwards, 4 frames at 8
        // per second is 0.5 as well.
        EXPECT_NEAR(Audio_SoundGetPlaybackPosition(voice), c.seconds, kPositionSlack);
        Audio_SoundStop(voice);
    }
}

// The keyframe covers the whole sequence, so the head is never outside it. A new voice can then
// come only from the wrap or the turn, not from entering the keyframe again.
TEST_F(SequenceAudioTracksTest, AWrapOrATurnOfTheHeadRestartsTheVoiceAndLeavingTheKeyframeStopsIt)
{
    m_sequence->loopmode = SEQUENCE_LOOP_REPEAT;
    m_sequence->length = 20.0f;
    CSequenceAudioTrack* track = AddAudioTrack(m_sequence, 0.0f, 20.0f);
    CLayerSequenceElement* element = AddElement(m_sequence);
    UpdateTo(element, 18.0f);
    const int32_t first = VoiceOf(element, track);
    ASSERT_GE(first, 0);

    // The head wraps from the end to the start while the direction stays forwards.
    g_SequenceManager.UpdateElement(element, false);
    // From 18 the first update brings the head to 19 and this one to the end at 20, where it
    // wraps. The position check below confirms that it did.
    g_SequenceManager.UpdateElement(element, false);
    ASSERT_LT(InstanceOf(element)->headPosition, 18.0f);
    const int32_t second = VoiceOf(element, track);
    ASSERT_GE(second, 0);
    EXPECT_NE(second, first);
    EXPECT_FALSE(Audio_SoundIsPlaying(first));
    EXPECT_TRUE(Audio_SoundIsPlaying(second));

    // The head turns (ping-pong): a new voice started backwards.
    m_sequence->loopmode = SEQUENCE_LOOP_PINGPONG;
    // The direction is reversed by hand instead of running the head to the end. UpdateTo then
    // steps from 6 to 5, well away from both ends, so the changed direction alone must cause the
    // restart.
    InstanceOf(element)->headDirection = -1.0f;
    UpdateTo(element, 5.0f);
    const int32_t third = VoiceOf(element, track);
    EXPECT_NE(third, second);
    EXPECT_FALSE(Audio_SoundIsPlaying(second));
    // A voice started backwards leaves -1 in its entry's start marker.
    EXPECT_EQ(EntryAt(element, {m_sequence, track, KeyframeOf(track, 0), KeyOf(track, 0)})->startMarker, -1);
    EXPECT_TRUE(Audio_SoundIsPlaying(third));
}

// Each case first gets a playing voice, then applies one change that must silence it. The changes
// are lambdas without captures, so they fit the plain function pointer in the table.
TEST_F(SequenceAudioTracksTest, NoKeyframeIsActiveForAHiddenTrackAPausedOrAFinishedInstanceOrOutsideTheKeyframe)
{
    struct Case {
        const char* name;
        void (*silence)(CSequenceAudioTrack* track, CSequenceInstance* instance);
    };
    const Case cases[] = {
        {"invisible",
         [](CSequenceAudioTrack* track, CSequenceInstance*) {
             auto* tag = new TrackTag();
             tag->type = TRACK_TAG_INVISIBLE;
             track->AddTag(tag);
         }},
        {"paused", [](CSequenceAudioTrack*, CSequenceInstance* instance) { instance->paused = 1; }},
        {"finished", [](CSequenceAudioTrack*, CSequenceInstance* instance) { instance->finished = 1; }},
        {"outside", [](CSequenceAudioTrack*, CSequenceInstance* instance) { instance->headPosition = 30.0f; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh sequence for each case keeps one case's tag or state from silencing the next. In
        // the last case the head goes to 30, past the keyframe's end at 20 but still inside the
        // 60-frame sequence.
        m_sequence = NewSequence(60.0f);
        m_sequence->playbackSpeed = 0.0f;  // the head stays where a case puts it
        CSequenceAudioTrack* track = AddAudioTrack(m_sequence, 0.0f, 20.0f);
        CLayerSequenceElement* element = AddElement(m_sequence);
        g_SequenceManager.UpdateElement(element, false);
        const int32_t voice = VoiceOf(element, track);
        ASSERT_GE(voice, 0);
        c.silence(track, InstanceOf(element));
        // Brought up to date as the drawing does, which evaluates paused and finished instances too.
        element->changedMask |= SEQUENCE_CHANGED_POSITION;
        g_SequenceManager.UpdateElement(element, true);
        // The answer is -1 and not -2: the entry stays in the map after its voice has been let go.
        EXPECT_EQ(VoiceOf(element, track), -1);
        EXPECT_FALSE(Audio_SoundIsPlaying(voice));
        EXPECT_EQ(InstanceOf(element)->activeTracks->soundIndex, -1);
    }
}

TEST_F(SequenceAudioTracksTest, GainPitchAndFalloffFromParameterTracksAndThePlacementReachTheEmitter)
{
    CSequenceAudioTrack* track = AddAudioTrack(m_sequence, 0.0f, 20.0f);
    // The sub-track types show their roles in the checks below: 5 scales the gain, 6 sets the
    // pitch, and 7 carries reference distance, maximum distance and falloff factor in channels 0
    // to 2.
    AddValueTrack<CSequenceRealTrack>(track, 5, {0.5f});
    AddValueTrack<CSequenceRealTrack>(track, 6, {1.5f});
    AddValueTrack<CSequenceRealTrack>(track, 7, {50.0f, 500.0f, 2.0f});
    m_sequence->volume = 0.5f;
    CLayerSequenceElement* element = AddElement(m_sequence);
    element->x = 30.0f;
    element->y = 40.0f;
    InstanceOf(element)->volume = 0.8f;
    g_SequenceManager.UpdateElement(element, false);

    const int32_t emitter = InstanceOf(element)->activeTracks->emitterIndex;
    ASSERT_GE(emitter, 0);
    // Track gain, instance volume and sequence volume multiply: 0.5 * 0.8 * 0.5 = 0.2. Leaving out
    // any one factor would give 0.4 or 0.25, far beyond the slack.
    EXPECT_NEAR(Audio_EmitterGetGain(emitter), 0.5f * 0.8f * 0.5f, kValueSlack);
    EXPECT_NEAR(Audio_EmitterGetPitch(emitter), 1.5f, kValueSlack);
    const AudioEmitter* library = Audio_FindEmitter(emitter);
    ASSERT_NE(library, nullptr);
    EXPECT_EQ(library->ReferenceDistance, 50.0f);
    EXPECT_EQ(library->MaxDistance, 500.0f);
    EXPECT_EQ(library->FalloffFactor, 2.0f);
    // The emitter takes the element's own x and y, set before the update.
    const AudioVector position = Audio_EmitterGetPosition(emitter);
    EXPECT_EQ(position.x, 30.0f);
    EXPECT_EQ(position.y, 40.0f);
}

TEST_F(SequenceAudioTracksTest, PausingPausesTheVoicesResumingResumesThemAndTheEndOfPlayStopsThemAndEmptiesTheirBus)
{
    m_sequence->length = 5.0f;
    CSequenceAudioTrack* track = AddAudioTrack(m_sequence, 0.0f, 5.0f);
    AddValueTrack<CSequenceAudioEffectTrack>(track, 38, {});  // the voice plays through the track's bus
    CLayerSequenceElement* element = AddElement(m_sequence);
    g_SequenceManager.UpdateElement(element, false);
    const int32_t voice = VoiceOf(element, track);
    ASSERT_GE(voice, 0);
    ASSERT_NE(track->bus, nullptr);
    // The track has one key, so one emitter feeds its bus.
    EXPECT_EQ(Audio_BusGetEmitterIds(track->bus).size(), 1u);

    // Pause and resume act on the voice directly, with no update in between.
    SequenceInstance_Pause(InstanceOf(element));
    EXPECT_TRUE(Audio_SoundIsPaused(voice));
    SequenceInstance_Resume(InstanceOf(element));
    EXPECT_FALSE(Audio_SoundIsPaused(voice));

    // A 5-frame sequence at one frame per update ends well inside ten updates. The limit keeps a
    // sequence that never finishes from hanging the test, and the assertion after the loop reports
    // it.
    for (int i = 0; i < 10 && InstanceOf(element)->finished == 0; ++i) {
        g_SequenceManager.UpdateElement(element, false);
    }
    ASSERT_NE(InstanceOf(element)->finished, 0);
    EXPECT_EQ(VoiceOf(element, track), -1);
    EXPECT_FALSE(Audio_SoundIsPlaying(voice));
    // The bus itself stays on the track after play ends; just its list of emitters is emptied.
    EXPECT_TRUE(Audio_BusGetEmitterIds(track->bus).empty());
}

TEST_F(SequenceAudioTracksTest, EmittersAreMadeOncePerPathAndNestedCopiesGetTheirOwn)
{
    // Two keys with sounds and one without in one keyframe; a nested sequence played by two tracks.
    CSequenceAudioTrack* track = AddAudioTrack(m_sequence, 0.0f, 20.0f, 3);
    // The silent key must get no entry, which the count of entries below shows.
    KeyOf(track, 0, 2)->soundIndex = -1;
    CSequence* inner = NewSequence(20.0f);
    CSequenceAudioTrack* innerTrack = AddAudioTrack(inner, 0.0f, 20.0f);
    std::vector<CSequenceSequenceTrack*> players;
    for (int i = 0; i < 2; ++i) {
        auto* player = new CSequenceSequenceTrack();
        // Both players name the same inner sequence, so its track, keyframe and key are shared
        // objects. Only the outer part of the path tells the two occurrences apart.
        AddKeys(player, 0.0f, 20.0f)[0]->sequence = inner->index;
        m_sequence->AddTrack(player, false);
        players.push_back(player);
    }
    CLayerSequenceElement* element = AddElement(m_sequence);
    g_SequenceManager.UpdateElement(element, false);
    CSequenceInstance* instance = InstanceOf(element);
    // Two sounding keys of the outer track plus one inner key reached through two players make
    // four entries. The silent key would have made a fifth.
    EXPECT_EQ(instance->audioMap.Count(), 4);

    std::vector<int32_t> emitters;
    for (int32_t channel = 0; channel < 2; ++channel) {
        const SequenceAudioEntry* entry =
            EntryAt(element, {m_sequence, track, KeyframeOf(track, 0), KeyOf(track, 0, channel)});
        ASSERT_NE(entry, nullptr);
        emitters.push_back(entry->emitter);
    }
    for (CSequenceSequenceTrack* player : players) {
        KVObjectBase* key = *player->KeyStore()->At(0)->channels->Find(0);
        // A nested path goes on where the outer one ends: four items down to the player's key,
        // then the inner sequence, track, keyframe and key. The two paths already differ at their
        // second item, the player.
        const SequenceAudioEntry* entry = EntryAt(element, {m_sequence, player, KeyframeOf(player, 0), key, inner,
                                                           innerTrack, KeyframeOf(innerTrack, 0), KeyOf(innerTrack, 0)});
        ASSERT_NE(entry, nullptr);
        emitters.push_back(entry->emitter);
    }
    for (size_t i = 0; i < emitters.size(); ++i) {
        for (size_t j = i + 1; j < emitters.size(); ++j) {
            EXPECT_NE(emitters[i], emitters[j]) << i << " and " << j;
        }
    }
    // The node shows the last key of the keyframe with a sound.
    EXPECT_EQ(instance->activeTracks->emitterIndex, emitters[1]);

    // A second preparation finds every entry present.
    {
        // The preparation is called here outside an update, so the scope supplies the root of the
        // path. With it the paths begin at m_sequence, as the stored ones do, and match them.
        SequencePathScope onSequence(m_sequence);
        SequenceInstance_PrepareAudioEmitters(instance, m_sequence->firstTrack);
    }
    EXPECT_EQ(instance->audioMap.Count(), 4);
    // An unchanged count alone could hide a replaced entry, so the emitter is compared as well.
    EXPECT_EQ(EntryAt(element, {m_sequence, track, KeyframeOf(track, 0), KeyOf(track, 0)})->emitter, emitters[0]);
}

TEST_F(SequenceAudioTracksTest, RemovingTheInstanceStopsItsVoicesAndFreesItsEmitters)
{
    CSequenceAudioTrack* track = AddAudioTrack(m_sequence, 0.0f, 20.0f);
    CLayerSequenceElement* element = AddElement(m_sequence);
    g_SequenceManager.UpdateElement(element, false);
    const int32_t voice = VoiceOf(element, track);
    // Both handles are read before the removal, because the instance cannot be asked afterwards.
    const int32_t emitter = InstanceOf(element)->activeTracks->emitterIndex;
    ASSERT_GE(voice, 0);

    SequenceInstance_Remove(InstanceOf(element));
    EXPECT_FALSE(Audio_SoundIsPlaying(voice));
    EXPECT_FALSE(Audio_EmitterExists(emitter));
}

TEST_F(SequenceAudioTracksTest, EffectTracksFillTheBusFromSlotSevenDownAndTheBusTrackClampsItsValues)
{
    CSequenceAudioTrack* track = AddAudioTrack(m_sequence, 0.0f, 20.0f);
    // Channel 1 carries the 0.25 that is read back below as the effect's parameter 1, so a
    // channel's number is also its parameter's index.
    auto* gain = AddValueTrack<CSequenceAudioEffectTrack>(track, 38, {0.0f, 0.25f});
    auto* delay = AddValueTrack<CSequenceAudioEffectTrack>(track, 37, {});
    auto* tremolo = AddValueTrack<CSequenceAudioEffectTrack>(track, 45, {});
    // Neither value may arrive as given: 0.7 in channel 0 and -2 in channel 1 both have to read
    // back as 0.
    AddValueTrack<CSequenceAudioEffectTrack>(track, SEQUENCE_PARAM_AUDIO_BUS, {0.7f, -2.0f});
    CLayerSequenceElement* element = AddElement(m_sequence);
    g_SequenceManager.UpdateElement(element, false);
    g_SequenceManager.UpdateElement(element, false);

    AudioBusStruct* bus = track->bus;
    ASSERT_NE(bus, nullptr);
    ASSERT_NE(gain->effect, nullptr);
    EXPECT_EQ(gain->effect->GetType(), AUDIO_EFFECT_GAIN);
    EXPECT_EQ(delay->effect->GetType(), AUDIO_EFFECT_DELAY);
    EXPECT_EQ(tremolo->effect->GetType(), AUDIO_EFFECT_TREMOLO);
    // Slots follow the order of the sub-tracks, not their type numbers: 38 was added first and
    // takes slot 7, then 37 takes 6 and 45 takes 5.
    EXPECT_EQ(bus->GetEffect(7), gain->effect);
    EXPECT_EQ(bus->GetEffect(6), delay->effect);
    EXPECT_EQ(bus->GetEffect(5), tremolo->effect);
    for (uint32_t slot = 0; slot < 5; ++slot) {
        EXPECT_EQ(bus->GetEffect(slot), nullptr) << slot;
    }
    EXPECT_EQ(gain->effect->GetParamValues()[1], 0.25);
    EXPECT_EQ(bus->GetParamValues()[0], 0.0);
    EXPECT_EQ(bus->GetParamValues()[1], 0.0);
    // The key's emitter must also be routed to this bus, or the effects would not be on the
    // voice's path.
    EXPECT_EQ(Audio_EmitterGetBus(InstanceOf(element)->activeTracks->emitterIndex), bus);
}

// A bus has eight slots, so the ninth effect must be reported without pushing out one already
// placed.
TEST_F(SequenceAudioTracksTest, ANinthEffectTrackRaisesTheBusErrorsAndTheFirstEightKeepTheirSlots)
{
    CSequenceAudioTrack* track = AddAudioTrack(m_sequence, 0.0f, 20.0f);
    std::vector<CSequenceAudioEffectTrack*> effects;
    for (int i = 0; i < 9; ++i) {
        effects.push_back(AddValueTrack<CSequenceAudioEffectTrack>(track, 38, {}));
    }
    CLayerSequenceElement* element = AddElement(m_sequence);
    g_SequenceManager.UpdateElement(element, false);

    const std::vector<std::string> expected = {
        "Failed to push effect to bus. Audio tracks cannot hold more than 8 audio effect tracks\n",
        "Failed to assign effect to bus. Audio tracks cannot hold more than 8 audio effect tracks\n",
    };
    // The whole list is compared, so this one update must raise exactly these two errors in this
    // order, and none for the first eight tracks.
    EXPECT_EQ(Capture->Errors(), expected);
    // Track 0 sits in slot 7 and track 7 in slot 0. The loop stops before index 8, the track that
    // found no slot.
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(track->bus->GetEffect(static_cast<uint32_t>(7 - i)), effects[i]->effect) << i;
    }
}

}  // namespace
