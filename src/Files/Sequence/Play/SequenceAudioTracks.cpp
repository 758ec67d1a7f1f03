// SequenceAudioTracks: emitters made on the first update, voices started, placed and stopped as the head moves, buses and audio effects driven by their tracks.
#include "Files/Sequence/Play/SequenceAudioTracks.h"

#include <iterator>

#include "Files/Code/Script.h"
#include "Files/Graphics_API/DirectX11/Matrix.h"
#include "Files/Sequence/CSequence.h"
#include "Files/Sequence/CSequenceAudioEffectTrack.h"
#include "Files/Sequence/CSequenceAudioTrack.h"
#include "Files/Sequence/CSequenceSequenceTrack.h"
#include "Files/Sequence/Play/CSequenceManager.h"
#include "Files/Sequence/SequenceInstances.h"
#include "Files/Sequence/SequenceKeyWalk.h"
#include "Files/Sequence/SequencePath.h"
#include "Files/Sequence/SequenceTable.h"
#include "Files/Sequence/TrackEvalNode.h"
#include "Files/Sound/AudioBusStruct.h"
#include "Files/Sound/AudioEffectStruct.h"
#include "Files/Sound/Audio_Interface.h"
#include "Files/Support/Support_Assert.h"

namespace {

// The play kind of a sound on an emitter, and the priority sequence voices take.
constexpr int32_t kPlayOnEmitter = 2;
constexpr double kVoicePriority = 1.0;
// A key's playback mode that loops its sound.
constexpr int32_t kPlaybackLoop = 1;
// Shared by the entries' voice field and the checks here; EvaluateAudioTrack also copies it into
// the node's soundIndex, where it matches the reset value -1.
constexpr int32_t kNoVoice = -1;
constexpr int32_t kTopSlot = SEQUENCE_AUDIO_BUS_SLOTS - 1;

// The effect type each audio-effect subType from 35 on makes (34 steers the bus itself).
constexpr int32_t kFirstEffectKind = SEQUENCE_PARAM_AUDIO_BITCRUSHER;
// Indexed by subType - kFirstEffectKind, so the entries must stay in the order of the subType
// values; a new kind goes at the end and moves kLastEffectKind with it.
constexpr uint32_t kEffectOfKind[] = {
    AUDIO_EFFECT_BITCRUSHER, AUDIO_EFFECT_COMPRESSOR, AUDIO_EFFECT_DELAY, AUDIO_EFFECT_GAIN,
    AUDIO_EFFECT_HISHELF,    AUDIO_EFFECT_HPF2,       AUDIO_EFFECT_LOSHELF, AUDIO_EFFECT_LPF2,
    AUDIO_EFFECT_PEAKEQ,     AUDIO_EFFECT_REVERB1,    AUDIO_EFFECT_TREMOLO,
};
// With 11 entries and a first kind of 35 this is 45, the upper bound that keeps the table index in
// range.
constexpr int32_t kLastEffectKind = kFirstEffectKind + static_cast<int32_t>(std::size(kEffectOfKind)) - 1;

const char* const kPushFailed =
    "Failed to push effect to bus. Audio tracks cannot hold more than %d audio effect tracks\n";
const char* const kAssignFailed =
    "Failed to assign effect to bus. Audio tracks cannot hold more than %d audio effect tracks\n";

// The track's bus, made on first need and kept (null while the library refuses one).
AudioBusStruct* BusOf(CSequenceAudioTrack* track)
{
    if (track->bus == nullptr) {
        track->bus = Audio_BusCreate();
        if (track->bus != nullptr) {
            // Tells the garbage collector that the track now refers to the bus; a bus stored
            // without it could be missed and freed while the track still points to it.
            GC_WriteBarrier(track, track->bus);
        }
    }
    return track->bus;
}

// The voice stopped; a bus the track has lets go of its emitters.
void StopVoice(SequenceAudioEntry& entry, AudioBusStruct* bus)
{
    // Returning here also keeps the bus untouched, so the keys that are not playing don't detach
    // the emitter of the one that is.
    if (entry.voice == kNoVoice) {
        return;
    }
    Audio_SoundStop(entry.voice);
    entry.voice = kNoVoice;
    if (bus != nullptr) {
        // This lets go of every emitter on the bus, not just this entry's; UpdateVoice puts a
        // playing one back when its bus no longer matches.
        Audio_BusClearEmitters(bus);
    }
}

void PrepareAudioTrack(CSequenceInstance* instance, CSequenceBaseTrack* track)
{
    auto* store = static_cast<CSequenceAudioTrack::Store*>(track->GetKeyframeStore());
    SequenceKeys_ForEach(store, [instance](CAudioTrackKey* key) {
        // Entries are keyed by the current path, so preparing again keeps existing emitters.
        // EvaluateAudioTrack looks up the same path later, so both walks must open the same scopes
        // or the sound is never found.
        if (key->soundIndex == -1 || instance->audioMap.FindEntry(SequencePath_Current()) != nullptr) {
            return;
        }
        const int32_t emitter = Audio_EmitterCreate();
        // Without an emitter no entry is stored; the key then stays silent, because evaluation
        // skips keys it can't find, and a later prepare tries again.
        if (!Audio_EmitterExists(emitter)) {
            return;
        }
        SequenceAudioEntry entry;
        entry.emitter = emitter;
        SequencePathItems path;
        SequencePath_CopyCurrent(&path);
        instance->audioMap.Insert(&path, entry);
    });
}

void PrepareSequenceTrack(CSequenceInstance* instance, CSequenceBaseTrack* track)
{
    auto* store = static_cast<CSequenceSequenceTrack::Store*>(track->GetKeyframeStore());
    // A nested sequence's tracks are prepared below this track's path, so the same sequence placed
    // on two tracks gets separate emitters for each.
    SequenceKeys_ForEachNested(store, [instance](CSequence* nested) {
        SequenceInstance_PrepareAudioEmitters(instance, nested->firstTrack);
    });
}

// The start offset in seconds: frames into the keyframe in the voice's direction (from its end when
// backwards), at the playing speed when that is positive.
double StartOffset(const KeyframeBase& keyframe, float head, int32_t direction, float speed)
{
    // For a keyframe at 10 with length 20, head 15 and speed 30: forwards 5 frames give about 0.17
    // seconds, backwards 10 + 20 - 1 - 15 = 14 frames give about 0.47.
    float frames = head - keyframe.frame;
    if (direction <= 0) {
        frames = keyframe.frame + keyframe.length - 1.0f - head;
        // Within the last frame the backwards count drops below zero, for example 29 - 29.5 =
        // -0.5, and is held at 0.
        frames = frames > 0.0f ? frames : 0.0f;
    }
    return speed > 0.0f ? static_cast<double>(frames / speed) : static_cast<double>(frames);
}

int32_t StartVoice(SequenceAudioEntry& entry, const CAudioTrackKey& key, double offset, AudioBusStruct* bus,
                   const Matrix4& world)
{
    // Attached before playing so the sound runs through the track's effects from its start. A
    // track that has no bus yet isn't given one here; UpdateVoice attaches it once AlignEffects
    // has made one.
    if (bus != nullptr) {
        Audio_EmitterSetBus(entry.emitter, bus);
    }
    AudioPlaySoundParams params;
    params.kind = kPlayOnEmitter;
    params.emitter = entry.emitter;
    params.sound = key.soundIndex;
    params.priority = kVoicePriority;
    params.loop = key.playbackMode == kPlaybackLoop;
    params.offset = offset;
    Audio_EmitterSetPosition(entry.emitter, world.m[12], world.m[13], 0.0);
    // If this gives -1 the entry still counts as having no voice, and the next evaluation with
    // this key active tries to start it again.
    return Audio_SoundPlay(&params);
}

// Effects of the audio-effect sub-tracks in slots 7 down, in sub-track order; the slots below emptied.
void AlignEffects(CSequenceAudioTrack* track)
{
    int32_t slot = kTopSlot;
    bool overflow = false;
    for (CSequenceBaseTrack* sub = track->firstSubTrack; sub != nullptr; sub = sub->next) {
        auto* effectTrack = sub->type == SEQUENCE_TRACK_AUDIO_EFFECT ? static_cast<CSequenceAudioEffectTrack*>(sub)
                                                                      : nullptr;
        // Sub-tracks without an effect take no slot, so the effects stay packed from the top.
        if (effectTrack == nullptr || effectTrack->effect == nullptr) {
            continue;
        }
        // Asked for only once an effect is found, so a track without effects never makes a bus.
        AudioBusStruct* bus = BusOf(track);
        if (bus == nullptr) {
            return;
        }
        // With slots 7 to 0, the ninth effect arrives here with slot -1; the first eight stay
        // assigned.
        if (slot < 0) {
            overflow = true;
            VM_Error(kAssignFailed, SEQUENCE_AUDIO_BUS_SLOTS);
            break;
        }
        if (bus->GetEffect(static_cast<uint32_t>(slot)) != effectTrack->effect) {
            bus->SetEffect(static_cast<uint32_t>(slot), effectTrack->effect);
        }
        --slot;
    }
    if (track->bus != nullptr && !overflow) {
        // Three effects take 7, 6 and 5, leaving slot at 4, so 4 to 0 are emptied. This drops
        // effects whose sub-track is gone or has moved up.
        for (; slot >= 0; --slot) {
            if (track->bus->GetEffect(static_cast<uint32_t>(slot)) != nullptr) {
                track->bus->SetEffect(static_cast<uint32_t>(slot), nullptr);
            }
        }
    }
}

// The emitter of a playing voice follows the node and the transform; the bus keeps its effects.
void UpdateVoice(const SequenceAudioEntry& entry, CSequenceAudioTrack* track, const TrackEvalNode& node, float gain,
                 const Matrix4& world)
{
    Audio_EmitterSetGain(entry.emitter, gain, 0);
    Audio_EmitterSetPitch(entry.emitter, node.pitch);
    Audio_EmitterSetFalloff(entry.emitter, node.falloffRef, node.falloffMax, node.falloffFactor);
    Audio_EmitterSetPosition(entry.emitter, world.m[12], world.m[13], 0.0);
    // Must come before the bus check below, since it may make the track's bus on this very call.
    AlignEffects(track);
    if (track->bus != nullptr && Audio_EmitterGetBus(entry.emitter) != track->bus) {
        Audio_EmitterSetBus(entry.emitter, track->bus);
    }
}

// Each parameter of a bus or an effect, from its current value through channel i of the track.
template <class Target>
void DriveParams(CSequenceBaseTrack* sub, Target* target, const double* values, int32_t count, float head,
                 float length)
{
    for (int32_t i = 0; i < count; ++i) {
        SequenceParameterValue value{};
        // The current setting goes in as the starting value, so a channel that writes nothing
        // leaves the parameter as it was.
        value.real = static_cast<float>(values[i]);
        CSequenceParameterTrack::EvaluateLinked(sub, i, head, length, &value);
        target->SetParam(i, value.real);
    }
}

// The highest empty slot of the bus takes the effect.
void PushEffect(AudioBusStruct* bus, AudioEffectStruct* effect)
{
    // With 7 and 6 taken the effect lands in 5. This follows creation order; AlignEffects later
    // puts the slots in sub-track order.
    for (int32_t slot = kTopSlot; slot >= 0; --slot) {
        if (bus->GetEffect(static_cast<uint32_t>(slot)) == nullptr) {
            bus->SetEffect(static_cast<uint32_t>(slot), effect);
            return;
        }
    }
    VM_Error(kPushFailed, SEQUENCE_AUDIO_BUS_SLOTS);
}

CSequenceAudioTrack* ParentAudioTrack(CSequenceBaseTrack* sub)
{
    KVObjectBase* parent = sub->parent;
    // The kind is checked before the cast to a track, as the parent may be another kind of object;
    // anything but an audio track gives null.
    if (parent == nullptr || parent->kind != OBJECT_KIND_SEQUENCE_TRACK ||
        static_cast<CSequenceBaseTrack*>(parent)->type != SEQUENCE_TRACK_AUDIO) {
        return nullptr;
    }
    return static_cast<CSequenceAudioTrack*>(parent);
}

}  // namespace

