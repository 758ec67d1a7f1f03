// CSequenceBaseTrack: ids and their map, names and parameter numbers, tags and links, the sub-track list and marking.
#include "Files/Sequence/CSequenceBaseTrack.h"

#include "Files/Sequence/AnimCurveTable.h"
#include "Files/Sequence/CAnimCurve.h"
#include "Files/Sequence/CSequence.h"
#include "Files/Sequence/KeyframeStore.h"
#include "Files/Sequence/SequenceParameters.h"
#include "Files/Sequence/SequenceTrackProperties.h"
#include "Files/Support/Support_Assert.h"
#include "Files/Support/UTF8.h"
#include "Platform/MemoryManager.h"

namespace {

using TrackIdMap = CHashMap<int, CSequenceBaseTrack*>;

// The id map starts with 8 buckets and a tag map too: a track carries at most three tags.
constexpr int kTrackIdMapCapacity = 8;
constexpr int kTagMapCapacity = 8;

// A link chain longer than this is taken to be a cycle (the data file may link a track to itself):
// the walk stops at the track reached.
constexpr int32_t kLinkChainLimit = 1024;

// Used by the plain track class only; a class of its own passes its own cache to the second
// constructor.
KVObjectBase* g_TrackPrototype = nullptr;
// Ids are never reused within a run.
int32_t g_NextTrackId = 0;

// The built-in parameter track names and the parameter each feeds.
struct ParameterName {
    const char* name;
    int32_t subType;
};
// Several names may feed one parameter, as "rotation" and "image_angle" do. The search ignores
// case and takes the first match.
constexpr ParameterName kParameterNames[] = {
    {"position", SEQUENCE_PARAM_POSITION},
    {"scale", SEQUENCE_PARAM_SCALE},
    {"gain", SEQUENCE_PARAM_GAIN},
    {"pitch", SEQUENCE_PARAM_PITCH},
    {"falloff", SEQUENCE_PARAM_FALLOFF},
    {"rotation", SEQUENCE_PARAM_ROTATION},
    {"image_angle", SEQUENCE_PARAM_ROTATION},
    {"blend_add", SEQUENCE_PARAM_BLEND_ADD},
    {"blend_multiply", SEQUENCE_PARAM_BLEND_MULTIPLY},
    {"image_blend", SEQUENCE_PARAM_BLEND_MULTIPLY},
    {"mask", SEQUENCE_PARAM_MASK},
    {"subject", SEQUENCE_PARAM_SUBJECT},
    {"origin", SEQUENCE_PARAM_ORIGIN},
    {"image_speed", SEQUENCE_PARAM_IMAGE_SPEED},
    {"image_index", SEQUENCE_PARAM_IMAGE_INDEX},
    {"frameSize", SEQUENCE_PARAM_FRAME_SIZE},
    {"frame_size", SEQUENCE_PARAM_FRAME_SIZE},
    {"characterSpacing", SEQUENCE_PARAM_CHARACTER_SPACING},
    {"character_spacing", SEQUENCE_PARAM_CHARACTER_SPACING},
    {"lineSpacing", SEQUENCE_PARAM_LINE_SPACING},
    {"line_spacing", SEQUENCE_PARAM_LINE_SPACING},
    {"paragraphSpacing", SEQUENCE_PARAM_PARAGRAPH_SPACING},
    {"paragraph_spacing", SEQUENCE_PARAM_PARAGRAPH_SPACING},
    {"texteffect_thickness", SEQUENCE_PARAM_THICKNESS},
    {"texteffect_coreColour", SEQUENCE_PARAM_CORE_COLOUR},
    {"texteffect_glowStart", SEQUENCE_PARAM_GLOW_START},
    {"texteffect_glowEnd", SEQUENCE_PARAM_GLOW_END},
    {"texteffect_glowColour", SEQUENCE_PARAM_GLOW_COLOUR},
    {"texteffect_outlineDist", SEQUENCE_PARAM_OUTLINE_DIST},
    {"texteffect_outlineColour", SEQUENCE_PARAM_OUTLINE_COLOUR},
    {"textEffect_shadowSoftness", SEQUENCE_PARAM_SHADOW_SOFTNESS},
    {"textEffect_shadowOffset", SEQUENCE_PARAM_SHADOW_OFFSET},
    {"textEffect_shadowColour", SEQUENCE_PARAM_SHADOW_COLOUR},
    {"audioEffect_bus", SEQUENCE_PARAM_AUDIO_BUS},
    {"audioEffect_bitcrusher", SEQUENCE_PARAM_AUDIO_BITCRUSHER},
    {"audioEffect_compressor", SEQUENCE_PARAM_AUDIO_COMPRESSOR},
    {"audioEffect_delay", SEQUENCE_PARAM_AUDIO_DELAY},
    {"audioEffect_gain", SEQUENCE_PARAM_AUDIO_GAIN},
    {"audioEffect_hishelf", SEQUENCE_PARAM_AUDIO_HISHELF},
    {"audioEffect_hpf2", SEQUENCE_PARAM_AUDIO_HPF2},
    {"audioEffect_loshelf", SEQUENCE_PARAM_AUDIO_LOSHELF},
    {"audioEffect_lpf2", SEQUENCE_PARAM_AUDIO_LPF2},
    {"audioEffect_peakeq", SEQUENCE_PARAM_AUDIO_PEAKEQ},
    {"audioEffect_reverb1", SEQUENCE_PARAM_AUDIO_REVERB1},
    {"audioEffect_tremolo", SEQUENCE_PARAM_AUDIO_TREMOLO},
};

// Made on first use and kept for the whole run: tracks leave it when the collector frees them.
TrackIdMap& Ids()
{
    static auto* map = new TrackIdMap(kTrackIdMapCapacity);
    return *map;
}

}  // namespace

