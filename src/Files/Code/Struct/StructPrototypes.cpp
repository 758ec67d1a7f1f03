// The shared struct and method prototypes and the set-up of plain structs.
#include "Files/Code/Struct/StructPrototypes.h"

#include "Files/Code/Struct/CScriptRef.h"
#include "Files/Code/GC/GCObjectContainer.h"
#include "Files/Code/GC/GCWriteBarrier.h"

namespace {

// Builds the shared prototypes on first use and keeps them in globals until
// Struct_ReleasePrototypes drops them. Their "toString" function objects are remembered beside
// them, so that Struct_SetNativePrinters can swap the native function inside ones that already
// exist. The printers may therefore be set before or after the prototypes are made.
KVObjectBase* g_EnginePrototype = nullptr;
KVObjectBase* g_FunctionPrototype = nullptr;
KVObjectBase* g_RootPrototype = nullptr;
CScriptRef* g_StructPrinterFunction = nullptr;
CScriptRef* g_MethodPrinterFunction = nullptr;
CScriptRef* g_RootPrinterFunction = nullptr;
BuiltinFunction g_StructPrinter = nullptr;
BuiltinFunction g_MethodPrinter = nullptr;

KVObjectBase* MakeSharedPrototype(const char* className)
{
    KVObjectBase* prototype = KVObjectBase_Create(0, KIND_UNSET, OBJECT_KIND_SHARED_PROTOTYPE);
    prototype->className = className;
    prototype->InstallDefaultHooks();
    // The globals are plain pointers, so the root entry is what keeps the prototype alive through
    // a collection.
    GC_AddRoot(prototype);
    return prototype;
}

// A native function object stored in the prototype's "toString" variable.
CScriptRef* AddPrinter(KVObjectBase* prototype, BuiltinFunction printer)
{
    auto* function = new CScriptRef();
    function->className = "Function";
    function->name = "toString";
    function->nativeFunction = printer;
    prototype->AddObject("toString", function);
    return function;
}

}  // namespace

KVObjectBase* Struct_GetFunctionPrototype()
{
    if (g_FunctionPrototype == nullptr) {
        // Stored before its "toString" is made: that function object takes this prototype too.
        g_FunctionPrototype = MakeSharedPrototype("[[Method]]");
        // The printer may still be null here; Struct_SetNativePrinters fills it in later through
        // the remembered function object.
        g_MethodPrinterFunction = AddPrinter(g_FunctionPrototype, g_MethodPrinter);
    }
    return g_FunctionPrototype;
}

KVObjectBase* Struct_GetEnginePrototype()
{
    if (g_EnginePrototype == nullptr) {
        g_EnginePrototype = MakeSharedPrototype("___struct___");
        g_StructPrinterFunction = AddPrinter(g_EnginePrototype, g_StructPrinter);
    }
    return g_EnginePrototype;
}

KVObjectBase* Struct_GetRootPrototype()
{
    if (g_RootPrototype == nullptr) {
        g_RootPrototype = MakeSharedPrototype("struct");
        g_RootPrinterFunction = CScriptRef_CreateNative(g_StructPrinter, 0, false);
        g_RootPrinterFunction->name = "toString";
        g_RootPrototype->AddObject("toString", g_RootPrinterFunction);
    }
    return g_RootPrototype;
}

void Struct_SetupObject(KVObjectBase* object)
{
    object->className = "Object";
    object->InstallDefaultHooks();
    object->prototype = Struct_GetEnginePrototype();
    GC_WriteBarrier(object, object->prototype);
}

KVObjectBase* Struct_CreatePrototype()
{
    KVObjectBase* prototype = KVObjectBase_Create(0, KIND_UNSET, OBJECT_KIND_SHARED_PROTOTYPE);
    prototype->className = "[[Method]]";
    prototype->InstallDefaultHooks();
    prototype->prototype = Struct_GetFunctionPrototype();
    // The object's prototype was set by a direct field write, so the collector has to be told of
    // the new reference.
    GC_WriteBarrier(prototype, prototype->prototype);
    GC_AddRoot(prototype);
    return prototype;
}

void Struct_SetNativePrinters(BuiltinFunction structPrinter, BuiltinFunction methodPrinter)
{
    // Stored for prototypes made from now on; the steps below patch the function objects that
    // exist already.
    g_StructPrinter = structPrinter;
    g_MethodPrinter = methodPrinter;
    // The engine and root prototypes have separate function objects but share the struct printer,
    // so both are updated.
    for (CScriptRef* function : {g_StructPrinterFunction, g_RootPrinterFunction}) {
        if (function != nullptr) {
            function->nativeFunction = structPrinter;
        }
    }
    if (g_MethodPrinterFunction != nullptr) {
        g_MethodPrinterFunction->nativeFunction = methodPrinter;
    }
}

void Struct_ReleasePrototypes()
{
    // Walks the addresses of the globals so that each one can be nulled, which makes the next
    // getter call build a new prototype.
    for (KVObjectBase** prototype : {&g_EnginePrototype, &g_FunctionPrototype, &g_RootPrototype}) {
        if (*prototype != nullptr) {
            GC_RemoveRoot(*prototype);
            *prototype = nullptr;
        }
    }
    // With the roots gone the collector may free these function objects, and a later
    // Struct_SetNativePrinters would write into dead memory if the pointers stayed. The two
    // printer globals are kept, so prototypes made again get the same printers.
    g_StructPrinterFunction = nullptr;
    g_MethodPrinterFunction = nullptr;
    g_RootPrinterFunction = nullptr;
}
