// LayerSequenceDraw: sequence elements drawn by walking their evaluated track trees: sprites, nested sequences, clip masks, instances, particle systems and texts.
#pragma once

#include <cstdint>

class CLayer;
class CSequence;
class CSequenceBaseTrack;
class TrackEvalNode;
struct CLayerSequenceElement;
struct CSequenceInstance;

// What a track list is drawn at: the element and its playing instance, and the sequence whose tracks
// these are with its head (the element's own, or a nested sequence's local head).
struct SequenceDrawPlay {
    const float* bounds = nullptr;
    const CLayer* layer = nullptr;
    CLayerSequenceElement* element = nullptr;
    CSequenceInstance* instance = nullptr;
    CSequence* sequence = nullptr;
    float head = 0.0f;
    float lastHead = 0.0f;
    float direction = 1.0f;
};

// Brings the element's instance up to date for drawing and draws its evaluated tracks under the
// element's transform; nothing when the instance, its evaluated tree or its sequence is missing. The
// world matrix, the track stack and the clip-mask depth are as before afterwards, also when a draw
// event inside throws.
void Layer_DrawSequence(const float* bounds, const CLayer* layer, CLayerSequenceElement* element);
// A sequence's track list with its evaluated nodes; the top-level sequence is moved by its origin.
void Sequence_DrawTracks(const SequenceDrawPlay& play, TrackEvalNode* nodes, bool nested);
// Walks a track list and its evaluated node list side by side, each drawn track under its node's matrix.
void Sequence_DrawTrackList(const SequenceDrawPlay& play, CSequenceBaseTrack* first, TrackEvalNode* nodes);

// The track drawers, each for the keyframe active at the play's head (nothing without one).
void Sequence_DrawGraphicTrack(const SequenceDrawPlay& play, CSequenceBaseTrack* track, TrackEvalNode* node);
void Sequence_DrawSequenceTrack(const SequenceDrawPlay& play, CSequenceBaseTrack* track, TrackEvalNode* node);
void Sequence_DrawClipMaskTrack(const SequenceDrawPlay& play, CSequenceBaseTrack* track, TrackEvalNode* node);
void Sequence_DrawInstanceTrack(const SequenceDrawPlay& play, CSequenceBaseTrack* track, TrackEvalNode* node);
void Sequence_DrawParticleTrack(const SequenceDrawPlay& play, CSequenceBaseTrack* track, TrackEvalNode* node);
void Sequence_DrawTextTrack(const SequenceDrawPlay& play, CSequenceBaseTrack* track, TrackEvalNode* node);

// The drawing's state, empty and 0 between draws.
int32_t Sequence_TrackStackCount();
int32_t Sequence_ClipMaskDepth();
