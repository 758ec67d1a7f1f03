// CSequenceBaseTrack: ids and their map, tags and links, the sub-track list and marking.
#include "Files/Sequence/CSequenceBaseTrack.h"

#include "Files/Sequence/AnimCurveTable.h"
#include "Files/Sequence/CAnimCurve.h"
#include "Files/Sequence/KeyframeStore.h"
#include "Files/Support/Support_Assert.h"
#include "Platform/MemoryManager.h"

namespace {

using TrackIdMap = CHashMap<int, CSequenceBaseTrack*>;

// The id map starts with 8 buckets and a tag map too: a track carries at most three tags.
constexpr int kTrackIdMapCapacity = 8;
constexpr int kTagMapCapacity = 8;

// A link chain longer than this is taken to be a cycle (the data file may link a track to itself):
// the walk stops at the track reached.
constexpr int32_t kLinkChainLimit = 1024;

KVObjectBase* g_TrackPrototype = nullptr;
// Ids are never reused within a run.
int32_t g_NextTrackId = 0;

// Made on first use and kept for the whole run: tracks leave it when the collector frees them.
TrackIdMap& Ids()
{
    static auto* map = new TrackIdMap(kTrackIdMapCapacity);
    return *map;
}

}  // namespace

CSequenceBaseTrack* SequenceTrack_FindById(int32_t id)
{
    CSequenceBaseTrack** track = Ids().Find(id);
    return track != nullptr ? *track : nullptr;
}

// The track properties come with the script side of sequences; the class is named from the start.
CSequenceBaseTrack::CSequenceBaseTrack(int32_t trackType)
    : CSequenceBaseTrack(trackType, &g_TrackPrototype, "SequenceTrack", "SequenceTrackPrototype")
{
}

CSequenceBaseTrack::CSequenceBaseTrack(int32_t trackType, KVObjectBase** prototypeCache, const char* className,
                                       const char* prototypeName)
    : CSequenceBaseClass(OBJECT_KIND_SEQUENCE_TRACK), id(g_NextTrackId++), type(trackType)
{
    InitWithPrototype(prototypeCache, className, prototypeName, nullptr, 0);
    Ids().Insert(id, this);
}

CSequenceBaseTrack::~CSequenceBaseTrack()
{
    MEMORY_FREE(name);
    if (tags != nullptr) {
        for (auto& entry : *tags) {
            delete entry.value;
        }
        delete tags;
    }
}

void CSequenceBaseTrack::AddEmbeddedCurve(CAnimCurve* curve)
{
    SUPPORT_ASSERT(curve != nullptr);
    embeddedCurves.push_back(curve);
    GC_WriteBarrier(this, curve);
}

CSequenceBaseTrack* CSequenceBaseTrack::GetLinkedTrack()
{
    TrackTag** tag = tags != nullptr ? tags->Find(TRACK_TAG_LINK) : nullptr;
    if (tag == nullptr) {
        return nullptr;
    }
    if ((*tag)->linked == nullptr) {
        // An id not seen yet is looked up again by a later call.
        (*tag)->linked = SequenceTrack_FindById((*tag)->linkedId);
        if ((*tag)->linked != nullptr) {
            GC_WriteBarrier(this, (*tag)->linked);
        }
    }
    return (*tag)->linked;
}

CSequenceBaseTrack* CSequenceBaseTrack::ResolveTrack()
{
    CSequenceBaseTrack* track = this;
    for (int32_t step = 0; step < kLinkChainLimit; ++step) {
        CSequenceBaseTrack* linked = track->GetLinkedTrack();
        if (linked == nullptr) {
            break;
        }
        track = linked;
    }
    return track;
}

IKeyframeStore* CSequenceBaseTrack::ResolveKeyframeStore()
{
    return ResolveTrack()->GetKeyframeStore();
}

int32_t CSequenceBaseTrack::GetKeyframeCount()
{
    const IKeyframeStore* store = ResolveKeyframeStore();
    return store != nullptr ? store->GetCount() : 0;
}

void CSequenceBaseTrack::AddTag(TrackTag* tag)
{
    if (tags == nullptr) {
        tags = new TagMap(kTagMapCapacity);
    }
    if (TrackTag** held = tags->Find(tag->type)) {
        delete *held;
    }
    tags->Insert(tag->type, tag);
}

bool CSequenceBaseTrack::HasTag(int32_t tagType) const
{
    return tags != nullptr && tags->Contains(tagType);
}

void CSequenceBaseTrack::AddSubTrackAtFront(CSequenceBaseTrack* track)
{
    // Only tracks just read are placed here; moving a held track is the sequence's AddTrack.
    SUPPORT_ASSERT(track->parent == nullptr && track->next == nullptr && track->previous == nullptr);
    track->parent = this;
    track->previous = nullptr;
    track->next = firstSubTrack;
    if (firstSubTrack != nullptr) {
        firstSubTrack->previous = track;
        GC_WriteBarrier(firstSubTrack, track);
        GC_WriteBarrier(track, firstSubTrack);
    } else {
        lastSubTrack = track;
    }
    firstSubTrack = track;
    GC_WriteBarrier(this, track);
    GC_WriteBarrier(track, this);
}

void CSequenceBaseTrack::RemoveSubTrack(CSequenceBaseTrack* track)
{
    if (track != nullptr && track->parent == this) {
        SequenceTrack_Unlink(track, firstSubTrack, lastSubTrack);
    }
}

void SequenceTrack_Unlink(CSequenceBaseTrack* track, CSequenceBaseTrack*& first, CSequenceBaseTrack*& last)
{
    (track->previous != nullptr ? track->previous->next : first) = track->next;
    (track->next != nullptr ? track->next->previous : last) = track->previous;
    if (track->previous != nullptr && track->next != nullptr) {
        GC_WriteBarrier(track->previous, track->next);
        GC_WriteBarrier(track->next, track->previous);
    }
    track->parent = nullptr;
    track->next = nullptr;
    track->previous = nullptr;
}

bool CSequenceBaseTrack::Mark(uint32_t* markBits, int32_t bitCount)
{
    if (!CSequenceBaseClass::Mark(markBits, bitCount)) {
        return false;
    }
    Sequence_QueueMark(parent);
    for (CSequenceBaseTrack* sub = firstSubTrack; sub != nullptr; sub = sub->next) {
        Sequence_QueueMark(sub);
    }
    for (CSequenceBaseTrack* sibling = next; sibling != nullptr; sibling = sibling->next) {
        Sequence_QueueMark(sibling);
    }
    // Only links already found are followed: marking looks nothing up. The own store stays marked
    // too, so that the track's field never points at a freed store.
    Sequence_QueueMark(GetKeyframeStore());
    for (CAnimCurve* curve : embeddedCurves) {
        Sequence_QueueMark(curve);
    }
    TrackTag** link = tags != nullptr ? tags->Find(TRACK_TAG_LINK) : nullptr;
    if (link != nullptr) {
        Sequence_QueueMark((*link)->linked);
    }
    return true;
}

void CSequenceBaseTrack::DetachWeakRefs()
{
    CSequenceBaseClass::DetachWeakRefs();
    for (CAnimCurve* curve : embeddedCurves) {
        AnimCurveTable_Remove(curve);
    }
    CSequenceBaseTrack** held = Ids().Find(id);
    if (held != nullptr && *held == this) {
        Ids().Remove(id);
    }
}
