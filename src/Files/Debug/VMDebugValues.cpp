// The debugger's packets about values, variables and instances.
#include "Files/Debug/VMDebugValues.h"

#include "Files/Buffer/IBuffer.h"
#include "Files/Code/ScriptDebug.h"
#include "Files/Debug/DebugPacket.h"
#include "Files/Room/CRoom.h"
#include "Files/Run/RunInstances.h"

#include <algorithm>
#include <cstring>

namespace {

// The bits of a kind word that name the kind; the bits above are flags.
constexpr uint32_t kKindBits = 0x0FFFFFFF;
// Prototype chains are short; a walk this long means a cycle, and the walk stops.
constexpr int32_t kMaxPrototypeDepth = 256;
// The name Code_Variable_GetName gives ids it has no name for.
constexpr const char* kUnknownVariableName = "<unknown variable>";

// Class names that mark the prototype levels VM_DebugWriteStructVariables leaves out.
const char* const kInstancePrototypeName = "[[Instance]]";
const char* const kMethodPrototypeName = "[[Method]]";

// Calls visit(id, value) for every set variable of the object.
template <class Visit>
void ForEachSetVariable(KVObjectBase* object, Visit visit)
{
    if (object == nullptr || object->variables == nullptr) {
        return;
    }
    VarMap* map = object->variables;
    VarMap::Element* elements = map->GetElements();
    // The map is a sparse table, so the walk covers its whole capacity and skips free slots, which
    // have hash 0. Variables therefore come out in table order, not in order of creation. The
    // visitor must not add or remove variables, because the element pointer and capacity are read
    // once.
    for (int i = 0, capacity = map->GetCapacity(); i < capacity; ++i) {
        RValue* value = elements[i].value;
        if (elements[i].hash != 0 && value != nullptr && value->Kind() != KIND_UNSET) {
            visit(elements[i].key, value);
        }
    }
}

// An object value with a null pointer is not hidden; it is written with object kind -1.
bool IsHiddenGlobal(const RValue* value)
{
    return value->Kind() == KIND_OBJECT && value->obj != nullptr &&
           (value->obj->kind == OBJECT_KIND_METHOD || value->obj->kind == OBJECT_KIND_CONTAINER);
}

// Objects without a class name match nothing.
bool HasClass(const KVObjectBase* object, const char* name)
{
    return object->className != nullptr && std::strcmp(object->className, name) == 0;
}

// Adds to the caller's count instead of returning its own, so that several lists can share one
// patched total.
void WriteRoomList(IBuffer* buffer, const CRoomInstanceList& list, uint32_t* count)
{
    for (CInstance* instance = list.first; instance != nullptr; instance = instance->next) {
        Debug_WriteU32(buffer, static_cast<uint32_t>(instance->id));
        Debug_WriteU32(buffer, static_cast<uint32_t>(instance->objectIndex));
        ++*count;
    }
}

// The order inside the braces is the order in the packet.
void WriteFloats(IBuffer* buffer, std::initializer_list<float> values)
{
    for (float value : values) {
        Debug_WriteF32(buffer, value);
    }
}

}  // namespace

void VM_DebugWriteValue(const RValue* value, IBuffer* buffer)
{
    // The full word goes out, flags included, while the switch looks only at the masked kind; a
    // flagged number still takes the number case.
    Debug_WriteU32(buffer, value->kind);
    switch (value->kind & kKindBits) {
    case KIND_NUMBER:
    // Bools keep their value in the same double as numbers, so both are sent as f64.
    case KIND_BOOL:
        Debug_WriteF64(buffer, value->real);
        break;
    case KIND_STRING:
        Debug_WriteString(buffer, RValue_StringText(value));
        break;
    case KIND_ARRAY:
    case KIND_PTR:
    case KIND_INT64:
    case KIND_REF:
        // These kinds send their 64 payload bits unchanged. For an array that is the form of
        // address VM_DebugFindArray compares.
        Debug_WriteU64(buffer, static_cast<uint64_t>(value->i64));
        break;
    case KIND_OBJECT:
        Debug_WriteU64(buffer, static_cast<uint64_t>(reinterpret_cast<uintptr_t>(value->obj)));
        Debug_WriteS32(buffer, value->obj != nullptr ? value->obj->kind : -1);
        break;
    case KIND_INT32:
        Debug_WriteS32(buffer, value->i32);
        break;
    // The kind word alone describes the value, so the reader must expect no payload here.
    default:
        break;
    }
}

