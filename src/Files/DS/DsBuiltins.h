// The ds_ built-ins: declarations for the family's table (Function_Data_Structures) and the shared frame.
#pragma once

#include <cstdint>

#include "Files/Code/Script.h"
#include "Files/DS/DsStore.h"

#define DS_BUILTIN(name)                                                                                   \
    void F_##name([[maybe_unused]] RValue& result, [[maybe_unused]] CInstance* self,                        \
                  [[maybe_unused]] CInstance* other, [[maybe_unused]] int argc, [[maybe_unused]] RValue* args)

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
    RValue_Assign(&result, &ref);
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

DS_BUILTIN(DsSetPrecision);
DS_BUILTIN(DsExists);
DS_BUILTIN(DsStackCreate);
DS_BUILTIN(DsStackDestroy);
DS_BUILTIN(DsStackClear);
DS_BUILTIN(DsStackCopy);
DS_BUILTIN(DsStackSize);
DS_BUILTIN(DsStackEmpty);
DS_BUILTIN(DsStackPush);
DS_BUILTIN(DsStackPop);
DS_BUILTIN(DsStackTop);
DS_BUILTIN(DsStackWrite);
DS_BUILTIN(DsStackRead);
DS_BUILTIN(DsQueueCreate);
DS_BUILTIN(DsQueueDestroy);
DS_BUILTIN(DsQueueClear);
DS_BUILTIN(DsQueueCopy);
DS_BUILTIN(DsQueueSize);
DS_BUILTIN(DsQueueEmpty);
DS_BUILTIN(DsQueueEnqueue);
DS_BUILTIN(DsQueueDequeue);
DS_BUILTIN(DsQueueHead);
DS_BUILTIN(DsQueueTail);
DS_BUILTIN(DsQueueWrite);
DS_BUILTIN(DsQueueRead);
DS_BUILTIN(DsListCreate);
DS_BUILTIN(DsListDestroy);
DS_BUILTIN(DsListClear);
DS_BUILTIN(DsListCopy);
DS_BUILTIN(DsListSize);
DS_BUILTIN(DsListEmpty);
DS_BUILTIN(DsListAdd);
DS_BUILTIN(DsListInsert);
DS_BUILTIN(DsListReplace);
DS_BUILTIN(DsListDelete);
DS_BUILTIN(DsListFindIndex);
DS_BUILTIN(DsListFindValue);
DS_BUILTIN(DsListIsMap);
DS_BUILTIN(DsListIsList);
DS_BUILTIN(DsListMarkAsList);
DS_BUILTIN(DsListMarkAsMap);
DS_BUILTIN(DsListSort);
DS_BUILTIN(DsListShuffle);
DS_BUILTIN(DsListWrite);
DS_BUILTIN(DsListRead);
DS_BUILTIN(DsListSet);
DS_BUILTIN(DsListSetPost);
DS_BUILTIN(DsListSetPre);
DS_BUILTIN(DsMapCreate);
DS_BUILTIN(DsMapDestroy);
DS_BUILTIN(DsMapClear);
DS_BUILTIN(DsMapCopy);
DS_BUILTIN(DsMapSize);
DS_BUILTIN(DsMapEmpty);
DS_BUILTIN(DsMapAdd);
DS_BUILTIN(DsMapSet);
DS_BUILTIN(DsMapSetPre);
DS_BUILTIN(DsMapSetPost);
DS_BUILTIN(DsMapAddList);
DS_BUILTIN(DsMapAddMap);
DS_BUILTIN(DsMapReplace);
DS_BUILTIN(DsMapReplaceList);
DS_BUILTIN(DsMapReplaceMap);
DS_BUILTIN(DsMapDelete);
DS_BUILTIN(DsMapExists);
DS_BUILTIN(DsMapKeysToArray);
DS_BUILTIN(DsMapValuesToArray);
DS_BUILTIN(DsMapFindValue);
DS_BUILTIN(DsMapIsMap);
DS_BUILTIN(DsMapIsList);
DS_BUILTIN(DsMapFindPrevious);
DS_BUILTIN(DsMapFindNext);
DS_BUILTIN(DsMapFindFirst);
DS_BUILTIN(DsMapFindLast);
DS_BUILTIN(DsMapWrite);
DS_BUILTIN(DsMapRead);
DS_BUILTIN(DsMapSecureSave);
DS_BUILTIN(DsMapSecureLoad);
DS_BUILTIN(DsMapSecureLoadBuffer);
DS_BUILTIN(DsMapSecureSaveBuffer);
DS_BUILTIN(DsPriorityCreate);
DS_BUILTIN(DsPriorityDestroy);
DS_BUILTIN(DsPriorityClear);
DS_BUILTIN(DsPriorityCopy);
DS_BUILTIN(DsPrioritySize);
DS_BUILTIN(DsPriorityEmpty);
DS_BUILTIN(DsPriorityAdd);
DS_BUILTIN(DsPriorityChangePriority);
DS_BUILTIN(DsPriorityFindPriority);
DS_BUILTIN(DsPriorityDeleteValue);
DS_BUILTIN(DsPriorityDeleteMin);
DS_BUILTIN(DsPriorityFindMin);
DS_BUILTIN(DsPriorityDeleteMax);
DS_BUILTIN(DsPriorityFindMax);
DS_BUILTIN(DsPriorityWrite);
DS_BUILTIN(DsPriorityRead);
DS_BUILTIN(DsGridCreate);
DS_BUILTIN(DsGridDestroy);
DS_BUILTIN(DsGridCopy);
DS_BUILTIN(DsGridResize);
DS_BUILTIN(DsGridWidth);
DS_BUILTIN(DsGridHeight);
DS_BUILTIN(DsGridClear);
DS_BUILTIN(DsGridSet);
DS_BUILTIN(DsGridSetPre);
DS_BUILTIN(DsGridSetPost);
DS_BUILTIN(DsGridAdd);
DS_BUILTIN(DsGridMultiply);
DS_BUILTIN(DsGridSetRegion);
DS_BUILTIN(DsGridAddRegion);
DS_BUILTIN(DsGridMultiplyRegion);
DS_BUILTIN(DsGridSetDisk);
DS_BUILTIN(DsGridAddDisk);
DS_BUILTIN(DsGridMultiplyDisk);
DS_BUILTIN(DsGridSetGridRegion);
DS_BUILTIN(DsGridAddGridRegion);
DS_BUILTIN(DsGridMultiplyGridRegion);
DS_BUILTIN(DsGridGet);
DS_BUILTIN(DsGridGetSum);
DS_BUILTIN(DsGridGetMax);
DS_BUILTIN(DsGridGetMin);
DS_BUILTIN(DsGridGetMean);
DS_BUILTIN(DsGridGetDiskSum);
DS_BUILTIN(DsGridGetDiskMax);
DS_BUILTIN(DsGridGetDiskMin);
DS_BUILTIN(DsGridGetDiskMean);
DS_BUILTIN(DsGridValueExists);
DS_BUILTIN(DsGridValueX);
DS_BUILTIN(DsGridValueY);
DS_BUILTIN(DsGridValueDiskExists);
DS_BUILTIN(DsGridValueDiskX);
DS_BUILTIN(DsGridValueDiskY);
DS_BUILTIN(DsGridShuffle);
DS_BUILTIN(DsGridWrite);
DS_BUILTIN(DsGridRead);
DS_BUILTIN(DsGridSort);
DS_BUILTIN(DsGridToMpGrid);
