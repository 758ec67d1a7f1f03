// The ds_priority_ built-ins.
#include "Files/DS/Builtins/DsBuiltins.h"
#include "Files/DS/CDS_Priority.h"

namespace {

// Resolves argument 0 for the operations written out below. Those that every structure kind shares
// go through the DS_ templates, which take the kind and do their own lookup.
CDS_Priority* PriorityArg(RValue* args)
{
    return DS_Arg<CDS_Priority>(args, 0, DS_KIND_PRIORITY);
}

}  // namespace

BUILTIN_FUNCTION(F_DsPriorityCreate)
{
    DS_CreateInto<CDS_Priority>(result, DS_KIND_PRIORITY);
}

BUILTIN_FUNCTION(F_DsPriorityDestroy)
{
    BuiltinArguments<1> a(argc, args);
    DS_DestroyArg<CDS_Priority>(a.v, DS_KIND_PRIORITY);
}

BUILTIN_FUNCTION(F_DsPriorityClear)
{
    DS_ClearArg<CDS_Priority>(argc, args, DS_KIND_PRIORITY);
}

BUILTIN_FUNCTION(F_DsPriorityCopy)
{
    DS_CopyArg<CDS_Priority>(argc, args, DS_KIND_PRIORITY);
}

BUILTIN_FUNCTION(F_DsPrioritySize)
{
    // The last flag picks the question: false asks for the size, and F_DsPriorityEmpty passes true
    // to the same helper.
    DS_SizeArg<CDS_Priority>(result, argc, args, DS_KIND_PRIORITY, false);
}

BUILTIN_FUNCTION(F_DsPriorityEmpty)
{
    DS_SizeArg<CDS_Priority>(result, argc, args, DS_KIND_PRIORITY, true);
}

BUILTIN_FUNCTION(F_DsPriorityAdd)
{
    BuiltinArguments<3> a(argc, args);
    if (auto* priority = PriorityArg(a.v)) {
        // Both arguments are handed over as RValue pointers in script order, without conversion
        // here, so the container decides how they are compared.
        priority->Add(&a.v[1], &a.v[2]);
    }
}

BUILTIN_FUNCTION(F_DsPriorityChangePriority)
{
    BuiltinArguments<3> a(argc, args);
    if (auto* priority = PriorityArg(a.v)) {
        priority->ChangePriority(&a.v[1], &a.v[2]);
    }
}

BUILTIN_FUNCTION(F_DsPriorityFindPriority)
{
    BuiltinArguments<2> a(argc, args);
    if (auto* priority = PriorityArg(a.v)) {
        // The pointer goes through a helper that turns a missing entry into undefined, so a value
        // that is not held gives no error here.
        DS_ReturnValueOrUndefined(result, priority->FindPriority(&a.v[1]));
    }
}

BUILTIN_FUNCTION(F_DsPriorityDeleteValue)
{
    BuiltinArguments<2> a(argc, args);
    if (auto* priority = PriorityArg(a.v)) {
        priority->DeleteValue(&a.v[1]);
    }
}

BUILTIN_FUNCTION(F_DsPriorityDeleteMin)
{
    BuiltinArguments<1> a(argc, args);
    if (auto* priority = PriorityArg(a.v)) {
        // The container fills result itself while removing the entry, so what an empty one returns
        // is settled in DeleteMin. F_DsPriorityFindMin leaves the entry in place and maps nullptr
        // to undefined.
        priority->DeleteMin(&result);
    }
}

BUILTIN_FUNCTION(F_DsPriorityFindMin)
{
    BuiltinArguments<1> a(argc, args);
    if (auto* priority = PriorityArg(a.v)) {
        DS_ReturnValueOrUndefined(result, priority->FindMin());
    }
}

BUILTIN_FUNCTION(F_DsPriorityDeleteMax)
{
    BuiltinArguments<1> a(argc, args);
    if (auto* priority = PriorityArg(a.v)) {
        // Works as in F_DsPriorityDeleteMin, from the other end.
        priority->DeleteMax(&result);
    }
}

BUILTIN_FUNCTION(F_DsPriorityFindMax)
{
    BuiltinArguments<1> a(argc, args);
    if (auto* priority = PriorityArg(a.v)) {
        DS_ReturnValueOrUndefined(result, priority->FindMax());
    }
}

BUILTIN_FUNCTION(F_DsPriorityWrite)
{
    DS_WriteArg<CDS_Priority>(result, argc, args, DS_KIND_PRIORITY);
}

BUILTIN_FUNCTION(F_DsPriorityRead)
{
    BuiltinArguments<3> a(argc, args);
    if (auto* priority = PriorityArg(a.v)) {
        const char* text = KVGetString(a.v, 1);
        // The flag counts only when exactly three arguments were passed; the count is tested
        // first, so KVGetBool never reads an absent argument. With two arguments the flag is
        // false.
        priority->ReadText(text, argc == 3 && KVGetBool(a.v, 2));
    }
}
