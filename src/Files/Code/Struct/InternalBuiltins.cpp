// The internal built-ins of compiled scripts: construction, literals, accessors, scopes, type tests and test reports.
#include "Files/Code/Struct/InternalBuiltins.h"

#include "Files/Code/CCode.h"
#include "Files/Code/Builtin/BuiltinFamily.h"
#include "Files/Code/GC/GCContext.h"
#include "Files/Code/Instance/InstanceIdTable.h"
#include "Files/Code/Struct/CScriptRef.h"
#include "Files/Code/Struct/Constructors.h"
#include "Files/Code/GC/GCWriteBarrier.h"
#include "Files/Code/Struct/InstanceCast.h"
#include "Files/Code/Struct/JSProperties.h"
#include "Files/Code/Struct/KVObjectBase.h"
#include "Files/Code/Struct/ScriptStructs.h"
#include "Files/Code/Value/Conversions.h"
#include "Files/Code/Value/RefArray.h"
#include "Files/Code/Value/RefString.h"
#include "Files/Code/Value/RefType.h"
#include "Files/Code/Value/TextBuilder.h"
#include "Files/Code/Variable/GlobalObject.h"
#include "Files/Code/Variable/VariableNames.h"
#include "Files/Code/VM/ExceptionBuiltins.h"
#include "Files/Code/VM/VMAccessor.h"
#include "Files/Code/Error/VMError.h"
#include "Files/Code/VM/VMException.h"
#include "Files/Code/VM/VMFrame.h"
#include "Files/Code/VM/VMState.h"
#include "Files/Code/Instance/InstanceTargets.h"
#include "Platform/Console.h"

