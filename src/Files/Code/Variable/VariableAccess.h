// Reading and writing variables of a target: self, other, all, none, global, an object index or an instance id.
#pragma once

#include <cstdint>

#include "Files/Code/Value/RValue.h"

class CInstance;
class KVObjectBase;

// Targets.
constexpr int32_t TARGET_SELF = -1;
constexpr int32_t TARGET_OTHER = -2;
constexpr int32_t TARGET_ALL = -3;
constexpr int32_t TARGET_NONE = -4;
constexpr int32_t TARGET_GLOBAL = -5;

// Ids below this name built-in variables.
constexpr int32_t VARIABLE_BUILTIN_ID_LIMIT = 10000;

// Set when the last target lookup found no instance; cleared when a lookup starts.
extern bool g_VariableTargetNotFound;

// Writes that a guard refused (a managed object's variable, for example): while the count is above
// 0 a failed store is reported with the recorded reason instead of as a read-only variable.
extern int32_t g_VariableRefusedWrites;
extern const char* g_VariableRefusalReason;

// The rollback layer's hold on managed instances (instances of objects marked managed), which it
// switches on while a rollback game exists. While the depth is above 0 their variables may not be
// written and managed instances may not be made or destroyed; the reason says why. With the checks
// on, a managed instance never stores a reference to an instance that is not managed.
extern bool Rollback_ManagedChecksOn;
extern int32_t Rollback_ManagedLockDepth;
extern const char* Rollback_ManagedLockReason;

// Reads (or, with forWrite, prepares for writing) variable id of the object: a per-instance
// built-in through its getter, else the object's own variable, else the prototype chain (for an
// object without prototype, the chain of the object the running code block holds). A variable
// found nowhere gives unset and false when reading; when writing it is created as an empty array.
bool Variable_GetValue(KVObjectBase* object, int32_t id, int32_t arrayIndex, RValue* out, bool forWrite, bool grow);

// Reads from a numeric target: -3 the first active room instance, an instance id, an object index.
// Destroyed, deactivated and excluded instances do not qualify. False (and the not-found flag) when
// none qualifies.
bool Variable_GetFromTarget(int32_t target, int32_t id, int32_t arrayIndex, RValue* out, bool forWrite, bool grow);
bool Variable_GetFromObjectIndex(int32_t objectIndex, int32_t id, int32_t arrayIndex, RValue* out, bool forWrite,
                                 bool grow);
// Reads a global variable (created when missing); an unset global named like a built-in function
// reads as a method value of that function.
bool Variable_GetGlobal(int32_t id, int32_t arrayIndex, RValue* out, bool forWrite, bool grow);
// Reads from a target value: a number names a target (-1 self, -2 other), an object is read directly.
bool Variable_GetFromValueTarget(const RValue* target, int32_t id, int32_t arrayIndex, RValue* out, KVObjectBase* self,
                                 KVObjectBase* other);

// The reads of compiled code: a failure raises its run-time error.
bool Variable_GetFromTargetIdChecked(int32_t target, int32_t id, int32_t arrayIndex, RValue* out, bool forWrite,
                                     bool grow);
bool Variable_GetFromObjectChecked(int32_t objectIndex, int32_t id, int32_t arrayIndex, RValue* out, bool forWrite,
                                   bool grow);
bool Variable_GetFromTargetChecked(const RValue* target, int32_t id, int32_t arrayIndex, RValue* out, bool forWrite,
                                   bool grow);
// The first qualifying instance of the object (or the instance of an id); raises the not-found
// error when there is none.
CInstance* Instance_FindFirstForObject(int32_t objectIndex);
// The first qualifying instance of the object or of a descendant (also among the instances changed
// into it or being reactivated this step); null when none.
CInstance* Variable_FindFirstInstanceOf(int32_t objectIndex);

// True when id names a per-instance built-in of an instance without a setter: Variable_SetValue
// refuses such a write with "unable to set built in variable".
bool Variable_IsReadOnlyBuiltIn(const KVObjectBase* object, int32_t id);

// Writes variable id of the object: a per-instance built-in through its setter (a read-only one
// raises "unable to set built in variable"), a property of the prototype through its setter, else
// the object's own variable. The result is the setter's, else true. A write the managed checks
// refuse raises its error and gives false.
bool Variable_SetValue(KVObjectBase* object, int32_t id, int32_t arrayIndex, RValue* value);
// Writes a global variable (created when missing); a variable first written gets the new-global flags.
void Variable_SetGlobal(int32_t id, int32_t arrayIndex, const RValue* value);
// Writes the variable of every instance the target names; raises the not-found errors. The result
// is that of the last write.
bool Variable_SetOnTarget(int32_t target, int32_t id, int32_t arrayIndex, RValue* value);

// The name of what a scope names, for messages: an instance's object name, "accessor", "function",
// another object's class name; "<unknown_object>" (and the not-found flag) when nothing.
const char* Variable_GetTargetObjectName(KVObjectBase* self, KVObjectBase* other, int32_t scope, int32_t id);

// When variable id's name names a function (a script, an extension function or a built-in, as
// Function_Find looks them up), out becomes a new method value of that function (its old content
// released) and the result is true.
bool Variable_MakeFunctionMethod(RValue* out, int32_t id);