void SequenceInstance_PrepareAudioEmitters(CSequenceInstance* instance, CSequenceBaseTrack* firstTrack)
{
    for (CSequenceBaseTrack* track = firstTrack; track != nullptr; track = track->next) {
        // Stays open through the sub-track walk below, so each emitter's path holds all the tracks
        // above it.
        SequencePathScope onTrack(track);
        if (track->type == SEQUENCE_TRACK_AUDIO) {
            PrepareAudioTrack(instance, track);
        } else if (track->type == SEQUENCE_TRACK_SEQUENCE) {
            PrepareSequenceTrack(instance, track);
        }
        // Done for every track type, so audio tracks nested under other tracks are found too; an
        // empty sub-track list ends at once.
        SequenceInstance_PrepareAudioEmitters(instance, track->firstSubTrack);
    }
}

void SequenceInstance_PauseSounds(CSequenceInstance* instance)
{
    instance->audioMap.ForEachValue([](const SequenceAudioEntry& entry) {
        // The voice stays in its entry while paused, which lets SequenceInstance_ResumeSounds
        // continue it instead of starting a new one.
        if (entry.voice != kNoVoice && !Audio_SoundIsPaused(entry.voice)) {
            Audio_SoundPause(entry.voice);
        }
    });
}

void SequenceInstance_ResumeSounds(CSequenceInstance* instance)
{
    instance->audioMap.ForEachValue([](const SequenceAudioEntry& entry) {
        if (entry.voice != kNoVoice && Audio_SoundIsPaused(entry.voice)) {
            Audio_SoundResume(entry.voice);
        }
    });
}

