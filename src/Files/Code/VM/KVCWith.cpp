// With-blocks of natively compiled code.
#include "Files/Code/VM/KVCWith.h"

#include "Files/Code/Instance/CInstance.h"
#include "Files/Code/Instance/InstanceIdTable.h"
#include "Files/Code/Struct/InstanceCast.h"
#include "Files/Code/Value/Conversions.h"
#include "Files/Code/Variable/VariableAccess.h"
#include "Files/Code/Error/VMError.h"
#include "Files/Code/VM/VMInstruction.h"
#include "Files/Code/VM/WithGathering.h"
#include "Files/Code/Instance/InstanceTargets.h"
#include "Platform/MemoryManager.h"

namespace {

// Runs the with-blocks of compiled code over an array that starts with a null entry and is used up
// from its end. KVC_WithBegin saves self and other, turns the target into a gathered set and makes
// its last instance self at once. KVC_WithNext steps the cursor down until it meets the null
// entry. KVC_WithEnd has to follow even when nothing was visited, as it frees the array and puts
// the saved pair back.
constexpr int32_t kNothingToVisit = -1;
// Target ids that visit nothing, and the stack-target id that stands for noone here.
constexpr int32_t kTargetScopeNone = -7;

// Visits the gathered instances: the list holds a null entry and all but the last, which is self.
int32_t Enter(KVCWithIterator* iterator, CInstance** self, CInstance** other, const WithGathering& gathering)
{
    const int32_t count = gathering.Count();
    // An empty set allocates nothing and leaves the cursor null, so KVC_WithNext returns false at
    // once.
    if (count == 0) {
        return 0;
    }
    auto* list = static_cast<KVObjectBase**>(MEMORY_ALLOC(sizeof(KVObjectBase*) * static_cast<uint64_t>(count)));
    if (list == nullptr) {
        return 0;  // reported by the memory manager
    }
    // The null entry takes the place of the instance that becomes self now, so count entries are
    // enough. For A, B and C the list is null, A, B and the cursor is list + 3: self is C, then
    // KVC_WithNext gives B, then A, then stops at the null.
    list[0] = nullptr;
    for (int32_t i = 0; i + 1 < count; ++i) {
        list[i + 1] = gathering.At(i);
    }
    iterator->list = list;
    iterator->cursor = list + count;
    *other = iterator->savedSelf;
    *self = Object_AsInstance(gathering.At(count - 1));
    return count;
}

// One object visited once.
int32_t EnterOnce(KVCWithIterator* iterator, CInstance** self, CInstance** other, KVObjectBase* object,
                  KVObjectBase* newOther)
{
    WithGathering single;
    single.Add(object);
    // A single object uses the same list form, here just the null entry, so stepping and ending
    // need no special case.
    const int32_t count = Enter(iterator, self, other, single);
    *other = Object_AsInstance(newOther);
    return count;
}

int32_t EnterId(KVCWithIterator* iterator, CInstance** self, CInstance** other, int32_t target)
{
    KVObjectBase* oldSelf = Instance_AsObject(iterator->savedSelf);
    KVObjectBase* oldOther = Instance_AsObject(iterator->savedOther);
    if (target == VMSCOPE_STACK_TARGET) {
        target = TARGET_NONE;
    }
    WithGathering gathering;
    switch (target) {
    case VMSCOPE_BUILTIN:
    case TARGET_SELF:
        return EnterOnce(iterator, self, other, oldSelf, oldSelf);
    case TARGET_OTHER:
        // The two change places: the old other becomes self, and the old self becomes other.
        return EnterOnce(iterator, self, other, oldOther, oldSelf);
    case TARGET_ALL:
        if (!Target_HasRoom()) {
            return kNothingToVisit;
        }
        With_GatherAll(&gathering);
        break;
    case TARGET_NONE:
    case TARGET_GLOBAL:
    case kTargetScopeNone:
        return kNothingToVisit;
    default:
        // Ids from INSTANCE_ID_BASE up name one instance, and lower ones from 0 up name an object.
        // A negative id without a case of its own gathers nothing, so the result is 0 and not -1.
        if (target >= INSTANCE_ID_BASE) {
            CInstance* instance = Instance_Find(target);
            if (VM_WithVisits(instance)) {
                gathering.Add(instance);
            }
        } else if (target >= 0) {
            With_GatherObject(target, oldSelf, oldOther, &gathering);
        }
        break;
    }
    return Enter(iterator, self, other, gathering);
}

}  // namespace

int32_t KVC_WithBegin(KVCWithIterator* iterator, CInstance** self, CInstance** other, const RValue* target)
{
    // Saved before the first exit, so KVC_WithEnd restores the right pair whatever the target
    // turns out to be.
    iterator->savedSelf = *self;
    iterator->savedOther = *other;
    iterator->list = nullptr;
    iterator->cursor = nullptr;
    switch (target->Kind()) {
    case KIND_OBJECT:
        if (target->obj == nullptr) {
            return kNothingToVisit;
        }
        return EnterOnce(iterator, self, other, target->obj, Instance_AsObject(iterator->savedSelf));
    case KIND_UNDEFINED:
        return kNothingToVisit;
    case KIND_NUMBER:
    case KIND_STRING:
    case KIND_INT32:
    case KIND_INT64:
    case KIND_BOOL:
    case KIND_REF:
        return EnterId(iterator, self, other, RValue_ToInt32(target));
    default:
        // Arrays, pointers and the like hold no object to visit.
        VM_Error("invalid with reference");
        return kNothingToVisit;
    }
}

bool KVC_WithNext(KVCWithIterator* iterator, CInstance** self, CInstance*)
{
    // A null cursor means no list was made. A cursor equal to list means the null entry was
    // already reached, and another step down would leave the array.
    if (iterator->cursor == nullptr || iterator->cursor == iterator->list) {
        return false;
    }
    --iterator->cursor;
    if (*iterator->cursor == nullptr) {
        return false;
    }
    *self = Object_AsInstance(*iterator->cursor);
    return true;
}

void KVC_WithEnd(KVCWithIterator* iterator, CInstance** self, CInstance** other)
{
    MEMORY_FREE(iterator->list);
    // With both pointers cleared, a later KVC_WithNext returns false and does not read the freed
    // list.
    iterator->list = nullptr;
    iterator->cursor = nullptr;
    *self = iterator->savedSelf;
    *other = iterator->savedOther;
}
