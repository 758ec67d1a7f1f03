// Tests of voices: the choice of a voice, stops at once and faded, end records, request checks, the
// source settings of each placement, pitch clamps, loop warnings and emitters' buses.
#include "VoiceTestSupport.h"

#include "KVAL/src/AudioEmitter.h"
#include "KVAL/src/AudioGroupManager.h"
#include "KVAL/src/Audio_Listener.h"
#include "KVAL/src/Audio_Main.h"
#include "KVAL/src/Audio_Noise.h"
#include "KVAL/src/BusGraph.h"
#include "KVAL/src/KVALState.h"
#include "KVAL/src/PlaybackEndTracker.h"
#include "KVAL/src/SoundAsset.h"
#include "KVAL/src/RUZizeDO/ALsource.h"
#include "KVAL/src/RUZizeDO/KvalBuffers.h"
#include "KVAL/src/RUZizeDO/KvalSources.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using VoiceTest = KvalVoiceFixture;

// One voice of a full pool of four, as the choice sees it.
struct PoolVoice {
    float Priority;
    bool Streamed;
    // A stopping voice is given kStoppingPriority when the pool is built, so the Priority in its
    // row has no effect.
    bool Stopping;
};

// Each row builds a full pool by hand and asks for a voice. A voice of lower priority may be
// taken, the lowest first and the earliest slot among equals. Streamed voices are open just to
// streamed requests, and this filter comes before priority even for a voice that is fading.
TEST_F(VoiceTest, ChoiceOfAVoiceOnAFullPool)
{
    struct Row {
        const char* What;
        PoolVoice Pool[4];
        float Priority;
        bool StreamedRequest;
        int32_t Expected;  // slot, -1 for none
    };
    const Row rows[] = {
        {"equal priority steals nothing", {{5, 0, 0}, {5, 0, 0}, {5, 0, 0}, {5, 0, 0}}, 5.0f, false, -1},
        {"higher priority takes the first of the lowest", {{5, 0, 0}, {7, 0, 0}, {5, 0, 0}, {5, 0, 0}}, 6.0f, false, 0},
        {"the lowest priority wins over an earlier slot", {{5, 0, 0}, {3, 0, 0}, {4, 0, 0}, {3, 0, 0}}, 6.0f, false, 1},
        {"a plain request leaves streamed voices", {{5, 0, 0}, {1, 1, 0}, {5, 0, 0}, {5, 0, 0}}, 6.0f, false, 0},
        {"only streamed voices of lower priority", {{1, 1, 0}, {1, 1, 0}, {9, 0, 0}, {9, 0, 0}}, 6.0f, false, -1},
        {"a streamed request may take a streamed voice", {{5, 0, 0}, {1, 1, 0}, {5, 0, 0}, {5, 0, 0}}, 6.0f, true, 1},
        {"a fading voice goes first", {{1, 0, 0}, {9, 0, 0}, {9, 0, 1}, {1, 0, 0}}, 2.0f, false, 2},
        {"the streamed rule holds for fading voices", {{1, 0, 0}, {9, 1, 1}, {9, 0, 0}, {9, 0, 0}}, 2.0f, false, 0},
    };
    const int32_t plain = AddTone(480);
    const int32_t streamed = AddSound(std::string(64, 'x'), 102);
    for (const Row& row : rows) {
        std::vector<AudioNoise*>& voices = KVAL_State().Voices;
        // The pool holds plain pointers, so the voices of the previous row are deleted before the
        // list is cleared.
        for (AudioNoise* voice : voices) {
            delete voice;
        }
        voices.clear();
        for (int32_t slot = 0; slot < 4; ++slot) {
            auto* voice = new AudioNoise();
            // The index doubles as the voice's identity in the check below.
            voice->SourceIndex = slot;
            voice->Active = true;
            voice->SoundId = plain;
            voice->Streamed = row.Pool[slot].Streamed;
            voice->Stopping = row.Pool[slot].Stopping;
            // Mirrors what a faded stop does to a voice. This is why slot 2 is taken in the fading
            // row although 9 is written there and two others have 1.
            voice->Priority = voice->Stopping ? kStoppingPriority : row.Pool[slot].Priority;
            voices.push_back(voice);
        }
        AudioNoise* chosen = Audio_GetSoundSourceToPlay(row.StreamedRequest ? streamed : plain, row.Priority);
        // No voice at all is reported as -1, which is what the rows expect for a refused request.
        EXPECT_EQ(chosen ? chosen->SourceIndex : -1, row.Expected) << row.What;
        if (chosen) {
            EXPECT_FALSE(chosen->Active) << row.What;  // stopped at once
            EXPECT_FALSE(chosen->Stopping) << row.What;
        }
    }
}

