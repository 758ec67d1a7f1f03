// CSequenceBaseTrack: a track of a sequence: its id, kind, name, tags, sub-tracks, siblings and keyframe store.
#pragma once

#include <cstdint>
#include <vector>

#include "Files/Sequence/CSequenceBaseClass.h"
#include "Files/Sequence/TrackTag.h"
#include "Platform/CHashMap.h"

class CAnimCurve;
class IKeyframeStore;

// Track types (the "type" of a track).
constexpr int32_t SEQUENCE_TRACK_GRAPHIC = 1;
constexpr int32_t SEQUENCE_TRACK_AUDIO = 2;
constexpr int32_t SEQUENCE_TRACK_REAL = 3;
constexpr int32_t SEQUENCE_TRACK_COLOUR = 4;
constexpr int32_t SEQUENCE_TRACK_BOOL = 5;
constexpr int32_t SEQUENCE_TRACK_STRING = 6;
constexpr int32_t SEQUENCE_TRACK_SEQUENCE = 7;
constexpr int32_t SEQUENCE_TRACK_CLIP_MASK = 8;
constexpr int32_t SEQUENCE_TRACK_CLIP_MASK_MASK = 9;
constexpr int32_t SEQUENCE_TRACK_CLIP_MASK_SUBJECT = 10;
constexpr int32_t SEQUENCE_TRACK_GROUP = 11;
constexpr int32_t SEQUENCE_TRACK_SPRITE_FRAMES = 13;
constexpr int32_t SEQUENCE_TRACK_INSTANCE = 14;
constexpr int32_t SEQUENCE_TRACK_TEXT = 17;
constexpr int32_t SEQUENCE_TRACK_PARTICLE = 18;
constexpr int32_t SEQUENCE_TRACK_AUDIO_EFFECT = 19;

class CSequenceBaseTrack : public CSequenceBaseClass {
public:
    using TagMap = CHashMap<int, TrackTag*>;

    // Takes the next track id and enters the track into the id map; of the script class "SequenceTrack"
    // with the properties every track has.
    explicit CSequenceBaseTrack(int32_t trackType);
    // The same, of a track class with a script class of its own and the properties of its type.
    CSequenceBaseTrack(int32_t trackType, KVObjectBase** prototypeCache, const char* className, const char* prototypeName);
    // Frees the name and the tag map with its tags; sub-tracks, siblings and the store are collected.
    ~CSequenceBaseTrack() override;

    // The address of the track's own store field and the store itself; null for tracks without keys.
    virtual IKeyframeStore** KeyframeStoreSlot() { return nullptr; }
    IKeyframeStore* GetKeyframeStore()
    {
        IKeyframeStore** slot = KeyframeStoreSlot();
        return slot != nullptr ? *slot : nullptr;
    }

    // The track its link tag names, looked up once found; null without a link or while the id is unknown.
    CSequenceBaseTrack* GetLinkedTrack();
    // The last track of the link chain (this track without a link).
    CSequenceBaseTrack* ResolveTrack();
    // The store of the last track of the link chain (this track's own without a link).
    IKeyframeStore* ResolveKeyframeStore();
    // Keyframes in the store the track reads; 0 without one.
    int32_t GetKeyframeCount();

    // Enters a tag (replacing one of its type) and takes it over.
    void AddTag(TrackTag* tag);
    bool HasTag(int32_t tagType) const;
    // Enabled unless it carries a disable tag, visible unless it carries an invisible tag.
    bool IsEnabled() const { return !HasTag(TRACK_TAG_DISABLE); }
    bool IsVisible() const { return !HasTag(TRACK_TAG_INVISIBLE); }
    // Keeps a curve the track's record owns (the curve table holds it too; write barrier applied).
    void AddEmbeddedCurve(CAnimCurve* curve);
    // Puts a track that no list holds first among the sub-tracks, this track its parent.
    void AddSubTrackAtFront(CSequenceBaseTrack* track);
    // Links the track in at the end (or the front) of the sub-tracks, first taking it from the sequence
    // or track that held it. A holder of any other kind, or a track that is this one or holds it
    // (directly or further up), raises "Sequence track has invalid parent" and nothing changes.
    bool AddSubTrack(CSequenceBaseTrack* track, bool atFront);
    // Takes a sub-track out of the list (nothing when this track does not hold it).
    void RemoveSubTrack(CSequenceBaseTrack* track);
    // Whether the track may become a sub-track: it is not this track nor one that holds this track.
    bool CanHold(const CSequenceBaseTrack* track) const;

    // The name copied (none for null), then the subType set from it.
    void SetName(const char* text);
    // The subType of the name: the parameter number a built-in parameter track name gives (compared
    // without regard to case), 0 for any other name and for none.
    void UpdateSubTypeFromName();
    // Adds a tag of the type (visible and enabled are written through them) or removes (and deletes)
    // the one held; the tag map is made by the first tag.
    void SetTagPresent(int32_t tagType, bool present);

    // The base mark, then (when newly marked) the parent, sub-tracks, later siblings, its own store,
    // its embedded curves and the linked track once found (whose mark reaches the store at the chain's end).
    bool Mark(uint32_t* markBits, int32_t bitCount) override;
    // Also leaves the id map, and its embedded curves leave the curve table.
    void DetachWeakRefs() override;

    int32_t id;
    int32_t type;
    char* name = nullptr;
    int32_t subType = 0;
    int32_t traits = 0;
    uint8_t creationOnly = 0;
    KVObjectBase* parent = nullptr;  // the sequence or track that holds it
    CSequenceBaseTrack* firstSubTrack = nullptr;
    CSequenceBaseTrack* lastSubTrack = nullptr;
    TagMap* tags = nullptr;
    CSequenceBaseTrack* next = nullptr;
    CSequenceBaseTrack* previous = nullptr;
    std::vector<CAnimCurve*> embeddedCurves;

private:
    // Binds the class and its prototype, then enters the track into the id map.
    void Register(KVObjectBase** prototypeCache, const char* className, const char* prototypeName,
                  const PropertyEntry* properties, int32_t propertyCount);
};

// Joins the neighbours of a track leaving a list whose ends are first and last; the track keeps no
// parent and no neighbours.
void SequenceTrack_Unlink(CSequenceBaseTrack* track, CSequenceBaseTrack*& first, CSequenceBaseTrack*& last);
// Links a track that no list holds in at the end (or the front) of the list whose ends are first and
// last, the holder its parent (write barriers between the holder, the track and its neighbour).
void SequenceTrack_Link(KVObjectBase* holder, CSequenceBaseTrack* track, CSequenceBaseTrack*& first,
                        CSequenceBaseTrack*& last, bool atFront);
// Takes the track from the sequence or track that holds it; false, with nothing changed, for a holder
// of any other kind.
bool SequenceTrack_Detach(CSequenceBaseTrack* track);

// The live track of an id; null when none.
CSequenceBaseTrack* SequenceTrack_FindById(int32_t id);
