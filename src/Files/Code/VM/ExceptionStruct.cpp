// The exception struct, its shared prototype, and the Error struct of reference errors.
#include "Files/Code/VM/ExceptionStruct.h"

#include <cstring>

#include "Files/Code/GC/GCContext.h"
#include "Files/Code/GC/GCObjectContainer.h"
#include "Files/Code/GC/GCWriteBarrier.h"
#include "Files/Code/Struct/KVObjectBase.h"
#include "Files/Code/Struct/StructPrototypes.h"
#include "Files/Code/Value/RefArray.h"
#include "Files/Code/Value/RefString.h"

namespace {

// Builds the objects that script errors carry: an exception struct filled from native texts, and
// an Error struct for reference errors. Both come from NewStruct, which stores the object in the
// caller's value, and both then open a GC context on it while their members are added. Exception
// structs share one prototype, which is made on demand and stays a GC root until
// ExceptionStruct_ReleasePrototype lets it go.
constexpr const char* kErrorClassName = "Error";
constexpr const char* kReferenceErrorName = "ReferenceError";
// The variable slot of an Error struct that holds its constructor object.
constexpr int32_t kErrorConstructorSlot = 0;

// Game-thread state: exceptions are made on the main thread.
KVObjectBase* g_Prototype = nullptr;

const char* OrEmpty(const char* text)
{
    return text != nullptr ? text : "";
}

// A new struct (object kind 0, extensible, the default property hooks) in out.
KVObjectBase* NewStruct(RValue* out, const char* className)
{
    KVObjectBase* object = KVObjectBase_Create(0, KIND_UNSET, OBJECT_KIND_STRUCT);
    object->className = className;
    object->flags |= KVOBJECT_FLAG_EXTENSIBLE;
    object->InstallDefaultHooks();
    // This releases the old content of out before the callers copy their texts, so those texts
    // must not live in that content.
    RValue_SetObject(out, object);
    return object;
}

void AddStackLines(KVObjectBase* object, const char* const* lines, int32_t count)
{
    RValue array = RValue_MakeUndefined();
    RValue_SetNewArray(&array, object);
    // A count of zero or less never reads lines and stores an empty array. Each text lands at the
    // index of its line, so a null line becomes an empty string and does not shift the later ones.
    for (int32_t i = 0; i < count && array.arr != nullptr; ++i) {
        RValue text = RValue_MakeUndefined();
        RValue_InitString(&text, OrEmpty(lines[i]));
        RefArray_EnsureIndex(array.arr, &text, nullptr, i);
        RValue_Free(&text);
    }
    object->AddValue("stacktrace", &array);
    RValue_Free(&array);
}

}  // namespace

KVObjectBase* ExceptionStruct_GetPrototype()
{
    if (g_Prototype == nullptr) {
        KVObjectBase* prototype = KVObjectBase_Create(0, KIND_UNSET, OBJECT_KIND_SHARED_PROTOTYPE);
        prototype->className = EXCEPTION_PROTOTYPE_CLASS_NAME;
        prototype->flags |= KVOBJECT_FLAG_EXTENSIBLE;
        prototype->InstallDefaultHooks();
        // Rooted before the printer is added, because nothing else refers to the prototype yet.
        // g_Prototype is set last, so it never names a half-built object.
        GC_AddRoot(prototype);
        // The engine prototype's printer object follows whatever printer the struct layer installs.
        if (RValue* printer = Struct_GetEnginePrototype()->FindVarByName("toString")) {
            prototype->AddValue("toString", printer);
        }
        g_Prototype = prototype;
    }
    return g_Prototype;
}

void ExceptionStruct_ReleasePrototype()
{
    if (g_Prototype != nullptr) {
        // Exception structs made earlier still point at the old prototype. The next call of
        // ExceptionStruct_GetPrototype makes a different object.
        GC_RemoveRoot(g_Prototype);
        g_Prototype = nullptr;
    }
}

KVObjectBase* ExceptionStruct_Create(RValue* out, const char* message, const char* longMessage, const char* script,
                                     int32_t line, const char* const* stackLines, int32_t stackLineCount)
{
    // Fetched first, so the allocations of its first use are over before the new struct exists.
    KVObjectBase* prototype = ExceptionStruct_GetPrototype();
    KVObjectBase* object = NewStruct(out, EXCEPTION_STRUCT_CLASS_NAME);
    GCContextScope context(object);
    object->prototype = prototype;
    // The prototype is stored by plain assignment, so the collector has to be told of the new
    // reference separately.
    GC_WriteBarrier(object, prototype);
    object->AddString("message", OrEmpty(message));
    object->AddString("longMessage", OrEmpty(longMessage));
    object->AddString("script", OrEmpty(script));
    object->AddReal("line", line);
    AddStackLines(object, stackLines, stackLineCount);
    return object;
}

bool ExceptionStruct_Is(const RValue* value)
{
    // The kind is tested before obj is read, and a null object or class name gives false. The name
    // is compared as text, so another object with the same class name also passes.
    return value->Kind() == KIND_OBJECT && value->obj != nullptr && value->obj->className != nullptr &&
           std::strcmp(value->obj->className, EXCEPTION_STRUCT_CLASS_NAME) == 0;
}

KVObjectBase* ErrorStruct_CreateReferenceError(RValue* out, const char* message)
{
    KVObjectBase* error = NewStruct(out, kErrorClassName);
    GCContextScope context(error);
    error->AddString("message", OrEmpty(message));
    error->AddString("name", kReferenceErrorName);
    error->AddString("callstack", "");
    KVObjectBase* constructor = KVObjectBase_Create(0, KIND_UNSET, OBJECT_KIND_STRUCT);
    Struct_SetupObject(constructor);
    // The error and its constructor object refer to each other. This cycle is left to the garbage
    // collector, as reference counts alone would not free it.
    constructor->AddObject("constructor", error);
    error->AddObjectById(kErrorConstructorSlot, constructor);
    return error;
}
