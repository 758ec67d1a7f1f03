// Variable references of the stack instructions: taking them off the stack and reaching the variable in each scope.
//
// A reference names a variable by scope, id and optional array index (the reference word's bits are
// in VMInstruction.h). Its stack entries lie above the value a pop stores, and are taken from the top
// in this order: the array index (int32, when the reference has one), the scope (int32, when it is
// not in the instruction's short field), then for scope -9 the target value, or for scope -10 the
// container value and, below it, the key value.
//
// Scopes: 0 and up an object index or instance id; -1 self; -2 other; -3 all; -4 none; -5 global;
// -6 built-in; -7 local; -8 local or self; -9 a target value; -10 container[key]; -13 a slot of an
// argument array (id bits 0-7 the slot, bits 8-15 how many locals-owner links to walk); -14 never
// set; -15 the arguments of the running call; -16 the running code's static struct.
#pragma once

#include <cstdint>

#include "Files/Code/VM/VMInstruction.h"
#include "Files/Code/Variable/BuiltinVariables.h"
#include "Files/Code/Value/RValue.h"

class CInstance;
struct VMFrame;

// How a read or store went.
enum class VMAccess : uint8_t {
    kDone,          // read or stored
    kFailed,        // the instruction reports the failure with its own message
    kReported,      // an error was raised already, or the outcome is defined: nothing more to say
    kInvalidScope,  // stores only: the scope names nothing that can be written
};

// A reference taken off the stack. The target, container and key are owned copies of the values
// that were on the stack (unset when the scope takes none); VMVariableRef_Release frees them.
struct VMVariableRef {
    int32_t id;
    int32_t scope;
    int32_t index;  // ARRAY_NO_INDEX when the reference has none
    bool forWrite;  // push: the variable (or element) is prepared for writing
    bool grow;      // push: the access may grow the array
    RValue target;  // scope -9: the target; scope -10: the container
    RValue key;     // scope -10: the key
};

// Takes the entries of reference (the operand word) off the stack and returns the stack pointer
// past them. For a pop, bit 28 does not prepare a write and bit 31 alone decides the index. The
// instruction's static need (VMInstr_ReferenceNeed) was checked before it ran; a popped scope of -9
// or -10 whose values the frame does not hold, or that the code's check did not know of (it was not
// pushed as a constant), gives null, with only ref's scope set.
uint8_t* VM_TakeReference(uint32_t word, uint32_t reference, uint8_t* stackPointer, bool forPop, const VMFrame* frame,
                          VMVariableRef* ref);

// The reference pushv and popv stand for: scope in the short field, no index, the id all ones.
constexpr uint32_t VM_SCOPE_ONLY_REFERENCE = VMREF_SCOPE_IN_WORD | VMREF_NO_INDEX;
constexpr int32_t VM_SCOPE_ONLY_ID = -1;

// Frees the target, container and key.
void VMVariableRef_Release(VMVariableRef* ref);

// Reads the variable into out (a fresh unset value). Clears the not-found flag and the array
// index error first, so that a kFailed result can be explained from them.
VMAccess VM_ReadVariable(VMVariableRef* ref, VMFrame* frame, RValue* out);

// Stores a copy of value into the variable (the caller keeps and releases value).
VMAccess VM_WriteVariable(VMVariableRef* ref, VMFrame* frame, RValue* value);

// The delete form: result (a fresh value) receives what the delete gives: for a local, true when it
// holds undefined; for a struct member, the answer of the struct's delete hook; otherwise false.
void VM_DeleteVariable(VMVariableRef* ref, VMFrame* frame, RValue* result);

// Stores value into element index of local id (ARRAY_NO_INDEX: the local itself) with the locals
// object as collector context. Without a locals object with slots nothing is stored.
void VM_StoreLocal(VMFrame* frame, int32_t id, int32_t index, const RValue* value);

// The frame's self when it is an instance (built-in getters and setters take instances), else null.
CInstance* VM_FrameSelfInstance(const VMFrame* frame);

// The name of what a scope names, for messages.
const char* VM_ScopeTargetName(VMFrame* frame, int32_t scope, int32_t id);

// The id of the built-in variable "argument_relative", or -1 when none is registered. "argument"
// follows it, then "argument0" to "argument15". Built-in variables are registered once at start-up:
// the id is looked up again only when the table has changed since (VM_FindArgumentBaseId).
extern int32_t g_VMArgumentBase;
extern int32_t g_VMArgumentBaseCount;
int32_t VM_FindArgumentBaseId();
inline int32_t VM_ArgumentBaseId()
{
    return g_VMArgumentBaseCount == Variable_BuiltIn_Count() ? g_VMArgumentBase : VM_FindArgumentBaseId();
}
// The same without looking again: -1 while the cached id may be stale (the general read, which
// looks, then runs instead).
inline int32_t VM_KnownArgumentBaseId()
{
    return g_VMArgumentBaseCount == Variable_BuiltIn_Count() ? g_VMArgumentBase : -1;
}
// Argument n of the running call, or null when it was not passed; and how many were passed.
RValue* VM_PassedArgument(int32_t n);
int32_t VM_PassedArgumentCount();

// The element an element reference (a "ptr" value made for writing an array element) points at,
// while it carries the current stamp; null otherwise (such a "ptr" is never dereferenced). Every
// check advances the stamp.
RValue* VM_CheckedElement(const RValue* reference);