TEST_F(VoiceTest, IdleVoicesAreReusedBeforeThePoolGrowsToItsLimit)
{
    const int32_t sound = AddTone(48000);
    const int32_t first = Play(sound);
    const int32_t second = Play(sound);
    // Voice handles start above 400000 and count up by one for each start, so they stay apart from
    // sound indices.
    ASSERT_GT(first, 400000);
    EXPECT_EQ(second, first + 1);
    EXPECT_EQ(KVAL_State().Voices.size(), 2u);
    Audio_StopSoundNoise(Voice(first), true);
    const int32_t third = Play(sound);
    EXPECT_EQ(KVAL_State().Voices.size(), 2u);
    // The stopped voice in slot 0 is used again and the pool stays at two; it grows only when no
    // voice is idle.
    EXPECT_EQ(Voice(third)->SourceIndex, 0);
    Play(sound);
    Play(sound);
    EXPECT_EQ(KVAL_State().Voices.size(), 4u);
    EXPECT_EQ(Play(sound), -1);  // full, every voice of equal priority
    // The same full pool gives way to a higher priority, which takes one of the equal voices.
    EXPECT_NE(Play(sound, 2.0f), -1);
}

TEST_F(VoiceTest, StopAtOnceAndFadedStop)
{
    const int32_t sound = AddTone(48000);
    const int32_t now = Play(sound);
    // The source leaves its pending state in a mix, so both halves of this test stop a sound that
    // is really playing.
    MixBlock(64);
    Audio_StopSoundNoise(Voice(now), true);
    // Taken by slot, because a stopped voice can no longer be found by its handle.
    AudioNoise* stopped = KVAL_State().Voices[0];
    EXPECT_FALSE(stopped->Active);
    EXPECT_EQ(SourceState(stopped), AL_STOPPED);

    const int32_t faded = Play(sound);
    AudioNoise* voice = Voice(faded);
    MixBlock(64);
    ASSERT_TRUE(Audio_NoiseIsPlaying(voice));
    Audio_StopSoundNoise(voice, false);
    // A fading voice stays active and keeps its slot, since its source still needs mixing. Its
    // handle is dead at once, though, and its priority lets a new sound take it first.
    EXPECT_TRUE(voice->Active);
    EXPECT_TRUE(voice->Stopping);
    EXPECT_EQ(voice->Priority, kStoppingPriority);
    EXPECT_EQ(Audio_FindNoiseById(faded), nullptr);
    EXPECT_FALSE(Audio_NoiseIsPlaying(voice));  // a fading source is stopping, not playing
    // Allows up to 8 * 256 = 2048 frames for the fade and stops as soon as the source does.
    for (int i = 0; i < 8 && SourceState(voice) != AL_STOPPED; ++i) {
        MixBlock(256);
    }
    EXPECT_EQ(SourceState(voice), AL_STOPPED);
    // The mixer stops the source, but the voice's own flags are cleared only here. Until this call
    // the voice still counts as active.
    Audio_ReleaseStoppedVoices();
    EXPECT_FALSE(voice->Active);
    EXPECT_FALSE(voice->Stopping);
}

TEST_F(VoiceTest, PauseAndResumeWithThePendingState)
{
    const int32_t id = Play(AddTone(48000));
    AudioNoise* voice = Voice(id);
    // Before any mix the source waits in the pending state.
    EXPECT_TRUE(Audio_NoiseIsPlaying(voice));
    // A pause must work on a source that no mix has seen yet, and the resume must undo it before
    // the first block.
    Audio_PauseSoundNoise(voice);
    EXPECT_TRUE(Audio_NoiseIsPaused(voice));
    Audio_ResumeSoundNoise(voice);
    EXPECT_FALSE(Audio_NoiseIsPaused(voice));
    MixBlock(64);
    Audio_PauseSoundNoise(voice);
    EXPECT_EQ(SourceState(voice), AL_PAUSED);
    // A paused voice still counts as playing, so this answer means that the voice is in use and
    // not that it is heard.
    EXPECT_TRUE(Audio_NoiseIsPlaying(voice));
    Audio_ResumeSoundNoise(voice);
    EXPECT_EQ(SourceState(voice), AL_PLAYING);
}

