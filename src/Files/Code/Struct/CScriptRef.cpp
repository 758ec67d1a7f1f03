// Method objects.
#include "Files/Code/Struct/CScriptRef.h"

#include "Files/Code/GC/GCGreyList.h"
#include "Files/Code/GC/GCRegistry.h"
#include "Files/Code/GC/GCWriteBarrier.h"
#include "Files/Code/Struct/ScriptStructs.h"
#include "Files/Code/Struct/StructPrototypes.h"

// Builds method and function objects and ties them into the collector. Construction registers the
// object as a method and links the shared function prototype. The setters follow a stored pointer
// with a write barrier, which code assigning the fields directly would have to do itself. Free
// releases the variables before deleting the object, and the destructor then drops the scope and
// the bound self.
CScriptRef::CScriptRef()
    : KVObjectBase(0, KIND_UNSET), scope(RValue_MakeUndefined()), boundSelf(RValue_MakeUndefined())
{
    GC_RegisterObject(this, OBJECT_KIND_METHOD);
    InstallDefaultHooks();
    prototype = Struct_GetFunctionPrototype();
    GC_WriteBarrier(this, prototype);
}

CScriptRef::~CScriptRef()
{
    RValue_Free(&scope);
    RValue_Free(&boundSelf);
}

bool CScriptRef::Mark(uint32_t* markBits, int32_t bitCount)
{
    // The three references below are queued only when the base reports true; otherwise the
    // object's marking ends here.
    if (!KVObjectBase::Mark(markBits, bitCount)) {
        return false;
    }
    GC_MarkRValue(&scope);
    GC_MarkRValue(&boundSelf);
    GC_QueueMark(staticStruct);
    return true;
}

void CScriptRef::Free(bool keepSmallMap)
{
    DetachWeakRefs();
    ReleaseVariables(keepSmallMap, nullptr);
    delete this;
}

void CScriptRef::ThreadFree(bool keepSmallMap, GCDeferredFreeList* deferred)
{
    ThreadFreeVars(keepSmallMap, deferred);
    DeleteOrPark(deferred);
}

void CScriptRef::SetBoundSelf(KVObjectBase* self)
{
    if (self == nullptr) {
        RValue_SetUndefined(&boundSelf);
        return;
    }
    RValue_SetUndefined(&boundSelf);
    boundSelf.obj = self;
    boundSelf.kind = KIND_OBJECT;
    GC_WriteBarrier(this, self);
}

void CScriptRef::SetStaticStruct(KVObjectBase* newStaticStruct)
{
    staticStruct = newStaticStruct;
    GC_WriteBarrier(this, newStaticStruct);
}

CScriptRef* CScriptRef_CreateNative(BuiltinFunction function, int32_t length, bool constructible)
{
    auto* method = new CScriptRef();
    method->className = SCRIPTREF_FUNCTION_CLASS_NAME;
    method->nativeFunction = function;
    method->hasInstance = &FunctionHasInstance;
    if (constructible) {
        // Flag and hook are set together because Constructor_Check accepts a function by the flag
        // alone and does not look at construct.
        method->flags |= KVOBJECT_FLAG_CONSTRUCTIBLE;
        method->construct = &Function_ConstructStruct;
    }
    method->AddReal("length", length);
    return method;
}
