// The audio library's start, per-frame passes, end and the voice pool's rebuild.
#include "KVAL/src/KVAL_Lifecycle.h"

#include "KVAL/src/AudioEmitter.h"
#include "KVAL/src/AudioGroupManager.h"
#include "KVAL/src/Audio_Listener.h"
#include "KVAL/src/Audio_Main.h"
#include "KVAL/src/Audio_Noise.h"
#include "KVAL/src/BusGraph.h"
#include "KVAL/src/DebugSignal.h"
#include "KVAL/src/DecodeTaskManager.h"
#include "KVAL/src/DeviceChange.h"
#include "KVAL/src/GainRamp.h"
#include "KVAL/src/KVALPlatform.h"
#include "KVAL/src/KVALResult.h"
#include "KVAL/src/KVALState.h"
#include "KVAL/src/KVAL_Input.h"
#include "KVAL/src/KVAL_Sound.h"
#include "KVAL/src/PlaybackEndTracker.h"
#include "KVAL/src/SoundAsset.h"
#include "KVAL/src/SyncGroup.h"
#include "KVAL/src/RUZizeDO/ALCcontext.h"
#include "KVAL/src/RUZizeDO/ALCdevice_struct.h"
#include "KVAL/src/RUZizeDO/ALConstants.h"
#include "KVAL/src/RUZizeDO/Kvalc.h"
#include "KVAL/src/RUZizeDO/KvalSources.h"
#include "KVAL/src/RUZizeDO/WASAPIInitialiser.h"

#include <algorithm>
#include <vector>