TEST_F(VoiceTest, EndRecordsOfPlayedOutStoppedAndStolenVoices)
{
    const int32_t shortSound = AddTone(100);
    const int32_t longSound = AddTone(48000);
    const int32_t played = Play(shortSound);
    MixBlock(256);
    // Resolve hands out the ended records and removes them, which is why each later call finds
    // just what ended since.
    std::vector<PlaybackEndRecord> ended = Resolve();
    ASSERT_EQ(ended.size(), 1u);
    EXPECT_EQ(ended[0].VoiceId, played);
    EXPECT_EQ(ended[0].SoundId, shortSound);
    // A sound that played out by itself is told apart from one that was stopped: 100 frames end
    // inside the block of 256.
    EXPECT_FALSE(ended[0].Stopped);
    Audio_ReleaseStoppedVoices();

    const int32_t stopped = Play(longSound);
    MixBlock(64);
    Audio_StopSoundNoise(Voice(stopped), true);
    MixBlock(64);  // the mixer's hand-over of the stopped source adds nothing
    ended = Resolve();
    ASSERT_EQ(ended.size(), 1u);
    EXPECT_EQ(ended[0].VoiceId, stopped);
    EXPECT_TRUE(ended[0].Stopped);

    std::vector<int32_t> low;
    for (int i = 0; i < 4; ++i) {
        // Fills the pool to its four voices, all at priority 1, so the next request has to steal.
        low.push_back(Play(longSound, 1.0f));
    }
    MixBlock(64);
    const int32_t stealer = Play(longSound, 2.0f);
    ASSERT_NE(stealer, -1);
    MixBlock(64);
    ended = Resolve();
    ASSERT_EQ(ended.size(), 1u);
    // The first of the equal voices is the victim. It gets one record marked as stopped, and
    // neither the steal nor the mix after it adds a second.
    EXPECT_EQ(ended[0].VoiceId, low[0]);
    EXPECT_TRUE(ended[0].Stopped);
    // The stealer's own record stays until it ends.
    Audio_StopSoundNoise(Voice(stealer), true);
    // No mix lies between the stop and this call: stopping at once ends the record by itself.
    ended = Resolve();
    ASSERT_EQ(ended.size(), 1u);
    EXPECT_EQ(ended[0].VoiceId, stealer);
}

TEST_F(VoiceTest, SoundEndingInTheMixRightAfterItsStartKeepsItsRecord)
{
    const int32_t tiny = AddTone(10);
    const int32_t first = Play(tiny);
    // The mixing thread's pass may run before the start returns to the caller: the record is there.
    MixBlock(256);
    const int32_t second = Play(tiny);
    MixBlock(256);
    const std::vector<PlaybackEndRecord> ended = Resolve();
    // Both sounds of 10 frames ended before anyone asked, and their records are kept apart and in
    // order although the first voice was never released by hand.
    ASSERT_EQ(ended.size(), 2u);
    EXPECT_EQ(ended[0].VoiceId, first);
    EXPECT_EQ(ended[1].VoiceId, second);
}

TEST_F(VoiceTest, FailedStartLeavesNoRecordAndFlushEndsTheRest)
{
    const int32_t broken = AddSound("not a wave image", 0);
    EXPECT_EQ(Play(broken), -1);
    // The record is made before the source starts, so a start that fails has to take it back or
    // the sound would seem to play for ever.
    EXPECT_EQ(Tracker->RecordCount(0), 0u);
    const int32_t sound = AddTone(48000);
    const int32_t a = Play(sound);
    const int32_t b = Play(sound);
    // Ends the records without the voices having been stopped. They come out in the order of their
    // starts and are marked as stopped.
    Tracker->FlushAll();
    const std::vector<PlaybackEndRecord> ended = Resolve();
    ASSERT_EQ(ended.size(), 2u);
    EXPECT_EQ(ended[0].VoiceId, a);
    EXPECT_EQ(ended[1].VoiceId, b);
    EXPECT_TRUE(ended[0].Stopped && ended[1].Stopped);
}