void SequenceInstance_StopSounds(CSequenceInstance* instance)
{
    instance->audioMap.ForEachValue([](SequenceAudioEntry& entry) {
        if (entry.voice != kNoVoice) {
            Audio_SoundStop(entry.voice);
        }
        // The map doesn't know the tracks, so the bus is read from the emitter. The main bus is
        // left out because clearing it would also detach emitters that don't belong to this
        // instance.
        AudioBusStruct* bus = Audio_EmitterGetBus(entry.emitter);
        if (bus != nullptr && bus != AudioBus_GetMain()) {
            Audio_BusClearEmitters(bus);
        }
        // The entry and its emitter are kept, so a later evaluation can start the sound again
        // without preparing.
        entry.voice = kNoVoice;
    });
}

// Stops the voices before freeing the emitters they play on, then empties the map. Nothing sounds
// again until the emitters are prepared anew, since evaluation only plays keys that have an entry.
void SequenceInstance_ReleaseAudio(CSequenceInstance* instance)
{
    instance->audioMap.ForEachValue([](SequenceAudioEntry& entry) {
        if (entry.voice != kNoVoice) {
            Audio_SoundStop(entry.voice);
        }
        if (Audio_EmitterExists(entry.emitter)) {
            Audio_EmitterFree(entry.emitter);
        }
        entry.voice = kNoVoice;
        entry.emitter = -1;
    });
    instance->audioMap.Clear();
}

