// Sync groups: tracks on linked sources that play, pause and stop together.
#include "KVAL/src/SyncGroup.h"

#include "KVAL/src/AudioPlayRequest.h"
#include "KVAL/src/Audio_Main.h"
#include "KVAL/src/Audio_Noise.h"
#include "KVAL/src/DecodeTask.h"
#include "KVAL/src/DecodeTaskManager.h"
#include "KVAL/src/KVALPlatform.h"
#include "KVAL/src/KVALResult.h"
#include "KVAL/src/KVALState.h"
#include "KVAL/src/PlaybackEndTracker.h"
#include "KVAL/src/SoundAsset.h"
#include "KVAL/src/RUZizeDO/ALConstants.h"
#include "KVAL/src/RUZizeDO/KvalBuffers.h"
#include "KVAL/src/RUZizeDO/KvalSources.h"

#include <limits>
#include <memory>

namespace {

// A group's tracks outrank every other request, so the group steals when the pool is full.
constexpr float kSyncPriority = std::numeric_limits<float>::max();

void Refuse(const char* text) { KVAL_Log(KVAL_LOG_ERROR, "%s", text); }

}  // namespace

// Tracks are fixed while the group runs, because m_Sources and m_StoppedNow are matched to
// m_Tracks by index.
void SyncGroup::AddSound(int32_t soundId)
{
    if (m_State != SyncGroupState::Stopped) {
        Refuse("Error: Cannot add assets to a sync group that isn't stopped\n");
        return;
    }
    m_Tracks.push_back({soundId, nullptr, -1});
    m_StoppedNow.push_back(false);
}

// Prepares one track but starts no sound: Play starts all the sources together once every track is
// ready. On false this track holds no voice, and Play gives back the earlier ones through
// AbandonStarted.
bool SyncGroup::StartTrack(Track& track)
{
    const AudioPlayRequest request = AudioPlayRequest::ForSound(track.SoundId, kSyncPriority, m_Loop);
    if (request.IsInvalid()) {
        Refuse("Error: Failed to play sync group - playback configuration was invalid\n");
        return false;
    }
    AudioNoise* voice = Audio_GetSoundSourceToPlay(track.SoundId, kSyncPriority);
    if (!voice) {
        Refuse("Error: Failed to play sync group - could not acquire voice for channel\n");
        return false;
    }
    SoundAsset* sound = request.Sound;
    voice->Streamed = sound->IsStreamedOrCompressed();
    voice->Init(request);
    voice->Active = true;
    track.Voice = voice;
    // Kept beside the pointer because a voice can later be handed to another sound; Tick compares
    // the two ids to notice that.
    track.VoiceId = voice->VoiceId;
    const uint32_t source = voice->SourceName();
    // Must come before the link below, which reads front(): the first track's source thus becomes
    // its own leader and each later one follows it.
    m_Sources.push_back(source);
    kvalSourcei(source, AL_SOURCE_SYNC_LEADER, int32_t(m_Sources.front()));
    KVAL_CHECK_AL_ERROR("Setting source sync leader");
    // Covers compressed sounds in memory as well as streams: neither has a finished buffer, so a
    // decode task has to supply the samples.
    if (voice->Streamed) {
        if (AudioEngine* engine = KVAL_State().Engine) {
            engine->GetDecoder().Submit(std::make_unique<DecodeTask>(sound, voice));
        }
    } else if (sound->BufferName > 0) {
        kvalBufferSetName(uint32_t(sound->BufferName), sound->Name.c_str());
        KVAL_CHECK_AL_ERROR("Setting source buffer name");
    }
    if (PlaybackEndTracker* tracker = KVAL_State().EndTracker) {
        tracker->Register(voice->SourceIndex, voice->VoiceId, track.SoundId);
    }
    return true;
}

// Undoes a Play that failed part-way. The failed track and those after it still have null voices,
// as Clear left them, and are skipped.
void SyncGroup::AbandonStarted()
{
    PlaybackEndTracker* tracker = KVAL_State().EndTracker;
    AudioEngine* engine = KVAL_State().Engine;
    for (Track& track : m_Tracks) {
        AudioNoise* voice = track.Voice;
        if (!voice) {
            continue;
        }
        kvalSourceStop(voice->SourceName());
        KVAL_CHECK_AL_ERROR("Stopping source");
        if (tracker) {
            // The tracker and the decoder identify the track by values read from the voice, so
            // both are told before Release gives the voice up.
            tracker->Drop(voice->SourceIndex, voice->VoiceId);
        }
        if (voice->Streamed && engine) {
            engine->GetDecoder().PostMessage(voice->VoiceId, DecodeMessage{kDecodeStop, 1.0});
        }
        voice->Release();
    }
    Clear();
}

