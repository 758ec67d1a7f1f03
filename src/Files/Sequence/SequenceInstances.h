// SequenceInstances: the table of playing sequence instances, numbered by their slot.
#pragma once

#include <cstdint>

#include "Files/Sequence/SequencePathMap.h"

class KVObjectBase;
class TrackEvalNode;

// A playing copy of a sequence: the fields the layers and the per-frame update use.
struct CSequenceInstance {
    int32_t id = -1;  // slot in the table
    TrackEvalNode* activeTracks = nullptr;  // first node of the evaluated track tree; null until evaluated
    int32_t sequence = -1;
    float headPosition = 0.0f;
    float lastHeadPosition = 0.0f;
    float headDirection = 1.0f;
    float speedScale = 1.0f;
    float volume = 1.0f;
    uint8_t paused = 0;
    uint8_t finished = 0;
    uint8_t prepared = 0;  // the first update's set-up has run
    uint8_t wrapped = 0;   // the latest loop-mode step wrapped, bounced or finished the head
    int32_t elementId = -1;
    // The script object standing for the instance once asked for: a collector root while the instance
    // lives, let go when it is removed (the object then finds no instance of its own).
    KVObjectBase* scriptObject = nullptr;
    // What the instance's audio, instance and particle tracks own, per track occurrence (path).
    SequenceAudioMap audioMap;
    SequenceInstanceMap instanceMap;
    SequenceParticleMap particleMap;
};

// A new instance in the first empty slot (the table doubles when full); its id is the slot.
CSequenceInstance* SequenceInstance_Create();
// The instance of the id; null for a negative id, one past the table or an empty slot.
CSequenceInstance* SequenceInstance_Get(int32_t id);
// Empties the instance's slot and frees it, letting its evaluated tree go.
void SequenceInstance_Remove(CSequenceInstance* instance);
// Makes the node the first of the instance's evaluated tree; the instance, not a collected object,
// keeps its tree alive as a collector root until the tree is replaced or the instance removed.
void SequenceInstance_SetFirstNode(CSequenceInstance* instance, TrackEvalNode* node);
int32_t SequenceInstance_Count();
// Frees every instance, letting their evaluated trees go (end of the game).
void SequenceInstance_Clear();

// Sequence event types an instance receives.
constexpr int32_t SEQUENCE_EVENT_CREATE = 0;
constexpr int32_t SEQUENCE_EVENT_DESTROY = 1;
constexpr int32_t SEQUENCE_EVENT_CLEAN_UP = 12;
// Runs the sequence's "event_" method for the type; the sequences install the runner of their
// methods (none: no sequence has methods to run).
using SequenceInstanceEventRunner = void (*)(CSequenceInstance* instance, int32_t eventType, int32_t subtype);
void SequenceInstance_SetEventRunner(SequenceInstanceEventRunner runner);
void SequenceInstance_PerformEvent(CSequenceInstance* instance, int32_t eventType, int32_t subtype);

class CSequenceBaseTrack;
class KVObjectBase;
struct Matrix4;

class CSequence;
class CSequenceBaseTrack;
struct CLayerSequenceElement;

// One track's step of the evaluation after its transform.
using SequenceOwnedTrackStep = void (*)(CLayerSequenceElement* element, CSequence* sequence,
                                        CSequenceInstance* instance, TrackEvalNode* node, CSequenceBaseTrack* track,
                                        const Matrix4& world, float head, float lastHead, float direction);