CSequenceBaseTrack* SequenceTrack_FindById(int32_t id)
{
    // Find gives the address of the held pointer, or null for an id that is not in the map, so it
    // has to be tested before it is read.
    CSequenceBaseTrack** track = Ids().Find(id);
    return track != nullptr ? *track : nullptr;
}

// The plain class: every track's ten properties, whatever its type.
CSequenceBaseTrack::CSequenceBaseTrack(int32_t trackType)
    : CSequenceBaseClass(OBJECT_KIND_SEQUENCE_TRACK), id(g_NextTrackId++), type(trackType)
{
    int32_t propertyCount = 0;
    const PropertyEntry* properties = SequenceTrackProperties_Common(&propertyCount);
    Register(&g_TrackPrototype, "SequenceTrack", "SequenceTrackPrototype", properties, propertyCount);
}

// A class of its own: the properties of its type.
CSequenceBaseTrack::CSequenceBaseTrack(int32_t trackType, KVObjectBase** prototypeCache, const char* className,
                                       const char* prototypeName)
    : CSequenceBaseClass(OBJECT_KIND_SEQUENCE_TRACK), id(g_NextTrackId++), type(trackType)
{
    int32_t propertyCount = 0;
    const PropertyEntry* properties = SequenceTrackProperties_Table(trackType, &propertyCount);
    Register(prototypeCache, className, prototypeName, properties, propertyCount);
}

// Both constructors end here. The id must already be set, which their initialiser lists do,
// because it is the key in the map. The map entry does not keep the track alive, so DetachWeakRefs
// has to take it out again.
void CSequenceBaseTrack::Register(KVObjectBase** prototypeCache, const char* className, const char* prototypeName,
                                  const PropertyEntry* properties, int32_t propertyCount)
{
    InitWithPrototype(prototypeCache, className, prototypeName, properties, propertyCount);
    Ids().Insert(id, this);
}

CSequenceBaseTrack::~CSequenceBaseTrack()
{
    MEMORY_FREE(name);
    if (tags != nullptr) {
        // The map holds plain pointers, so each tag is deleted before the map. Curves, sub-tracks
        // and linked tracks belong to the collector and are not freed here.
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
    // The curve is a collected object held in a plain vector, so the collector has to be told of
    // the reference; Mark queues it later.
    GC_WriteBarrier(this, curve);
}

// Finds the target by id on first need and keeps the pointer in the tag, so later calls skip the
// id map. Null means that there is no link tag or that no track with the id exists yet.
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

// Follows the links until a track has none, and gives this track when it has no link itself. Each
// step may look up and store a target. With two tracks linked to each other, the walk ends after
// 1024 steps, an even number, and so returns the track it started from.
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
    // A linked track thus shows the keyframes of the track at the end of its chain, and its own
    // store is passed over.
    return ResolveTrack()->GetKeyframeStore();
}

