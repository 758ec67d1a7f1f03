// Entry points into lists and maps for other threads and subsystems: locked, silent to scripts.
#include "Files/DS/DsEntryPoints.h"

#include "Files/DS/CDS_List.h"
#include "Files/DS/CDS_Map.h"
#include "Files/DS/DsMutex.h"
#include "Files/DS/DsStore.h"
#include "Files/DS/DsValue.h"
#include "Platform/Console.h"

namespace {

// Lets code outside scripts change lists and maps by index. Lookups and changes happen under
// DsMutex, and the functions that add to a map share AddPair, which builds the key and inserts the
// pair. Several callers already hold the mutex when AddPair takes it again, so DsMutex must let
// one thread enter it repeatedly. FindList reports a missing list itself, while FindMap stays
// silent and leaves any report to its caller.
CDS_List* FindList(int32_t index)
{
    auto* list = static_cast<CDS_List*>(DS_Table(DS_KIND_LIST).Get(index));
    if (list == nullptr) {
        ErrorConsole->Output("Data structure with index %d, does not exist\n", index);
    }
    return list;
}

CDS_Map* FindMap(int32_t index)
{
    return static_cast<CDS_Map*>(DS_Table(DS_KIND_MAP).Get(index));
}

bool AddPair(int32_t mapIndex, const char* key, const RValue* value)
{
    if (key == nullptr) {
        return false;
    }
    // The key string is built before the lock is taken, which keeps that work out of the locked
    // section.
    ScopedRValue keyValue;
    RValue_SetString(&keyValue.value, key);
    DsMutexGuard lock;
    CDS_Map* map = FindMap(mapIndex);
    return map != nullptr && map->Add(&keyValue.value, value);
}

}  // namespace

void DsListAddInt64(int32_t listIndex, int64_t value)
{
    DsMutexGuard lock;
    if (CDS_List* list = FindList(listIndex)) {
        const RValue number = RValue_MakeInt64(value);
        list->Add(&number);
    }
}

void DsListAddMap(int32_t listIndex, int32_t mapIndex)
{
    DsMutexGuard lock;
    if (CDS_List* list = FindList(listIndex)) {
        RValue marked = RValue_MakeReal(mapIndex);
        // The mark is an extra bit in kind on top of the number: map 3 is stored as the real 3
        // carrying DS_MARK_MAP.
        marked.kind |= DS_MARK_MAP;
        list->Add(&marked);
    }
}

void DsListClear(int32_t listIndex)
{
    DsMutexGuard lock;
    if (CDS_List* list = FindList(listIndex)) {
        list->Clear();
    }
}

bool DsMapAddList(int32_t mapIndex, const char* key, int32_t listIndex)
{
    // Held from the check to the insertion, so the list cannot be removed in between by a thread
    // that takes the same mutex.
    DsMutexGuard lock;
    if (DS_Table(DS_KIND_LIST).Get(listIndex) == nullptr) {
        ErrorConsole->Output("Data structure with index %d, does not exist\n", listIndex);
        return false;
    }
    RValue marked = RValue_MakeReal(listIndex);
    marked.kind |= DS_MARK_LIST;
    return AddPair(mapIndex, key, &marked);
}

bool DsMapAddDouble(int32_t mapIndex, const char* key, double value)
{
    const RValue number = RValue_MakeReal(value);
    return AddPair(mapIndex, key, &number);
}

bool DsMapAddString(int32_t mapIndex, const char* key, const char* value)
{
    ScopedRValue text;
    // A null value is swapped for a literal, so RValue_SetString gets a valid pointer either way.
    RValue_SetString(&text.value, value != nullptr ? value : "");
    return AddPair(mapIndex, key, &text.value);
}

bool DsMapAddInt64(int32_t mapIndex, const char* key, int64_t value)
{
    const RValue number = RValue_MakeInt64(value);
    return AddPair(mapIndex, key, &number);
}

bool DsMapAddValue(int32_t mapIndex, const char* key, const RValue* value)
{
    ScopedRValue copy;
    RValue_CopyInit(&copy.value, value);
    DsMutexGuard lock;
    // AddPair would only return false for a missing map, so the lookup is done here first to
    // report it. A null key still fails without a message.
    if (FindMap(mapIndex) == nullptr) {
        ErrorConsole->Output("Data structure with index %d, does not exist\n", mapIndex);
        return false;
    }
    return AddPair(mapIndex, key, &copy.value);
}

void DsMapClear(int32_t mapIndex)
{
    DsMutexGuard lock;
    if (CDS_Map* map = FindMap(mapIndex)) {
        map->Clear();
    }
}

int32_t DsMapTryAddDouble(int32_t mapIndex, const char* key, double value)
{
    DsMutexGuard lock;
    if (key == nullptr || FindMap(mapIndex) == nullptr) {
        return 0;
    }
    // The result is dropped on purpose of the contract: 1 says the map and key were usable, not
    // that a pair was added.
    DsMapAddDouble(mapIndex, key, value);
    return 1;
}

int32_t DsMapTryAddBool(int32_t mapIndex, const char* key, bool value)
{
    DsMutexGuard lock;
    if (key == nullptr || FindMap(mapIndex) == nullptr) {
        return 0;
    }
    const RValue flag = RValue_MakeBool(value);
    AddPair(mapIndex, key, &flag);
    return 1;
}