namespace {

// Reference tags that name an object index or an instance id.
constexpr uint32_t kObjectRefTag = 0x01000000;

// Variable slots of an accessor holder and their number.
constexpr int32_t kAccessorSlotCount = 2;

// What the has-instance hook answers.
constexpr int kIsInstance = 1;
// F_InstanceOf turns this answer into an error instead of a bool.
constexpr int kNoPrototypeObject = 2;

const RValue kUnsetArgument = RValue_MakeUnset();

// Lets a built-in handle a missing argument as an unset value instead of reading past the end of
// args. With argc 1, index 0 gives &args[0] and index 1 gives the shared unset value. Only the
// upper bound is checked, so i must not be negative.
const RValue* Argument(int argc, RValue* args, int i)
{
    return i < argc ? &args[i] : &kUnsetArgument;
}

// The text of the first argument (empty without one).
class ArgumentText {
public:
    ArgumentText(int argc, RValue* args)
    {
        if (argc > 0) {
            m_text.AppendValue(&args[0]);
        }
    }
    const char* Text() const { return m_text.Text(); }

private:
    TextBuilder m_text;
};

// Clears the current array owner for one scope: an array literal belongs to no frame until its
// first access.
class NoArrayOwnerScope {
public:
    // The previous owner comes back in the destructor, so every way out of the scope restores it.
    NoArrayOwnerScope() : m_saved(g_CurrentArrayOwner) { g_CurrentArrayOwner = 0; }
    ~NoArrayOwnerScope() { g_CurrentArrayOwner = m_saved; }
    NoArrayOwnerScope(const NoArrayOwnerScope&) = delete;
    NoArrayOwnerScope& operator=(const NoArrayOwnerScope&) = delete;

private:
    uint64_t m_saved;
};

KVObjectBase* RunningCodeStatic()
{
    return Code_GetStaticStruct(g_VMCurrentFrame != nullptr ? g_VMCurrentFrame->code : nullptr);
}

// The struct is created in result before the constructor is looked up, so a failed lookup or check
// still returns a struct, one that no constructor has run on. args[0] names the constructor and
// the rest are its arguments: with argc 3, Constructor_Run gets argc 2 starting at args[1].
BUILTIN_FUNCTION(F_NewTDLObject)
{
    KVObjectBase* instance = Struct_Create(&result);
    if (argc < 1) {
        return;
    }
    KVObjectBase* selfObject = Instance_AsObject(self);
    // found only borrows what it names, so it is not freed here on any path.
    RValue found = RValue_MakeUndefined();
    if (!Constructor_Find(&args[0], selfObject, Instance_AsObject(other), &found)) {
        return;
    }
    if (CScriptRef* constructor = Constructor_Check(&found)) {
        Constructor_Run(instance, constructor, selfObject, argc - 1, args + 1);
    }
}

BUILTIN_FUNCTION(F_NewTDLArray)
{
    KVObjectBase* selfObject = Instance_AsObject(self);
    NoArrayOwnerScope owner;
    GCContextScope context(selfObject);
    // The new record is counted once, for the result that holds it, and every later holder adds its
    // own reference; no further one is taken. A phantom reference would make a literal held once look
    // shared, so the first write from another owner would copy it for nothing.
    RValue_SetNewArray(&result, selfObject);
    // From the last element down: the first store sizes the array.
    for (int i = argc - 1; i >= 0; --i) {
        // With three arguments the stores go to index 2, 1 and 0, so the array has its full length
        // from the first one and need not grow again.
        RefArray_EnsureIndex(result.arr, &args[i], selfObject, i);
    }
}

BUILTIN_FUNCTION(F_This)
{
    RValue_SetObject(&result, Instance_AsObject(self));
}

BUILTIN_FUNCTION(F_Other)
{
    RValue_SetObject(&result, Instance_AsObject(other));
}

// The global object is both the global and the global scope.
BUILTIN_FUNCTION(F_Global)
{
    RValue_SetObject(&result, g_pGlobalObject);
}

BUILTIN_FUNCTION(F_Print)
{
    ArgumentText text(argc, args);
    // The text goes through %s so that a percent sign in it is printed rather than read as a
    // format directive.
    DebugConsole->Output("%s", text.Text());
}

// Registered as "$FAIL", "$ERROR", "ERROR" and "testFailed", so a change here alters all four.
BUILTIN_FUNCTION(F_Fail)
{
    ArgumentText text(argc, args);
    VM_Error("%s", text.Text());
}

// References count as numbers, and undefined and unset both give "undefined", so typeof without an
// argument raises no error. A kind without a case, such as an array, gives "[[unknown]]".
const char* TypeName(const RValue* value)
{
    switch (value->Kind()) {
    case KIND_NUMBER:
    case KIND_INT32:
    case KIND_INT64:
    case KIND_REF:
        return "number";
    case KIND_STRING:
        return "string";
    case KIND_UNDEFINED:
    case KIND_UNSET:
        return "undefined";
    case KIND_OBJECT:
        // The null test must come before the kind is read; an object value with a null pointer
        // answers "object", the same as KIND_NULL.
        return value->obj != nullptr && value->obj->kind == OBJECT_KIND_METHOD ? "function" : "object";
    case KIND_NULL:
        return "object";
    case KIND_BOOL:
        return "boolean";
    default:
        return "[[unknown]]";
    }
}

BUILTIN_FUNCTION(F_TypeOf)
{
    RValue_SetStringConst(&result, TypeName(Argument(argc, args, 0)));
}

// Unlike F_NewTDLObject this creates no struct itself: the method's construct hook fills result,
// and for script constructors that hook is Constructor_ConstructHook. The checks must keep their
// order, since the cast to CScriptRef is valid only once the value is known to be a method object.
BUILTIN_FUNCTION(F_New)
{
    const RValue* given = Argument(argc, args, 0);
    if (given->Kind() == KIND_UNSET) {
        JS_ThrowReferenceError("Trying to find a constructor which does not exist");
        return;
    }
    if (given->Kind() != KIND_OBJECT) {
        VM_Error("Trying to construct something which isn't an object");
        return;
    }
    KVObjectBase* object = given->obj;
    if (object == nullptr || object->kind != OBJECT_KIND_METHOD) {
        VM_Error("Trying to construct something that isn't a function");
        return;
    }
    auto* function = static_cast<CScriptRef*>(object);
    if (function->construct == nullptr) {
        VM_Error("Trying to construct something that does not have a constructor");
        return;
    }
    GCContextScope context(object);
    // A missing first argument has already returned as unset, so argc is at least 1 here and argc
    // - 1 cannot go negative.
    function->construct(&result, function, Instance_AsObject(other), argc - 1, args + 1);
}

BUILTIN_FUNCTION(F_Delete)
{
    if (argc > 0) {
        RValue_SetUndefined(&args[0]);
    }
    RValue_SetUndefined(&result);
}

// The constructor is the first argument and the tested value the second, the reverse of how a
// script writes them. The result is set to false at the start, so each early return leaves a bool
// behind.
BUILTIN_FUNCTION(F_InstanceOf)
{
    RValue_SetBool(&result, false);
    const RValue* constructor = Argument(argc, args, 0);
    const RValue* value = Argument(argc, args, 1);
    if (value->Kind() == KIND_UNSET) {
        JS_ThrowReferenceError("lhs of instanceof does not exist");
        return;
    }
    if (constructor->Kind() == KIND_UNSET) {
        JS_ThrowReferenceError("rhs of instanceof does not exist");
        return;
    }
    if (constructor->Kind() != KIND_OBJECT || constructor->obj == nullptr) {
        VM_Error("Trying to look for instances of something which isn't an object");
        return;
    }
    if (constructor->obj->kind != OBJECT_KIND_METHOD) {
        VM_Error("Trying to find instances of something which isn't a function (1)");
        return;
    }
    auto* function = static_cast<CScriptRef*>(constructor->obj);
    if (function->hasInstance == nullptr) {
        VM_Error("Trying to find instances of something which isn't a function (2)");
        return;
    }
    // The hook's int has three outcomes: 2 raises the error, 1 gives true and anything else gives
    // false.
    const int answer = function->hasInstance(function, value);
    if (answer == kNoPrototypeObject) {
        VM_Error("Left-hand side of instanceof is not an object");
        return;
    }
    RValue_SetBool(&result, answer == kIsInstance);
}

BUILTIN_FUNCTION(F_Null)
{
    RValue_SetNull(&result);
}

BUILTIN_FUNCTION(F_NullObject)
{
    RValue_SetObject(&result, nullptr);
}

BUILTIN_FUNCTION(F_GetInstance)
{
    const RValue* target = Argument(argc, args, 0);
    KVObjectBase* found = target->Kind() == KIND_OBJECT
                              ? target->obj
                              : Scope_GetFirstInstance(RValue_ToInt32(target), Instance_AsObject(self),
                                                       Instance_AsObject(other));
    RValue_SetObject(&result, found);
}

BUILTIN_FUNCTION(F_NewObject)
{
    KVObjectBase* object = Struct_Create(&result);
    GCContextScope context(object);
    // Arguments alternate between name and value, and the i + 1 < argc test drops a last name that
    // has no value: with argc 5 the pairs are 0-1 and 2-3, and args[4] is ignored.
    for (int i = 0; i + 1 < argc; i += 2) {
        const char* name = RValue_StringText(&args[i]);
        // A null name becomes id -1, and a negative id or a null variable skips just this pair;
        // later pairs are still stored.
        const int32_t id = name != nullptr ? Code_Variable_FindOrAdd(object, name) : -1;
        RValue* variable = id >= 0 ? object->GetOrCreateVarById(id) : nullptr;
        if (variable != nullptr) {
            JS_StoreVariable(object, variable, &args[i + 1], PROPERTY_FLAGS_ALL);
        }
    }
}

// Stores the function as an object first and then retags the variable as an accessor. An argument
// that is neither object nor accessor, or that holds null, leaves the slot unwritten, which is how
// a property gets only a getter or only a setter.
void SetAccessorFunction(KVObjectBase* accessor, int32_t slot, const RValue* function)
{
    if ((function->Kind() != KIND_OBJECT && function->Kind() != KIND_ACCESSOR) || function->obj == nullptr) {
        return;
    }
    if (RValue* variable = accessor->AddObjectById(slot, function->obj)) {
        variable->kind = KIND_ACCESSOR;
    }
}

// Arguments: the setter, then the getter.
BUILTIN_FUNCTION(F_NewProperty)
{
    KVObjectBase* accessor = KVObjectBase_Create(kAccessorSlotCount, KIND_UNSET, OBJECT_KIND_ACCESSOR);
    RValue_SetObject(&result, accessor);
    result.kind = KIND_ACCESSOR;
    SetAccessorFunction(accessor, ACCESSOR_GETTER_ID, Argument(argc, args, 1));
    SetAccessorFunction(accessor, ACCESSOR_SETTER_ID, Argument(argc, args, 0));
}

BUILTIN_FUNCTION(F_CopyStatic)
{
    RValue_SetUndefined(&result);
    if (argc > 0) {
        Constructor_LinkStaticToParent(RValue_ToInt32(&args[0]));
    }
}

BUILTIN_FUNCTION(F_SetStatic)
{
    RValue_SetUndefined(&result);
    KVObjectBase* selfObject = Instance_AsObject(self);
    KVObjectBase* statics = RunningCodeStatic();
    // The last test keeps a static struct from becoming its own prototype, which would give the
    // prototype chain a loop.
    if (selfObject == nullptr || statics == nullptr || statics == selfObject) {
        return;
    }
    selfObject->prototype = statics;
    // Follows the pointer store to tell the collector that selfObject now refers to statics;
    // without it a collection in progress could overlook the new reference.
    GC_WriteBarrier(selfObject, statics);
}

// The family in its fixed order: the compiled code names these built-ins by index.
constexpr BuiltinEntry kInternalBuiltins[] = {
    {"@@NewTDLObject@@", &F_NewTDLObject, 0},
    {"@@NewTDLArray@@", &F_NewTDLArray, 0},
    {"@@This@@", &F_This, 0},
    {"@@Global@@", &F_Global, 0},
    {"@@try_hook@@", &F_TryHook, EXCEPTION_TRY_HOOK_ARGUMENTS},
    {"@@try_unhook@@", &F_TryUnhook, 0},
    {"@@throw@@", &F_Throw, 1},
    {"@@finish_catch@@", &F_FinishCatch, 0},
    {"@@finish_finally@@", &F_FinishFinally, 0},
    {"$PRINT", &F_Print, 1},
    {"$FAIL", &F_Fail, 1},
    {"$ERROR", &F_Fail, 1},
    {"ERROR", &F_Fail, 1},
    {"testFailed", &F_Fail, 1},
    {"@@typeof@@", &F_TypeOf, 1},
    {"@@new@@", &F_New, 1},
    {"@@delete@@", &F_Delete, 1},
    {"exception_unhandled_handler", &F_ExceptionUnhandledHandler, 1},
    {"@@instanceof@@", &F_InstanceOf, 2},
    {"@@Null@@", &F_Null, 0},
    {"@@NullObject@@", &F_NullObject, 0},
    {"@@Other@@", &F_Other, 0},
    {"@@GetInstance@@", &F_GetInstance, 1},
    {"@@GlobalScope@@", &F_Global, 0},
    {"@@NewObject@@", &F_NewObject, 0},
    {"@@NewProperty@@", &F_NewProperty, 0},
    {"@@CopyStatic@@", &F_CopyStatic, 1},
    {"@@SetStatic@@", &F_SetStatic, 1},
};

}  // namespace

KVObjectBase* RValue_ToInstance(const RValue* value)
{
    switch (value->Kind()) {
    case KIND_OBJECT:
        return value->obj;
    case KIND_NUMBER:
    case KIND_INT32:
    case KIND_INT64:
    case KIND_BOOL:
        return Instance_AsObject(Instance_Find(RValue_ToInt32(value)));
    case KIND_REF: {
        // The upper 32 bits hold the tag and the lower 32 the id. For i64 0x0100000000000007 the
        // tag is 0x01000000, which equals kObjectRefTag, and i32 reads the id 7. A tag other than
        // the two tested gives null, so such a reference is not mistaken for an instance.
        const auto tag = static_cast<uint32_t>(static_cast<uint64_t>(value->i64) >> 32);
        return tag == kObjectRefTag || tag == INSTANCE_REF_TAG ? Instance_AsObject(Instance_Find(value->i32)) : nullptr;
    }
    default:
        return nullptr;
    }
}

void InternalBuiltins_Register()
{
    Struct_InstallSemantics();
    Function_AddTable(kInternalBuiltins);
}