// What pausing and resuming ask of the audio and of the instance tracks, and the script object that
// stands for an instance; filled at start-up by the subsystems that own them (empty entries: nothing
// to pause or let go, no object).
struct SequenceInstanceHooks {
    void (*pauseSounds)(CSequenceInstance* instance);
    void (*resumeSounds)(CSequenceInstance* instance);
    void (*releaseTrackInstances)(CSequenceInstance* instance);
    // What the tracks own, let go for good as the instance is removed (instances it made destroyed).
    void (*releaseTrackOwned)(CSequenceInstance* instance);
    KVObjectBase* (*scriptObject)(CSequenceInstance* instance);
    // The instance a script object stands for (the reverse of scriptObject).
    CSequenceInstance* (*fromScriptObject)(KVObjectBase* object);
    // Makes the instance use the given instance (by id) for the instance tracks of the object, walking
    // the track tree of the innermost sequence on the evaluation path and destroying instances it had
    // made for such tracks; may raise script errors.
    void (*overrideObject)(CSequenceInstance* instance, int32_t objectIndex, int32_t instanceId);

    // Play of the tracks that own things (audio voices, instances, particle systems) and of the events:
    // the instances and emitters made on an instance's first update (layerId: the element's layer);
    void (*prepareTrackInstances)(CSequenceInstance* instance, int32_t layerId);
    void (*prepareAudioEmitters)(CSequenceInstance* instance);
    // the voices stopped when a play-once sequence ends;
    void (*stopSounds)(CSequenceInstance* instance);
    // the steps of an audio, instance or particle track's node after its transform (world: the node's
    // world matrix), with the evaluation path naming the track occurrence;
    SequenceOwnedTrackStep evaluateAudioTrack;
    SequenceOwnedTrackStep evaluateInstanceTrack;
    SequenceOwnedTrackStep evaluateParticleTrack;
    // the message events of the sprite a graphic track shows at the head, when that sprite has a
    // sequence of its own (keyframe: the graphic keyframe at the head in the store the track reads);
    void (*queueGraphicSpriteEvents)(CSequenceInstance* instance, TrackEvalNode* node, CSequenceBaseTrack* track,
                                     int32_t keyframe, int32_t spriteIndex, float head, float lastHead,
                                     float direction);
    // the message and moment events the head passed, queued; the room's queues emptied before its
    // elements update and delivered after.
    void (*queueEvents)(CSequenceInstance* instance, int32_t elementId, float head, float lastHead, float direction,
                        double gameSpeed);
    void (*clearEventQueues)();
    void (*deliverEvents)();

    // The drawing's questions of what an instance or particle track made: the path names the track
    // occurrence (the playing sequence, then the tracks, keyframes, keys and nested sequences walked
    // down to it, as the evaluation pushes them); the instance id or particle system id, -1 for none.
    int32_t (*trackInstanceAt)(CSequenceInstance* instance, KVObjectBase* const* path, int32_t count);
    int32_t (*trackParticleSystemAt)(CSequenceInstance* instance, KVObjectBase* const* path, int32_t count);
};
// Returns the table it replaces.
SequenceInstanceHooks SequenceInstance_SetHooks(const SequenceInstanceHooks& hooks);
const SequenceInstanceHooks& SequenceInstance_GetHooks();

// Nothing when already paused; else paused, its sounds paused and the instances its tracks drive let go.
void SequenceInstance_Pause(CSequenceInstance* instance);
// Nothing when not paused; else playing again with its paused sounds resumed.
void SequenceInstance_Resume(CSequenceInstance* instance);
// The instance a script object of kind 9 stands for; null while no subsystem makes them.
CSequenceInstance* SequenceInstance_FromScriptObject(KVObjectBase* object);
// Redirects the instance's instance tracks for the object to the given instance (nothing while no
// subsystem plays instance tracks). The caller pushes the sequence on the evaluation path.
void SequenceInstance_OverrideObject(CSequenceInstance* instance, int32_t objectIndex, int32_t instanceId);
// The script object of the instance; null while no subsystem makes one.
KVObjectBase* SequenceInstance_ScriptObject(CSequenceInstance* instance);
// The instance, or particle system, that the instance's track at the path made; -1 when none or while
// no subsystem plays such tracks.
int32_t SequenceInstance_TrackInstanceAt(CSequenceInstance* instance, KVObjectBase* const* path, int32_t count);
int32_t SequenceInstance_TrackParticleSystemAt(CSequenceInstance* instance, KVObjectBase* const* path, int32_t count);