namespace {

// The largest pool the mixer is meant to run: a script's count above it would allocate sources and
// voices without bound.
constexpr int32_t kMaxVoiceCount = 4096;

// The listener's place and facing at the start: the origin, looking along +z with +y up.
constexpr float kStartForward[3] = {0.0f, 0.0f, 1.0f};
constexpr float kStartUp[3] = {0.0f, 1.0f, 0.0f};

// Links into the voices about to be freed: queues' current voices and emitters' voice lists.
void DropVoiceLinks()
{
    KVALState& state = KVAL_State();
    // Table 2 holds the queues, the same index ReportQueues reads.
    for (SoundAsset* queue : state.SoundTables[2]) {
        if (queue) {
            queue->CurrentVoice = nullptr;
        }
    }
    for (AudioEmitter* emitter : state.Emitters) {
        if (!emitter) {
            continue;
        }
        // A copy, because RemoveVoice changes the emitter's own list while this loop runs.
        const std::vector<AudioNoise*> voices = emitter->GetVoices();
        for (AudioNoise* voice : voices) {
            if (voice) {
                emitter->RemoveVoice(voice);
            }
        }
    }
}

// DropVoiceLinks has to run first. After this, a pointer kept by a queue or an emitter would lead
// to a deleted voice.
void FreeVoices()
{
    KVALState& state = KVAL_State();
    for (AudioNoise* voice : state.Voices) {
        delete voice;
    }
    state.Voices.clear();
}

void FreeSoundTables()
{
    for (std::vector<SoundAsset*>& table : KVAL_State().SoundTables) {
        for (SoundAsset* sound : table) {
            delete sound;
        }
        table.clear();
    }
}

void FreeEmitters()
{
    std::vector<AudioEmitter*>& emitters = KVAL_State().Emitters;
    for (AudioEmitter* emitter : emitters) {
        delete emitter;
    }
    emitters.clear();
}

void SetDistanceModel(uint32_t model)
{
    kvalDistanceModel(model);
    KVAL_CHECK_AL_ERROR("Setting distance model");
}

void StartListener()
{
    AudioListener* listener = KVAL_State().Listener;
    if (!listener) {
        // The failure goes no further than this call: nothing is returned, and KVAL_Init still
        // ends with OK.
        KVAL_Fail(KVALMessage::ListenerNotInitialised);
        return;
    }
    listener->SetPosition(0.0f, 0.0f, 0.0f);
    listener->SetOrientation(kStartForward[0], kStartForward[1], kStartForward[2], kStartUp[0], kStartUp[1],
                             kStartUp[2]);
}

// Marks group 0 as loaded without going through KVAL_GroupLoad, so no file image is involved.
// Without a manager or a group 0 it does nothing.
void LoadGroupZero()
{
    AudioGroupManager* groups = KVAL_State().Groups;
    AudioGroup* group = groups ? groups->Find(0) : nullptr;
    if (!group) {
        return;
    }
    Audio_PrepareGroup(0);
    group->SetState(AudioGroupState::Loaded);
}

void TellMixerTheFormat(const ALCdevice_struct* device)
{
    if (BusGraph* mixer = KVAL_State().Mixer) {
        mixer->OnDeviceFormatChanged(DeviceFormat{device->Frequency, device->NumChan});
    }
}

// Exchanges the device under the existing context, so the context and the sources in it are kept.
// Without a context or a device there is nothing to exchange.
void ReopenOutput()
{
    ALCcontext* context = KVAL_State().CurrentContext;
    ALCdevice_struct* old = context ? kvalcGetContextsDevice(context) : nullptr;
    if (!old) {
        return;
    }
    kvalcCloseDevice(old);
    // The context must not point at the closed device while the next one is being opened.
    kvalcSetContextsDevice(context, nullptr);
    ALCdevice_struct* fresh = kvalcOpenDevice();
    kvalcSetContextsDevice(context, fresh);
    // The new device may run at another rate or with other channels, and the mixer learns of it
    // here.
    TellMixerTheFormat(fresh);
}

// The caller has to make sure that the engine exists. Taking the finished tasks hands them to this
// loop, and they are freed when it ends, whether they failed or not.
void EndFailedTasks()
{
    KVALState& state = KVAL_State();
    for (const std::unique_ptr<DecodeTask>& task : state.Engine->GetDecoder().TakeFinished()) {
        if (task->GetState() != DecodeState::Failed) {
            continue;
        }
        const std::string message = task->GetError();
        KVAL_Log(KVAL_LOG_ERROR, "Error: %s", message.c_str());
        AudioNoise* voice = Audio_FindNoiseById(task->GetVoiceId());
        // The voice can be gone by the time its task is reported. The failure is then logged and
        // nothing is left to stop.
        if (!voice) {
            continue;
        }
        // The tracker forgets this source and voice before the voice is released, so a voice that
        // failed is not left waiting for its playback to end.
        if (state.EndTracker) {
            state.EndTracker->Drop(voice->SourceIndex, voice->VoiceId);
        }
        kvalSourceStop(voice->SourceName());
        KVAL_CHECK_AL_ERROR("Stopping source");
        voice->Release();
    }
}

void PushVoiceGains()
{
    for (AudioNoise* voice : KVAL_State().Voices) {
        // A stopping voice is left out, so this pass does not overwrite the gain its source has
        // while it stops.
        if (voice->Active && !voice->Stopping) {
            kvalSourcef(voice->SourceName(), AL_GAIN, voice->GetGain());
        }
    }
    // Once per pass: the device keeps the last error until it is read.
    KVAL_CHECK_AL_ERROR("Setting source gain");
}

// Carries the places stored in the emitters over to the device, which is why a new position is
// heard from the next tick on. Inactive emitters are skipped, and an emitter's list may contain
// null voices.
void PushEmitterPlaces()
{
    for (const AudioEmitter* emitter : KVAL_State().Emitters) {
        if (!emitter || !emitter->Active) {
            continue;
        }
        for (const AudioNoise* voice : emitter->GetVoices()) {
            if (!voice) {
                continue;
            }
            const uint32_t source = voice->SourceName();
            kvalSource3f(source, AL_POSITION, emitter->Position[0], emitter->Position[1], emitter->Position[2]);
            kvalSource3f(source, AL_VELOCITY, emitter->Velocity[0], emitter->Velocity[1], emitter->Velocity[2]);
        }
    }
    // Once per pass, as for the gains: these two parameters are always known, so nothing is lost.
    KVAL_CHECK_AL_ERROR("Setting source position and velocity");
}

void ReportQueues()
{
    const std::vector<SoundAsset*>& queues = KVAL_State().SoundTables[2];
    for (size_t slot = 0; slot < queues.size(); ++slot) {
        if (!queues[slot]) {
            continue;
        }
        const int32_t queueId = KVAL_QUEUE_BASE + int32_t(slot);
        AudioNoise* player = nullptr;
        for (AudioNoise* voice : KVAL_State().Voices) {
            // The first voice with the queue's id that is not stopping counts as its player. With
            // none, null is passed on, so a queue that does not play is reported as well.
            if (!voice->Stopping && voice->SoundId == queueId) {
                player = voice;
                break;
            }
        }
        Audio_ReportQueueBuffers(player, queueId, false);
    }
}

}  // namespace

