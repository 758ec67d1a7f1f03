// Plain script structs and the shared prototypes the engine makes for them and for methods.
#pragma once

#include "Files/Code/Builtin/BuiltinFunction.h"

class KVObjectBase;

// Makes a fresh object a plain struct: class "Object", the default property hooks, and the engine
// struct prototype ("___struct___") as prototype, with the write barrier.
void Struct_SetupObject(KVObjectBase* object);

// A new static struct: class "[[Method]]", prototype the shared function prototype, a permanent root.
KVObjectBase* Struct_CreatePrototype();

// The shared prototypes, each made on first use as a kind-29 permanent root:
// "___struct___" (holds "toString" = the native struct printer), the function prototype "[[Method]]"
// (holds "toString" = the native method printer) and the script struct prototype "struct" (holds
// "toString" = a function object for the native struct printer, "length" 0).
KVObjectBase* Struct_GetEnginePrototype();
KVObjectBase* Struct_GetFunctionPrototype();
KVObjectBase* Struct_GetRootPrototype();

// The native printers behind the two "toString" functions; they take effect at once, also for
// prototypes made earlier.
void Struct_SetNativePrinters(BuiltinFunction structPrinter, BuiltinFunction methodPrinter);

// Forgets the shared prototypes (the game ended); they are made again on next use.
void Struct_ReleasePrototypes();
