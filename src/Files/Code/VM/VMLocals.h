// The "Locals" objects that hold the local variables of running byte code.
#pragma once

#include <cstdint>

class KVObjectBase;

// Class name of every locals object.
constexpr const char* VM_LOCALS_CLASS_NAME = "Locals";

// A new locals object with count variable slots (default kind undefined), or null for count < 1.
KVObjectBase* VM_CreateLocals(int32_t count);

// Frees a locals object the interpreter made, as soon as its call ends: it is taken out of the
// collector's generation sets and released (null is ignored).
void VM_FreeLocals(KVObjectBase* locals);

// The owner of a locals object: the scope object a method call hands its locals (null when none).
// Argument-scope accesses walk these links outward. The link is the object's prototype, so the
// collector keeps the owner alive while the locals live.
void VM_SetLocalsOwner(KVObjectBase* locals, KVObjectBase* owner);
KVObjectBase* VM_GetLocalsOwner(const KVObjectBase* locals);
