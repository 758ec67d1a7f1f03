// CSequence: a sequence asset: timing, origin, canvas, its two event keyframe stores, the track list and event functions.
#pragma once

#include <cstdint>
#include <vector>

#include "Files/Sequence/CMessageEventKey.h"
#include "Files/Sequence/CMomentEventKey.h"
#include "Files/Sequence/CSequenceBaseTrack.h"
#include "Files/Sequence/KeyframeStore.h"
#include "Platform/CHashMap.h"

class DataReader;

// Loop modes.
constexpr int32_t SEQUENCE_LOOP_ONCE = 0;
constexpr int32_t SEQUENCE_LOOP_REPEAT = 1;
constexpr int32_t SEQUENCE_LOOP_PINGPONG = 2;
// Playback speed types: frames per second, or frames per game frame.
constexpr int32_t SEQUENCE_SPEED_PER_SECOND = 0;
constexpr int32_t SEQUENCE_SPEED_PER_GAME_FRAME = 1;

class CSequence : public CSequenceBaseClass {
public:
    using FunctionMap = CHashMap<int, int>;

    // The defaults (speed 30 per second, volume 1), both event stores, an empty function map and
    // the event variables "event_create" ... "event_broadcast_message", each -1.
    CSequence();
    // Frees the name and the function map; stores and tracks are collected.
    ~CSequence() override;

    // Fills the sequence from the record at the image offset through the reader. Track kinds whose
    // keyframe readers are not built end the reading there with a message (the rest of the record
    // cannot be stepped over); false when the record does not lie inside the image.
    bool LoadFromChunk(DataReader& reader, uint64_t offset);

    // Links the track in at the end (or the front), first taking it from the sequence or track that
    // held it; a holder of any other kind raises "Sequence track has invalid parent".
    void AddTrack(CSequenceBaseTrack* track, bool atFront);
    // Takes the track out of the list (nothing when it is not this sequence's).
    void RemoveTrack(CSequenceBaseTrack* track);
    // The name copied (none for null).
    void SetName(const char* text);

    // Appends the object indices its instance tracks use, each once in the order first met, walking
    // sub-tracks and the sequences that sequence tracks play (a sequence met again is not walked
    // again, so a sequence that plays itself ends).
    void GetObjects(std::vector<int32_t>& objects) const;

    // Applies the loop mode to a head moving in a direction (+1 forwards, -1 backwards): play once
    // clamps to [0, length] and finishes when the head left by its direction's end, loop wraps,
    // ping-pong reflects and turns the direction. Clears finished on entry; sets wrapped when it acts
    // (never clears it). Nothing for a null sequence; a length of 0 or less wraps and reflects
    // nothing (no division by it).
    static void WrapHeadPosition(const CSequence* sequence, float* head, float* direction, bool* finished,
                                 bool* wrapped);
    // The loop mode applied to a head that a nested play or a sprite's own sequence reached, where
    // finishing means nothing: the wrapped head (ping-pong may turn the direction).
    static float WrapLocalHead(const CSequence* sequence, float head, float* direction)
    {
        bool finished = false;
        bool wrapped = false;
        WrapHeadPosition(sequence, &head, direction, &finished, &wrapped);
        return head;
    }

    // Queues the sprite message events of the sequence's message keyframes passed moving from one
    // head to another (wrapped by the loop mode, never finishing) with the id: speed is the frames per
    // second a per-second sequence is divided by, scale multiplies the step unless it is 0, direction
    // > 0 moves towards the end. Nothing for a null sequence or an empty store.
    static void QueueSpriteMessageEvents(CSequence* sequence, int32_t id, float speed, float scale, float direction,
                                         float from, float to);
    // The event-method variable of an event index (0 "event_create" ... 7 "event_broadcast_message");
    // null outside them.
    static const char* EventVariableName(int32_t eventIndex);

    // The base mark, then (when newly marked) both stores and every top-level track.
    bool Mark(uint32_t* markBits, int32_t bitCount) override;

    int32_t index = 0;
    char* name = nullptr;
    int32_t loopmode = SEQUENCE_LOOP_ONCE;
    float playbackSpeed = 30.0f;
    int32_t playbackSpeedType = 0;
    float length = 0.0f;
    float xorigin = 0.0f;
    float yorigin = 0.0f;
    float volume = 1.0f;
    float width = 0.0f;
    float height = 0.0f;
    uint8_t fromGameFile = 0;
    CKeyFrameStore<CMessageEventKey>* messageEventKeyframes;
    CKeyFrameStore<CMomentEventKey>* momentKeyframes;
    CSequenceBaseTrack* firstTrack = nullptr;
    CSequenceBaseTrack* lastTrack = nullptr;
    int32_t functionCount = 0;
    FunctionMap* functions;
};

