// The sequence construction built-ins: each checks its count, resolves its sequence through the sequence table and makes or changes sequence objects.
#include "Files/Function/SequenceBuiltins.h"

#include "Files/Function/Function_Resource.h"
#include "Files/Sequence/CMessageEventKey.h"
#include "Files/Sequence/CMomentEventKey.h"
#include "Files/Sequence/CSequence.h"
#include "Files/Sequence/CSequenceBaseTrack.h"
#include "Files/Sequence/CSequenceSpriteFramesTrack.h"
#include "Files/Sequence/CSpriteFramesTrackKey.h"
#include "Files/Sequence/Keyframe.h"
#include "Files/Sequence/SequenceTable.h"

#include <vector>

namespace {

// Key types of sequence_keyframe_new and sequence_keyframedata_new whose key classes exist.
constexpr int32_t kKeySpriteFrames = 13;
constexpr int32_t kKeyMessageEvent = 15;
constexpr int32_t kKeyMomentEvent = 16;

// The type numbers of both tables; a number outside them is unsupported.
constexpr int32_t kTrackTypes[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 13, 14, 17, 18, 19};
// Being listed only means the number is accepted, not that an object can be made. Key type 1
// passes the check but NewKeyframe gives null for it, so the built-in returns -1 without an error;
// type 12 is not listed and raises one.
constexpr int32_t kKeyTypes[] = {1, 2, 3, 4, 5, 6, 7, 13, 14, 15, 16, 17, 18};

// N is deduced from the array, so a table can gain entries without a separate count to update.
template <size_t N>
bool Listed(const int32_t (&types)[N], int32_t type)
{
    for (int32_t t : types) {
        if (t == type) return true;
    }
    return false;
}

// A null object leaves result as it was, so callers must store their fallback of -1 first.
void ReturnObject(RValue& result, KVObjectBase* object)
{
    if (object != nullptr) {
        RValue_SetObject(&result, object);
    }
}

// Track types without keys: the clip-mask tracks and the group track, plain tracks as the record
// reader makes them.
constexpr int32_t kPlainTrackTypes[] = {8, 9, 10, SEQUENCE_TRACK_GROUP};

// A new track of a type whose class exists; null for the types whose classes come with the sequence
// player.
CSequenceBaseTrack* NewTrack(int32_t type)
{
    // Sprite frames need their own class and are tested first; the plain types share the base
    // class and differ only in the number passed to its constructor.
    if (type == SEQUENCE_TRACK_SPRITE_FRAMES) {
        return new CSequenceSpriteFramesTrack();
    }
    return Listed(kPlainTrackTypes, type) ? new CSequenceBaseTrack(type) : nullptr;
}

// Makes the keyframe around a key class, where NewKeyData makes the bare key. Both switches handle
// the same three types, so a new key class needs a case in each. The caller receives a fresh
// object or null.
KVObjectBase* NewKeyframe(int32_t type)
{
    switch (type) {
    case kKeySpriteFrames:
        return new Keyframe<CSpriteFramesTrackKey>();
    case kKeyMessageEvent:
        return new Keyframe<CMessageEventKey>();
    case kKeyMomentEvent:
        return new Keyframe<CMomentEventKey>();
    default:
        return nullptr;
    }
}

KVObjectBase* NewKeyData(int32_t type)
{
    switch (type) {
    case kKeySpriteFrames:
        return new CSpriteFramesTrackKey();
    case kKeyMessageEvent:
        return new CMessageEventKey();
    case kKeyMomentEvent:
        return new CMomentEventKey();
    default:
        return nullptr;
    }
}

}  // namespace

// The message is passed as an argument to "%s", so a percent sign in it prints as written. Callers
// return on false, which keeps them from reading arguments that were not given.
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
    Script_ReturnReal(result, -1.0);
    CSequence* sequence = SequenceTable_Create();
    if (sequence == nullptr) {
        VM_Error("sequence_create() - could not create new sequence");
        return;
    }
    ReturnObject(result, sequence);
}

BUILTIN_FUNCTION(F_SequenceDestroy)
{
    // This stays the result on success as well, so a script cannot tell from the value whether the
    // sequence was removed.
    Script_ReturnReal(result, -1.0);
    if (!SequenceBuiltin_CountIs(argc, 1, "sequence_destroy() - requires a sequence ID or object")) {
        return;
    }
    CSequence* sequence = Sequence_Resolve(args, 0);
    if (sequence == nullptr) {
        VM_Error("sequence_destroy() - specified sequence not valid");
        return;
    }
    // Sequences loaded with the game are refused here, before the table is touched; only those
    // with a zero flag reach the removal.
    if (sequence->fromGameFile != 0) {
        VM_Error("sequence_destroy() - can't delete a sequence created in the IDE");
        return;
    }
    SequenceTable_Remove(sequence);
}