void SyncGroup::Play()
{
    // A group that is still fading is cut off and restarted, while one that is playing or paused
    // is refused below.
    if (m_State == SyncGroupState::Stopping) {
        ForceStop();
    }
    if (m_State != SyncGroupState::Stopped) {
        Refuse("Error: Cannot play a sync group that isn't stopped\n");
        return;
    }
    if (m_Tracks.empty()) {
        Refuse("Error: Cannot play a sync group that contains no tracks\n");
        return;
    }
    // Every track is set up before any is played, so a failure on the third of three tracks leaves
    // no partial group sounding.
    for (Track& track : m_Tracks) {
        if (!StartTrack(track)) {
            AbandonStarted();
            return;
        }
    }
    kvalSourcePlayv(int32_t(m_Sources.size()), m_Sources.data());
    KVAL_CHECK_AL_ERROR("Playing sources");
    m_State = SyncGroupState::Playing;
}

void SyncGroup::Pause()
{
    if (m_State != SyncGroupState::Playing) {
        Refuse("Error: Cannot pause a sync group that isn't playing\n");
        return;
    }
    kvalSourcePausev(int32_t(m_Sources.size()), m_Sources.data());
    KVAL_CHECK_AL_ERROR("Pausing sources");
    m_State = SyncGroupState::Paused;
}

void SyncGroup::Resume()
{
    if (m_State != SyncGroupState::Paused) {
        Refuse("Error: Cannot resume a sync group that isn't paused\n");
        return;
    }
    kvalSourcePlayv(int32_t(m_Sources.size()), m_Sources.data());
    KVAL_CHECK_AL_ERROR("Playing sources");
    m_State = SyncGroupState::Playing;
}

// Called before the sources are stopped or faded, so the tracker has its marks before those
// sources end.
void SyncGroup::MarkStoppedWithTracker()
{
    PlaybackEndTracker* tracker = KVAL_State().EndTracker;
    for (const Track& track : m_Tracks) {
        if (tracker && track.Voice) {
            tracker->MarkStopped(track.Voice->SourceIndex);
        }
    }
}

// Asks for a fade and sorts the tracks by the answer: a source that stopped at once has its voice
// released here, the others keep theirs until Tick finds them gone. With flags true, false, true,
// two voices are released and the group goes to Stopping.
void SyncGroup::Stop()
{
    if (m_State != SyncGroupState::Playing && m_State != SyncGroupState::Paused) {
        Refuse("Error: Cannot stop a sync group that isn't playing\n");
        return;
    }
    MarkStoppedWithTracker();
    // One flag per source; the tracks that started hold the sources in order.
    std::unique_ptr<bool[]> stoppedNow(new bool[m_Sources.size() + 1]());
    kvalSourceStopFadev(int32_t(m_Sources.size()), m_Sources.data(), stoppedNow.get());
    KVAL_CHECK_AL_ERROR("Fading sources");
    bool allStopped = true;
    // Play pushed one source per track in track order, so index i means the same track in
    // m_Tracks, m_Sources, m_StoppedNow and the flags.
    for (size_t i = 0; i < m_Tracks.size() && i < m_Sources.size(); ++i) {
        m_StoppedNow[i] = stoppedNow[i];
        if (stoppedNow[i] && m_Tracks[i].Voice) {
            m_Tracks[i].Voice->Release();
        }
        allStopped = allStopped && stoppedNow[i];
    }
    if (allStopped) {
        Clear();
    } else {
        m_State = SyncGroupState::Stopping;
    }
}

void SyncGroup::ForceStop()
{
    if (m_State == SyncGroupState::Stopped) {
        Refuse("Error: Cannot force stop a sync group that is already stopped\n");
        return;
    }
    // A group in Stopping was already marked by Stop, so it is not marked again.
    if (m_State != SyncGroupState::Stopping) {
        MarkStoppedWithTracker();
    }
    kvalSourceStopv(int32_t(m_Sources.size()), m_Sources.data());
    KVAL_CHECK_AL_ERROR("Stopping sources");
    for (const Track& track : m_Tracks) {
        if (track.Voice) {
            track.Voice->Release();
        }
    }
    Clear();
}

float SyncGroup::GetPlaybackPosition() const
{
    // A fading group also reports 0, even though its sources may still be sounding.
    if ((m_State != SyncGroupState::Playing && m_State != SyncGroupState::Paused) || m_Sources.empty()) {
        return 0.0f;
    }
    float seconds = 0.0f;
    kvalGetSourcef(m_Sources.front(), AL_SEC_OFFSET, &seconds);
    KVAL_CHECK_AL_ERROR("Getting source offset");
    return seconds;
}

