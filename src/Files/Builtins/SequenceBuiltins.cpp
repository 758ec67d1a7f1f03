// The sequence construction built-ins: each checks its count, resolves its sequence through the sequence table and makes or changes sequence objects.
#include "Files/Builtins/SequenceBuiltins.h"

#include "Files/Builtins/ResourceFamily.h"
#include "Files/Object/CObject.h"
#include "Files/Sequence/CMessageEventKey.h"
#include "Files/Sequence/CMomentEventKey.h"
#include "Files/Sequence/CSequence.h"
#include "Files/Sequence/CSequenceAudioEffectTrack.h"
#include "Files/Sequence/CSequenceAudioTrack.h"
#include "Files/Sequence/CSequenceBaseTrack.h"
#include "Files/Sequence/CSequenceBoolTrack.h"
#include "Files/Sequence/CSequenceClipMaskTrack.h"
#include "Files/Sequence/CSequenceColorTrack.h"
#include "Files/Sequence/CSequenceGraphicTrack.h"
#include "Files/Sequence/CSequenceInstanceTrack.h"
#include "Files/Sequence/CSequenceParticleTrack.h"
#include "Files/Sequence/CSequenceRealTrack.h"
#include "Files/Sequence/CSequenceSequenceTrack.h"
#include "Files/Sequence/CSequenceSpriteFramesTrack.h"
#include "Files/Sequence/CSequenceStringTrack.h"
#include "Files/Sequence/CSequenceTextTrack.h"
#include "Files/Sequence/CSpriteFramesTrackKey.h"
#include "Files/Sequence/Keyframe.h"
#include "Files/Sequence/SequenceInstances.h"
#include "Files/Sequence/SequencePath.h"
#include "Files/Sequence/SequenceTable.h"

#include <vector>