int KVAL_Init()
{
    KVALState& state = KVAL_State();
    // The output device finds the system's endpoint through the initialiser (COM and the enumerator).
    WasapiInitialiser_Start();
    ALCdevice_struct* device = kvalcOpenDevice();
    // Creating the sources and setting the distance model further down need a current context, so
    // the device and context come first.
    kvalcMakeContextCurrent(kvalcCreateContext(device));
    if (!state.Engine) {
        state.Engine = new AudioEngine();
    }
    // The engine, mixer, listener and end tracker are made only when missing. A new mixer is told
    // the device's format at once, as ReopenOutput does so only after a change.
    if (!state.Mixer) {
        state.Mixer = new BusGraph();
        TellMixerTheFormat(device);
    }
    if (!state.Listener) {
        state.Listener = new AudioListener();
    }
    // The limit and the number of sources have to match; KVAL_EngineSetNumVoices compares a later
    // request with this limit to decide whether to rebuild.
    state.Engine->SetVoiceLimit(kDefaultVoiceLimit);
    Audio_CreateSources(int32_t(kDefaultVoiceLimit));
    SetDistanceModel(AL_INVERSE_DISTANCE);
    StartListener();
    LoadGroupZero();
    if (!state.EndTracker) {
        state.EndTracker = new PlaybackEndTracker();
    }
    return KVAL_RESULT_OK;
}

// Takes things down from their users to what they use: first whatever plays or records, then the
// links between objects, then device, sources and context, and at last the objects themselves.
// Deleted singletons are set to null so that a later KVAL_Init makes them again.
int KVAL_Quit()
{
    KVALState& state = KVAL_State();
    SyncGroup_StopAll();
    KVAL_SoundStopAll(true);
    KVAL_InputStopAll();
    // Queues and emitters outlive this point but must no longer refer to the voices.
    DropVoiceLinks();
    ALCcontext* context = state.CurrentContext;
    // The device is closed before the sources are deleted, so they are not taken from under a
    // running output. The context's pointer is cleared with it.
    if (ALCdevice_struct* device = context ? kvalcGetContextsDevice(context) : nullptr) {
        kvalcCloseDevice(device);
        kvalcSetContextsDevice(context, nullptr);
    }
    Audio_DeleteSources();
    SyncGroup_FreeAll();
    delete state.Engine;
    state.Engine = nullptr;
    if (context) {
        // The context stops being the current one before it is destroyed, so the state does not
        // keep a pointer to it. The local copy taken above is what gets destroyed.
        kvalcMakeContextCurrent(nullptr);
        kvalcDestroyContext(context);
    }
    delete state.Listener;
    state.Listener = nullptr;
    // The groups go before the sound tables because their member lists point to the assets.
    delete state.Groups;
    state.Groups = nullptr;
    FreeEmitters();
    FreeSoundTables();
    state.SoundNames.clear();
    state.SoundNameSlots.clear();
    state.QueueEvents.clear();
    FreeVoices();
    delete state.Mixer;
    state.Mixer = nullptr;
    delete state.EndTracker;
    state.EndTracker = nullptr;
    KVAL_DebugSignalFree();
    // Ended after the device is closed, since the device reaches the system's endpoint through the
    // initialiser.
    WasapiInitialiser_End();
    // Zero means not started: the first tick after another KVAL_Init takes a new start time.
    state.StartTime = 0;
    return KVAL_RESULT_OK;
}