// With 120 entries, start 100 gives a page of 20 and start 0 a page of 50. With start -1, a list
// of 50 is shown whole and one of 51 gives an empty page.
int32_t VM_DebugWritePage(IBuffer* buffer, int32_t total, int32_t* start)
{
    total = std::max(total, 0);
    int32_t page = 0;
    if (*start < 0) {
        *start = 0;
        page = total <= VM_DEBUG_PAGE_SIZE ? total : 0;
    } else {
        // A start past the end makes the difference negative and the clamp turns it into 0: total
        // 120 and start 130 give -10, so no entries. Both operands are non-negative here, so the
        // subtraction cannot overflow.
        page = std::clamp(total - *start, 0, VM_DEBUG_PAGE_SIZE);
    }
    Debug_WriteU32(buffer, static_cast<uint32_t>(total));
    Debug_WriteU32(buffer, static_cast<uint32_t>(page));
    return page;
}

void VM_DebugWriteGlobals(IBuffer* buffer, bool include)
{
    // The position must be taken before the placeholder is written, since the final count is
    // patched in at this offset.
    const uint32_t countAt = Debug_Position(buffer);
    Debug_WriteU32(buffer, 0);
    if (!include || g_pGlobalObject == nullptr) {
        return;
    }
    uint32_t count = 0;
    ForEachSetVariable(g_pGlobalObject, [&](int32_t id, RValue* value) {
        // Skipped variables return before the count is raised, which keeps the patched count equal
        // to the entries written.
        if (id < VARIABLE_USER_ID_BASE || IsHiddenGlobal(value)) {
            return;
        }
        const char* name = Code_Variable_GetName(g_pGlobalObject, id);
        // The lookup can answer with a placeholder text instead of null; both mean that the name
        // is unknown.
        if (name != nullptr && std::strcmp(name, kUnknownVariableName) != 0) {
            Debug_WriteS32(buffer, -1);
            Debug_WriteString(buffer, name);
        } else {
            // Never negative, because smaller ids were skipped above, so the reader can tell it
            // from the -1 that announces a name. Id 100007 is sent as 7.
            Debug_WriteS32(buffer, id - VARIABLE_USER_ID_BASE);
        }
        VM_DebugWriteValue(value, buffer);
        ++count;
    });
    Debug_PatchU32(buffer, countAt, count);
}

// A null object needs no check here: the walk visits nothing and the count is patched to 0.
void VM_DebugWriteVariables(IBuffer* buffer, KVObjectBase* object, bool include)
{
    const uint32_t countAt = Debug_Position(buffer);
    Debug_WriteU32(buffer, 0);
    if (!include) {
        return;
    }
    uint32_t count = 0;
    ForEachSetVariable(object, [&](int32_t id, RValue* value) {
        Debug_WriteS32(buffer, id);
        VM_DebugWriteValue(value, buffer);
        ++count;
    });
    Debug_PatchU32(buffer, countAt, count);
}

void VM_DebugWriteLocals(IBuffer* buffer, const VMLocalsView& locals, bool include)
{
    // Slots carry no ids of their own; these come from the form's layout. If either is missing,
    // the locals object is the source.
    if (locals.slots == nullptr || locals.form == nullptr) {
        VM_DebugWriteVariables(buffer, locals.object, include);
        return;
    }
    const uint32_t countAt = Debug_Position(buffer);
    Debug_WriteU32(buffer, 0);
    if (!include) {
        return;
    }
    uint32_t count = 0;
    // Bounded by both counts, so neither the slots nor the id table is read past its end.
    for (int32_t k = 0; k < locals.count && k < locals.form->localCount; ++k) {
        // A local that has not been assigned yet is left out, so the id must be written with each
        // value.
        if (locals.slots[k].Kind() != KIND_UNSET) {
            Debug_WriteS32(buffer, locals.form->localIds[k]);
            VM_DebugWriteValue(&locals.slots[k], buffer);
            ++count;
        }
    }
    Debug_PatchU32(buffer, countAt, count);
}

