// Debug references: the handles ("dbgref") through which the debug overlay's controls name script variables.
#pragma once

#include <cstdint>
#include <string>

class CWeakRef;
class KVObjectBase;
struct RValue;

// The array index that means "none".
constexpr int32_t DBGREF_NO_INDEX = INT32_MIN;
// Type tag of debug-reference values in scripts.
constexpr uint32_t DBGREF_TAG = 0x4000002;

// One reference: a variable of an owner (top level), or an element or member of its parent's value.
struct DbgRef {
    DbgRef* parent = nullptr;
    // Set when the array index is the current value of another reference.
    DbgRef* indexRef = nullptr;
    // Top level only: the instance or struct, held weakly (the weak reference is a permanent root).
    CWeakRef* owner = nullptr;
    int32_t variableId = -1;  // -1 for an element of the parent's array
    int32_t index = DBGREF_NO_INDEX;
    std::string name;  // display name and settings key
};

// The size of the table; handles below it may name references (an empty entry names none).
int32_t DbgRef_Count();
// The reference of a handle, or null.
DbgRef* DbgRef_Get(int32_t handle);

// The creators return the new handle. A parent or index handle that names no reference gives -1.
// A top-level reference to the owner's variable, with an index or DBGREF_NO_INDEX.
int32_t DbgRef_Create(const char* name, KVObjectBase* owner, int32_t variableId, int32_t index);
// A top-level reference whose index is the value of another reference.
int32_t DbgRef_CreateIndexed(const char* name, KVObjectBase* owner, int32_t variableId, int32_t indexHandle);
// An element of the parent's array value.
int32_t DbgRef_CreateElement(int32_t parentHandle, int32_t index);
// A member (with an optional element index) of the parent's struct value.
int32_t DbgRef_CreateMember(int32_t parentHandle, int32_t variableId, int32_t index);
// An element of the parent's array value selected by the index reference's value.
int32_t DbgRef_CreateElementByRef(int32_t parentHandle, int32_t indexHandle);

// The value the reference names, into out (its old content released): a top-level reference reads
// its owner's variable (at the stored index or the index reference's value); an element reads its
// parent's array, a member its parent's struct or instance. False, with out unset, when the owner
// is gone, a parent or index cannot be read, or the value is not there.
bool DbgRef_GetValue(const DbgRef* ref, RValue* out);
// Writes the value where DbgRef_GetValue reads it; a write lands only where a read finds a value.
// An element write that the array copy rule turns into a copy stores the copy back through the
// parent, so that the parent's variable holds the edit. False when nothing was written.
bool DbgRef_SetValue(const DbgRef* ref, const RValue* value);

// Every reference gone (tests; the runner keeps them for the whole process).
void DbgRef_ResetForTest();
