// SequenceTrackInstances: the instances and particle systems that a sequence instance's tracks own, keyed by track occurrence.
#pragma once

#include <cstdint>

struct CSequenceInstance;
class CSequenceBaseTrack;

// Creates the instances of the instance tracks from the first track on (the path names where the
// list sits), walking sub-tracks and the sequences sequence tracks play. objectFilter: -3 every key,
// an object index the keys of that object, -1 none: those keys are overridden (an override above 9999
// is an instance id to bind, else an object to make); other keys get an instance when they have none.
// layerId: the layer the instances are made on (-1: at depth 0).
void SequenceInstance_PrepareTrackInstances(CSequenceInstance* instance, CSequenceBaseTrack* firstTrack,
                                            int32_t objectFilter, int32_t overrideValue, int32_t layerId);
// Binds (in_sequence, pointing at the sequence instance) or lets go every existing instance of the map.
void SequenceInstance_SetTrackInstancesActive(CSequenceInstance* instance, bool active);
// Unbinds every existing instance of the map for good, destroying those the sequence made.
void SequenceInstance_ReleaseTrackInstances(CSequenceInstance* instance);
// Destroys every particle system of the particle map and frees the map's storage.
void SequenceInstance_ReleaseParticleSystems(CSequenceInstance* instance);

// Fills the sequence-instance hook entries this file serves (start-up).
void SequenceTrackInstances_InstallHooks();
