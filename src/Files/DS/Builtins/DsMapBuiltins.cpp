// The ds_map_ built-ins (the protected save and load are in DsSecureMap).
#include "Files/DS/Builtins/DsBuiltins.h"
#include "Files/DS/CDS_Map.h"
#include "Files/DS/DsMutex.h"
#include "Files/DS/DsValue.h"

namespace {

// Resolves argument 0 as a map. Callers hold the lock before calling it, so the pointer is found
// and used under the same hold.
CDS_Map* MapArg(RValue* args, int32_t* index = nullptr)
{
    return DS_Arg<CDS_Map>(args, 0, DS_KIND_MAP, index);
}

// Turns a pointer into map storage into a result of its own, with nullptr becoming undefined.
// F_DsMapFindValue uses it for values too, so it is not limited to keys.
void ReturnKey(RValue& result, const RValue* key)
{
    if (key == nullptr) {
        RValue_SetUndefined(&result);
    } else {
        DS_ReturnCopy(result, key);
    }
}

// A bitwise view of value with the mark set in place of bits 28 to 31 (the map takes its own copy).
RValue Marked(const RValue* value, uint32_t mark)
{
    // The copy shares whatever the argument points to, so it must not outlive that argument. The
    // callers hand it to the map within the same call.
    RValue marked = *value;
    // The top bits are cleared before the mark goes in, so an earlier mark on the argument does
    // not survive next to the new one.
    marked.kind = (marked.kind & ~DS_MARK_CLEAR_BITS) | mark;
    return marked;
}

void AddNested(RValue& result, RValue* args, DsKind nestedKind, uint32_t mark)
{
    // Taken before both lookups, so the map and the nested structure are checked and linked under
    // one hold. The built-ins that call this take no lock themselves.
    DsMutexGuard lock;
    CDS_Map* map = MapArg(args);
    // The value must resolve as a structure of the nested kind. Otherwise nothing is added and
    // result is left as it was.
    if (map == nullptr || DS_ResolveArg(args, 2, nestedKind) == nullptr) {
        return;
    }
    const RValue marked = Marked(&args[2], mark);
    Script_ReturnReal(result, map->Add(&args[1], &marked) ? 1.0 : 0.0);
}

void ReturnMapMark(RValue& result, RValue* args, uint32_t mark)
{
    DsMutexGuard lock;
    if (CDS_Map* map = MapArg(args)) {
        // The entry lives in the map's own storage, so its kind is read while the lock is still
        // held.
        const MapEntry* entry = map->Find(&args[1]);
        if (entry == nullptr) {
            RValue_SetUndefined(&result);
        } else {
            Script_ReturnBool(result, (entry->value.kind & mark) != 0);
        }
    }
}

// Keys (or values) appended to the given array, or to a new one.
void EntriesToArray(RValue& result, int argc, RValue* args, CInstance* self, bool keys)
{
    DsMutexGuard lock;
    // Set first so that an unresolved map or a second argument of the wrong type returns
    // undefined.
    RValue_SetUndefined(&result);
    BuiltinArguments<1> a(argc, args);
    CDS_Map* map = MapArg(a.v);
    if (map == nullptr) {
        return;
    }
    int32_t position = 0;
    // The optional array is read from args by the real argc, because a covers only the map
    // argument.
    if (argc >= 2) {
        if (args[1].Kind() != KIND_ARRAY) {
            VM_Error("expected array got %s\n", RValue_KindName(&args[1]));
            return;
        }
        RValue_Set(&result, &args[1]);
        // Writing starts after the existing elements: with an array of length 3, the first entry
        // goes to index 3 and the next to 4. An array value with a null pointer starts at 0.
        position = result.arr != nullptr ? result.arr->length : 0;
    }
    // Keys and values are visited in the same ForEach order, so for an unchanged map the two
    // arrays built from scratch line up index by index.
    map->ForEach([&](const MapEntry& entry) {
        RValue_SetIndexed(&result, keys ? &entry.key : &entry.value, self, position++);
    });
    // With no array passed and an empty map, the loop never ran and result is still undefined, so
    // the script gets an empty array instead.
    if (result.Kind() != KIND_ARRAY) {
        Script_ReturnNewArray(result, 0);
    }
}

}  // namespace

BUILTIN_FUNCTION(F_DsMapCreate)
{
    DsMutexGuard lock;
    // Only a call with exactly one argument hands a number to the constructor; no argument, or
    // more than one, gives the default map.
    auto* map = argc == 1 ? new CDS_Map(KVGetInt32(args, 0)) : new CDS_Map();
    // The map is entered in the table first, since the reference is built from the index that this
    // gives.
    RValue ref = DS_MakeRef(DS_KIND_MAP, DS_NewMapIndex(map));
    RValue_Set(&result, &ref);
}

BUILTIN_FUNCTION(F_DsMapDestroy)
{
    BuiltinArguments<1> a(argc, args);
    DsMutexGuard lock;
    const int32_t index = DS_ResolveIndexArg(a.v, 0, DS_KIND_MAP);
    // A negative index means that the argument did not resolve to a map, so there is nothing to
    // destroy.
    if (index >= 0) {
        DS_DestroyMapIndex(index, true);
    }
}