int32_t CSequenceBaseTrack::GetKeyframeCount()
{
    const IKeyframeStore* store = ResolveKeyframeStore();
    return store != nullptr ? store->GetCount() : 0;
}

// Takes ownership of the tag, which must come from new and must not be the one already held, since
// a held tag of the same type is deleted first. The new tag then goes in under that type.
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
    // Only tracks just read are placed here; moving a held track is AddSubTrack.
    SUPPORT_ASSERT(track->parent == nullptr && track->next == nullptr && track->previous == nullptr);
    SequenceTrack_Link(this, track, firstSubTrack, lastSubTrack, true);
}

// Refuses a track that is this one or one of its ancestors, since holding it would close a loop.
// If A holds B and B holds C, then C cannot hold A, but A can hold C. The climb stops at the first
// holder that is not a track, before the cast that would misread it.
bool CSequenceBaseTrack::CanHold(const CSequenceBaseTrack* track) const
{
    for (const KVObjectBase* holder = this; holder != nullptr && holder->kind == OBJECT_KIND_SEQUENCE_TRACK;
         holder = static_cast<const CSequenceBaseTrack*>(holder)->parent) {
        if (holder == track) {
            return false;
        }
    }
    return true;
}

bool CSequenceBaseTrack::AddSubTrack(CSequenceBaseTrack* track, bool atFront)
{
    // CanHold comes first because a successful detach already changes the old list; a refused
    // track therefore stays where it was.
    if (!CanHold(track) || !SequenceTrack_Detach(track)) {
        VM_Error("Sequence track has invalid parent");
        return false;
    }
    SequenceTrack_Link(this, track, firstSubTrack, lastSubTrack, atFront);
    return true;
}

void CSequenceBaseTrack::RemoveSubTrack(CSequenceBaseTrack* track)
{
    // The parent test makes sure that the list ends passed on are those of the list the track is
    // in.
    if (track != nullptr && track->parent == this) {
        SequenceTrack_Unlink(track, firstSubTrack, lastSubTrack);
    }
}

void CSequenceBaseTrack::SetName(const char* text)
{
    // The text must not point into the old name, which is freed before the copy is made.
    MEMORY_FREE(name);
    name = String_Duplicate(text);
    // The parameter number is derived from the name, so it has to be worked out again after each
    // change of it.
    UpdateSubTypeFromName();
}

void CSequenceBaseTrack::UpdateSubTypeFromName()
{
    // The number is cleared first, so that renaming a track from "gain" to a name outside the
    // table leaves no old parameter behind.
    subType = SEQUENCE_PARAM_NONE;
    if (name == nullptr) {
        return;
    }
    for (const ParameterName& row : kParameterNames) {
        if (UTF8_CompareNoCase(name, row.name) == 0) {
            subType = row.subType;
            return;
        }
    }
}

void CSequenceBaseTrack::SetTagPresent(int32_t tagType, bool present)
{
    if (present) {
        // A tag already present is left as it is, so its contents survive a repeated call.
        if (!HasTag(tagType)) {
            auto* tag = new TrackTag();
            tag->type = tagType;
            AddTag(tag);
        }
        return;
    }
    TrackTag** held = tags != nullptr ? tags->Find(tagType) : nullptr;
    if (held != nullptr) {
        // The tag is deleted through the slot before Remove, because the slot may not be used once
        // the entry is gone.
        delete *held;
        tags->Remove(tagType);
    }
}

// The first and last pointers are passed by reference and must be the ends of the list that holds
// the track. A missing neighbour means that the track is at an end, so that end is moved instead.
// Taking B out of A, B, C joins A and C; taking A out makes B the first, with no previous track.
void SequenceTrack_Unlink(CSequenceBaseTrack* track, CSequenceBaseTrack*& first, CSequenceBaseTrack*& last)
{
    (track->previous != nullptr ? track->previous->next : first) = track->next;
    (track->next != nullptr ? track->next->previous : last) = track->previous;
    // Only when both neighbours exist do they gain references to each other that the collector
    // must hear of.
    if (track->previous != nullptr && track->next != nullptr) {
        GC_WriteBarrier(track->previous, track->next);
        GC_WriteBarrier(track->next, track->previous);
    }
    // Cleared last, since the lines above still read the neighbours. Link requires all three to be
    // null before the track can be placed again.
    track->parent = nullptr;
    track->next = nullptr;
    track->previous = nullptr;
}

