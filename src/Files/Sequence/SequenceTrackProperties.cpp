// SequenceTrackProperties: getters and setters of a track's type, name, tags, sub-tracks, link and keyframes, and of the parameter and clip-mask tracks' own properties.
#include "Files/Sequence/SequenceTrackProperties.h"

#include <array>
#include <cstddef>

#include "Files/Sequence/CSequenceBaseTrack.h"
#include "Files/Sequence/CSequenceParameterTrack.h"
#include "Files/Sequence/SequenceLists.h"
#include "Platform/Console.h"

namespace {

using PropertyEntry = KVObjectBase::PropertyEntry;

// The track the accessor runs on; null on the prototype (every object of the kind is a track).
CSequenceBaseTrack* Track(KVObjectBase* self)
{
    return self != nullptr && self->kind == OBJECT_KIND_SEQUENCE_TRACK ? static_cast<CSequenceBaseTrack*>(self)
                                                                        : nullptr;
}

// The same for a scalar getter or setter: null too when an index was given (after its error).
CSequenceBaseTrack* ScalarTrack(KVObjectBase* self, const RValue* index)
{
    CSequenceBaseTrack* track = Track(self);
    // The track is tested first, so a prototype gives null without the index being looked at.
    // Callers do nothing on null, which leaves the result as it was.
    return track != nullptr && !Property_RefuseIndex(index) ? track : nullptr;
}

// A track as a struct, -1 for none.
void ReturnTrack(RValue* result, CSequenceBaseTrack* track)
{
    if (track != nullptr) {
        RValue_SetObject(result, track);
    } else {
        RValue_SetReal(result, -1.0);
    }
}

// The field is a template argument, so type and subType share this one getter. The integer is
// handed to the script as a real.
template <int32_t CSequenceBaseTrack::*Field>
void GetNumber(KVObjectBase* self, KVObjectBase*, RValue* result, int, RValue** args)
{
    if (CSequenceBaseTrack* track = ScalarTrack(self, args[0])) {
        RValue_SetReal(result, track->*Field);
    }
}

void GetName(KVObjectBase* self, KVObjectBase*, RValue* result, int, RValue** args)
{
    if (CSequenceBaseTrack* track = ScalarTrack(self, args[0])) {
        // A track without a name reads as an empty string, so the null pointer is not passed on.
        RValue_SetString(result, track->name != nullptr ? track->name : "");
    }
}

// In a setter args[0] is the value and args[1] the index, while a getter has its index in args[0].
// Mixing them up would test the value as if it were an index.
void SetName(KVObjectBase* self, KVObjectBase*, RValue*, int, RValue** args)
{
    if (CSequenceBaseTrack* track = ScalarTrack(self, args[1])) {
        // args holds pointers to values, so args[0] serves here as an array of one value, read at
        // position 0.
        track->SetName(KVGetString(args[0], 0));
    }
}

void GetTraits(KVObjectBase* self, KVObjectBase*, RValue* result, int, RValue** args)
{
    if (CSequenceBaseTrack* track = ScalarTrack(self, args[0])) {
        // Returned as a 32-bit integer, unlike type and subType, which are returned as reals.
        RValue_SetInt32(result, track->traits);
    }
}

void SetTraits(KVObjectBase* self, KVObjectBase*, RValue*, int, RValue** args)
{
    if (CSequenceBaseTrack* track = ScalarTrack(self, args[1])) {
        track->traits = RValue_ToInt32(args[0]);
    }
}

void GetTracks(KVObjectBase* self, KVObjectBase*, RValue* result, int, RValue** args)
{
    // An index is allowed here because it picks one entry of the list, so the plain track check is
    // used and the index is passed on.
    if (Track(self) != nullptr) {
        SequenceLists_ReadTracks(self, result, Property_Index(args[0]));
    }
}

void SetTracks(KVObjectBase* self, KVObjectBase*, RValue*, int, RValue** args)
{
    if (Track(self) != nullptr) {
        SequenceLists_WriteTracks(self, args[0], Property_Index(args[1]));
    }
}

// visible and enabled: 1 unless the track carries the tag (invisible, disable); writing adds or
// removes it, and only a change makes the tag map.
template <int32_t TagType>
void GetUntagged(KVObjectBase* self, KVObjectBase*, RValue* result, int, RValue** args)
{
    if (CSequenceBaseTrack* track = ScalarTrack(self, args[0])) {
        // The tag means the opposite of the property: a track tagged invisible reads visible as 0,
        // and one without the tag reads 1.
        RValue_SetReal(result, track->HasTag(TagType) ? 0.0 : 1.0);
    }
}

template <int32_t TagType>
void SetUntagged(KVObjectBase* self, KVObjectBase*, RValue*, int, RValue** args)
{
    if (CSequenceBaseTrack* track = ScalarTrack(self, args[1])) {
        // The value is negated for the same reason: writing false to enabled asks for the disable
        // tag to be present, writing true asks for it to be absent.
        track->SetTagPresent(TagType, !RValue_ToBool(args[0]));
    }
}

void GetLinked(KVObjectBase* self, KVObjectBase*, RValue* result, int, RValue** args)
{
    if (CSequenceBaseTrack* track = ScalarTrack(self, args[0])) {
        // Worked out from the linked track at each read, so it agrees with linkedTrack: 0 here
        // goes with -1 there.
        RValue_SetReal(result, track->GetLinkedTrack() != nullptr ? 1.0 : 0.0);
    }
}

void GetLinkedTrack(KVObjectBase* self, KVObjectBase*, RValue* result, int, RValue** args)
{
    if (CSequenceBaseTrack* track = ScalarTrack(self, args[0])) {
        ReturnTrack(result, track->GetLinkedTrack());
    }
}

// The keyframes of the store the track reads (the last linked track's when it is linked).
void GetKeyframes(KVObjectBase* self, KVObjectBase*, RValue* result, int, RValue** args)
{
    CSequenceBaseTrack* track = Track(self);
    if (track == nullptr) {
        return;
    }
    const IKeyframeStore* store = track->ResolveKeyframeStore();
    // Without a store the answer is -1 whether or not an index was given, as the index is read
    // only further down.
    if (store == nullptr) {
        RValue_SetReal(result, -1.0);
        return;
    }
    SequenceLists_ReadKeyframes(store, result, Property_Index(args[0]));
}

void SetKeyframes(KVObjectBase* self, KVObjectBase*, RValue*, int, RValue** args)
{
    CSequenceBaseTrack* track = Track(self);
    if (track == nullptr) {
        return;
    }
    // The store is resolved as in the getter, so writing the keyframes of a linked track changes
    // those of the track it is linked to.
    IKeyframeStore* store = track->ResolveKeyframeStore();
    if (store == nullptr) {
        // A read without a store gives -1, but a write has nowhere to put its value and raises an
        // error.
        VM_Error("Track data is corrupted");
        return;
    }
    SequenceLists_WriteKeyframes(store, args[0], Property_Index(args[1]), "keyframes");
}

// The index is refused before the kind of track is looked at. The interpolation accessors take
// null as nothing to do, whichever check produced it.
CSequenceParameterTrack* ParameterTrack(KVObjectBase* self, const RValue* index)
{
    CSequenceBaseTrack* track = ScalarTrack(self, index);
    return track != nullptr ? CSequenceParameterTrack::FromTrack(track) : nullptr;
}

void GetInterpolation(KVObjectBase* self, KVObjectBase*, RValue* result, int, RValue** args)
{
    if (CSequenceParameterTrack* track = ParameterTrack(self, args[0])) {
        RValue_SetReal(result, track->interpolation);
    }
}

void SetInterpolation(KVObjectBase* self, KVObjectBase*, RValue*, int, RValue** args)
{
    CSequenceParameterTrack* track = ParameterTrack(self, args[1]);
    if (track == nullptr) {
        return;
    }
    const int32_t mode = RValue_ToInt32(args[0]);
    // Only the two known modes are stored. Any other value is reported on the console and the old
    // mode stays, with no script error raised.
    if (mode != SEQUENCE_INTERPOLATION_NONE && mode != SEQUENCE_INTERPOLATION_LINEAR) {
        DebugConsole->Output("Trying to set interpolation property of track to out-of-bounds value %f\n",
                             static_cast<double>(mode));
        return;
    }
    track->interpolation = mode;
}

// The first sub-track of the type; null when none.
CSequenceBaseTrack* FirstOfType(const CSequenceBaseTrack* holder, int32_t type, int32_t* position)
{
    // The position counts every sub-track passed, not just those of the wanted type. With a group,
    // a mask and a subject in that order, looking for the subject gives 2, which is its index in
    // the whole track list. When nothing matches, position is not written.
    int32_t at = 0;
    for (CSequenceBaseTrack* sub = holder->firstSubTrack; sub != nullptr; sub = sub->next, ++at) {
        if (sub->type == type) {
            *position = at;
            return sub;
        }
    }
    return nullptr;
}

CSequenceBaseTrack* ClipMaskTrack(KVObjectBase* self, const RValue* index)
{
    CSequenceBaseTrack* track = ScalarTrack(self, index);
    // Other kinds of track give null, so the mask and subject accessors leave them unchanged.
    return track != nullptr && track->type == SEQUENCE_TRACK_CLIP_MASK ? track : nullptr;
}

// mask and subject of a clip-mask track: its first sub-track of the part's type.
template <int32_t PartType>
void GetClipPart(KVObjectBase* self, KVObjectBase*, RValue* result, int, RValue** args)
{
    if (CSequenceBaseTrack* clip = ClipMaskTrack(self, args[0])) {
        // Needed only to call the search; a read has no use for the position.
        int32_t position = 0;
        ReturnTrack(result, FirstOfType(clip, PartType, &position));
    }
}

// A track of the part's type replaces the first such sub-track where it stands (as a write of
// tracks at that entry does), or is put first among the sub-tracks when there is none.
template <int32_t PartType>
void SetClipPart(KVObjectBase* self, KVObjectBase*, RValue*, int, RValue** args)
{
    CSequenceBaseTrack* clip = ClipMaskTrack(self, args[1]);
    if (clip == nullptr) {
        return;
    }
    const RValue* value = args[0];
    // The order of the tests matters: the value must be an object, not null and a track before the
    // cast may read its type. The -1 a read gives for a missing part is no object, so writing it
    // back raises the error and does not remove anything.
    if (value->Kind() != KIND_OBJECT || value->obj == nullptr || value->obj->kind != OBJECT_KIND_SEQUENCE_TRACK ||
        static_cast<CSequenceBaseTrack*>(value->obj)->type != PartType) {
        VM_Error(PartType == SEQUENCE_TRACK_CLIP_MASK_MASK ? "Attempting to set mask track to an invalid value"
                                                           : "Attempting to set subject track to an invalid value");
        return;
    }
    int32_t position = 0;
    if (FirstOfType(clip, PartType, &position) != nullptr) {
        // The position found is an index into the whole sub-track list, which is what the list
        // writer expects, so the other sub-tracks keep their places.
        SequenceLists_WriteTracks(clip, value, position);
    } else {
        clip->AddSubTrack(static_cast<CSequenceBaseTrack*>(value->obj), true);
    }
}

// A null in the third place means the property has no setter. The size is written out, so it must
// change with the list: too many entries do not compile, while too few would leave empty ones at
// the end.
constexpr std::array<PropertyEntry, 10> kTrackProperties = {{
    {"type", &GetNumber<&CSequenceBaseTrack::type>, nullptr},
    {"name", &GetName, &SetName},
    {"subType", &GetNumber<&CSequenceBaseTrack::subType>, nullptr},
    {"traits", &GetTraits, &SetTraits},
    {"tracks", &GetTracks, &SetTracks},
    {"visible", &GetUntagged<TRACK_TAG_INVISIBLE>, &SetUntagged<TRACK_TAG_INVISIBLE>},
    {"enabled", &GetUntagged<TRACK_TAG_DISABLE>, &SetUntagged<TRACK_TAG_DISABLE>},
    {"linked", &GetLinked, nullptr},
    {"linkedTrack", &GetLinkedTrack, nullptr},
    {"keyframes", &GetKeyframes, &SetKeyframes},
}};

constexpr std::array<PropertyEntry, 1> kParameterProperties = {{
    {"interpolation", &GetInterpolation, &SetInterpolation},
}};

// Both properties share one getter and one setter template, and the sub-track type given here
// tells them apart.
constexpr std::array<PropertyEntry, 2> kClipMaskProperties = {{
    {"mask", &GetClipPart<SEQUENCE_TRACK_CLIP_MASK_MASK>, &SetClipPart<SEQUENCE_TRACK_CLIP_MASK_MASK>},
    {"subject", &GetClipPart<SEQUENCE_TRACK_CLIP_MASK_SUBJECT>, &SetClipPart<SEQUENCE_TRACK_CLIP_MASK_SUBJECT>},
}};

// Every track's ten, followed by a class's own.
template <size_t N>
constexpr std::array<PropertyEntry, kTrackProperties.size() + N> WithTrackProperties(
    const std::array<PropertyEntry, N>& own)
{
    // The braces give every entry a value before the loops fill it, which a constexpr function
    // needs before C++20. The common entries keep positions 0 to 9 and the class's own start at
    // 10.
    std::array<PropertyEntry, kTrackProperties.size() + N> table{};
    for (size_t i = 0; i < kTrackProperties.size(); ++i) {
        table[i] = kTrackProperties[i];
    }
    for (size_t i = 0; i < N; ++i) {
        table[kTrackProperties.size() + i] = own[i];
    }
    return table;
}

// Built at compile time with static storage, so the pointers handed out below stay valid for the
// whole run. The parameter table has 11 entries and the clip-mask table 12.
constexpr auto kParameterTrackProperties = WithTrackProperties(kParameterProperties);
constexpr auto kClipMaskTrackProperties = WithTrackProperties(kClipMaskProperties);

}  // namespace

const KVObjectBase::PropertyEntry* SequenceTrackProperties_Common(int32_t* count)
{
    *count = static_cast<int32_t>(kTrackProperties.size());
    return kTrackProperties.data();
}

const KVObjectBase::PropertyEntry* SequenceTrackProperties_Table(int32_t trackType, int32_t* count)
{
    // The three kinds with an interpolation field share the parameter table. The mask and subject
    // parts are not clip-mask tracks themselves, so they get the common ten through the default,
    // as does any type not listed.
    switch (trackType) {
    case SEQUENCE_TRACK_REAL:
    case SEQUENCE_TRACK_COLOUR:
    case SEQUENCE_TRACK_AUDIO_EFFECT:
        *count = static_cast<int32_t>(kParameterTrackProperties.size());
        return kParameterTrackProperties.data();
    case SEQUENCE_TRACK_CLIP_MASK:
        *count = static_cast<int32_t>(kClipMaskTrackProperties.size());
        return kClipMaskTrackProperties.data();
    default:
        return SequenceTrackProperties_Common(count);
    }
}