namespace {

// Gives every track class the same plain function signature, so kTrackTypes can hold one pointer
// per class. T must derive from CSequenceBaseTrack and be constructible without arguments. The new
// object is returned raw, and the caller passes it on to ReturnObject.
template <class T>
CSequenceBaseTrack* MakeTrack()
{
    return new T();
}

// The tracks without keys and without a class of their own: the clip-mask parts and the group.
template <int32_t Type>
CSequenceBaseTrack* MakePlainTrack()
{
    // The type is a template argument because the table's function pointers take no parameters, so
    // each number needs a function of its own.
    return new CSequenceBaseTrack(Type);
}

// Makes the keyframe that wraps a key class, where MakeKeyData makes the bare key. KeyType holds
// one of each for the same Key.
template <class Key>
KVObjectBase* MakeKeyframe()
{
    return new Keyframe<Key>();
}

template <class Key>
KVObjectBase* MakeKeyData()
{
    return new Key();
}

// The track types of sequence_track_new; a number outside the table is unsupported.
struct TrackType {
    // The number a script passes, compared for equality by FindTrackType, so the rows needn't be
    // sorted or contiguous.
    int32_t type;
    // Creates a new track on each call; the table itself holds no objects.
    CSequenceBaseTrack* (*make)();
};
// Supporting another track type in sequence_track_new takes one row here, since the built-in has
// no switch of its own.
constexpr TrackType kTrackTypes[] = {
    {SEQUENCE_TRACK_GRAPHIC, MakeTrack<CSequenceGraphicTrack>},
    {SEQUENCE_TRACK_AUDIO, MakeTrack<CSequenceAudioTrack>},
    {SEQUENCE_TRACK_REAL, MakeTrack<CSequenceRealTrack>},
    {SEQUENCE_TRACK_COLOUR, MakeTrack<CSequenceColorTrack>},
    {SEQUENCE_TRACK_BOOL, MakeTrack<CSequenceBoolTrack>},
    {SEQUENCE_TRACK_STRING, MakeTrack<CSequenceStringTrack>},
    {SEQUENCE_TRACK_SEQUENCE, MakeTrack<CSequenceSequenceTrack>},
    {SEQUENCE_TRACK_CLIP_MASK, MakeTrack<CSequenceClipMaskTrack>},
    {SEQUENCE_TRACK_CLIP_MASK_MASK, MakePlainTrack<SEQUENCE_TRACK_CLIP_MASK_MASK>},
    {SEQUENCE_TRACK_CLIP_MASK_SUBJECT, MakePlainTrack<SEQUENCE_TRACK_CLIP_MASK_SUBJECT>},
    {SEQUENCE_TRACK_GROUP, MakePlainTrack<SEQUENCE_TRACK_GROUP>},
    {SEQUENCE_TRACK_SPRITE_FRAMES, MakeTrack<CSequenceSpriteFramesTrack>},
    {SEQUENCE_TRACK_INSTANCE, MakeTrack<CSequenceInstanceTrack>},
    {SEQUENCE_TRACK_TEXT, MakeTrack<CSequenceTextTrack>},
    {SEQUENCE_TRACK_PARTICLE, MakeTrack<CSequenceParticleTrack>},
    {SEQUENCE_TRACK_AUDIO_EFFECT, MakeTrack<CSequenceAudioEffectTrack>},
};

// The key types of sequence_keyframe_new and sequence_keyframedata_new (the track types with keys,
// less the audio-effect one, and the two event keys); a number outside the table is unsupported.
struct KeyType {
    int32_t type;
    // Used by sequence_keyframe_new; returns a Keyframe around the key class.
    KVObjectBase* (*keyframe)();
    // Used by sequence_keyframedata_new; returns the key class by itself.
    KVObjectBase* (*data)();
};
// Takes the key class once and derives both makers from it, so a row can't pair the keyframe of
// one class with the data of another.
template <class Key>
constexpr KeyType Row(int32_t type)
{
    return KeyType{type, MakeKeyframe<Key>, MakeKeyData<Key>};
}
// The key numbers of the two event keys, which no track type has.
constexpr int32_t kKeyMessageEvent = 15;
// Must differ from the other numbers in kKeyTypes, because FindKeyType stops at the first match
// and a later duplicate would never be reached.
constexpr int32_t kKeyMomentEvent = 16;
// The clip-mask and group tracks have no row because they carry no keys, so asking for a key of
// those types ends in the unsupported error.
constexpr KeyType kKeyTypes[] = {
    Row<CGraphicTrackKey>(SEQUENCE_TRACK_GRAPHIC),
    Row<CAudioTrackKey>(SEQUENCE_TRACK_AUDIO),
    Row<CRealTrackKey>(SEQUENCE_TRACK_REAL),
    Row<CColorTrackKey>(SEQUENCE_TRACK_COLOUR),
    Row<CBoolTrackKey>(SEQUENCE_TRACK_BOOL),
    Row<CStringTrackKey>(SEQUENCE_TRACK_STRING),
    Row<CSequenceTrackKey>(SEQUENCE_TRACK_SEQUENCE),
    Row<CSpriteFramesTrackKey>(SEQUENCE_TRACK_SPRITE_FRAMES),
    Row<CInstanceTrackKey>(SEQUENCE_TRACK_INSTANCE),
    Row<CMessageEventKey>(kKeyMessageEvent),
    Row<CMomentEventKey>(kKeyMomentEvent),
    Row<CTextTrackKey>(SEQUENCE_TRACK_TEXT),
    Row<CParticleTrackKey>(SEQUENCE_TRACK_PARTICLE),
};

// Returns a pointer into the constant table, valid for the whole run, or null for an unlisted
// number. Raising the error is left to the caller.
const TrackType* FindTrackType(int32_t type)
{
    for (const TrackType& row : kTrackTypes) {
        if (row.type == type) return &row;
    }
    return nullptr;
}

// Serves both key built-ins, so they accept exactly the same numbers and differ only in which
// maker they call on the row.
const KeyType* FindKeyType(int32_t type)
{
    for (const KeyType& row : kKeyTypes) {
        if (row.type == type) return &row;
    }
    return nullptr;
}

// A null object leaves the result as it was, which in these built-ins is the -1 set at the start.
void ReturnObject(RValue& result, KVObjectBase* object)
{
    if (object != nullptr) {
        RValue_SetObject(&result, object);
    }
}

}  // namespace