void SequenceTrack_Link(KVObjectBase* holder, CSequenceBaseTrack* track, CSequenceBaseTrack*& first,
                        CSequenceBaseTrack*& last, bool atFront)
{
    SUPPORT_ASSERT(track->parent == nullptr && track->next == nullptr && track->previous == nullptr);
    track->parent = holder;
    if (first == nullptr) {
        // In an empty list the track becomes both ends, and atFront makes no difference.
        first = last = track;
    } else if (atFront) {
        // The old first track is joined to the new one before first is moved, as first is still
        // needed to reach it.
        track->next = first;
        first->previous = track;
        GC_WriteBarrier(track, first);
        GC_WriteBarrier(first, track);
        first = track;
    } else {
        track->previous = last;
        last->next = track;
        GC_WriteBarrier(track, last);
        GC_WriteBarrier(last, track);
        last = track;
    }
    // Holder and track refer to each other, so both directions are reported to the collector.
    GC_WriteBarrier(holder, track);
    GC_WriteBarrier(track, holder);
}

// Takes the track out of whatever list holds it, so that it can be linked elsewhere. The kind
// decides the cast, and the holder's own remove method supplies the right list ends. A false
// result means a holder of another kind, and the track is still linked to it.
bool SequenceTrack_Detach(CSequenceBaseTrack* track)
{
    KVObjectBase* parent = track->parent;
    if (parent == nullptr) {
        return true;
    }
    if (parent->kind == OBJECT_KIND_SEQUENCE) {
        static_cast<CSequence*>(parent)->RemoveTrack(track);
        return true;
    }
    if (parent->kind == OBJECT_KIND_SEQUENCE_TRACK) {
        static_cast<CSequenceBaseTrack*>(parent)->RemoveSubTrack(track);
        return true;
    }
    return false;
}

bool CSequenceBaseTrack::Mark(uint32_t* markBits, int32_t bitCount)
{
    if (!CSequenceBaseClass::Mark(markBits, bitCount)) {
        return false;
    }
    // Keeping the parent marked means that a reachable sub-track also keeps the track or sequence
    // that holds it.
    Sequence_QueueMark(parent);
    for (CSequenceBaseTrack* sub = firstSubTrack; sub != nullptr; sub = sub->next) {
        Sequence_QueueMark(sub);
    }
    // Only the later siblings are queued here; the earlier ones are reached through the parent,
    // whose mark walks its whole list.
    for (CSequenceBaseTrack* sibling = next; sibling != nullptr; sibling = sibling->next) {
        Sequence_QueueMark(sibling);
    }
    // Only links already found are followed: marking looks nothing up. The own store stays marked
    // too, so that the track's field never points at a freed store.
    Sequence_QueueMark(GetKeyframeStore());
    for (CAnimCurve* curve : embeddedCurves) {
        Sequence_QueueMark(curve);
    }
    // The tag is read directly instead of through GetLinkedTrack, which could search the id map
    // and store a new reference during marking.
    TrackTag** link = tags != nullptr ? tags->Find(TRACK_TAG_LINK) : nullptr;
    if (link != nullptr) {
        Sequence_QueueMark((*link)->linked);
    }
    return true;
}

// The id map and the curve table are not followed by the collector, so their entries are removed
// before the track is deleted. Without this, SequenceTrack_FindById could return a freed track.
void CSequenceBaseTrack::DetachWeakRefs()
{
    CSequenceBaseClass::DetachWeakRefs();
    for (CAnimCurve* curve : embeddedCurves) {
        AnimCurveTable_Remove(curve);
    }
    CSequenceBaseTrack** held = Ids().Find(id);
    // The entry is removed only when it still names this track.
    if (held != nullptr && *held == this) {
        Ids().Remove(id);
    }
}