void VM_DebugWriteStructVariables(IBuffer* buffer, KVObjectBase* object, bool include)
{
    const uint32_t countAt = Debug_Position(buffer);
    Debug_WriteU32(buffer, 0);
    if (!include) {
        return;
    }
    uint32_t count = 0;
    int32_t depth = 0;
    // Starts with the struct itself and moves outward. A name set on several levels is written
    // once for each, nearest level first.
    for (KVObjectBase* level = object; level != nullptr && depth < kMaxPrototypeDepth; level = level->prototype) {
        // Counted before the skip below, so a cycle made only of skipped levels also ends.
        ++depth;
        if (HasClass(level, kInstancePrototypeName) || HasClass(level, kMethodPrototypeName) ||
            level->VariableCount() == 0) {
            continue;
        }
        ForEachSetVariable(level, [&](int32_t id, RValue* value) {
            Debug_WriteString(buffer, Code_Variable_GetName(level, id));
            // An undefined value has nothing to read through, so it is written directly.
            if (value->Kind() == KIND_UNDEFINED) {
                VM_DebugWriteValue(value, buffer);
            } else {
                // The read result goes into a separate value, which starts as undefined and is
                // freed after writing; the stored variable stays as it is. A getter may run script
                // code here, which is why VMDebugQuietScope exists for callers.
                RValue shown = RValue_MakeUndefined();
                RValue_GetWithProperty(&shown, value, level, ARRAY_NO_INDEX);
                VM_DebugWriteValue(&shown, buffer);
                RValue_Free(&shown);
            }
            ++count;
        });
    }
    Debug_PatchU32(buffer, countAt, count);
}

void VM_DebugWriteInstances(IBuffer* buffer, bool include)
{
    const uint32_t countAt = Debug_Position(buffer);
    Debug_WriteU32(buffer, 0);
    if (!include || Run_CurrentRoom == nullptr) {
        return;
    }
    uint32_t count = 0;
    // Both lists feed one count, and the packet has no mark where the deactivated instances begin.
    WriteRoomList(buffer, Run_CurrentRoom->activeInstances, &count);
    WriteRoomList(buffer, Run_CurrentRoom->inactiveInstances, &count);
    Debug_PatchU32(buffer, countAt, count);
}

void VM_DebugWriteTarget(IBuffer* buffer, KVObjectBase* object)
{
    // The kind check must come before the cast, since only instances have the id field.
    if (object != nullptr && object->kind == OBJECT_KIND_INSTANCE) {
        Debug_WriteU32(buffer, static_cast<uint32_t>(static_cast<CInstance*>(object)->id));
        return;
    }
    Debug_WriteU32(buffer, VM_DEBUG_NONE);
    RValue value = RValue_MakeUndefined();
    if (object != nullptr) {
        // The temporary only borrows the object for the write, so it is not freed afterwards.
        value.obj = object;
        value.kind = KIND_OBJECT;
    }
    VM_DebugWriteValue(&value, buffer);
}

