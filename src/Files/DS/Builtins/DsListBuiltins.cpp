// The ds_list_ built-ins.
#include "Files/DS/Builtins/DsBuiltins.h"
#include "Files/DS/CDS_List.h"
#include "Files/DS/DsMutex.h"
#include "Files/DS/DsValue.h"

namespace {

// Resolves argument 0 as a list. A nullptr return makes the callers in this file leave the list
// work undone, and index, where passed, is there for use in messages.
CDS_List* ListArg(RValue* args, int32_t* index = nullptr)
{
    return DS_Arg<CDS_List>(args, 0, DS_KIND_LIST, index);
}

// ds_list_is_map / ds_list_is_list: the mark bit as a bool, undefined outside the list.
void ReturnMark(RValue& result, RValue* args, uint32_t mark)
{
    CDS_List* list = ListArg(args);
    if (list == nullptr) {
        // An unresolved list leaves result as the caller set it up, while a position outside the
        // list gives undefined.
        return;
    }
    const RValue* value = list->GetValue(KVGetInt32(args, 1));
    if (value == nullptr) {
        RValue_SetUndefined(&result);
        return;
    }
    // Any shared bit between the stored kind and the mark counts as true, so the test looks at the
    // element itself and never checks whether the nested structure still exists.
    Script_ReturnBool(result, (value->kind & mark) != 0);
}

void SetMark(RValue& result, RValue* args, uint32_t mark)
{
    // Stored first so that both early returns below report -1; on success it is replaced by a copy
    // of the marked element.
    Script_ReturnReal(result, -1.0);
    CDS_List* list = ListArg(args);
    if (list == nullptr) {
        return;
    }
    RValue* value = list->GetValue(KVGetInt32(args, 1));
    if (value == nullptr) {
        return;
    }
    // The mark is added in place on the stored element and no other bit is cleared, so an element
    // marked as a list and later as a map carries both marks. Marked, used for maps, replaces the
    // top bits instead.
    value->kind |= mark;
    DS_ReturnCopy(result, value);
}

}  // namespace

BUILTIN_FUNCTION(F_DsListCreate)
{
    const int32_t index = CreateDsList();
    // The script receives a reference that carries the kind along with the index, which is what
    // the other list built-ins resolve from argument 0.
    RValue ref = DS_MakeRef(DS_KIND_LIST, index);
    RValue_Set(&result, &ref);
}

BUILTIN_FUNCTION(F_DsListDestroy)
{
    BuiltinArguments<1> a(argc, args);
    const int32_t index = DS_ResolveIndexArg(a.v, 0, DS_KIND_LIST);
    // Destruction goes by index, not by pointer, and a negative index means the argument did not
    // resolve, so nothing is destroyed.
    if (index >= 0) {
        DS_DestroyList(index);
    }
}

BUILTIN_FUNCTION(F_DsListClear)
{
    BuiltinArguments<1> a(argc, args);
    // Taken before the lookup, so the list is resolved and cleared under one hold of the lock.
    DsMutexGuard lock;
    if (auto* list = ListArg(a.v)) {
        list->Clear();
    }
}

BUILTIN_FUNCTION(F_DsListCopy)
{
    BuiltinArguments<2> a(argc, args);
    auto* destination = ListArg(a.v);
    // The source is resolved only once the destination is known, so a bad first argument ends the
    // call without looking at the second.
    auto* source = destination != nullptr ? DS_Arg<CDS_List>(a.v, 1, DS_KIND_LIST) : nullptr;
    if (source != nullptr) {
        destination->Assign(source);
    }
}

BUILTIN_FUNCTION(F_DsListSize)
{
    BuiltinArguments<1> a(argc, args);
    if (auto* list = ListArg(a.v)) {
        Script_ReturnReal(result, list->Size());
    }
}

BUILTIN_FUNCTION(F_DsListEmpty)
{
    BuiltinArguments<1> a(argc, args);
    if (auto* list = ListArg(a.v)) {
        Script_ReturnReal(result, list->Empty() ? 1.0 : 0.0);
    }
}

BUILTIN_FUNCTION(F_DsListAdd)
{
    BuiltinArguments<1> a(argc, args);
    auto* list = ListArg(a.v);
    // Reads args directly because the number of values is open-ended and a covers only the list
    // argument. With argc 4, args[1], args[2] and args[3] are added in that order; with argc 1
    // nothing is added.
    for (int i = 1; list != nullptr && i < argc; ++i) {
        list->Add(&args[i]);
    }
}

BUILTIN_FUNCTION(F_DsListInsert)
{
    BuiltinArguments<3> a(argc, args);
    if (auto* list = ListArg(a.v)) {
        list->Insert(KVGetInt32(a.v, 1), &a.v[2]);
    }
}