BUILTIN_FUNCTION(F_DsMapClear)
{
    BuiltinArguments<1> a(argc, args);
    // Declared after a, so the lock is released before the argument holder is destroyed.
    DsMutexGuard lock;
    if (CDS_Map* map = MapArg(a.v)) {
        map->Clear();
    }
}

BUILTIN_FUNCTION(F_DsMapCopy)
{
    BuiltinArguments<2> a(argc, args);
    DsMutexGuard lock;
    CDS_Map* destination = MapArg(a.v);
    // Resolved only when the destination was found, and under the same lock, so both maps are
    // looked up and copied in one hold.
    CDS_Map* source = destination != nullptr ? DS_Arg<CDS_Map>(a.v, 1, DS_KIND_MAP) : nullptr;
    if (source != nullptr) {
        destination->Assign(source);
    }
}

BUILTIN_FUNCTION(F_DsMapSize)
{
    BuiltinArguments<1> a(argc, args);
    DsMutexGuard lock;
    if (CDS_Map* map = MapArg(a.v)) {
        Script_ReturnReal(result, map->Size());
    }
}

BUILTIN_FUNCTION(F_DsMapEmpty)
{
    BuiltinArguments<1> a(argc, args);
    DsMutexGuard lock;
    if (CDS_Map* map = MapArg(a.v)) {
        Script_ReturnReal(result, map->Empty() ? 1.0 : 0.0);
    }
}

BUILTIN_FUNCTION(F_DsMapAdd)
{
    BuiltinArguments<3> a(argc, args);
    DsMutexGuard lock;
    // Starts at -1 so that the error below has a defined number to print even if the lookup sets
    // none.
    int32_t index = -1;
    CDS_Map* map = MapArg(a.v, &index);
    if (map == nullptr) {
        VM_Error("Data structure with index %d, does not exist", index);
        return;
    }
    // The script sees the outcome of Add as 1 or 0, whereas F_DsMapSet returns nothing about the
    // outcome.
    Script_ReturnReal(result, map->Add(&a.v[1], &a.v[2]) ? 1.0 : 0.0);
}

BUILTIN_FUNCTION(F_DsMapSet)
{
    BuiltinArguments<3> a(argc, args);
    DsMutexGuard lock;
    if (CDS_Map* map = MapArg(a.v)) {
        map->Set(&a.v[1], &a.v[2], nullptr);
    }
}

BUILTIN_FUNCTION(F_DsMapSetPre)
{
    BuiltinArguments<3> a(argc, args);
    DsMutexGuard lock;
    if (CDS_Map* map = MapArg(a.v)) {
        // The result is the value passed in, taken without reading the map back.
        RValue_Set(&result, &a.v[2]);
        map->Set(&a.v[1], &a.v[2], nullptr);
    }
}

BUILTIN_FUNCTION(F_DsMapSetPost)
{
    BuiltinArguments<3> a(argc, args);
    DsMutexGuard lock;
    if (CDS_Map* map = MapArg(a.v)) {
        // Set is given the result slot and decides what goes into it, unlike F_DsMapSetPre, which
        // returns the new value.
        map->Set(&a.v[1], &a.v[2], &result);
    }
}

BUILTIN_FUNCTION(F_DsMapAddList)
{
    BuiltinArguments<3> a(argc, args);
    // AddNested takes the lock itself, so none is taken here.
    AddNested(result, a.v, DS_KIND_LIST, DS_MARK_LIST);
}

BUILTIN_FUNCTION(F_DsMapAddMap)
{
    BuiltinArguments<3> a(argc, args);
    AddNested(result, a.v, DS_KIND_MAP, DS_MARK_MAP);
}

BUILTIN_FUNCTION(F_DsMapReplace)
{
    BuiltinArguments<3> a(argc, args);
    DsMutexGuard lock;
    if (CDS_Map* map = MapArg(a.v)) {
        Script_ReturnReal(result, map->Replace(&a.v[1], &a.v[2]) ? 1.0 : 0.0);
    }
}

BUILTIN_FUNCTION(F_DsMapReplaceList)
{
    BuiltinArguments<3> a(argc, args);
    DsMutexGuard lock;
    CDS_Map* map = MapArg(a.v);
    if (map == nullptr) {
        return;
    }
    // The nested list is looked up straight in the list table by its int32 index, not through
    // DS_ResolveArg as in AddNested. A missing list raises an error and leaves the map unchanged.
    if (DS_Table(DS_KIND_LIST).Get(KVGetInt32(a.v, 2)) == nullptr) {
        VM_Error("Invalid list index for value");
        return;
    }
    const RValue marked = Marked(&a.v[2], DS_MARK_LIST);
    // The marked copy lives on the stack, so the map has to take its own copy during this call.
    Script_ReturnReal(result, map->Replace(&a.v[1], &marked) ? 1.0 : 0.0);
}