TEST_F(VoiceTest, InvalidRequestsAndTheirTexts)
{
    KVAL_State().Groups = new AudioGroupManager();
    KVAL_State().Groups->Create("default", nullptr);
    KVAL_State().Groups->Create("music", "music.dat");
    // Belongs to group 1, which has a file but was not loaded. The name set on the next line is
    // the one the message shows.
    const int32_t loose = AddTone(480, 1);
    Sound(loose)->Name = "bgm";
    const int32_t sound = AddTone(480);
    // Left inactive on purpose: emitter 0 exists but may not be used, whereas index 5 is beyond
    // the list.
    auto* inactive = new AudioEmitter();
    KVAL_State().Emitters.push_back(inactive);
    struct Row {
        const char* What;
        int32_t Sound;
        int32_t Placement;
        int32_t Emitter;
        const char* Text;  // null: invalid silently; empty: valid
    };
    const Row rows[] = {
        {"no sound", 77, kPlaceNone, -1, nullptr},
        {"a voice handle", 400000 + sound, kPlaceNone, -1, nullptr},
        {"group not loaded", loose, kPlaceNone, -1, "Error: Audio group for bgm (1) is not loaded\n"},
        {"no emitter", sound, kPlaceOnEmitter, 5, "Error: No emitter found for index 5\n"},
        {"inactive emitter", sound, kPlaceOnEmitter, 0, "Error: Emitter 0 is inactive\n"},
        {"at a position", sound, kPlaceAt, -1, ""},
    };
    for (const Row& row : rows) {
        // A new capture for each row, so that messages do not carry over from one row to the next.
        KvalLogCapture log;
        SoundPlayParams params;
        params.SoundIndex = row.Sound;
        params.Placement = row.Placement;
        params.EmitterIndex = row.Emitter;
        const AudioPlayRequest request = AudioPlayRequest::FromParams(params);
        // A request is invalid when the text is null or not empty; only the empty text stands for
        // a valid one.
        EXPECT_EQ(request.IsInvalid(), row.Text == nullptr || *row.Text != '\0') << row.What;
        if (row.Text && *row.Text) {
            EXPECT_EQ(log.Lines(), std::vector<std::string>{row.Text}) << row.What;
        } else {
            EXPECT_TRUE(log.Lines().empty()) << row.What;
        }
    }
}

struct SourceReadBack {
    float MaxDistance;
    int32_t Relative;
    float Position[3];
    float Reference;
    float Rolloff;
    int32_t Model;
};

// Reads the settings back from the source and not from the voice, so it shows what really arrived
// there. The position is copied out of the source object with the same name, and it stays zero if
// none matches.
SourceReadBack ReadBack(const AudioNoise* voice)
{
    SourceReadBack out{};
    const uint32_t name = voice->SourceName();
    kvalGetSourcef(name, AL_MAX_DISTANCE, &out.MaxDistance);
    kvalGetSourcei(name, AL_SOURCE_RELATIVE, &out.Relative);
    kvalGetSourcef(name, AL_REFERENCE_DISTANCE, &out.Reference);
    kvalGetSourcef(name, AL_ROLLOFF_FACTOR, &out.Rolloff);
    kvalGetSourcei(name, AL_DISTANCE_MODEL, &out.Model);
    for (ALsource* source : KVAL_State().CurrentContext->Sources) {
        if (source->Name == name) {
            std::copy(source->Location, source->Location + 3, out.Position);
        }
    }
    return out;
}

