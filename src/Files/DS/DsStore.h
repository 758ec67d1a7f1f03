// The data-structure store: one slot table per kind, handles, existence tests, counters and destruction.
#pragma once

#include <cstdint>

#include "Files/Code/Script.h"
#include "Files/DS/DsSlotTable.h"

class CDS_Grid;
class CDS_List;
class CDS_Map;
class CDS_Priority;
class CDS_Queue;
class CDS_Stack;

// The six kinds, numbered as ds_exists' type codes.
enum DsKind : int32_t {
    DS_KIND_MAP = 1,
    DS_KIND_LIST = 2,
    DS_KIND_STACK = 3,
    DS_KIND_QUEUE = 4,
    DS_KIND_GRID = 5,
    DS_KIND_PRIORITY = 6,
};
constexpr int32_t DS_KIND_FIRST = DS_KIND_MAP;
constexpr int32_t DS_KIND_LAST = DS_KIND_PRIORITY;

// Reference type tags of the kinds.
constexpr uint32_t DS_TAG_LIST = 0x2000001;
constexpr uint32_t DS_TAG_MAP = 0x2000002;
constexpr uint32_t DS_TAG_GRID = 0x2000004;
constexpr uint32_t DS_TAG_QUEUE = 0x2000008;
constexpr uint32_t DS_TAG_STACK = 0x2000010;
constexpr uint32_t DS_TAG_PRIORITY = 0x2000020;

uint32_t DS_KindTag(DsKind kind);
// The kind's table (process-wide).
DsSlotTable& DS_Table(DsKind kind);

// Whether index names a live container of the kind with that reference tag (false for other tags).
bool DS_RefExists(uint32_t tag, int32_t index);
// A new reference value of the kind.
RValue DS_MakeRef(DsKind kind, int32_t index);

// Table access for other code: the container at index, or null.
CDS_Map* DS_GetMap(int32_t index);
// Reports "Data structure with index does not exist." for a bad index.
CDS_List* DS_GetList(int32_t index);
CDS_Grid* DS_FindGrid(int32_t index);
// A kind's slot array with its count.
void* const* DS_GetGridArray(int32_t* count);
void* const* DS_GetPriorityArray(int32_t* count);
void* const* DS_GetQueueArray(int32_t* count);
void* const* DS_GetStackArray(int32_t* count);

// Live containers of a kind; *highest the highest live index (-1 when none), *slots the table's count.
int32_t DS_CountLists(int32_t* highest, int32_t* slots);
int32_t DS_CountMaps(int32_t* highest, int32_t* slots);
int32_t DS_CountGrids(int32_t* highest, int32_t* slots);
int32_t DS_CountQueues(int32_t* highest, int32_t* slots);
int32_t DS_CountStacks(int32_t* highest, int32_t* slots);
int32_t DS_CountPriorities(int32_t* highest, int32_t* slots);

// Index allocation: DS_NewListIndex expects its caller to hold "DsMutex"; DS_NewMapIndex stores the
// map in the lowest free slot under the lock.
int32_t DS_NewListIndex();
int32_t DS_NewMapIndex(CDS_Map* map);

// New containers the way the create built-ins make them.
int32_t CreateDsList();
// A grid reference (index -1 and the size error for a negative size).
RValue CreateDsGrid(int32_t width, int32_t height);
// A new map of count triples (const char* key, double number, const char* text or null): the text
// when given, else the number; the first of duplicate keys wins. Returns its index.
int32_t CreateDsMap(int32_t count, ...);

// Destroying: the slot is emptied before the container is deleted, so nothing reaches it twice.
void DS_DestroyList(int32_t index);
// Warns for a free slot unless quiet is set.
void DS_DestroyMapIndex(int32_t index, bool warn);
// A missing map goes to the error console unless quiet.
void DestroyDsMap(int32_t index, bool quiet);
// Destroys the structure a nested mark names (lists and maps being cleared are skipped).
void DS_DestroyMarked(const RValue* value);
// Destroys every structure: maps, lists, then the rest; async_load becomes -1.
void DS_DestroyAll();

// ds_exists (index, type code).
bool DS_Exists(const RValue* index, int32_t typeCode);

// Empties every table (tests and a new run).
void DS_ResetStoreForTests();
