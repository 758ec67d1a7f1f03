// CScriptRef: a method or function value: what to call, the bound self and the constructor's static struct.
#pragma once

#include "Files/Code/Builtin/BuiltinFunction.h"
#include "Files/Code/Struct/KVObjectBase.h"

class CScript;
class CScriptRef;

// Has-instance hook: 0 not an instance, 1 an instance, 2 the function has no prototype object.
using HasInstanceHook = int (*)(CScriptRef* function, const RValue* value);
// Construct hook: makes a new object with the function (result, function, other, arguments).
using ConstructHook = void (*)(RValue* result, CScriptRef* function, KVObjectBase* other, int argc, RValue* args);

class CScriptRef : public KVObjectBase {
public:
    // A method value with no function yet; its prototype is the shared method prototype.
    CScriptRef();
    ~CScriptRef() override;

    // Marks itself and also queues its scope, its bound self and its static struct.
    bool Mark(uint32_t* markBits, int32_t bitCount) override;
    // Delete themselves (on the main thread) after releasing their variables.
    void Free(bool keepSmallMap) override;
    void ThreadFree(bool keepSmallMap, GCDeferredFreeList* deferred) override;

    // Binds self (an object value; null makes it unbound), with the write barrier.
    void SetBoundSelf(KVObjectBase* self);
    // Sets the static struct, with the write barrier.
    void SetStaticStruct(KVObjectBase* staticStruct);

    CScript* script = nullptr;
    BuiltinFunction nativeFunction = nullptr;
    CompiledFunction compiledFunction = nullptr;
    RValue scope;
    RValue boundSelf;
    KVObjectBase* staticStruct = nullptr;
    HasInstanceHook hasInstance = nullptr;
    ConstructHook construct = nullptr;
    const char* name = nullptr;
    int32_t extensionIndex = -1;
};

// Class name of function objects made for native functions.
constexpr const char* SCRIPTREF_FUNCTION_CLASS_NAME = "Function";

// A new function object for a native function: class "Function", the function prototype, its
// "length" variable = length (the declared argument count), the standard has-instance hook, and
// when constructible the constructible flag with a construct hook that makes a plain struct.
CScriptRef* CScriptRef_CreateNative(BuiltinFunction function, int32_t length, bool constructible);
