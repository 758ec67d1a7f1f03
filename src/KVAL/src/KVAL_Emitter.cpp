// Emitter and listener operations of the library's face.
#include "KVAL/src/KVAL_Emitter.h"

#include "KVAL/src/AudioEmitter.h"
#include "KVAL/src/Audio_Listener.h"
#include "KVAL/src/Audio_Main.h"
#include "KVAL/src/Audio_Noise.h"
#include "KVAL/src/BusGraph.h"
#include "KVAL/src/KVALResult.h"
#include "KVAL/src/KVALState.h"
#include "KVAL/src/KVAL_Sound.h"
#include "KVAL/src/MixBus.h"
#include "KVAL/src/RUZizeDO/ALConstants.h"
#include "KVAL/src/RUZizeDO/KvalSources.h"

#include <limits>
#include <vector>

namespace {

// The one listener's index, name and mask.
constexpr int32_t kListenerIndex = 0;
constexpr const char* kListenerName = "default";
// Used for KVAL_ListenerGetInfo alone; the mask that KVAL_ListenerSetGlobalMask changes is kept
// separately in the library's state.
constexpr int32_t kListenerMask = 1;

int NoEmitter() { return KVAL_Fail(KVALMessage::NoEmitter); }

// Runs act on every voice of the emitter that is active, not stopping and has a source.
template <typename Act>
void ForLiveVoices(AudioEmitter* emitter, Act act)
{
    // The source index is tested because act goes on to use the voice's source name. The walk runs
    // over the emitter's voices directly, so act must not add or remove any; KVAL_EmitterFree
    // collects ids first for that reason.
    for (AudioNoise* voice : emitter->GetVoices()) {
        if (voice && voice->Active && !voice->Stopping && voice->SourceIndex >= 0) {
            act(voice);
        }
    }
}

// Runs act on the active emitter of the index; the emitter text without one.
template <typename Act>
int WithEmitter(int32_t index, Act act)
{
    // The act has no return value, so once the emitter is found the result is KVAL_RESULT_OK.
    // Anything that can fail must be checked before this call.
    AudioEmitter* emitter = Audio_FindEmitter(index);
    if (!emitter) {
        return NoEmitter();
    }
    act(emitter);
    return KVAL_RESULT_OK;
}

// Runs act on the listener of the index: 2 without a listener, the listener text for another index.
template <typename Act>
int WithListener(int32_t index, Act act)
{
    // A missing listener is reported ahead of a wrong index, so index 5 before the start gives the
    // not-initialised error.
    AudioListener* listener = KVAL_State().Listener;
    if (!listener) {
        return KVAL_Fail(KVALMessage::ListenerNotInitialised);
    }
    if (index != kListenerIndex) {
        return KVAL_Fail(KVALMessage::NoListener);
    }
    act(listener);
    return KVAL_RESULT_OK;
}

void Copy3(const float* from, float* to)
{
    for (int i = 0; i < 3; ++i) {
        to[i] = from[i];
    }
}

}  // namespace

int KVAL_EmitterCreate(int32_t* out)
{
    if (!out) {
        return KVAL_ErrorNullParameter();
    }
    std::vector<AudioEmitter*>& emitters = KVAL_State().Emitters;
    // Freed emitters are used again, lowest index first, so the table grows only when none is
    // inactive. With 0 and 2 active and 1 freed, the new emitter is 1.
    for (size_t index = 0; index < emitters.size(); ++index) {
        if (emitters[index] && !emitters[index]->Active) {
            // Reset comes before the emitter is made active, so that the new user does not inherit
            // the settings of the previous one.
            emitters[index]->Reset();
            emitters[index]->Active = true;
            *out = int32_t(index);
            return KVAL_RESULT_OK;
        }
    }
    auto* emitter = new AudioEmitter();
    emitter->Active = true;
    emitters.push_back(emitter);
    *out = int32_t(emitters.size() - 1);
    return KVAL_RESULT_OK;
}

int KVAL_EmitterExists(int32_t emitter, bool* out)
{
    if (!out) {
        return KVAL_ErrorNullParameter();
    }
    *out = Audio_FindEmitter(emitter) != nullptr;
    return KVAL_RESULT_OK;
}

// Stops the emitter's voices, reroutes it to the main bus and marks it inactive. The object itself
// stays allocated and keeps its index, ready for KVAL_EmitterCreate to hand out again.
int KVAL_EmitterFree(int32_t emitter)
{
    return WithEmitter(emitter, [](AudioEmitter* found) {
        // The ids are gathered first because stopping a sound can change the list of voices being
        // walked.
        std::vector<int32_t> voiceIds;
        ForLiveVoices(found, [&](AudioNoise* voice) { voiceIds.push_back(voice->VoiceId); });
        for (const int32_t voiceId : voiceIds) {
            KVAL_SoundStop(voiceId);
        }
        // The main bus cannot be destroyed through KVAL_BusDestroy, so a freed emitter parked
        // there does not stay tied to a bus that may go away.
        if (BusGraph* graph = KVAL_State().Mixer) {
            graph->AttachToMainBus(found);
        }
        found->Active = false;
    });
}