// The result tells whether the track is one of these kinds, not whether anything was applied: a
// missing owner, bus or effect still gives true, and only other types or subTypes give false.
bool SequenceAudioTracks_ApplyEffectTrack(CSequenceBaseTrack* sub, float head, float length, uint64_t valueMask)
{
    if (sub->type != SEQUENCE_TRACK_AUDIO_EFFECT || sub->subType < SEQUENCE_PARAM_AUDIO_BUS ||
        sub->subType > kLastEffectKind) {
        return false;
    }
    auto* effectTrack = static_cast<CSequenceAudioEffectTrack*>(sub);
    // A creation-only track whose value the node already holds gives nothing again.
    const bool given = sub->creationOnly != 0 && (valueMask & (1ull << SEQUENCE_PARAM_AUDIO_BUS)) != 0;
    if (sub->subType == SEQUENCE_PARAM_AUDIO_BUS) {
        if (sub->parent == nullptr || sub->parent->kind != OBJECT_KIND_SEQUENCE_TRACK) {
            VM_Error("Error: eT_AudioEffect_Bus sequence track has NULL parent");
            return true;
        }
        CSequenceAudioTrack* owner = ParentAudioTrack(sub);
        AudioBusStruct* bus = owner != nullptr ? BusOf(owner) : nullptr;
        if (bus != nullptr && !given) {
            DriveParams(sub, bus, bus->GetParamValues(), AudioBusStruct::kParamCount, head, length);
        }
        return true;
    }
    CSequenceAudioTrack* owner = ParentAudioTrack(sub);
    if (owner == nullptr) {
        return true;
    }
    if (effectTrack->effect == nullptr) {
        // The table index is the distance from the first kind: 37 - 35 = 2 makes a delay. The
        // effect is made once and kept on the track, and a failed creation is tried again next
        // time.
        effectTrack->effect = Audio_EffectStructCreate(kEffectOfKind[sub->subType - kFirstEffectKind], nullptr);
        if (effectTrack->effect == nullptr) {
            return true;
        }
        GC_WriteBarrier(effectTrack, effectTrack->effect);
        // Pushed only on creation. If there is no bus now, the effect stays on its track and
        // AlignEffects assigns it when the voice is next updated.
        if (AudioBusStruct* bus = BusOf(owner)) {
            PushEffect(bus, effectTrack->effect);
        }
    }
    AudioEffectStruct* effect = effectTrack->effect;
    // The effect is created and placed even when its value was already given; only the parameters
    // are left alone.
    if (!given) {
        DriveParams(sub, effect, effect->GetParamValues(), effect->GetParamCount(), head, length);
    }
    return true;
}