// Raises the message and returns false on a wrong count. Callers test it before they read args,
// and must return when it fails. The message goes through "%s", so a percent sign in it isn't
// taken as a format.
bool SequenceBuiltin_CountIs(int argc, int expected, const char* message)
{
    if (argc != expected) {
        VM_Error("%s", message);
        return false;
    }
    return true;
}

BUILTIN_FUNCTION(F_SequenceCreate)
{
    // The failure value goes in first, so each early return leaves -1 behind without setting it
    // again. The other built-ins below follow the same pattern.
    Script_ReturnReal(result, -1.0);
    CSequence* sequence = SequenceTable_Create();
    if (sequence == nullptr) {
        VM_Error("sequence_create() - could not create new sequence");
        return;
    }
    ReturnObject(result, sequence);
}

// The result is -1 on success too, so a script can't use it to tell whether the sequence was
// removed.
BUILTIN_FUNCTION(F_SequenceDestroy)
{
    Script_ReturnReal(result, -1.0);
    if (!SequenceBuiltin_CountIs(argc, 1, "sequence_destroy() - requires a sequence ID or object")) {
        return;
    }
    CSequence* sequence = Sequence_Resolve(args, 0);
    if (sequence == nullptr) {
        VM_Error("sequence_destroy() - specified sequence not valid");
        return;
    }
    // Checked before the table is touched, so a sequence that came with the game file stays
    // registered after the error.
    if (sequence->fromGameFile != 0) {
        VM_Error("sequence_destroy() - can't delete a sequence created in the IDE");
        return;
    }
    SequenceTable_Remove(sequence);
}

// Answers 1 or 0 for a sequence object or an id; -1 is left for a wrong argument count. An unknown
// sequence is a normal answer here, not an error as in sequence_get.
BUILTIN_FUNCTION(F_SequenceExists)
{
    Script_ReturnReal(result, -1.0);
    if (!SequenceBuiltin_CountIs(argc, 1, "sequence_exists() - requires a sequence ID or struct")) {
        return;
    }
    bool exists = false;
    if (args[0].Kind() == KIND_OBJECT) {
        const KVObjectBase* object = args[0].obj;
        // The kind is tested before the cast, so other structs give false. A sequence object must
        // also still be in the table: one that was removed but is still held by a script counts as
        // not existing.
        exists = object != nullptr && object->kind == OBJECT_KIND_SEQUENCE &&
                 SequenceTable_Contains(static_cast<const CSequence*>(object));
    } else {
        exists = SequenceTable_Get(KVGetRef(args, 0, SEQUENCE_REF_TAG, 0, nullptr, true, true)) != nullptr;
    }
    Script_ReturnReal(result, exists ? 1.0 : 0.0);
}

// Hands out the table's own sequence object and not a copy, so changes a script makes to it affect
// that sequence.
BUILTIN_FUNCTION(F_SequenceGet)
{
    Script_ReturnReal(result, -1.0);
    if (!SequenceBuiltin_CountIs(argc, 1, "sequence_get() - requires a sequence ID")) {
        return;
    }
    CSequence* sequence = Sequence_Resolve(args, 0);
    if (sequence == nullptr) {
        VM_Error("sequence_get() - specified sequence not valid");
        return;
    }
    ReturnObject(result, sequence);
}

BUILTIN_FUNCTION(F_SequenceGetObjects)
{
    Script_ReturnReal(result, -1.0);
    if (!SequenceBuiltin_CountIs(argc, 1, "sequence_get_objects() - wrong number of arguments")) {
        return;
    }
    const CSequence* sequence = Sequence_Resolve(args, 0);
    // Returns -1 without raising its own error, unlike sequence_get and sequence_destroy.
    if (sequence == nullptr) {
        return;
    }
    // Filled by GetObjects with plain object indices, which are then returned as an array of
    // object references.
    std::vector<int32_t> objects;
    sequence->GetObjects(objects);
    Asset_ReturnRefArray(result, Asset_RefTag(ASSET_TYPE_OBJECT), objects);
}

