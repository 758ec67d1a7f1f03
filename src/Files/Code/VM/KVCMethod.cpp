// Method values of natively compiled functions.
#include "Files/Code/VM/KVCMethod.h"

#include "Files/Code/Struct/CScriptRef.h"
#include "Files/Code/Struct/Constructors.h"
#include "Files/Code/Struct/InstanceCast.h"
#include "Files/Code/Value/RValue.h"
#include "Files/Code/Struct/Method.h"
#include "Files/Script/CScript.h"
#include "Files/Script/ScriptCode.h"

// Wraps a natively compiled function in a new CScriptRef, with the name, constructor flag and
// static struct taken from the script that owns the function, if there is one.
void KVC_MakeMethod(RValue* value, CompiledFunction function, CInstance* self)
{
    auto* method = new CScriptRef();
    method->compiledFunction = function;
    if (self != nullptr) {
        method->SetBoundSelf(Instance_AsObject(self));
    }
    // The script is looked up by the function's address. Without a match the method still holds
    // the function and its bound self.
    if (CScript* script = Script_FindByFunction(reinterpret_cast<const void*>(function))) {
        method->name = script->name;
        if (script->IsConstructor()) {
            method->flags |= KVOBJECT_FLAG_CONSTRUCTIBLE;
        }
        method->SetStaticStruct(Method_GetScriptStaticStruct(script));
        Constructor_SetupScriptMethod(method);
    }
    RValue_SetObject(value, method);
}

void RValue_SetNewScriptRef(RValue* value)
{
    RValue_SetObject(value, new CScriptRef());
}