TEST_F(VoiceTest, EachPlacementSetsItsSource)
{
    // Model 3 is the linear one, which the positioned voice must carry further down.
    KVAL_State().FalloffModel = 3;
    const int32_t sound = AddTone(48000);
    auto* emitter = new AudioEmitter();
    emitter->Active = true;
    emitter->Position[0] = 7.0f;
    emitter->MaxDistance = 500.0f;
    emitter->ReferenceDistance = 20.0f;
    emitter->FalloffFactor = 2.0f;
    KVAL_State().Emitters.push_back(emitter);

    SoundPlayParams at;
    at.SoundIndex = sound;
    at.Placement = kPlaceAt;
    at.X = 1.0;
    at.Y = 2.0;
    at.Z = 3.0;
    at.ReferenceDistance = 10.0;
    at.MaxDistance = 300.0;
    at.FalloffFactor = 0.5;
    AudioNoise* placed = Voice(Audio_PlaySoundInternal(AudioPlayRequest::FromParams(at)));
    ASSERT_NE(placed, nullptr);
    SourceReadBack read = ReadBack(placed);
    EXPECT_EQ(read.MaxDistance, 300.0f);
    // Position, distances and falloff come from the request for a sound placed at a point.
    EXPECT_EQ(read.Relative, 0);
    EXPECT_EQ(read.Position[2], 3.0f);
    EXPECT_EQ(read.Reference, 10.0f);
    EXPECT_EQ(read.Rolloff, 0.5f);
    EXPECT_EQ(uint32_t(read.Model), AL_LINEAR_DISTANCE);
    Audio_StopSoundNoise(placed, true);

    // The same slot plays a sound without placement: full gain whatever the slot's last model was.
    SoundPlayParams none = at;
    none.Placement = kPlaceNone;
    AudioNoise* plain = Voice(Audio_PlaySoundInternal(AudioPlayRequest::FromParams(none)));
    ASSERT_EQ(plain, placed);
    read = ReadBack(plain);
    EXPECT_EQ(read.MaxDistance, 100000.0f);
    EXPECT_EQ(read.Relative, 1);
    EXPECT_EQ(read.Position[2], 0.0f);
    EXPECT_EQ(uint32_t(read.Model), AL_NONE);

    SoundPlayParams on = at;
    on.Placement = kPlaceOnEmitter;
    on.EmitterIndex = 0;
    AudioNoise* emitted = Voice(Audio_PlaySoundInternal(AudioPlayRequest::FromParams(on)));
    ASSERT_NE(emitted, nullptr);
    read = ReadBack(emitted);
    // The request still asks for a maximum of 300, a reference of 10 and a falloff of 0.5, but on
    // an emitter the emitter's own 500, 20 and 2 win.
    EXPECT_EQ(read.MaxDistance, 500.0f);
    EXPECT_EQ(read.Position[0], 7.0f);
    EXPECT_EQ(read.Reference, 20.0f);
    EXPECT_EQ(read.Rolloff, 2.0f);
    // The emitter lists its voice, so later changes to the emitter can reach it.
    EXPECT_EQ(emitter->GetVoices().size(), 1u);
}

TEST_F(VoiceTest, PitchClampsAndTheirMessages)
{
    struct Row {
        const char* What;
        int32_t Type;
        float Pitch;
        // Sounds in memory are held between 1/256 and 256, and compressed ones at no more than 4.
        // A pitch of 5 is therefore kept for the first kind and cut to 4 for the second, with an
        // extra note.
        float Expected;
        int Warnings;
        int Notes;
    };
    const Row rows[] = {
        {"in memory 1.5", 0, 1.5f, 1.5f, 0, 0},
        {"tiny", 0, 0.001f, 1.0f / 256.0f, 1, 0},
        {"in memory 5", 0, 5.0f, 5.0f, 0, 0},
        {"in memory 300", 0, 300.0f, 256.0f, 1, 0},
        {"compressed 5", 102, 5.0f, 4.0f, 1, 1},
    };
    for (const Row& row : rows) {
        const int32_t sound = row.Type == 0 ? AddTone(480) : AddSound(std::string(64, 'x'), row.Type);
        // The voice is made by hand and never joins the pool, so it has to be deleted at the end
        // of the row.
        auto* voice = new AudioNoise();
        voice->SoundId = sound;
        voice->Pitch = row.Pitch;
        KvalLogCapture log;
        EXPECT_FLOAT_EQ(voice->GetPitch(), row.Expected) << row.What;
        int warnings = 0;
        for (const std::string& line : log.Lines()) {
            // A search limited to position 0 tests for a prefix, as the clipped value follows it;
            // each match adds 1.
            warnings += line.rfind("Warning: Source pitch was clipped to ", 0) == 0;
        }
        EXPECT_EQ(warnings, row.Warnings) << row.What;
        EXPECT_EQ(log.Count("Note: Compressed sounds have a lower pitch limit than uncompressed sounds\n"), row.Notes)
            << row.What;
        delete voice;
    }
}