BUILTIN_FUNCTION(F_DsListReplace)
{
    BuiltinArguments<3> a(argc, args);
    if (auto* list = ListArg(a.v)) {
        list->Replace(KVGetInt32(a.v, 1), &a.v[2]);
    }
}

BUILTIN_FUNCTION(F_DsListDelete)
{
    BuiltinArguments<2> a(argc, args);
    if (auto* list = ListArg(a.v)) {
        list->Delete(KVGetInt32(a.v, 1));
    }
}

BUILTIN_FUNCTION(F_DsListFindIndex)
{
    BuiltinArguments<2> a(argc, args);
    if (auto* list = ListArg(a.v)) {
        Script_ReturnReal(result, list->Find(&a.v[1]));
    }
}

BUILTIN_FUNCTION(F_DsListFindValue)
{
    BuiltinArguments<2> a(argc, args);
    if (auto* list = ListArg(a.v)) {
        const RValue* value = list->GetValue(KVGetInt32(a.v, 1));
        // A position outside the list gives undefined, so this result alone does not tell it from
        // a stored undefined value.
        if (value == nullptr) {
            RValue_SetUndefined(&result);
        } else {
            DS_ReturnCopy(result, value);
        }
    }
}

BUILTIN_FUNCTION(F_DsListIsMap)
{
    BuiltinArguments<2> a(argc, args);
    ReturnMark(result, a.v, DS_MARK_MAP);
}

BUILTIN_FUNCTION(F_DsListIsList)
{
    BuiltinArguments<2> a(argc, args);
    ReturnMark(result, a.v, DS_MARK_LIST);
}

BUILTIN_FUNCTION(F_DsListMarkAsList)
{
    BuiltinArguments<2> a(argc, args);
    SetMark(result, a.v, DS_MARK_LIST);
}

BUILTIN_FUNCTION(F_DsListMarkAsMap)
{
    BuiltinArguments<2> a(argc, args);
    SetMark(result, a.v, DS_MARK_MAP);
}

BUILTIN_FUNCTION(F_DsListSort)
{
    BuiltinArguments<2> a(argc, args);
    if (auto* list = ListArg(a.v)) {
        list->Sort(KVGetBool(a.v, 1));
    }
}

BUILTIN_FUNCTION(F_DsListShuffle)
{
    BuiltinArguments<1> a(argc, args);
    if (auto* list = ListArg(a.v)) {
        list->Shuffle();
    }
}

BUILTIN_FUNCTION(F_DsListWrite)
{
    BuiltinArguments<1> a(argc, args);
    if (auto* list = ListArg(a.v)) {
        char* text = nullptr;
        list->WriteText(&text);
        DS_ReturnText(result, text);
    }
}

BUILTIN_FUNCTION(F_DsListRead)
{
    BuiltinArguments<3> a(argc, args);
    if (auto* list = ListArg(a.v)) {
        const char* text = KVGetString(a.v, 1);
        // The real argc goes along with the argument array, since the third argument is optional
        // and its presence can only be judged from the count.
        list->ReadText(text, DS_LegacyArgument(argc, a.v));
    }
}

BUILTIN_FUNCTION(F_DsListSet)
{
    BuiltinArguments<3> a(argc, args);
    // Kept only for the warning below, which names the list as well as the position.
    int32_t index = -1;
    if (auto* list = ListArg(a.v, &index)) {
        const int32_t position = KVGetInt32(a.v, 1);
        // Negative positions stop here and the list stays unchanged: position -1 on list 5 warns
        // "LIST 5 index is negative (-1)". Zero and above go on to Set, including positions past
        // the current end.
        if (position < 0) {
            VM_Warning("LIST %d index is negative (%d)\n", index, position);
            return;
        }
        list->Set(position, &a.v[2], nullptr);
    }
}

BUILTIN_FUNCTION(F_DsListSetPost)
{
    BuiltinArguments<3> a(argc, args);
    if (auto* list = ListArg(a.v)) {
        // Set receives the result slot, so the value returned is decided inside the list.
        // F_DsListSetPre passes nullptr and fills the result itself.
        list->Set(KVGetInt32(a.v, 1), &a.v[2], &result);
    }
}

BUILTIN_FUNCTION(F_DsListSetPre)
{
    BuiltinArguments<3> a(argc, args);
    if (auto* list = ListArg(a.v)) {
        list->Set(KVGetInt32(a.v, 1), &a.v[2], nullptr);
        // Returns the value that was passed in; it is not read back from the list.
        RValue_Set(&result, &a.v[2]);
    }
}
