// Constructors: structs made by new with a constructor method, the construct hook of script constructors, and static struct inheritance.
#pragma once

#include <cstdint>

class CScriptRef;
class KVObjectBase;
struct RValue;

// The constructor a new names: an object value as it is; a script id (100000 + index) the global
// variable named after the script, which is made (the script's unbound method) when it does not
// exist yet; any other value as it is. An unset value raises the reference error "Trying to find a
// constructor which does not exist" and gives false. The value written to found borrows.
bool Constructor_Find(const RValue* given, KVObjectBase* self, KVObjectBase* other, RValue* found);

// The method a found constructor value names, or null after the error "Trying to construct
// something that isn't a function" (not a method) or "target function for 'new' must be a
// constructor" (a method without the constructible flag).
CScriptRef* Constructor_Check(const RValue* constructor);

// Runs the constructor on a struct new made: the struct takes the constructor's static struct as
// prototype, and a script constructor's name as class name (as does the static struct); other is
// the constructor's bound self, else callerSelf. The constructor runs with the construction counter
// at 1, the struct as self and collector context, on copies of the arguments; its result is dropped.
void Constructor_Run(KVObjectBase* instance, CScriptRef* constructor, KVObjectBase* callerSelf, int32_t argc,
                     RValue* args);

// The construct hook of script constructors: result = a new struct (Struct_Create) that the
// constructor runs on, with other as the caller.
void Constructor_ConstructHook(RValue* result, CScriptRef* function, KVObjectBase* other, int argc, RValue* args);

// Gives a method made for a script the standard has-instance hook with the script's static struct
// as the prototype it looks for, and, for a constructor, the construct hook.
void Constructor_SetupScriptMethod(CScriptRef* method);

// Links the static struct of the running code block (made when missing, and kept by its script too)
// to the static struct of the parent script (an id, or a slot index below 100000): the running one's
// prototype becomes the parent's.
void Constructor_LinkStaticToParent(int32_t parentId);