int KVAL_EmitterGetBus(int32_t emitter, int32_t* out)
{
    if (!out) {
        return KVAL_ErrorNullParameter();
    }
    AudioEmitter* found = Audio_FindEmitter(emitter);
    if (!found) {
        return NoEmitter();
    }
    // An emitter can exist without a bus, and its id cannot be read then; this is reported as a
    // missing bus, not a missing emitter.
    if (!found->GetBus()) {
        return KVAL_Fail(KVALMessage::NoBus);
    }
    *out = int32_t(found->GetBus()->GetId());
    return KVAL_RESULT_OK;
}

int KVAL_EmitterGetGain(int32_t emitter, float* out)
{
    return WithEmitter(emitter, [&](AudioEmitter* found) { *out = found->Gain.Get(); });
}

int KVAL_EmitterGetListenerMask(int32_t emitter, int32_t* out)
{
    if (!out) {
        return KVAL_ErrorNullParameter();
    }
    return WithEmitter(emitter, [&](AudioEmitter* found) { *out = int32_t(found->ListenerMask); });
}

int KVAL_EmitterGetPitch(int32_t emitter, float* out)
{
    return WithEmitter(emitter, [&](AudioEmitter* found) { *out = found->Pitch; });
}

int KVAL_EmitterGetPosition(int32_t emitter, float* out)
{
    return WithEmitter(emitter, [&](AudioEmitter* found) { Copy3(found->Position, out); });
}

int KVAL_EmitterGetVelocity(int32_t emitter, float* out)
{
    return WithEmitter(emitter, [&](AudioEmitter* found) { Copy3(found->Velocity, out); });
}

// Checks the graph, then the bus, then the emitter, so when both handles are wrong the bus is the
// one reported.
int KVAL_EmitterSetBus(int32_t emitter, int32_t bus)
{
    BusGraph* graph = KVAL_State().Mixer;
    if (!graph) {
        return KVAL_Fail(KVALMessage::MixerNotInitialised);
    }
    MixBus* target = bus >= 0 ? graph->FindBus(uint32_t(bus)) : nullptr;
    if (!target) {
        return KVAL_Fail(KVALMessage::NoBus);
    }
    return WithEmitter(emitter, [&](AudioEmitter* found) {
        // Setting the bus the emitter already has is a success that leaves the graph untouched.
        if (found->GetBus() != target) {
            graph->SetEmitterBus(found, target);
        }
    });
}

// The distances are stored on the emitter and also sent to the sources of its live voices, since
// those already hold their own copies of the three values. The values are narrowed to float but
// not checked for range or order.
int KVAL_EmitterSetFalloff(int32_t emitter, double reference, double maximum, double factor)
{
    return WithEmitter(emitter, [&](AudioEmitter* found) {
        found->ReferenceDistance = float(reference);
        found->MaxDistance = float(maximum);
        found->FalloffFactor = float(factor);
        ForLiveVoices(found, [&](AudioNoise* voice) {
            const uint32_t source = voice->SourceName();
            kvalSourcef(source, AL_REFERENCE_DISTANCE, found->ReferenceDistance);
            KVAL_CHECK_AL_ERROR("Setting source reference distance");
            kvalSourcef(source, AL_MAX_DISTANCE, found->MaxDistance);
            KVAL_CHECK_AL_ERROR("Setting source max distance");
            kvalSourcef(source, AL_ROLLOFF_FACTOR, found->FalloffFactor);
            KVAL_CHECK_AL_ERROR("Setting source rolloff factor");
        });
    });
}

int KVAL_EmitterSetGain(int32_t emitter, double gain, int32_t milliseconds)
{
    return WithEmitter(emitter, [&](AudioEmitter* found) {
        // A negative gain becomes 0, and a negative time becomes 0 below: gain -0.5 over -20 ms
        // sets a target of 0 with no fade time.
        const float level = KVAL_AtLeast(float(gain), 0.0f);
        found->Gain.SetTarget(level, double(milliseconds > 0 ? milliseconds : 0));
        ForLiveVoices(found, [](AudioNoise* voice) {
            // The source is given the voice's own GetGain result, not the emitter's target level,
            // and the target must be set before this is read.
            kvalSourcef(voice->SourceName(), AL_GAIN, voice->GetGain());
            KVAL_CHECK_AL_ERROR("Setting source gain");
        });
    });
}

int KVAL_EmitterSetListenerMask(int32_t emitter, int32_t mask)
{
    return WithEmitter(emitter, [&](AudioEmitter* found) {
        // The cast keeps the bit pattern, so a mask of -1 sets all 32 bits.
        found->ListenerMask = uint32_t(mask);
        ForLiveVoices(found, [&](AudioNoise* voice) {
            // The voice's mask must be stored before GetListenerMask is called on the next line,
            // because that result is what the source receives.
            voice->ListenerMask = uint32_t(mask);
            kvalSourceSetListenerMask(voice->SourceName(), voice->GetListenerMask());
            KVAL_CHECK_AL_ERROR("Setting source listener mask");
        });
    });
}