TEST_F(VoiceTest, LoopPointsClipWithTheirWarnings)
{
    // 72000 frames at 48 kHz last 1.5 s, the limit for both loop points.
    const int32_t sound = AddTone(72000);  // 1.5 s
    AudioNoise* voice = Voice(Play(sound));
    ASSERT_NE(voice, nullptr);
    struct Row {
        const char* What;
        bool End;
        double Request;
        double Stored;
        const char* Warning;
    };
    // The rows share one voice and build on each other. The start clipped to 1.5 in the third row
    // is what makes an end of 1.0 too early in the fourth, so their order must not change.
    const Row rows[] = {
        {"end past the duration", true, 2.0, 1.5,
         "Warning: Loop end (2.000000) was clipped to 1.500000 as it cannot be greater than the duration\n"},
        {"negative start", false, -1.0, 0.0,
         "Warning: Loop start was clipped to 0.000000 as it cannot be negative (-1.000000)\n"},
        {"start past the end", false, 1.7, 1.5,
         "Warning: Loop start (1.700000) was clipped to 1.500000 as it cannot be greater than the loop end "
         "(1.500000)\n"},
        {"end before the start", true, 1.0, 1.5,
         "Warning: Loop end (1.000000) was clipped to 1.500000 as it cannot be less than the loop start "
         "(1.500000)\n"},
        {"end 0 means the sound's end", true, 0.0, 0.0, nullptr},
    };
    for (const Row& row : rows) {
        KvalLogCapture log;
        if (row.End) {
            voice->SetLoopEnd(row.Request);
            EXPECT_DOUBLE_EQ(voice->GetLoopEnd(), row.Stored) << row.What;
        } else {
            voice->SetLoopStart(row.Request);
            EXPECT_DOUBLE_EQ(voice->GetLoopStart(), row.Stored) << row.What;
        }
        EXPECT_EQ(log.Lines(), row.Warning ? std::vector<std::string>{row.Warning} : std::vector<std::string>{})
            << row.What;
    }
    // The stored end is 0 after the last row, which reads as the end of the sound, and that is
    // 1.5.
    EXPECT_DOUBLE_EQ(voice->GetEffectiveLoopEnd(), 1.5);

    SoundAsset* asset = Sound(AddTone(480));
    // A negative duration means that it is not known yet. There is then nothing to clip against,
    // so the loop end becomes 0, with a warning.
    asset->Duration = -1.0;
    KvalLogCapture log;
    asset->SetLoopEnd(0.5);
    EXPECT_EQ(asset->GetLoopEnd(), 0.0);
    EXPECT_EQ(log.Count("Warning: Asset duration is not currently known - using 0.000000\n"), 1);
    EXPECT_EQ(asset->GetEffectiveLoopEnd(), 0.0);
}

TEST_F(VoiceTest, MovingAnEmitterToAnotherBusReroutesItsPlayingVoices)
{
    const int32_t sound = AddTone(48000);
    auto* emitter = new AudioEmitter();
    emitter->Active = true;
    KVAL_State().Emitters.push_back(emitter);
    EXPECT_EQ(emitter->GetBus(), Mixer->GetMainBus());
    SoundPlayParams on;
    on.SoundIndex = sound;
    on.Placement = kPlaceOnEmitter;
    on.EmitterIndex = 0;
    AudioNoise* voice = Voice(Audio_PlaySoundInternal(AudioPlayRequest::FromParams(on)));
    ASSERT_NE(voice, nullptr);
    // CreateBus returns a handle, and the bus itself has to be looked up with it.
    MixBus* bus = Mixer->FindBus(Mixer->CreateBus());
    // The voice is already playing, so the move must reach its source as well as the emitter.
    Mixer->SetEmitterBus(emitter, bus);
    ALsource* source = nullptr;
    for (ALsource* listed : Context->Sources) {
        // Sources are matched by name, and the pointer keeps its value whenever a listed source is
        // another one.
        source = listed->Name == voice->SourceName() ? listed : source;
    }
    ASSERT_NE(source, nullptr);
    EXPECT_EQ(source->Bus, bus);
    EXPECT_EQ(bus->GetEmitters(), std::vector<AudioEmitter*>{emitter});
    EXPECT_TRUE(Mixer->GetMainBus()->GetEmitters().empty());
    // A freed bus sends the emitter back to the main bus, so a new voice is not routed to freed memory.
    Mixer->DestroyBus(bus);
    EXPECT_EQ(emitter->GetBus(), Mixer->GetMainBus());

    // Reuse of the slot: the defaults again, and a voice still on it no longer follows its gain.
    emitter->MaxDistance = 9.0f;
    emitter->Reset();
    EXPECT_EQ(emitter->MaxDistance, 100000.0f);
    EXPECT_EQ(emitter->ReferenceDistance, 100.0f);
    // Reset cuts the link from both sides: the voice forgets its emitter and the emitter's list is
    // emptied, so neither points to the other afterwards.
    EXPECT_EQ(voice->Emitter, nullptr);
    EXPECT_TRUE(emitter->GetVoices().empty());
}