BUILTIN_FUNCTION(F_SequenceExists)
{
    Script_ReturnReal(result, -1.0);
    if (!SequenceBuiltin_CountIs(argc, 1, "sequence_exists() - requires a sequence ID or struct")) {
        return;
    }
    bool exists = false;
    // An object is answered by table membership, not by its kind alone: a sequence object that is
    // no longer in the table gives 0. The null and kind tests must come before the cast, because
    // the argument may be any object.
    if (args[0].Kind() == KIND_OBJECT) {
        const KVObjectBase* object = args[0].obj;
        exists = object != nullptr && object->kind == OBJECT_KIND_SEQUENCE &&
                 SequenceTable_Contains(static_cast<const CSequence*>(object));
    } else {
        // Anything but an object is read as a sequence reference and looked up by index; a lookup
        // that finds nothing gives 0, with no error raised here.
        exists = SequenceTable_Get(KVGetRef(args, 0, SEQUENCE_REF_TAG, 0, nullptr, true, true)) != nullptr;
    }
    // So -1 is left for a wrong argument count, apart from the 1 and 0 of a real answer.
    Script_ReturnReal(result, exists ? 1.0 : 0.0);
}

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
    // The result is the resolved sequence object itself, not a copy, so changes made through it
    // reach the same sequence.
    ReturnObject(result, sequence);
}

BUILTIN_FUNCTION(F_SequenceGetObjects)
{
    Script_ReturnReal(result, -1.0);
    if (!SequenceBuiltin_CountIs(argc, 1, "sequence_get_objects() - wrong number of arguments")) {
        return;
    }
    // An invalid sequence returns -1 without a message, unlike in F_SequenceGet; callers can tell
    // it from the empty array of a valid one.
    if (Sequence_Resolve(args, 0) == nullptr) {
        return;
    }
    // The objects come from instance tracks, nested sequence tracks included; neither kind of track
    // exists before the sequence player, so a sequence lists none yet.
    Script_ReturnNewArray(result);
}

BUILTIN_FUNCTION(F_SequenceInstanceOverrideObject)
{
    Script_ReturnReal(result, -1.0);
    if (!SequenceBuiltin_CountIs(argc, 3, "sequence_instance_override_object() - wrong number of arguments")) {
        return;
    }
    // The order matters: obj is read only once the value is known to hold an object, and its kind
    // only once the pointer is known not to be null.
    if (args[0].Kind() != KIND_OBJECT || args[0].obj == nullptr ||
        args[0].obj->kind != OBJECT_KIND_SEQUENCE_INSTANCE) {
        VM_Error("sequence_instance_override_object() - specified sequence instance is not valid");
        return;
    }
    // Sequence instance objects and their overriding come with the sequence player.
}

BUILTIN_FUNCTION(F_SequenceTrackNew)
{
    Script_ReturnReal(result, -1.0);
    if (!SequenceBuiltin_CountIs(argc, 1, "sequencetrack_new() - requires a type parameter")) {
        return;
    }
    const int32_t type = KVGetInt32(args, 0);
    // Only unlisted numbers such as 12 or 15 raise the error. A listed type that NewTrack has no
    // class for, such as 1, goes on and returns the -1 set above.
    if (!Listed(kTrackTypes, type)) {
        VM_Error("Unsupported track type");
        return;
    }
    ReturnObject(result, NewTrack(type));
}

BUILTIN_FUNCTION(F_SequenceKeyframeNew)
{
    Script_ReturnReal(result, -1.0);
    if (!SequenceBuiltin_CountIs(argc, 1, "sequencekeyframe_new() - requires a type parameter")) {
        return;
    }
    const int32_t type = KVGetInt32(args, 0);
    // Keyframes use their own table, so a number can be valid here and not for tracks: 15 is a key
    // type but no track type, and 8 is the reverse.
    if (!Listed(kKeyTypes, type)) {
        VM_Error("Unsupported keyframe type");
        return;
    }
    ReturnObject(result, NewKeyframe(type));
}

BUILTIN_FUNCTION(F_SequenceKeyframeDataNew)
{
    Script_ReturnReal(result, -1.0);
    if (!SequenceBuiltin_CountIs(argc, 1, "sequencekeyframedata_new() - requires a type parameter")) {
        return;
    }
    const int32_t type = KVGetInt32(args, 0);
    if (!Listed(kKeyTypes, type)) {
        VM_Error("Unsupported keyframe type");
        return;
    }
    // Returns the key alone, without a keyframe around it; a listed type without a key class keeps
    // -1.
    ReturnObject(result, NewKeyData(type));
}
