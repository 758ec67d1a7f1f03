// The instance-id table: instance id -> instance, a chained hash over all instances in rooms.
#pragma once

#include <cstdint>

class CInstance;

// Buckets of the table: instance ids are consecutive, so ids spread evenly over a power of two.
constexpr int32_t INSTANCE_ID_TABLE_BUCKETS = 1024;

// Appends the instance under its id (at the tail of the id's chain).
void InstanceIdTable_Add(CInstance* instance);
// Unlinks and frees the first entry with the id; false when there is none.
bool InstanceIdTable_Remove(int32_t id);
// Unlinks the instance's own entry under its id, whatever other instance a damaged save gave the
// same id; false when it has none.
bool InstanceIdTable_RemoveInstance(const CInstance* instance);
// Whether the instance has an entry under its id (it may not be the first one there).
bool InstanceIdTable_Holds(const CInstance* instance);
// The instance of the id, or null (also for negative ids).
CInstance* Instance_Find(int32_t id);
int32_t InstanceIdTable_Count();
// At shutdown: deletes every instance in the table and empties it.
void Instance_ClearIdTable();