TEST_F(VoiceTest, LookupsByHandle)
{
    const int32_t sound = AddTone(480);
    AddTone(480);
    EXPECT_EQ(Audio_FindSoundAsset(-1), nullptr);
    EXPECT_EQ(Audio_FindSoundAsset(1), KVAL_State().SoundTables[0][1]);
    // This index lies outside the first table, and its remainder of 1 must not lead back to the
    // tone stored there.
    EXPECT_EQ(Audio_FindSoundAsset(100000 + 1), nullptr);
    // A voice handle is no sound, however its remainder reads.
    EXPECT_EQ(Audio_FindSoundAsset(400001), nullptr);
    const int32_t id = Play(sound);
    AudioNoise* voice = Voice(id);
    ASSERT_NE(voice, nullptr);
    EXPECT_EQ(Audio_FindNoiseForSound(sound), voice);
    Audio_StopSoundNoise(voice, true);
    // A stopped voice is no longer found by its handle, although the search by sound still returns
    // it.
    EXPECT_EQ(Audio_FindNoiseById(id), nullptr);
    EXPECT_EQ(Audio_FindNoiseForSound(sound), voice);  // inactive voices still count
}

TEST_F(VoiceTest, FalloffModelsAndQueuePoolSizes)
{
    const uint32_t models[] = {AL_NONE, 0xD001, 0xD002, 0xD003, 0xD004, 0xD005, 0xD006, 0xD007, 0xD008};
    for (int32_t model = 0; model < 9; ++model) {
        KVAL_State().FalloffModel = model;
        // The function returns a signed value because -1 stands for an unknown model, hence the
        // cast.
        EXPECT_EQ(uint32_t(Audio_GetFalloffModelAL()), models[model]) << model;
    }
    KvalLogCapture log;
    KVAL_State().FalloffModel = 9;
    EXPECT_EQ(Audio_GetFalloffModelAL(), -1);
    EXPECT_EQ(log.Count("Audio falloff is an unknown model\n"), 1);
    KVAL_State().FalloffModel = 0;
    // The pool takes half of the limit, rounded down, but at least 32 and never more than the
    // limit itself. So 31 stays 31, 63 is raised from 31 to 32, 128 gives 64 and 201 gives 100.
    const uint64_t limits[][2] = {{0, 0}, {31, 31}, {32, 32}, {63, 32}, {64, 32}, {65, 32}, {128, 64}, {201, 100}};
    for (const auto& row : limits) {
        EXPECT_EQ(AudioEngine_QueuePoolSize(row[0]), row[1]) << row[0];
    }
}

TEST_F(VoiceTest, ListenerGainIsSetAtOnceAndItsPlaceEveryUpdate)
{
    AudioListener listener;
    listener.SetGain(0.5f);
    // The gain skips the update and reaches the context with the call itself, unlike the position
    // set next.
    EXPECT_EQ(Context->Listener.Gain, 0.5f);
    listener.SetPosition(1.0f, 2.0f, 3.0f);
    listener.SetOrientation(0.0f, 0.0f, -1.0f, 0.0f, 1.0f, 0.0f);
    EXPECT_EQ(Context->Listener.Position[0], 0.0f);  // stored only, until the update
    listener.Update();
    EXPECT_EQ(Context->Listener.Position[2], 3.0f);
    EXPECT_EQ(Context->Listener.At[2], -1.0f);
    // Every update pushes the values again, changed or not.
    Context->Listener.Position[2] = 9.0f;
    listener.Update();
    EXPECT_EQ(Context->Listener.Position[2], 3.0f);
}