// The order matters: the device is settled first, then ended and stopped voices are cleared away,
// then groups, listener and ramps move on, and only then are gains, places and queue reports sent
// out from the updated values.
int KVAL_Tick()
{
    KVALState& state = KVAL_State();
    // Only an engine that exists and is unavailable skips the tick. Without an engine the pass
    // still runs, and just the check for failed tasks is left out.
    if (state.Engine && !state.Engine->IsAvailable()) {
        return KVAL_RESULT_OK;
    }
    if (Audio_ConsumeDeviceChange()) {
        ReopenOutput();
    }
    // Ended playbacks are resolved before the stopped voices are released, while the voices they
    // belong to are still in place.
    if (state.EndTracker) {
        state.EndTracker->Resolve();
    }
    Audio_ReleaseStoppedVoices();
    SyncGroup_TickAll();
    const int64_t now = Audio_NowNanoseconds();
    if (state.StartTime == 0) {
        state.StartTime = now;
    }
    state.TickTime = now;
    if (state.Groups) {
        state.Groups->Tick();
    }
    if (state.Listener) {
        state.Listener->Update();
    }
    if (state.Engine) {
        EndFailedTasks();
    }
    // The ramps advance before the gains are sent; the other way round the device would be one
    // tick behind.
    GainRamp::UpdateAll();
    PushVoiceGains();
    PushEmitterPlaces();
    ReportQueues();
    return KVAL_RESULT_OK;
}

// Does none of the tick's work: it just wakes the decoder, so decoding can go on between two
// ticks.
int KVAL_SubTick()
{
    AudioEngine* engine = KVAL_State().Engine;
    if (engine && engine->IsAvailable()) {
        engine->GetDecoder().Wake();
    }
    return KVAL_RESULT_OK;
}

int KVAL_EngineSetNumVoices(int32_t count)
{
    KVALState& state = KVAL_State();
    // A request for -5 becomes 0, and one for 5000 becomes 4096 with a warning.
    int32_t wanted = std::max(count, 0);
    if (wanted > kMaxVoiceCount) {
        KVAL_Log(KVAL_LOG_WARNING, "Audio channel count %d is above the largest pool, %d used\n", wanted, kMaxVoiceCount);
        wanted = kMaxVoiceCount;
    }
    // An unchanged count returns before anything is stopped, so asking for it again does not cut
    // off what is playing. Without an engine there is no limit to compare with, and the pool is
    // rebuilt.
    if (state.Engine && uint64_t(wanted) == state.Engine->GetVoiceLimit()) {
        return KVAL_RESULT_OK;
    }
    KVAL_Log(KVAL_LOG_INFO, "Setting audio channel count to %d\n", wanted);
    SyncGroup_StopAll();
    KVAL_SoundStopAll(true);
    // The links go before the voices are freed below, and the voices are stopped before their
    // sources are deleted.
    DropVoiceLinks();
    if (state.Engine) {
        state.Engine->SetVoiceLimit(uint64_t(wanted));
    }
    Audio_DeleteSources();
    FreeVoices();
    if (state.EndTracker) {
        // Ends still waiting belong to voices that have just been freed. They are flushed and read
        // off by the empty loop, so that none is taken later for a voice of the new pool.
        state.EndTracker->FlushAll();
        PlaybackEndRecord dropped;
        while (state.EndTracker->PopEnded(&dropped)) {
        }
    }
    Audio_CreateSources(wanted);
    // Only sources are made here. The voice list stays empty after a rebuild, and code that plays
    // a sound must not expect a voice per source to exist already.
    KVAL_ASSERT(state.Voices.empty());
    return KVAL_RESULT_OK;
}
