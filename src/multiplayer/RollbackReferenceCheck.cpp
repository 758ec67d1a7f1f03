// The instance reference check: a walk over variables, arrays and structs that reports the instance references a rollback state would lose.
#include "multiplayer/RollbackReferenceCheck.h"

#include "Platform/Console.h"

namespace Rollback {

// Just the keys matter in this map; the true is a filler. The ids are taken once, so an instance
// created afterwards counts as not managed.
ReferenceCheck::ReferenceCheck(const std::vector<CInstance*>& managed)
{
    for (const CInstance* instance : managed) {
        m_managedIds.Insert(instance->id, true);
    }
}

void ReferenceCheck::CheckObject(CInstance* instance)
{
    CheckVariables(Instance_AsObject(instance), instance->variables);
}

void ReferenceCheck::CheckVariables(KVObjectBase* self, VarMap* map)
{
    if (map == nullptr) {
        return;
    }
    for (const VarMap::Element& slot : *map) {
        // Unset slots hold no value and are skipped, as the serializer skips them when it writes
        // variables.
        if (slot.value->Kind() != KIND_UNSET) {
            CheckValue(self, slot.key, slot.value);
        }
    }
}

bool ReferenceCheck::WasVisited(KVObjectBase* self, KVObjectBase* identity) const
{
    // The self object is compared directly because starting a walk does not enter it in m_visited.
    // That set lasts as long as the check, so an array shared by two instances is reported under
    // the first variable that reaches it.
    return identity == self || m_visited.Contains(identity);
}

void ReferenceCheck::CheckValue(KVObjectBase* self, int32_t variableId, const RValue* value)
{
    switch (value->Kind()) {
    case KIND_ARRAY: {
        if (value->arr == nullptr) {
            return;
        }
        KVObjectBase* holder = RefArray_HolderObject(value->arr);
        if (WasVisited(self, holder)) {
            return;
        }
        // Marked before its elements are walked, so an array that contains itself ends at the
        // second meeting instead of recursing forever.
        m_visited.Insert(holder, true);
        for (int32_t i = 0; i < RefArray_Length(value->arr); ++i) {
            CheckValue(self, variableId, RefArray_ElementAt(value->arr, i));
        }
        return;
    }
    case KIND_OBJECT: {
        KVObjectBase* object = value->obj;
        if (object == nullptr || object->kind == OBJECT_KIND_INSTANCE || WasVisited(self, object)) {
            return;
        }
        m_visited.Insert(object, true);
        // Members are named by their own ids from here on, whereas array elements keep the id of
        // the variable holding the array.
        CheckVariables(self, object->variables);
        return;
    }
    case KIND_REF: {
        // Only instance references are mapped; other handles are kept as they are, as are the
        // special targets below 0.
        const auto tag = static_cast<uint32_t>(static_cast<uint64_t>(value->i64) >> 32);
        const int32_t id = value->i32;
        // A reference with the instance tag in its upper half and 100005 in its lower half passes
        // quietly if 100005 is a managed id, and is reported otherwise.
        if (tag != INSTANCE_REF_TAG || id < 0 || m_managedIds.Contains(id)) {
            return;
        }
        const char* name = Code_Variable_GetName(self, variableId);
        ErrorConsole->Output("Warning! Object referenced in variable '%s' does not exist in the current room. Likely "
                             "caused by creating the object in a different room. This reference will be replaced "
                             "with 'undefined' in Rollback state.\n",
                             name != nullptr ? name : "");
        return;
    }
    default:
        return;
    }
}

}  // namespace Rollback
