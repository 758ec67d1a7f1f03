// The object definition built-ins: each reads or writes one field of a definition and nothing else.
#include "Files/Builtins/ObjectBuiltins.h"

#include "Files/Builtins/ResourceFamily.h"
#include "Files/Object/CObject.h"

namespace {

// Script calls about object definitions end here: an asset reference is read from the argument
// list, the definition is looked up in the object table, and one field is read or written. The
// helpers in the anonymous namespace turn a missing definition into a neutral answer, 0 or a
// reference with index -1, and a write to one into a no-op. Setters change the shared definition
// in place, so the matching getter reports the new value on its next call. F_ObjectIsAncestor is
// the one function that walks from definition to definition.
const uint32_t kObjectTag = Asset_RefTag(ASSET_TYPE_OBJECT);
const uint32_t kSpriteTag = Asset_RefTag(ASSET_TYPE_SPRITE);

// The object argument with the bound check; its definition, or null for a gap in the table.
CObject* CheckedObject(RValue* args, int index)
{
    return Object_Find(KVGetRef(args, index, kObjectTag, Object_GetCount(), nullptr, false, false));
}

void ReturnFlag(RValue& result, RValue* args, uint32_t flag)
{
    const CObject* object = CheckedObject(args, 0);
    Script_ReturnReal(result, object != nullptr && (object->flags & flag) != 0 ? 1.0 : 0.0);
}

void SetFlag(RValue* args, uint32_t flag)
{
    CObject* object = CheckedObject(args, 0);
    // The switch is read before the null check, so argument 1 is converted even when the
    // definition is missing.
    const bool on = KVGetBool(args, 1);
    if (object != nullptr) {
        // Only the one bit changes and the other flags keep their values: flags 5 with flag 4
        // switched off gives 5 & ~4 = 1.
        object->flags = on ? (object->flags | flag) : (object->flags & ~flag);
    }
}

// A reference carrying the field as stored, or index -1 without a definition.
void ReturnFieldRef(RValue& result, RValue* args, uint32_t tag, int32_t CObject::*field)
{
    const CObject* object = CheckedObject(args, 0);
    // The assignment below replaces the whole value, so whatever the result held is released
    // first.
    RValue_Free(&result);
    result = RValue_MakeRef(tag, object != nullptr ? object->*field : -1);
}

}  // namespace

BUILTIN_FUNCTION(F_ObjectExists)
{
    const int32_t index = Asset_ReadQuietIndex(args, 0, kObjectTag);
    Script_ReturnBool(result, Object_Exists(index));
}

BUILTIN_FUNCTION(F_ObjectGetName)
{
    Script_ReturnString(result, Object_GetName(KVGetRef(args, 0, kObjectTag, Object_GetCount(), nullptr, true, false)));
}

BUILTIN_FUNCTION(F_ObjectGetSprite)
{
    ReturnFieldRef(result, args, kSpriteTag, &CObject::spriteIndex);
}

BUILTIN_FUNCTION(F_ObjectGetMask)
{
    ReturnFieldRef(result, args, kSpriteTag, &CObject::maskIndex);
}

BUILTIN_FUNCTION(F_ObjectGetParent)
{
    ReturnFieldRef(result, args, kObjectTag, &CObject::parentIndex);
}

BUILTIN_FUNCTION(F_ObjectGetSolid)
{
    ReturnFlag(result, args, OBJECT_FLAG_SOLID);
}

BUILTIN_FUNCTION(F_ObjectGetVisible)
{
    ReturnFlag(result, args, OBJECT_FLAG_VISIBLE);
}

BUILTIN_FUNCTION(F_ObjectGetPersistent)
{
    ReturnFlag(result, args, OBJECT_FLAG_PERSISTENT);
}

BUILTIN_FUNCTION(F_ObjectGetPhysics)
{
    const CObject* object = CheckedObject(args, 0);
    // Physics use is asked of the definition through a method, not tested as a flag bit, so
    // ReturnFlag does not fit here.
    Script_ReturnReal(result, object != nullptr && object->UsesPhysics() ? 1.0 : 0.0);
}

BUILTIN_FUNCTION(F_ObjectIsAncestor)
{
    const CObject* object = CheckedObject(args, 0);
    const int32_t ancestor = KVGetRef(args, 1, kObjectTag, Object_GetCount(), nullptr, false, false);
    // Zero goes in first, so both ways of leaving the loop without a match, end of chain or steps
    // used up, answer 0.
    Script_ReturnReal(result, 0.0);
    // A cycle of parent indices would walk forever: no chain is longer than the table.
    for (int32_t steps = Object_GetCount(); object != nullptr && steps > 0; --steps) {
        // The parent index is compared before it is followed, so a direct parent counts and the
        // object itself does not, unless a cycle leads back to it. With parents 7 -> 4 -> 2,
        // asking whether 2 is an ancestor of 7 compares 4, moves to object 4, compares 2 and
        // answers 1.
        if (object->parentIndex == ancestor) {
            Script_ReturnReal(result, 1.0);
            return;
        }
        object = Object_Find(object->parentIndex);
    }
}

BUILTIN_FUNCTION(F_ObjectSetSprite)
{
    CObject* object = CheckedObject(args, 0);
    const int32_t sprite = KVGetInt32(args, 1);
    if (object != nullptr) {
        // The number is stored as given; F_ObjectGetSprite later wraps it in a sprite reference.
        object->spriteIndex = sprite;
    }
}

BUILTIN_FUNCTION(F_ObjectSetMask)
{
    CObject* object = CheckedObject(args, 0);
    const int32_t mask = KVGetInt32(args, 1);
    if (object != nullptr) {
        object->maskIndex = mask;
    }
}

BUILTIN_FUNCTION(F_ObjectSetSolid)
{
    SetFlag(args, OBJECT_FLAG_SOLID);
}

BUILTIN_FUNCTION(F_ObjectSetVisible)
{
    SetFlag(args, OBJECT_FLAG_VISIBLE);
}

BUILTIN_FUNCTION(F_ObjectSetPersistent)
{
    SetFlag(args, OBJECT_FLAG_PERSISTENT);
}
