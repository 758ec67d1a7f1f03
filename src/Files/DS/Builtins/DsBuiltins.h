// The ds_ built-ins: declarations for the family's table (DsFamily) and the shared frame.
#pragma once

#include <cstdint>

#include "Files/Code/Script.h"
#include "Files/DS/DsStore.h"

// Resolves argument index as a container of the kind: a reference of the kind's tag or a plain index
// naming a live slot. Raises the store's messages and gives null when it cannot.
// *resolved (when given) receives the index.
void* DS_ResolveArg(RValue* args, int index, DsKind kind, int32_t* resolved = nullptr);
template <typename T>
T* DS_Arg(RValue* args, int index, DsKind kind, int32_t* resolved = nullptr)
{
    return static_cast<T*>(DS_ResolveArg(args, index, kind, resolved));
}

// A new empty container of the kind in the lowest free slot; the result is its reference.
template <typename T>
void DS_CreateInto(RValue& result, DsKind kind)
{
    DsSlotTable& table = DS_Table(kind);
    const int32_t index = table.Allocate();
    table.Set(index, new T());
    RValue ref = DS_MakeRef(kind, index);
    RValue_Set(&result, &ref);
}

// Destroys the container argument 0 names (resolved with the slot array) and empties its slot.
template <typename T>
void DS_DestroyArg(RValue* args, DsKind kind)
{
    int32_t index = -1;
    if (DS_Arg<T>(args, 0, kind, &index) != nullptr) {
        delete static_cast<T*>(DS_Table(kind).Take(index));
    }
}
// A container's text form as the string result (the heap text is freed).
void DS_ReturnText(RValue& result, char* text);
// The legacy flag of the read built-ins: exactly three arguments and the third above 0 as an int32.
bool DS_LegacyArgument(int argc, RValue* args);

// The built-ins every container kind without its own locking shares (stacks, queues, priorities),
// each over the container that argument 0 names.
template <typename T>
void DS_ClearArg(int argc, RValue* args, DsKind kind)
{
    BuiltinArguments<1> a(argc, args);
    if (T* container = DS_Arg<T>(a.v, 0, kind)) {
        container->Clear();
    }
}

template <typename T>
void DS_CopyArg(int argc, RValue* args, DsKind kind)
{
    BuiltinArguments<2> a(argc, args);
    T* destination = DS_Arg<T>(a.v, 0, kind);
    T* source = destination != nullptr ? DS_Arg<T>(a.v, 1, kind) : nullptr;
    if (source != nullptr) {
        destination->Assign(source);
    }
}

// ds_*_size (empty false) and ds_*_empty (empty true).
template <typename T>
void DS_SizeArg(RValue& result, int argc, RValue* args, DsKind kind, bool empty)
{
    BuiltinArguments<1> a(argc, args);
    if (T* container = DS_Arg<T>(a.v, 0, kind)) {
        Script_ReturnReal(result, empty ? (container->Empty() ? 1.0 : 0.0) : container->Size());
    }
}

template <typename T>
void DS_WriteArg(RValue& result, int argc, RValue* args, DsKind kind)
{
    BuiltinArguments<1> a(argc, args);
    if (T* container = DS_Arg<T>(a.v, 0, kind)) {
        char* text = nullptr;
        container->WriteText(&text);
        DS_ReturnText(result, text);
    }
}

// ds_*_read with the legacy flag of a third argument.
template <typename T>
void DS_ReadArg(int argc, RValue* args, DsKind kind)
{
    BuiltinArguments<3> a(argc, args);
    if (T* container = DS_Arg<T>(a.v, 0, kind)) {
        const char* text = KVGetString(a.v, 1);
        container->ReadText(text, DS_LegacyArgument(argc, a.v));
    }
}

// A copy of the value as the result, undefined for none.
void DS_ReturnValueOrUndefined(RValue& result, const RValue* value);

// The index of argument index checked against the table's count only (a free slot is no error);
// -1 after an error.
int32_t DS_ResolveIndexArg(RValue* args, int index, DsKind kind);

// Switches ds_grid_get and ds_grid_set between the bounds-checking and the unchecked versions.
void DS_SetGridBoundsChecks(bool on);

