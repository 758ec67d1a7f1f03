// The ds_priority_ built-ins.
#include "Files/DS/CDS_Priority.h"
#include "Files/DS/DsBuiltins.h"

namespace {

// Adapts script arguments to calls on CDS_Priority containers. Built-ins that work on an existing
// container resolve argument 0 to one of the priority kind, either through this helper or inside
// the shared DS_ templates. Those that use the helper skip the container call when it gives null.
// Values and priorities follow as arguments 1 and 2, and answers go back through result.
CDS_Priority* PriorityArg(RValue* args)
{
    return DS_Arg<CDS_Priority>(args, 0, DS_KIND_PRIORITY);
}

}  // namespace

DS_BUILTIN(DsPriorityCreate)
{
    DS_CreateInto<CDS_Priority>(result, DS_KIND_PRIORITY);
}

DS_BUILTIN(DsPriorityDestroy)
{
    BuiltinArguments<1> a(argc, args);
    DS_DestroyArg<CDS_Priority>(a.v, DS_KIND_PRIORITY);
}

DS_BUILTIN(DsPriorityClear)
{
    DS_ClearArg<CDS_Priority>(argc, args, DS_KIND_PRIORITY);
}

DS_BUILTIN(DsPriorityCopy)
{
    DS_CopyArg<CDS_Priority>(argc, args, DS_KIND_PRIORITY);
}

DS_BUILTIN(DsPrioritySize)
{
    // The last argument picks the answer: false here asks for the size, true in DsPriorityEmpty
    // for the emptiness test.
    DS_SizeArg<CDS_Priority>(result, argc, args, DS_KIND_PRIORITY, false);
}

DS_BUILTIN(DsPriorityEmpty)
{
    DS_SizeArg<CDS_Priority>(result, argc, args, DS_KIND_PRIORITY, true);
}

DS_BUILTIN(DsPriorityAdd)
{
    BuiltinArguments<3> a(argc, args);
    if (auto* priority = PriorityArg(a.v)) {
        priority->Add(&a.v[1], &a.v[2]);
    }
}

DS_BUILTIN(DsPriorityChangePriority)
{
    BuiltinArguments<3> a(argc, args);
    if (auto* priority = PriorityArg(a.v)) {
        priority->ChangePriority(&a.v[1], &a.v[2]);
    }
}

DS_BUILTIN(DsPriorityFindPriority)
{
    BuiltinArguments<2> a(argc, args);
    if (auto* priority = PriorityArg(a.v)) {
        DS_ReturnValueOrUndefined(result, priority->FindPriority(&a.v[1]));
    }
}

DS_BUILTIN(DsPriorityDeleteValue)
{
    BuiltinArguments<2> a(argc, args);
    if (auto* priority = PriorityArg(a.v)) {
        priority->DeleteValue(&a.v[1]);
    }
}

DS_BUILTIN(DsPriorityDeleteMin)
{
    BuiltinArguments<1> a(argc, args);
    if (auto* priority = PriorityArg(a.v)) {
        // Result is handed to the container to fill, whereas the find built-ins get a pointer back
        // and pass it to DS_ReturnValueOrUndefined.
        priority->DeleteMin(&result);
    }
}

DS_BUILTIN(DsPriorityFindMin)
{
    BuiltinArguments<1> a(argc, args);
    if (auto* priority = PriorityArg(a.v)) {
        DS_ReturnValueOrUndefined(result, priority->FindMin());
    }
}

DS_BUILTIN(DsPriorityDeleteMax)
{
    BuiltinArguments<1> a(argc, args);
    if (auto* priority = PriorityArg(a.v)) {
        priority->DeleteMax(&result);
    }
}

DS_BUILTIN(DsPriorityFindMax)
{
    BuiltinArguments<1> a(argc, args);
    if (auto* priority = PriorityArg(a.v)) {
        DS_ReturnValueOrUndefined(result, priority->FindMax());
    }
}

DS_BUILTIN(DsPriorityWrite)
{
    DS_WriteArg<CDS_Priority>(result, argc, args, DS_KIND_PRIORITY);
}

DS_BUILTIN(DsPriorityRead)
{
    BuiltinArguments<3> a(argc, args);
    if (auto* priority = PriorityArg(a.v)) {
        const char* text = KVGetString(a.v, 1);
        // The count is tested before argument 2 is read, so a call with just the index and the
        // text passes false.
        priority->ReadText(text, argc == 3 && KVGetBool(a.v, 2));
    }
}
