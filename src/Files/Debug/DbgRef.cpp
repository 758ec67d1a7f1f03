// Debug references: the reference table and its creators.
#include "Files/Debug/DbgRef.h"

#include "Files/Code/Script.h"
#include "Files/Support/Support_Assert.h"
#include "Files/Support/Support_Various.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace {

// A full table grows to (max(count, this) x 3) / 2 entries.
constexpr size_t kMinimumGrowth = 10;

// Entries stay where they are: a handle is an index for the life of the process.
std::vector<std::unique_ptr<DbgRef>>& Table()
{
    static std::vector<std::unique_ptr<DbgRef>> table;
    return table;
}

int32_t Place(std::unique_ptr<DbgRef> record)
{
    auto& table = Table();
    for (size_t k = 0; k < table.size(); ++k) {
        if (table[k] == nullptr) {
            table[k] = std::move(record);
            return static_cast<int32_t>(k);
        }
    }
    if (table.size() == table.capacity()) {
        table.reserve(std::max(table.size(), kMinimumGrowth) * 3 / 2);
    }
    table.push_back(std::move(record));
    return static_cast<int32_t>(table.size() - 1);
}

// "name@index" for an index of 0 or more, else the name alone.
std::string WithIndex(const std::string& name, int32_t index)
{
    return index >= 0 ? name + "@" + std::to_string(index) : name;
}

std::unique_ptr<DbgRef> TopLevel(const char* name, KVObjectBase* owner, int32_t variableId)
{
    auto record = std::make_unique<DbgRef>();
    record->variableId = variableId;
    if (owner != nullptr) {
        record->owner = new CWeakRef();
        record->owner->SetTarget(owner);
        // References live until the process ends: their weak references must outlive every pass.
        GC_AddRoot(record->owner);
    }
    record->name = name != nullptr ? name : "";
    return record;
}

KVObjectBase* OwnerOf(const DbgRef& ref)
{
    return ref.owner != nullptr ? ref.owner->target : nullptr;
}

// The index the reference uses: the stored one, or the index reference's value as a whole number
// (saturated, so that a huge value can never become the "no index" mark).
bool IndexOf(const DbgRef& ref, int32_t* index)
{
    if (ref.indexRef == nullptr) {
        *index = ref.index;
        return true;
    }
    RValue value = RValue_MakeUndefined();
    const bool read = DbgRef_GetValue(ref.indexRef, &value);
    const int32_t whole = Support_TruncateSaturated(RValue_ToReal(&value));
    RValue_Free(&value);
    *index = whole;
    return read && whole >= 0;
}

bool IsArray(const RValue& value)
{
    return value.Kind() == KIND_ARRAY && value.arr != nullptr;
}

bool HoldsElement(const RValue& value, int32_t index)
{
    return IsArray(value) && index >= 0 && index < RefArray_Length(value.arr);
}

KVObjectBase* ObjectOf(const RValue& value)
{
    return value.Kind() == KIND_OBJECT ? value.obj : nullptr;
}

// Per-instance built-ins read and write their elements through their getters and setters.
bool IsInstanceBuiltIn(const KVObjectBase* object, int32_t variableId)
{
    return object->kind == OBJECT_KIND_INSTANCE && variableId >= 0 && variableId < VARIABLE_BUILTIN_ID_LIMIT;
}

// Variable variableId of the object, or its element index; out is set only when the read succeeds.
bool ReadVariable(KVObjectBase* object, int32_t variableId, int32_t index, RValue* out)
{
    if (object == nullptr) {
        return false;
    }
    if (IsInstanceBuiltIn(object, variableId)) {
        return Variable_GetValue(object, variableId, index, out, false, false);
    }
    RValue whole = RValue_MakeUndefined();
    bool read = Variable_GetValue(object, variableId, ARRAY_NO_INDEX, &whole, false, false);
    if (read && index != DBGREF_NO_INDEX) {
        read = HoldsElement(whole, index);
        if (read) {
            RValue_Set(out, RefArray_ElementAt(whole.arr, index));
        }
    } else if (read) {
        RValue_Set(out, &whole);
    }
    RValue_Free(&whole);
    return read;
}

bool WriteVariable(KVObjectBase* object, int32_t variableId, int32_t index, const RValue* value)
{
    if (object == nullptr || Variable_IsReadOnlyBuiltIn(object, variableId)) {
        return false;
    }
    RValue current = RValue_MakeUndefined();
    const bool present = ReadVariable(object, variableId, index, &current);
    RValue_Free(&current);
    if (!present) {
        return false;
    }
    RValue copy;
    RValue_CopyInit(&copy, value);
    const bool written = Variable_SetValue(object, variableId, index, &copy);
    RValue_Free(&copy);
    return written;
}

// Element index of the parent's array: the element is stored into the array as the parent reads
// it, and the array then goes back through the parent. Storing back is what keeps the edit when
// the store had to copy a shared array first; when it did not, it stores the same array again.
bool WriteElement(const DbgRef& parent, int32_t index, const RValue* value)
{
    RValue container = RValue_MakeUndefined();
    bool written = DbgRef_GetValue(&parent, &container) && HoldsElement(container, index) &&
                   (container.arr->flags & REFARRAY_FLAG_IMMUTABLE) == 0;
    if (written) {
        RValue_SetIndexed(&container, value, nullptr, index);
        written = DbgRef_SetValue(&parent, &container);
    }
    RValue_Free(&container);
    return written;
}