BUILTIN_FUNCTION(F_DsMapReplaceMap)
{
    BuiltinArguments<3> a(argc, args);
    DsMutexGuard lock;
    // The resolved index of the target map is kept for the comparison with the nested one below.
    int32_t index = -1;
    CDS_Map* map = MapArg(a.v, &index);
    if (map == nullptr) {
        return;
    }
    const int32_t nested = KVGetInt32(a.v, 2);
    // Stops a map from being stored in itself: replacing a key of map 3 with map 3 ends here. The
    // test has to be separate from the table lookup, which would find the map's own index and
    // accept it.
    if (nested == index) {
        VM_Error("Unable to use same map for replace");
        return;
    }
    if (DS_Table(DS_KIND_MAP).Get(nested) == nullptr) {
        VM_Error("Invalid map index for value");
        return;
    }
    const RValue marked = Marked(&a.v[2], DS_MARK_MAP);
    Script_ReturnReal(result, map->Replace(&a.v[1], &marked) ? 1.0 : 0.0);
}

BUILTIN_FUNCTION(F_DsMapDelete)
{
    BuiltinArguments<2> a(argc, args);
    DsMutexGuard lock;
    if (CDS_Map* map = MapArg(a.v)) {
        map->Delete(&a.v[1]);
    }
}

BUILTIN_FUNCTION(F_DsMapExists)
{
    BuiltinArguments<2> a(argc, args);
    DsMutexGuard lock;
    if (CDS_Map* map = MapArg(a.v)) {
        Script_ReturnReal(result, map->Exists(&a.v[1]) ? 1.0 : 0.0);
    }
}

BUILTIN_FUNCTION(F_DsMapKeysToArray)
{
    EntriesToArray(result, argc, args, self, true);
}

BUILTIN_FUNCTION(F_DsMapValuesToArray)
{
    EntriesToArray(result, argc, args, self, false);
}

BUILTIN_FUNCTION(F_DsMapFindValue)
{
    BuiltinArguments<2> a(argc, args);
    DsMutexGuard lock;
    if (CDS_Map* map = MapArg(a.v)) {
        const MapEntry* entry = map->Find(&a.v[1]);
        // An absent key gives undefined, the same result as a key that holds undefined;
        // F_DsMapExists asks about the key itself.
        ReturnKey(result, entry != nullptr ? &entry->value : nullptr);
    }
}

BUILTIN_FUNCTION(F_DsMapIsMap)
{
    BuiltinArguments<2> a(argc, args);
    // ReturnMapMark takes the lock, so this built-in does not.
    ReturnMapMark(result, a.v, DS_MARK_MAP);
}

BUILTIN_FUNCTION(F_DsMapIsList)
{
    BuiltinArguments<2> a(argc, args);
    ReturnMapMark(result, a.v, DS_MARK_LIST);
}

BUILTIN_FUNCTION(F_DsMapFindPrevious)
{
    BuiltinArguments<2> a(argc, args);
    DsMutexGuard lock;
    if (CDS_Map* map = MapArg(a.v)) {
        // The key is copied into result while the lock is held. When the map has no key to offer
        // it returns nullptr, which the script sees as undefined; the next, first and last lookups
        // work the same way.
        ReturnKey(result, map->FindPrevious(&a.v[1]));
    }
}

BUILTIN_FUNCTION(F_DsMapFindNext)
{
    BuiltinArguments<2> a(argc, args);
    DsMutexGuard lock;
    if (CDS_Map* map = MapArg(a.v)) {
        ReturnKey(result, map->FindNext(&a.v[1]));
    }
}

BUILTIN_FUNCTION(F_DsMapFindFirst)
{
    BuiltinArguments<1> a(argc, args);
    DsMutexGuard lock;
    if (CDS_Map* map = MapArg(a.v)) {
        ReturnKey(result, map->FindFirst());
    }
}

BUILTIN_FUNCTION(F_DsMapFindLast)
{
    BuiltinArguments<1> a(argc, args);
    DsMutexGuard lock;
    if (CDS_Map* map = MapArg(a.v)) {
        ReturnKey(result, map->FindLast());
    }
}

BUILTIN_FUNCTION(F_DsMapWrite)
{
    BuiltinArguments<1> a(argc, args);
    DsMutexGuard lock;
    if (CDS_Map* map = MapArg(a.v)) {
        char* text = nullptr;
        // The map produces the text through the out pointer, and DS_ReturnText then takes it over
        // for the result; nothing is freed here.
        map->WriteText(&text);
        DS_ReturnText(result, text);
    }
}

BUILTIN_FUNCTION(F_DsMapRead)
{
    BuiltinArguments<3> a(argc, args);
    DsMutexGuard lock;
    if (CDS_Map* map = MapArg(a.v)) {
        const char* text = KVGetString(a.v, 1);
        // Tests the real argument count, so a call with two arguments never reads the third.
        if (argc >= 3) {
            // Read and refused like any int32 argument; the map reader knows the legacy form by itself.
            KVGetInt32(a.v, 2);
        }
        map->ReadText(text);
    }
}
