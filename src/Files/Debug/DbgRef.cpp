// Debug references: the reference table and its creators.
#include "Files/Debug/DbgRef.h"

#include "Files/Code/Script.h"
#include "Files/Support/Support_Assert.h"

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

}  // namespace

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