BUILTIN_FUNCTION(F_DsSetPrecision);
BUILTIN_FUNCTION(F_DsExists);
BUILTIN_FUNCTION(F_DsStackCreate);
BUILTIN_FUNCTION(F_DsStackDestroy);
BUILTIN_FUNCTION(F_DsStackClear);
BUILTIN_FUNCTION(F_DsStackCopy);
BUILTIN_FUNCTION(F_DsStackSize);
BUILTIN_FUNCTION(F_DsStackEmpty);
BUILTIN_FUNCTION(F_DsStackPush);
BUILTIN_FUNCTION(F_DsStackPop);
BUILTIN_FUNCTION(F_DsStackTop);
BUILTIN_FUNCTION(F_DsStackWrite);
BUILTIN_FUNCTION(F_DsStackRead);
BUILTIN_FUNCTION(F_DsQueueCreate);
BUILTIN_FUNCTION(F_DsQueueDestroy);
BUILTIN_FUNCTION(F_DsQueueClear);
BUILTIN_FUNCTION(F_DsQueueCopy);
BUILTIN_FUNCTION(F_DsQueueSize);
BUILTIN_FUNCTION(F_DsQueueEmpty);
BUILTIN_FUNCTION(F_DsQueueEnqueue);
BUILTIN_FUNCTION(F_DsQueueDequeue);
BUILTIN_FUNCTION(F_DsQueueHead);
BUILTIN_FUNCTION(F_DsQueueTail);
BUILTIN_FUNCTION(F_DsQueueWrite);
BUILTIN_FUNCTION(F_DsQueueRead);
BUILTIN_FUNCTION(F_DsListCreate);
BUILTIN_FUNCTION(F_DsListDestroy);
BUILTIN_FUNCTION(F_DsListClear);
BUILTIN_FUNCTION(F_DsListCopy);
BUILTIN_FUNCTION(F_DsListSize);
BUILTIN_FUNCTION(F_DsListEmpty);
BUILTIN_FUNCTION(F_DsListAdd);
BUILTIN_FUNCTION(F_DsListInsert);
BUILTIN_FUNCTION(F_DsListReplace);
BUILTIN_FUNCTION(F_DsListDelete);
BUILTIN_FUNCTION(F_DsListFindIndex);
BUILTIN_FUNCTION(F_DsListFindValue);
BUILTIN_FUNCTION(F_DsListIsMap);
BUILTIN_FUNCTION(F_DsListIsList);
BUILTIN_FUNCTION(F_DsListMarkAsList);
BUILTIN_FUNCTION(F_DsListMarkAsMap);
BUILTIN_FUNCTION(F_DsListSort);
BUILTIN_FUNCTION(F_DsListShuffle);
BUILTIN_FUNCTION(F_DsListWrite);
BUILTIN_FUNCTION(F_DsListRead);
BUILTIN_FUNCTION(F_DsListSet);
BUILTIN_FUNCTION(F_DsListSetPost);
BUILTIN_FUNCTION(F_DsListSetPre);
BUILTIN_FUNCTION(F_DsMapCreate);
BUILTIN_FUNCTION(F_DsMapDestroy);
BUILTIN_FUNCTION(F_DsMapClear);
BUILTIN_FUNCTION(F_DsMapCopy);
BUILTIN_FUNCTION(F_DsMapSize);
BUILTIN_FUNCTION(F_DsMapEmpty);
BUILTIN_FUNCTION(F_DsMapAdd);
BUILTIN_FUNCTION(F_DsMapSet);
BUILTIN_FUNCTION(F_DsMapSetPre);
BUILTIN_FUNCTION(F_DsMapSetPost);
BUILTIN_FUNCTION(F_DsMapAddList);
BUILTIN_FUNCTION(F_DsMapAddMap);
BUILTIN_FUNCTION(F_DsMapReplace);
BUILTIN_FUNCTION(F_DsMapReplaceList);
BUILTIN_FUNCTION(F_DsMapReplaceMap);
BUILTIN_FUNCTION(F_DsMapDelete);
BUILTIN_FUNCTION(F_DsMapExists);
BUILTIN_FUNCTION(F_DsMapKeysToArray);
BUILTIN_FUNCTION(F_DsMapValuesToArray);
BUILTIN_FUNCTION(F_DsMapFindValue);
BUILTIN_FUNCTION(F_DsMapIsMap);
BUILTIN_FUNCTION(F_DsMapIsList);
BUILTIN_FUNCTION(F_DsMapFindPrevious);
BUILTIN_FUNCTION(F_DsMapFindNext);
BUILTIN_FUNCTION(F_DsMapFindFirst);
BUILTIN_FUNCTION(F_DsMapFindLast);
BUILTIN_FUNCTION(F_DsMapWrite);
BUILTIN_FUNCTION(F_DsMapRead);
BUILTIN_FUNCTION(F_DsMapSecureSave);
BUILTIN_FUNCTION(F_DsMapSecureLoad);
BUILTIN_FUNCTION(F_DsMapSecureLoadBuffer);
BUILTIN_FUNCTION(F_DsMapSecureSaveBuffer);
BUILTIN_FUNCTION(F_DsPriorityCreate);
BUILTIN_FUNCTION(F_DsPriorityDestroy);
BUILTIN_FUNCTION(F_DsPriorityClear);
BUILTIN_FUNCTION(F_DsPriorityCopy);
BUILTIN_FUNCTION(F_DsPrioritySize);
BUILTIN_FUNCTION(F_DsPriorityEmpty);
BUILTIN_FUNCTION(F_DsPriorityAdd);
BUILTIN_FUNCTION(F_DsPriorityChangePriority);
BUILTIN_FUNCTION(F_DsPriorityFindPriority);
BUILTIN_FUNCTION(F_DsPriorityDeleteValue);
BUILTIN_FUNCTION(F_DsPriorityDeleteMin);
BUILTIN_FUNCTION(F_DsPriorityFindMin);
BUILTIN_FUNCTION(F_DsPriorityDeleteMax);
BUILTIN_FUNCTION(F_DsPriorityFindMax);
BUILTIN_FUNCTION(F_DsPriorityWrite);
BUILTIN_FUNCTION(F_DsPriorityRead);
BUILTIN_FUNCTION(F_DsGridCreate);
BUILTIN_FUNCTION(F_DsGridDestroy);
BUILTIN_FUNCTION(F_DsGridCopy);
BUILTIN_FUNCTION(F_DsGridResize);
BUILTIN_FUNCTION(F_DsGridWidth);
BUILTIN_FUNCTION(F_DsGridHeight);
BUILTIN_FUNCTION(F_DsGridClear);
BUILTIN_FUNCTION(F_DsGridSet);
BUILTIN_FUNCTION(F_DsGridSetPre);
BUILTIN_FUNCTION(F_DsGridSetPost);
BUILTIN_FUNCTION(F_DsGridAdd);
BUILTIN_FUNCTION(F_DsGridMultiply);
BUILTIN_FUNCTION(F_DsGridSetRegion);
BUILTIN_FUNCTION(F_DsGridAddRegion);
BUILTIN_FUNCTION(F_DsGridMultiplyRegion);
BUILTIN_FUNCTION(F_DsGridSetDisk);
BUILTIN_FUNCTION(F_DsGridAddDisk);
BUILTIN_FUNCTION(F_DsGridMultiplyDisk);
BUILTIN_FUNCTION(F_DsGridSetGridRegion);
BUILTIN_FUNCTION(F_DsGridAddGridRegion);
BUILTIN_FUNCTION(F_DsGridMultiplyGridRegion);
BUILTIN_FUNCTION(F_DsGridGet);
BUILTIN_FUNCTION(F_DsGridGetSum);
BUILTIN_FUNCTION(F_DsGridGetMax);
BUILTIN_FUNCTION(F_DsGridGetMin);
BUILTIN_FUNCTION(F_DsGridGetMean);
BUILTIN_FUNCTION(F_DsGridGetDiskSum);
BUILTIN_FUNCTION(F_DsGridGetDiskMax);
BUILTIN_FUNCTION(F_DsGridGetDiskMin);
BUILTIN_FUNCTION(F_DsGridGetDiskMean);
BUILTIN_FUNCTION(F_DsGridValueExists);
BUILTIN_FUNCTION(F_DsGridValueX);
BUILTIN_FUNCTION(F_DsGridValueY);
BUILTIN_FUNCTION(F_DsGridValueDiskExists);
BUILTIN_FUNCTION(F_DsGridValueDiskX);
BUILTIN_FUNCTION(F_DsGridValueDiskY);
BUILTIN_FUNCTION(F_DsGridShuffle);
BUILTIN_FUNCTION(F_DsGridWrite);
BUILTIN_FUNCTION(F_DsGridRead);
BUILTIN_FUNCTION(F_DsGridSort);
BUILTIN_FUNCTION(F_DsGridToMpGrid);