// This is how a group returns to Stopped after a fade or when its sounds simply run out. One live
// track is enough to keep it going.
void SyncGroup::Tick()
{
    if (m_State == SyncGroupState::Stopped) {
        return;
    }
    for (const Track& track : m_Tracks) {
        // A track counts as live only if its voice is active under the id it was started with. If
        // the track stored 7 and the voice now carries 12, the voice serves another sound and the
        // track is over.
        if (track.Voice && track.Voice->Active && track.Voice->VoiceId == track.VoiceId) {
            return;
        }
    }
    Clear();
}

// Drops the links to voices and sources but keeps the sound ids, so the same group can be played
// again. It releases no voice; callers that still hold voices must do that first.
void SyncGroup::Clear()
{
    for (Track& track : m_Tracks) {
        track.Voice = nullptr;
        track.VoiceId = -1;
    }
    m_StoppedNow.assign(m_Tracks.size(), false);
    m_Sources.clear();
    m_State = SyncGroupState::Stopped;
}

int32_t SyncGroup_Create(bool loop)
{
    AudioEngine* engine = KVAL_State().Engine;
    if (!engine) {
        return -1;
    }
    std::vector<SyncGroup*>& groups = engine->GetSyncGroups();
    // Slots are reused and never shifted, so the index of a living group stays valid. After
    // freeing 1 out of 0, 1 and 2, the next group gets 1, and an old copy of that index then
    // refers to the new group.
    for (size_t index = 0; index < groups.size(); ++index) {
        if (!groups[index]) {
            groups[index] = new SyncGroup(loop);
            return int32_t(index);
        }
    }
    groups.push_back(new SyncGroup(loop));
    return int32_t(groups.size() - 1);
}

// Null can mean no engine, an index out of range or a slot whose group was freed, so callers have
// to test the result.
SyncGroup* SyncGroup_Get(int32_t index)
{
    AudioEngine* engine = KVAL_State().Engine;
    if (!engine || index < 0 || size_t(index) >= engine->GetSyncGroups().size()) {
        return nullptr;
    }
    return engine->GetSyncGroups()[size_t(index)];
}

void SyncGroup_Free(int32_t index)
{
    SyncGroup* group = SyncGroup_Get(index);
    if (!group) {
        return;
    }
    // A paused group still holds its voices, as a playing or fading one does.
    if (group->GetState() != SyncGroupState::Stopped) {
        // SyncGroup has no destructor that stops anything, so deleting a running group would leave
        // its voices claimed and its sources playing.
        group->ForceStop();
    }
    delete group;
    // Engine needs no test here, since SyncGroup_Get found the group through it.
    KVAL_State().Engine->GetSyncGroups()[size_t(index)] = nullptr;
}

void SyncGroup_TickAll()
{
    if (AudioEngine* engine = KVAL_State().Engine) {
        for (SyncGroup* group : engine->GetSyncGroups()) {
            if (group) {
                group->Tick();
            }
        }
    }
}

void SyncGroup_StopAll()
{
    if (AudioEngine* engine = KVAL_State().Engine) {
        for (SyncGroup* group : engine->GetSyncGroups()) {
            // The state test keeps ForceStop from logging a refusal for idle groups. The groups
            // stay in the table and can be played again.
            if (group && group->GetState() != SyncGroupState::Stopped) {
                group->ForceStop();
            }
        }
    }
}

void SyncGroup_PauseAll()
{
    if (AudioEngine* engine = KVAL_State().Engine) {
        for (SyncGroup* group : engine->GetSyncGroups()) {
            if (group && group->GetState() == SyncGroupState::Playing) {
                group->Pause();
            }
        }
    }
}

void SyncGroup_ResumeAll()
{
    if (AudioEngine* engine = KVAL_State().Engine) {
        for (SyncGroup* group : engine->GetSyncGroups()) {
            // Makes no distinction between groups paused by SyncGroup_PauseAll and groups paused
            // one by one.
            if (group && group->GetState() == SyncGroupState::Paused) {
                group->Resume();
            }
        }
    }
}

void SyncGroup_FreeAll()
{
    AudioEngine* engine = KVAL_State().Engine;
    if (!engine) {
        return;
    }
    // SyncGroup_Free nulls a slot without erasing it, so the table keeps its size during the loop.
    // Clearing it afterwards makes the next group start again at index 0.
    for (int32_t index = 0; index < int32_t(engine->GetSyncGroups().size()); ++index) {
        SyncGroup_Free(index);
    }
    engine->GetSyncGroups().clear();
}