TEST_F(VoiceTest, VoiceGainIsTheProductOfItsRamps)
{
    const int32_t sound = AddTone(48000);
    AudioNoise* voice = Voice(Play(sound));
    ASSERT_NE(voice, nullptr);
    Sound(sound)->Gain.Init(0.5f);
    // A time of 0 sets the gain without a ramp. The sound's own 0.5 and the voice's 0.5 multiply
    // to 0.25.
    voice->SetGain(0.5f, 0.0);
    EXPECT_FLOAT_EQ(voice->GetGain(), 0.25f);
    // The source ramps to the requested gain from its next mix.
    for (ALsource* source : Context->Sources) {
        if (source->Name == voice->SourceName()) {
            EXPECT_FLOAT_EQ(source->TargetGain, 0.25f);
        }
    }
    // A negative gain is raised to 0. With a time given, the ramp is put on the list of running
    // ramps and reports its target at once.
    voice->SetGain(-3.0f, 100.0);
    EXPECT_TRUE(voice->Gain.IsListed());
    EXPECT_EQ(voice->Gain.GetTarget(), 0.0f);
}

TEST_F(VoiceTest, PlayedQueueBuffersFreeTheirBufferSoundsAndReportEvents)
{
    KVALState& state = KVAL_State();
    const std::vector<int16_t> samples(64, 1000);
    for (int32_t i = 0; i < 2; ++i) {
        // Each piece is 64 mono frames of 16 bits, 128 bytes in all. The ids 70 and 71 are what
        // the events report, and they differ from the places in the table.
        auto* piece = new SoundAsset();
        piece->BufferName = int32_t(kvalCreateBufferFromPCM(samples.data(), 128, 1, 16, 48000.0f));
        piece->EngineBufferId = 70 + i;
        state.SoundTables[1].push_back(piece);
    }
    auto* queue = new SoundAsset();
    queue->IsQueue = true;
    queue->QueueEvents = true;
    state.SoundTables[2].push_back(queue);
    const int32_t queueId = KVAL_QUEUE_BASE;
    AudioNoise* voice = Audio_GetSoundSourceToPlay(queueId, 1.0f);
    ASSERT_NE(voice, nullptr);
    // The voice is prepared before the buffers are queued on its source and started afterwards, so
    // it starts with both buffers waiting.
    voice->Init(AudioPlayRequest::ForSound(queueId, 1.0f, false));
    const uint32_t names[2] = {uint32_t(state.SoundTables[1][0]->BufferName),
                               uint32_t(state.SoundTables[1][1]->BufferName)};
    kvalSourceQueueBuffers(voice->SourceName(), 2, names);
    ASSERT_TRUE(Audio_StartSoundNoise(queue, voice));
    // A queue's voice stays its own while buffers wait on it.
    EXPECT_EQ(Audio_GetSoundSourceToPlay(queueId, 1.0f), nullptr);
    MixBlock(100);  // the first buffer played out
    // After 116 of the 128 frames the first buffer is finished and the second is not, so just one
    // event may come out.
    MixBlock(16);
    Audio_ReportQueueBuffers(voice, queueId, false);
    ASSERT_EQ(state.QueueEvents.size(), 1u);
    EXPECT_EQ(state.QueueEvents[0].QueueId, queueId);
    EXPECT_EQ(state.QueueEvents[0].BufferId, 70);
    EXPECT_FALSE(state.QueueEvents[0].Freed);
    // The entry is set to null and not erased, so the second piece keeps its index.
    EXPECT_EQ(state.SoundTables[1][0], nullptr);
    EXPECT_NE(state.SoundTables[1][1], nullptr);
    // No sound was added to the first table here, so index 0 has no name; the macro accepts null
    // on both sides.
    EXPECT_STREQ(Audio_GetSoundName(0), nullptr);
}

}  // namespace