int KVAL_EmitterSetPitch(int32_t emitter, double pitch)
{
    return WithEmitter(emitter, [&](AudioEmitter* found) {
        // The double floor rounds to 0 in single precision: 0 or less is stored as 0.
        const double floor = std::numeric_limits<double>::min();
        // The numeric limit is the smallest positive normal double, not the most negative one. A
        // pitch of 0.5 is kept, while -2 becomes 0. A NaN fails the comparison and so becomes 0
        // too.
        found->Pitch = float(pitch > floor ? pitch : floor);
        ForLiveVoices(found, [](AudioNoise* voice) {
            kvalSourcef(voice->SourceName(), AL_PITCH, voice->GetPitch());
            KVAL_CHECK_AL_ERROR("Setting source pitch");
        });
    });
}

// Stores the position on the emitter without writing to any source, unlike the falloff, gain, mask
// and pitch setters. The velocity setter works the same way.
int KVAL_EmitterSetPosition(int32_t emitter, double x, double y, double z)
{
    return WithEmitter(emitter, [&](AudioEmitter* found) {
        found->Position[0] = float(x);
        found->Position[1] = float(y);
        found->Position[2] = float(z);
    });
}

int KVAL_EmitterSetVelocity(int32_t emitter, double x, double y, double z)
{
    return WithEmitter(emitter, [&](AudioEmitter* found) {
        found->Velocity[0] = float(x);
        found->Velocity[1] = float(y);
        found->Velocity[2] = float(z);
    });
}

int KVAL_ListenerGetCount(int32_t* out)
{
    if (!out) {
        return KVAL_ErrorNullParameter();
    }
    *out = 1;
    return KVAL_RESULT_OK;
}

int KVAL_ListenerGetData(int32_t index, float* out)
{
    if (!out) {
        return KVAL_ErrorNullParameter();
    }
    // Fills 12 floats, so out must have room for them: position at 0 to 2, velocity at 3 to 5, and
    // the two orientation vectors at 6 to 8 and 9 to 11.
    return WithListener(index, [&](AudioListener* listener) {
        Copy3(listener->GetPosition(), out);
        Copy3(listener->GetVelocity(), out + 3);
        Copy3(listener->GetOrientation(), out + 6);
        Copy3(listener->GetOrientation() + 3, out + 9);
    });
}

int KVAL_ListenerGetGain(int32_t index, float* out)
{
    if (!out) {
        return KVAL_ErrorNullParameter();
    }
    return WithListener(index, [&](AudioListener* listener) { *out = listener->GetGain(); });
}

int KVAL_ListenerGetInfo(int32_t index, KVALListenerInfo* out)
{
    // The index is checked here and not through WithListener, because the answer is made from
    // constants and is available even before a listener exists.
    if (index != kListenerIndex) {
        return KVAL_Fail(KVALMessage::NoListener);
    }
    *out = {kListenerName, kListenerMask, kListenerIndex};
    return KVAL_RESULT_OK;
}

int KVAL_ListenerGetGlobalMask(int32_t* out)
{
    if (!out) {
        return KVAL_ErrorNullParameter();
    }
    *out = int32_t(KVAL_State().DefaultListenerMask);
    return KVAL_RESULT_OK;
}

int KVAL_ListenerSetGlobalMask(int32_t mask)
{
    // Replaces the default alone; masks already stored on emitters and voices are not rewritten
    // here.
    KVAL_State().DefaultListenerMask = uint32_t(mask);
    return KVAL_RESULT_OK;
}

int KVAL_ListenerSetGain(int32_t index, float gain)
{
    // A negative gain is raised to 0. There is no fade time, unlike KVAL_EmitterSetGain.
    return WithListener(index, [&](AudioListener* listener) { listener->SetGain(KVAL_AtLeast(gain, 0.0f)); });
}

int KVAL_ListenerSetOrientation(int32_t index, double fx, double fy, double fz, double ux, double uy, double uz)
{
    return WithListener(index, [&](AudioListener* listener) {
        // The first three values form one vector and the last three the other. They are narrowed
        // to float and passed on as given, with no normalising here.
        listener->SetOrientation(float(fx), float(fy), float(fz), float(ux), float(uy), float(uz));
    });
}

int KVAL_ListenerSetPosition(int32_t index, double x, double y, double z)
{
    // Single precision holds whole numbers exactly up to 16777216, so a coordinate of 16777217 is
    // stored as 16777216.
    return WithListener(index,
                        [&](AudioListener* listener) { listener->SetPosition(float(x), float(y), float(z)); });
}

int KVAL_ListenerSetVelocity(int32_t index, double x, double y, double z)
{
    return WithListener(index,
                        [&](AudioListener* listener) { listener->SetVelocity(float(x), float(y), float(z)); });
}
