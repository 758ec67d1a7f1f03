// The frame every ds_ built-in shares: argument resolution, the legacy flag, precision and existence.
#include "Files/DS/Builtins/DsBuiltins.h"

#include "Files/DS/DsValue.h"
#include "Platform/MemoryManager.h"

void* DS_ResolveArg(RValue* args, int argument, DsKind kind, int32_t* resolved)
{
    DsSlotTable& table = DS_Table(kind);
    // Count before slots (see DsSlotTable::Slots): another thread may grow the table meanwhile.
    const int32_t count = table.Count();
    void* const* slots = table.Slots();
    const int32_t index = KVGetRef(args, argument, DS_KindTag(kind), count, slots, false, false);
    if (resolved != nullptr) {
        *resolved = index;
    }
    // The error may return (suppressed errors, other threads): the slot is looked at again.
    return table.Get(index);
}

int32_t DS_ResolveIndexArg(RValue* args, int index, DsKind kind)
{
    DsSlotTable& table = DS_Table(kind);
    const int32_t resolved = KVGetRef(args, index, DS_KindTag(kind), table.Count(), nullptr, false, false);
    return resolved >= 0 && resolved < table.Count() ? resolved : -1;
}

bool DS_LegacyArgument(int argc, RValue* args)
{
    return argc == 3 && KVGetInt32(args, 2) > 0;
}

void DS_ReturnText(RValue& result, char* text)
{
    Script_ReturnString(result, text != nullptr ? text : "");
    if (text != nullptr) {
        MEMORY_FREE(text);
    }
}

BUILTIN_FUNCTION(F_DsSetPrecision)
{
    BuiltinArguments<1> a(argc, args);
    DS_SetPrecision(KVGetReal(a.v, 0));
}

BUILTIN_FUNCTION(F_DsExists)
{
    BuiltinArguments<2> a(argc, args);
    Script_ReturnBool(result, false);
    if (a.v[0].Kind() == KIND_UNDEFINED) {
        return;
    }
    Script_ReturnBool(result, DS_Exists(&a.v[0], KVGetInt32(a.v, 1)));
}

void DS_ReturnValueOrUndefined(RValue& result, const RValue* value)
{
    RValue undefined = RValue_MakeUndefined();
    RValue_Set(&result, value != nullptr ? value : &undefined);
}
