// Script structs, the standard hooks of function objects and the installation of the struct semantics.
#include "Files/Code/Struct/ScriptStructs.h"

#include "Files/Code/Struct/CScriptRef.h"
#include "Files/Code/GC/GCWriteBarrier.h"
#include "Files/Code/Struct/JSProperties.h"
#include "Files/Code/Struct/KVObjectBase.h"
#include "Files/Code/Struct/StructPrototypes.h"
#include "Files/Code/Struct/StructText.h"
#include "Files/Code/Struct/Method.h"

// Makes script structs and supplies the hooks function objects use for instanceof and
// construction. Struct_Create hands out structs tied to the shared root prototype, and
// Function_ConstructStruct passes its result slot straight to it; RValue_SetNewStruct leaves class
// name and prototype unset. Struct_InstallSemantics plugs the default property hooks and the
// native printers into the layers below.
KVObjectBase* Struct_Create(RValue* out)
{
    KVObjectBase* object = KVObjectBase_Create(0, KIND_UNSET, OBJECT_KIND_STRUCT);
    object->className = STRUCT_CLASS_NAME;
    object->InstallDefaultHooks();
    object->prototype = Struct_GetRootPrototype();
    GC_WriteBarrier(object, object->prototype);
    RValue_SetObject(out, object);
    return object;
}

KVObjectBase* RValue_SetNewStruct(RValue* value)
{
    KVObjectBase* object = KVObjectBase_Create(0, KIND_UNSET, OBJECT_KIND_STRUCT);
    // A recycled shell would otherwise keep the hooks of its previous life.
    object->InstallDefaultHooks();
    RValue_SetObject(value, object);
    return object;
}

int FunctionHasInstance(CScriptRef* function, const RValue* value)
{
    // Tested before the function's slot, so a value that is no object gives 0 even when the
    // function has no prototype object.
    if (value->Kind() != KIND_OBJECT || value->obj == nullptr) {
        return 0;
    }
    const RValue* slot = function->FindVar(FUNCTION_PROTOTYPE_SLOT);
    if (slot == nullptr || slot->Kind() != KIND_OBJECT || slot->obj == nullptr) {
        return 2;
    }
    int32_t depth = 0;
    // The walk starts at the value's prototype, so the value itself is not compared. The depth
    // limit ends a walk round a cyclic chain, which then answers 0.
    for (KVObjectBase* link = value->obj->prototype; link != nullptr && depth < KVOBJECT_PROTOTYPE_CHAIN_LIMIT;
         link = link->prototype, ++depth) {
        if (link == slot->obj) {
            return 1;
        }
    }
    return 0;
}

void Function_ConstructStruct(RValue* result, CScriptRef*, KVObjectBase*, int, RValue*)
{
    Struct_Create(result);
}

void Struct_InstallSemantics()
{
    KVObjectBase::SetDefaultPropertyHooks(&Struct_GetOwnProperty, &JS_Delete, &JS_DefineOwnProperty);
    Struct_SetNativePrinters(&Struct_ToText, &Method_ToString);
}
