// The instance-id table.
#include "Files/Code/Instance/InstanceIdTable.h"

#include <algorithm>

#include "Files/Code/Instance/CInstance.h"
#include "Platform/CHash.h"
#include "Platform/MemoryManager.h"

namespace {

CHash<CInstance>& Table()
{
    static auto* table = new CHash<CInstance>(INSTANCE_ID_TABLE_BUCKETS);
    return *table;
}

}  // namespace

void InstanceIdTable_Add(CInstance* instance)
{
    if (instance != nullptr) {
        Table().Insert(static_cast<uint32_t>(instance->id), instance);
    }
}

bool InstanceIdTable_Remove(int32_t id)
{
    return Table().Remove(static_cast<uint32_t>(id));
}

bool InstanceIdTable_RemoveInstance(const CInstance* instance)
{
    return instance != nullptr && Table().RemoveValue(static_cast<uint32_t>(instance->id), instance);
}

bool InstanceIdTable_Holds(const CInstance* instance)
{
    return instance != nullptr && Table().FindNodeOf(static_cast<uint32_t>(instance->id), instance) != nullptr;
}

CInstance* Instance_Find(int32_t id)
{
    return id >= 0 ? Table().Find(static_cast<uint32_t>(id)) : nullptr;
}

int32_t InstanceIdTable_Count()
{
    return Table().GetCount();
}

void Instance_ClearIdTable()
{
    // Deleting an instance may reach the table again (its destructor leaves the room), so the
    // instances are collected first and the table is emptied before any is deleted.
    CHash<CInstance>& table = Table();
    int32_t count = table.GetCount();
    auto** instances = static_cast<CInstance**>(MEMORY_ALLOC(sizeof(CInstance*) * static_cast<uint64_t>(count + 1)));
    int32_t taken = 0;
    table.ForEach([&](uint32_t, CInstance* instance) {
        if (instances != nullptr && taken < count) {
            instances[taken++] = instance;
        }
    });
    table.Clear();
    // An instance entered twice is deleted once.
    std::sort(instances, instances + taken);
    CInstance** end = std::unique(instances, instances + taken);
    for (CInstance** instance = instances; instance != end; ++instance) {
        delete *instance;
    }
    MEMORY_FREE(instances);
}