bool GetValue(const DbgRef& ref, RValue* out)
{
    int32_t index = DBGREF_NO_INDEX;
    if (!IndexOf(ref, &index)) {
        return false;
    }
    if (ref.parent == nullptr) {
        return ReadVariable(OwnerOf(ref), ref.variableId, index, out);
    }
    RValue container = RValue_MakeUndefined();
    bool read = DbgRef_GetValue(ref.parent, &container);
    if (read && (ref.indexRef != nullptr || IsArray(container))) {
        read = HoldsElement(container, index);
        if (read) {
            RValue_Set(out, RefArray_ElementAt(container.arr, index));
        }
    } else if (read) {
        read = ReadVariable(ObjectOf(container), ref.variableId, index, out);
    }
    RValue_Free(&container);
    return read;
}

bool SetValue(const DbgRef& ref, const RValue* value)
{
    int32_t index = DBGREF_NO_INDEX;
    if (!IndexOf(ref, &index)) {
        return false;
    }
    if (ref.parent == nullptr) {
        return WriteVariable(OwnerOf(ref), ref.variableId, index, value);
    }
    RValue container = RValue_MakeUndefined();
    const bool read = DbgRef_GetValue(ref.parent, &container);
    const bool element = ref.indexRef != nullptr || IsArray(container);
    KVObjectBase* object = ObjectOf(container);
    RValue_Free(&container);
    if (!read) {
        return false;
    }
    // A struct or instance is written where it lives: no copy to store back.
    return element ? WriteElement(*ref.parent, index, value) : WriteVariable(object, ref.variableId, index, value);
}

}  // namespace

bool DbgRef_GetValue(const DbgRef* ref, RValue* out)
{
    RValue_Free(out);
    RValue_SetUnset(out);
    if (ref == nullptr) {
        return false;
    }
    // A getter's script error stays inside the read: the control shows it could not be read.
    try {
        return GetValue(*ref, out);
    } catch (const KVTDLException&) {
        return false;
    }
}

bool DbgRef_SetValue(const DbgRef* ref, const RValue* value)
{
    if (ref == nullptr || value == nullptr) {
        return false;
    }
    try {
        return SetValue(*ref, value);
    } catch (const KVTDLException&) {
        return false;
    }
}

int32_t DbgRef_Count()
{
    return static_cast<int32_t>(Table().size());
}

DbgRef* DbgRef_Get(int32_t handle)
{
    const auto& table = Table();
    return handle >= 0 && handle < DbgRef_Count() ? table[static_cast<size_t>(handle)].get() : nullptr;
}

int32_t DbgRef_Create(const char* name, KVObjectBase* owner, int32_t variableId, int32_t index)
{
    auto record = TopLevel(name, owner, variableId);
    record->index = index;
    record->name = WithIndex(record->name, index);
    return Place(std::move(record));
}

int32_t DbgRef_CreateIndexed(const char* name, KVObjectBase* owner, int32_t variableId, int32_t indexHandle)
{
    DbgRef* indexRef = DbgRef_Get(indexHandle);
    if (indexRef == nullptr) {
        return -1;
    }
    auto record = TopLevel(name, owner, variableId);
    record->indexRef = indexRef;
    record->name += "@" + indexRef->name;
    return Place(std::move(record));
}

int32_t DbgRef_CreateElement(int32_t parentHandle, int32_t index)
{
    DbgRef* parent = DbgRef_Get(parentHandle);
    if (parent == nullptr) {
        return -1;
    }
    auto record = std::make_unique<DbgRef>();
    record->parent = parent;
    record->index = index;
    record->name = WithIndex(parent->name, index);
    return Place(std::move(record));
}

int32_t DbgRef_CreateMember(int32_t parentHandle, int32_t variableId, int32_t index)
{
    DbgRef* parent = DbgRef_Get(parentHandle);
    if (parent == nullptr) {
        return -1;
    }
    auto record = std::make_unique<DbgRef>();
    record->parent = parent;
    record->variableId = variableId;
    record->index = index;
    // The member's own name is not part of it.
    record->name = WithIndex(parent->name, index);
    return Place(std::move(record));
}

int32_t DbgRef_CreateElementByRef(int32_t parentHandle, int32_t indexHandle)
{
    DbgRef* parent = DbgRef_Get(parentHandle);
    DbgRef* indexRef = DbgRef_Get(indexHandle);
    if (parent == nullptr || indexRef == nullptr) {
        return -1;
    }
    auto record = std::make_unique<DbgRef>();
    record->parent = parent;
    record->indexRef = indexRef;
    record->name = parent->name + "@" + indexRef->name;
    return Place(std::move(record));
}

void DbgRef_ResetForTest()
{
    for (const auto& record : Table()) {
        if (record != nullptr && record->owner != nullptr) {
            GC_RemoveRoot(record->owner);
        }
    }
    Table().clear();
}
