// Deep copies of script values: variable_clone, the variable copy of instances and objects, and the re-binding of methods to clones.
#pragma once

#include "Files/Code/Script.h"

#include <cstdint>

// variable_clone's depth when none is given.
constexpr int32_t VARIABLE_CLONE_DEFAULT_DEPTH = 128;
// The depth instance and object copies clone their variables with.
constexpr int32_t VARIABLE_COPY_DEPTH = 1;

BUILTIN_FUNCTION(F_VariableClone);

using ValueCellAllocator = RValue* (*)();

// Copies every variable of source into destination at the depth, each into a cell from allocate,
// replacing destination's variable of the same id; methods bound to source end bound to destination.
void Variables_CloneInto(KVObjectBase* destination, KVObjectBase* source, int32_t depth, ValueCellAllocator allocate);

// The cloner of KVObjectBase::CopyVarsFrom (depth 1, the value pool); the shell installs it.
void Variables_CopyInto(KVObjectBase* destination, KVObjectBase* source);
