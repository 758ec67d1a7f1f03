// The ds_priority_ built-ins.
#include "Files/DS/CDS_Priority.h"
#include "Files/DS/DsBuiltins.h"

namespace {

CDS_Priority* PriorityArg(RValue* args)
{
    return DS_Arg<CDS_Priority>(args, 0, DS_KIND_PRIORITY);
}

void ReturnCopyOrUndefined(RValue& result, const RValue* value)
{
    RValue undefined = RValue_MakeUndefined();
    RValue_Assign(&result, value != nullptr ? value : &undefined);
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
    BuiltinArguments<1> a(argc, args);
    if (auto* priority = PriorityArg(a.v)) {
        priority->Clear();
    }
}

DS_BUILTIN(DsPriorityCopy)
{
    BuiltinArguments<2> a(argc, args);
    auto* destination = PriorityArg(a.v);
    auto* source = destination != nullptr ? DS_Arg<CDS_Priority>(a.v, 1, DS_KIND_PRIORITY) : nullptr;
    if (source != nullptr) {
        destination->Assign(source);
    }
}

DS_BUILTIN(DsPrioritySize)
{
    BuiltinArguments<1> a(argc, args);
    if (auto* priority = PriorityArg(a.v)) {
        Script_ReturnReal(result, priority->Size());
    }
}

DS_BUILTIN(DsPriorityEmpty)
{
    BuiltinArguments<1> a(argc, args);
    if (auto* priority = PriorityArg(a.v)) {
        Script_ReturnReal(result, priority->Empty() ? 1.0 : 0.0);
    }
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
        ReturnCopyOrUndefined(result, priority->FindPriority(&a.v[1]));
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
        priority->DeleteMin(&result);
    }
}

DS_BUILTIN(DsPriorityFindMin)
{
    BuiltinArguments<1> a(argc, args);
    if (auto* priority = PriorityArg(a.v)) {
        ReturnCopyOrUndefined(result, priority->FindMin());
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
        ReturnCopyOrUndefined(result, priority->FindMax());
    }
}

DS_BUILTIN(DsPriorityWrite)
{
    BuiltinArguments<1> a(argc, args);
    if (auto* priority = PriorityArg(a.v)) {
        char* text = nullptr;
        priority->WriteText(&text);
        DS_ReturnText(result, text);
    }
}

DS_BUILTIN(DsPriorityRead)
{
    BuiltinArguments<3> a(argc, args);
    if (auto* priority = PriorityArg(a.v)) {
        const char* text = KVGetString(a.v, 1);
        priority->ReadText(text, argc == 3 && KVGetBool(a.v, 2));
    }
}
