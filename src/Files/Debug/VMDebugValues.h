// The debugger's packets about values: one value, pages, globals, the variables of objects and structs, and instances.
//
// Every writer appends to an IBuffer of alignment 1 (the debugger's packet buffer) with the
// writers of Files/Debug/DebugPacket.h; counts that are only known at the end are written as a
// placeholder first and patched.
#pragma once

#include "Files/Code/ScriptDebug.h"

#include <cstdint>

class IBuffer;
class KVObjectBase;
struct RValue;
struct VMLocalsView;

// Keeps run-time errors quiet while the debugger reads values (a property's getter may run script
// code) and leaves the error flag as it was.
class VMDebugQuietScope {
public:
    VMDebugQuietScope() : m_flag(Code_HasPendingError()) {}
    ~VMDebugQuietScope() { Code_SetPendingError(m_flag); }
    VMDebugQuietScope(const VMDebugQuietScope&) = delete;
    VMDebugQuietScope& operator=(const VMDebugQuietScope&) = delete;

private:
    bool m_flag;
    VMQuietErrorScope m_quiet;
};

// Entries a page of a long list shows at most.
constexpr int32_t VM_DEBUG_PAGE_SIZE = 50;
// The u32 written where something that does not exist was asked for.
constexpr uint32_t VM_DEBUG_NONE = 0xFFFFFFFF;

// One value: u32 kind word (the kind with its upper bits), then by kind: number and bool an f64;
// string its text; array, ptr, int64 and ref the u64 payload; object the u64 object address and
// the s32 object kind (-1 for none); int32 an s32; other kinds nothing more.
void VM_DebugWriteValue(const RValue* value, IBuffer* buffer);

// A page header over a list of total entries: u32 total, u32 page count. A start below 0 shows the
// whole list when it has at most VM_DEBUG_PAGE_SIZE entries, else none, and becomes 0; otherwise
// the page runs from start (none when start is at or past the end) for at most
// VM_DEBUG_PAGE_SIZE entries. Returns the page count.
int32_t VM_DebugWritePage(IBuffer* buffer, int32_t total, int32_t* start);

// The globals: u32 count, then per set global variable (user ids, not methods nor containers)
// s32 -1 and its name when the name is known, else s32 (id - 100000); then its value. Without
// include (or without a global object) the count is 0.
void VM_DebugWriteGlobals(IBuffer* buffer, bool include);

// The variables of an object: u32 count, then per set variable s32 variable id and the value.
// Without include or without an object the count is 0.
void VM_DebugWriteVariables(IBuffer* buffer, KVObjectBase* object, bool include);

// The same for a call level's locals: the locals that hold a value, from the slots (in the order of
// the code's layout) or from the locals object.
void VM_DebugWriteLocals(IBuffer* buffer, const VMLocalsView& locals, bool include);

// The named variables of a struct and its prototypes (skipping the instances' shared prototype,
// method prototypes and objects without variables): u32 count, then per set variable its name and
// its value (read through a property's getter). Without include the count is 0.
void VM_DebugWriteStructVariables(IBuffer* buffer, KVObjectBase* object, bool include);

// The instances of the current room (active, then deactivated): u32 count, then per instance u32
// id and u32 object index. The count is 0 without include or without a room.
void VM_DebugWriteInstances(IBuffer* buffer, bool include);

// Where a frame runs: u32 instance id for an instance; for anything else u32 0xFFFFFFFF followed by
// the object as a value (undefined for none).
void VM_DebugWriteTarget(IBuffer* buffer, KVObjectBase* object);

// One instance: u32 id, u32 object index, f32 x, f32 y; s32 sprite index, f32 image index, image
// speed, x scale, y scale, angle and alpha, u32 blend; s32 mask index, f32 depth, s32 layer;
// f32 xstart, ystart, xprevious, yprevious, direction, speed, friction, gravity direction, gravity,
// hspeed, vspeed; f32 bounding box left, top, right, bottom; 12 s32 alarms; u32 visible, solid,
// persistent (0 or 1); s32 path index, f32 path position, path speed, path scale, path
// orientation, s32 path end action; u32 1 when the instance has a physics body, else 0; u64 its
// sequence instance (0 for none); then its variables as VM_DebugWriteVariables writes them.
void VM_DebugWriteInstance(IBuffer* buffer, CInstance* instance);

// The live collected object at an address the debugger sent, or null. The address is only compared
// with those of the collector's registry, never followed, so a stale or made-up one is safe.
KVObjectBase* VM_DebugFindObject(uint64_t address);

// The array record at an address the debugger sent, found through the live holders that own one
// (compared, never followed); null when no holder owns it.
RefArray* VM_DebugFindArray(uint64_t address);

// An array: u32 length (0 without items), u32 0, u32 length, then each element's value.
void VM_DebugWriteArray(IBuffer* buffer, const RefArray* array);