// Works in three steps: check the instance struct, find its sequence through the table, then apply
// the override while that sequence is on the walking path. The result stays -1 even when the
// override is made.
BUILTIN_FUNCTION(F_SequenceInstanceOverrideObject)
{
    Script_ReturnReal(result, -1.0);
    if (!SequenceBuiltin_CountIs(argc, 3, "sequence_instance_override_object() - wrong number of arguments")) {
        return;
    }
    // The order of the tests matters: the kind shows that obj may be read, the null test guards
    // the pointer, and only then is the object's own kind looked at.
    if (args[0].Kind() != KIND_OBJECT || args[0].obj == nullptr ||
        args[0].obj->kind != OBJECT_KIND_SEQUENCE_INSTANCE) {
        VM_Error("sequence_instance_override_object() - specified sequence instance is not valid");
        return;
    }
    CSequenceInstance* instance = SequenceInstance_FromScriptObject(args[0].obj);
    CSequence* sequence = instance != nullptr ? SequenceTable_Get(instance->sequence) : nullptr;
    // Covers both a missing instance and one whose sequence is no longer in the table; either way
    // the call ends quietly with -1.
    if (sequence == nullptr) {
        return;
    }
    // Both arguments are read before the path scope opens, so argument errors come up before the
    // sequence is entered.
    const int32_t objectIndex = KVGetRef(args, 1, Asset_RefTag(ASSET_TYPE_OBJECT), Object_GetCount(), nullptr, false, false);
    const int32_t instanceId = KVGetInt32(args, 2);
    // Popped on every way out: the events of an instance destroyed on the way may raise.
    SequencePathScope walking(sequence);
    // Must stay after the scope object is declared and in the same block, so that the sequence is
    // still on the path during the call.
    SequenceInstance_OverrideObject(instance, objectIndex, instanceId);
}

BUILTIN_FUNCTION(F_SequenceTrackNew)
{
    Script_ReturnReal(result, -1.0);
    if (!SequenceBuiltin_CountIs(argc, 1, "sequencetrack_new() - requires a type parameter")) {
        return;
    }
    // The row is looked up before anything is created, so an unsupported number leaves no object
    // behind.
    const TrackType* row = FindTrackType(KVGetInt32(args, 0));
    if (row == nullptr) {
        VM_Error("Unsupported track type");
        return;
    }
    ReturnObject(result, row->make());
}

BUILTIN_FUNCTION(F_SequenceKeyframeNew)
{
    Script_ReturnReal(result, -1.0);
    if (!SequenceBuiltin_CountIs(argc, 1, "sequencekeyframe_new() - requires a type parameter")) {
        return;
    }
    const KeyType* row = FindKeyType(KVGetInt32(args, 0));
    if (row == nullptr) {
        VM_Error("Unsupported keyframe type");
        return;
    }
    // Returns an empty keyframe of the requested type; the key data for it is made separately by
    // sequence_keyframedata_new.
    ReturnObject(result, row->keyframe());
}

BUILTIN_FUNCTION(F_SequenceKeyframeDataNew)
{
    Script_ReturnReal(result, -1.0);
    if (!SequenceBuiltin_CountIs(argc, 1, "sequencekeyframedata_new() - requires a type parameter")) {
        return;
    }
    const KeyType* row = FindKeyType(KVGetInt32(args, 0));
    if (row == nullptr) {
        VM_Error("Unsupported keyframe type");
        return;
    }
    // Takes the same number as sequence_keyframe_new but calls the other maker, so the script gets
    // a bare key to put into a keyframe.
    ReturnObject(result, row->data());
}