// Goes through all keys of the track: voices outside the active keyframe are stopped, the active
// one is started or restarted where needed and then updated, and its emitter and voice are written
// to the node. The current path must already stand at this track, as the map lookups build on it.
void CSequenceManager::EvaluateAudioTrack(CLayerSequenceElement* /*element*/, CSequence* sequence,
                                          CSequenceInstance* instance, TrackEvalNode* node, CSequenceBaseTrack* track,
                                          const Matrix4& world, float head, float lastHead, float direction)
{
    SUPPORT_ASSERT(track->type == SEQUENCE_TRACK_AUDIO);
    // Cleared first, so a node without an active sound doesn't keep the indices of an earlier
    // evaluation.
    node->emitterIndex = -1;
    node->soundIndex = -1;
    auto* audio = static_cast<CSequenceAudioTrack*>(track);
    CSequenceAudioTrack::Store* store = SequenceTrack_ReadStore<CSequenceAudioTrack>(track);
    if (store == nullptr || sequence == nullptr) {
        return;
    }
    const float gain = node->gain * instance->volume * sequence->volume;
    const bool silent = instance->finished != 0 || instance->paused != 0 || !track->IsVisible();
    // The index -1 matches no keyframe, so a silent track has all its voices stopped. An instance
    // evaluated while paused thus loses its voices, and they start again at the head's offset
    // afterwards.
    const int32_t active = silent ? -1 : store->FindKeyframeAt(head, sequence->length);
    const float speed = instance->speedScale * sequence->playbackSpeed;
    // All keyframes are visited, not just the active one, because the one the head has left still
    // holds a voice to stop.
    for (int32_t i = 0; i < store->GetCount(); ++i) {
        Keyframe<CAudioTrackKey>* keyframe = store->At(i);
        SequencePathScope onKeyframe(keyframe);
        for (auto& channel : *keyframe->channels) {
            SequencePathScope onKey(channel.value);
            SequenceAudioMap::Entry* found = instance->audioMap.FindEntry(SequencePath_Current());
            if (found == nullptr) {
                continue;
            }
            SequenceAudioEntry& entry = found->value;
            if (i != active) {
                StopVoice(entry, audio->bus);
                continue;
            }
            // A turn of the head, or a move against the voice's own direction (a wrap or a jump back).
            if (entry.voice != kNoVoice && (static_cast<float>(entry.startMarker) * direction < 0.0f ||
                                            (head - lastHead) * static_cast<float>(entry.startMarker) < 0.0f)) {
                // Stopping here makes the next block restart the sound at the new head in the same
                // pass. A forward voice with the head going from 50 to 10 gives -40 * 1 and
                // restarts; an unmoved head gives 0 and plays on.
                StopVoice(entry, audio->bus);
            }
            if (entry.voice == kNoVoice) {
                // Keeps the direction the voice was started in for the test above. The cast drops
                // fractions, so this relies on whole directions such as 1 and -1; a 0 would never
                // trigger a restart.
                entry.startMarker = static_cast<int32_t>(direction);
                const double offset = StartOffset(*keyframe, head, entry.startMarker, speed);
                entry.voice = StartVoice(entry, *channel.value, offset, audio->bus, world);
            }
            if (entry.voice != kNoVoice && Audio_EmitterExists(entry.emitter)) {
                UpdateVoice(entry, audio, *node, gain, world);
            }
            // With several channels in the active keyframe, the last one that has an entry decides
            // what the node reports.
            node->emitterIndex = entry.emitter;
            node->soundIndex = entry.voice;
        }
    }
}

void SequenceAudioTracks_InstallHooks()
{
    // The current hooks are read, changed and set back, so hooks not named here keep their values.
    SequenceInstanceHooks hooks = SequenceInstance_GetHooks();
    hooks.prepareAudioEmitters = [](CSequenceInstance* instance) {
        // Relies on the path's top sequence being set when the hook is called; without one the
        // track list is null and nothing is prepared.
        CSequence* sequence = SequencePath_TopSequence();
        SequenceInstance_PrepareAudioEmitters(instance, sequence != nullptr ? sequence->firstTrack : nullptr);
    };
    hooks.pauseSounds = &SequenceInstance_PauseSounds;
    hooks.resumeSounds = &SequenceInstance_ResumeSounds;
    hooks.stopSounds = &SequenceInstance_StopSounds;
    hooks.evaluateAudioTrack = &CSequenceManager::EvaluateAudioTrack;
    SequenceInstance_SetHooks(hooks);
}
