// SequenceAudioTracks: the emitters and voices a sequence instance's audio tracks own, and the buses and effects their audio-effect tracks drive.
#pragma once

#include <cstdint>

struct CSequenceInstance;
class CSequenceBaseTrack;
class TrackEvalNode;

// Audio tracks cannot hold more effects than their bus has slots.
constexpr int32_t SEQUENCE_AUDIO_BUS_SLOTS = 8;

// Gives every audio key with a sound, from the first track on (the path names where the list sits),
// its own emitter in the instance's audio map, walking sub-tracks (clip masks' lists among them) and the sequences
// sequence tracks play; keys that have an entry keep it.
void SequenceInstance_PrepareAudioEmitters(CSequenceInstance* instance, CSequenceBaseTrack* firstTrack);
// Pauses the voices of the audio map that play; resumes those that are paused.
void SequenceInstance_PauseSounds(CSequenceInstance* instance);
void SequenceInstance_ResumeSounds(CSequenceInstance* instance);
// The end of play: every voice stopped, and the buses other than the main one let go of their emitters.
void SequenceInstance_StopSounds(CSequenceInstance* instance);
// For good: voices stopped, emitters freed and the audio map's storage freed.
void SequenceInstance_ReleaseAudio(CSequenceInstance* instance);

// An audio-effect sub-track's values into its audio track's bus or into its own effect (made, and
// put on the bus, on first use); false for a track of any other kind, which the caller applies.
bool SequenceAudioTracks_ApplyEffectTrack(CSequenceBaseTrack* sub, float head, float length, uint64_t valueMask);

// Fills the sequence-instance hook entries this file serves (start-up).
void SequenceAudioTracks_InstallHooks();