// The packet has no field tags: the reader relies on order and width alone, so adding, moving or
// retyping a write here shifts everything after it. The instance must not be null.
void VM_DebugWriteInstance(IBuffer* buffer, CInstance* instance)
{
    Debug_WriteU32(buffer, static_cast<uint32_t>(instance->id));
    Debug_WriteU32(buffer, static_cast<uint32_t>(instance->objectIndex));
    WriteFloats(buffer, {instance->x, instance->y});
    Debug_WriteS32(buffer, instance->spriteIndex);
    WriteFloats(buffer, {instance->imageIndex, instance->imageSpeed, instance->imageXScale, instance->imageYScale,
                         instance->imageAngle, instance->imageAlpha});
    Debug_WriteU32(buffer, instance->imageBlend);
    Debug_WriteS32(buffer, instance->maskIndex);
    Debug_WriteF32(buffer, instance->depth);
    Debug_WriteS32(buffer, instance->layer);
    WriteFloats(buffer, {instance->xstart, instance->ystart, instance->xprevious, instance->yprevious,
                         instance->direction, instance->speed, instance->friction, instance->gravityDirection,
                         instance->gravity, instance->hspeed, instance->vspeed});
    WriteFloats(buffer, {instance->bbox[0], instance->bbox[1], instance->bbox[2], instance->bbox[3]});
    for (int32_t alarm = 0; alarm < INSTANCE_ALARM_COUNT; ++alarm) {
        Debug_WriteS32(buffer, instance->GetAlarm(alarm));
    }
    Debug_WriteU32(buffer, instance->HasFlag(INSTANCE_FLAG_VISIBLE) ? 1 : 0);
    Debug_WriteU32(buffer, instance->HasFlag(INSTANCE_FLAG_SOLID) ? 1 : 0);
    Debug_WriteU32(buffer, instance->HasFlag(INSTANCE_FLAG_PERSISTENT) ? 1 : 0);
    Debug_WriteS32(buffer, instance->GetPathIndex());
    WriteFloats(buffer, {instance->GetPathPosition(), instance->GetPathSpeed(), instance->GetPathScale(),
                         instance->GetPathOrientation()});
    Debug_WriteS32(buffer, instance->GetPathEndAction());
    // Only the presence of a physics object is sent, unlike the sequence instance below, whose
    // address goes out.
    Debug_WriteU32(buffer, instance->physicsObject != nullptr ? 1 : 0);
    Debug_WriteU64(buffer, static_cast<uint64_t>(reinterpret_cast<uintptr_t>(instance->sequenceInstance)));
    // Comes last because its length varies; the fields before it have fixed offsets.
    VM_DebugWriteVariables(buffer, instance, true);
}

KVObjectBase* VM_DebugFindObject(uint64_t address)
{
    const void* object = reinterpret_cast<const void*>(static_cast<uintptr_t>(address));
    // The cast to an object happens only after the registry has confirmed the pointer.
    return GCRegistry_Holds(&g_GCRegistry, object) ? static_cast<KVObjectBase*>(const_cast<void*>(object)) : nullptr;
}

RefArray* VM_DebugFindArray(uint64_t address)
{
    // Address 0 stands for no array, so the scan is skipped.
    if (address == 0) {
        return nullptr;
    }
    // Array records are reached through their holder objects, so this scans the registry up to its
    // capacity, passing over free slots. The cost grows with the registry, not with the number of
    // arrays.
    for (int32_t slot = 0; slot < g_GCRegistry.capacity; ++slot) {
        KVObjectBase* object = g_GCRegistry.objects[slot];
        if (object == nullptr || object->kind != OBJECT_KIND_ARRAY) {
            continue;
        }
        RefArray* array = static_cast<GCArrayThing*>(object)->array;
        if (array != nullptr && static_cast<uint64_t>(reinterpret_cast<uintptr_t>(array)) == address) {
            // Returns the holder's own pointer, not one made from the number that was sent.
            return array;
        }
    }
    return nullptr;
}

void VM_DebugWriteArray(IBuffer* buffer, const RefArray* array)
{
    // A null record, missing elements or a negative length all count as 0, which also keeps the
    // loop from touching the array.
    const int32_t length = array != nullptr && array->elements != nullptr ? std::max(array->length, 0) : 0;
    Debug_WriteU32(buffer, static_cast<uint32_t>(length));
    Debug_WriteU32(buffer, 0);
    Debug_WriteU32(buffer, static_cast<uint32_t>(length));
    // There is no paging here: the whole array goes into the packet, however long it is.
    for (int32_t i = 0; i < length; ++i) {
        VM_DebugWriteValue(&array->elements[i], buffer);
    }
}
