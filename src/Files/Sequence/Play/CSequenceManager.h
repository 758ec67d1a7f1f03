// CSequenceManager: plays the sequence elements of the room: heads, loop modes and the evaluated track trees the drawing reads.
#pragma once

#include <cstdint>

struct CLayerSequenceElement;
struct DataWords;
struct CSequenceInstance;
struct Matrix4;
class CRoom;
class CSequence;
class CSprite;
class IKeyframeStore;
class CSequenceBaseTrack;
class KVObjectBase;
class TrackEvalNode;

class CSequenceManager {
public:
    // The frame's sequence stage for one room (nothing for a null room).
    void UpdateRoom(CRoom* room);
    // Advances (unless in draw mode), wraps and evaluates one sequence element.
    void UpdateElement(CLayerSequenceElement* element, bool drawMode);
    // Evaluates a track list into the node list starting at the slot. The parent object is the
    // instance's owner at the top level and the parent node below; the matrix is the parent's world
    // transform and is the same on return.
    void EvaluateTracks(CLayerSequenceElement* element, CSequence* sequence, CSequenceInstance* instance,
                        TrackEvalNode** slot, KVObjectBase* parentObject, Matrix4* matrix,
                        CSequenceBaseTrack* parentTrack, CSequenceBaseTrack* firstTrack, float head, float lastHead,
                        float direction, bool force);

    // The element's transform: the identity while nothing moves it, else the sequence's origin
    // taken off, then the element's scale, angle (degrees) and position plus its layer's offset.
    static void ElementMatrix(const CLayerSequenceElement* element, const CSequence* sequence, Matrix4* out);
    // The steps of an instance and a particle track after the transform (world: the node's world
    // matrix), the path naming the track occurrence: the active keyframe's instance shown and placed,
    // the others hidden; the active key's particle system made, placed and stepped.
    static void EvaluateInstanceTrack(CLayerSequenceElement* element, CSequence* sequence, CSequenceInstance* instance,
                                      TrackEvalNode* node, CSequenceBaseTrack* track, const Matrix4& world, float head,
                                      float lastHead, float direction);
    // The audio track's step: the voices of the active keyframe's keys started (again after a turn or
    // a jump back) and placed, the others stopped; the node shows the last key's emitter and voice.
    static void EvaluateAudioTrack(CLayerSequenceElement* element, CSequence* sequence, CSequenceInstance* instance,
                                   TrackEvalNode* node, CSequenceBaseTrack* track, const Matrix4& world, float head,
                                   float lastHead, float direction);
    static void EvaluateParticleTrack(CLayerSequenceElement* element, CSequence* sequence, CSequenceInstance* instance,
                                      TrackEvalNode* node, CSequenceBaseTrack* track, const Matrix4& world, float head,
                                      float lastHead, float direction);
    // Lets every sequence and sequence instance go and empties both tables (end of the game).
    void Clear();

    // Events (SequenceEvents.cpp). The message, or moment, keyframes the instance's last update passed,
    // queued with the element id, or the instance.
    void QueueMessageEvents(CSequenceInstance* instance, CSequence* sequence, int32_t elementId, double gameSpeed);
    void QueueMomentEvents(CSequenceInstance* instance, CSequence* sequence, int32_t elementId, double gameSpeed);
    // The message events of a graphic track's sprite's own sequence passed between the last and the
    // current head, in the sprite's own frames (keyframe: the graphic keyframe at the head in store).
    void QueueGraphicSpriteEvents(TrackEvalNode* node, CSequenceBaseTrack* track, IKeyframeStore* store,
                                  int32_t keyframe, CSequenceInstance* instance, float fps, float head, float lastHead,
                                  float direction, const CSprite* sprite, CSequence* own);
    // Each queued message to the room's running sequence instances, then to the instances, as a
    // "sequence event" map in event_data.
    void BroadcastMessageEvents();
    // The queued moments, in queue order, each with its instance as self.
    void RunMoments();
    // The instance's method for the event (type, subtype), run with the instance as self, paused or not.
    void PerformInstanceEvent(CSequenceInstance* instance, int32_t type, int32_t subtype);
    // The method for the event of every running (neither paused nor finished) instance of the room's
    // sequence elements, in the room's list order.
    void PerformEventForRoom(CRoom* room, int32_t type, int32_t subtype);
    // Binds the event functions of every sequence and the moment functions of their moment keys to
    // their variables (the names are consumed). Always true.
    bool Prepare();

    // Raised while a sequence element is being brought up to date for drawing; the drawing lowers it.
    int32_t nesting = 0;

private:
    // The parameter sub-tracks of a track into its node. mask: the parameters whose creation-only
    // values may be applied again (all at the top level, those the parent gives otherwise).
    void EvaluateParameters(CSequenceBaseTrack* track, float head, float length, TrackEvalNode* node, uint64_t mask);
    // The sprite at the head (and its origin on passes that evaluated the parameters); its own
    // sequence's message events queued.
    void EvaluateGraphicTrack(CSequenceInstance* instance, CSequenceBaseTrack* track, TrackEvalNode* node, float head,
                              float lastHead, float direction, float length, bool evaluated);
    // The anchor of the key's text (and its origin on passes that evaluated the parameters), and the
    // text-effect switches.
    void EvaluateTextTrack(CSequenceBaseTrack* track, TrackEvalNode* node, float head, float length, bool evaluated);
    // Pass 1 (before the transform): the nested sequence's origin; pass 2 (after it): the nested
    // sequence and its tracks at the local head.
    void EvaluateSequenceTrack(int32_t pass, CLayerSequenceElement* element, CSequence* sequence,
                               CSequenceInstance* instance, CSequenceBaseTrack* track, TrackEvalNode* node,
                               Matrix4* world, float head, float lastHead, float direction, bool changed);
};

extern CSequenceManager g_SequenceManager;

// The frame's sequence steps for the current room: the update, and the sequence instances' begin step,
// step and end step methods (rows of the stage table); any event method of the current room.
void SequenceManager_UpdateCurrentRoom();
void SequenceManager_BeginStepForRoom();
void SequenceManager_StepForRoom();
void SequenceManager_EndStepForRoom();
void SequenceManager_EventForCurrentRoom(int32_t type, int32_t subtype);

// A room whose record lists sequences gets a layer "Sequence" at depth 0 (the layer-id floor raised
// to it) holding one unbuilt element at (0, 0) per listed index that names a sequence of the table;
// nothing for an empty list.
void Room_AddSequenceLayer(CRoom* room, const int32_t* sequenceIndexes, int32_t count);
// The sequence list of a ROOM record (its entries image offsets already checked to hold a word, each
// word a sequence index) handed to Room_AddSequenceLayer; installed as the rooms' sequence service.
void SequenceManager_LoadRoomSequences(CRoom* room, const DataWords& sequenceList);
