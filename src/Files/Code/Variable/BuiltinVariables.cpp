// The built-in variable table and its name map.
#include "Files/Code/Variable/BuiltinVariables.h"

#include "Files/Code/Value/RefString.h"
#include "Files/Code/Variable/GlobalVariables.h"
#include "Files/Support/Support_MessageBox.h"
#include "Platform/CHashMap.h"
#include "Platform/MemoryManager.h"

// Keeps the built-in variables in a fixed array filled from the front, with a hash map leading
// from name to index. That index is the variable's id, so entries are not moved or removed singly.
// The count bounds the id checks and is the next free slot. Clearing resets table, map, count and
// boundary together, after which registration starts again at id 0.
int32_t g_VariableBuiltInCount = 0;

namespace {

BuiltinVariable g_Table[BUILTIN_VARIABLE_CAPACITY];
int32_t g_InstanceBoundary = -1;  // -1: not marked yet

TextMap& NameMap()
{
    // Made on first use and not deleted, so it does not depend on the order of static construction
    // or destruction.
    static TextMap* map = new TextMap();
    return *map;
}

}  // namespace

void Variable_BuiltIn_Add(const char* name, BuiltinVariableGetter getter, BuiltinVariableSetter setter)
{
    if (g_VariableBuiltInCount >= BUILTIN_VARIABLE_CAPACITY) {
        Support_MessageBox("INTERNAL ERROR: Adding too many variables");
        return;
    }
    BuiltinVariable& entry = g_Table[g_VariableBuiltInCount];
    entry.name = String_Duplicate(name);
    entry.getter = getter;
    entry.setter = setter;
    entry.canSet = setter != nullptr ? 1 : 0;
    // Must precede the increment: the count is still this entry's own index.
    NameMap().Insert(entry.name, g_VariableBuiltInCount);
    ++g_VariableBuiltInCount;
}

int32_t Variable_BuiltIn_Find(const char* name)
{
    if (name == nullptr) {
        return -1;
    }
    const int* id = NameMap().Find(name);
    return id != nullptr ? *id : -1;
}

const char* Variable_BuiltIn_GetName(int32_t id)
{
    if (id < 0 || id >= g_VariableBuiltInCount) {
        return "<unknown built-in variable>";
    }
    return g_Table[id].name;
}

const BuiltinVariable* Variable_BuiltIn_Get(int32_t id)
{
    return id >= 0 && id < g_VariableBuiltInCount ? &g_Table[id] : nullptr;
}

bool Variable_BuiltIn_Get(CInstance* self, int32_t id, int32_t arrayIndex, RValue* out)
{
    // The old content is released first, so out must hold a valid value on entry.
    RValue_Free(out);
    RValue_SetUnset(out);
    const BuiltinVariable* entry = Variable_BuiltIn_Get(id);
    return entry != nullptr && entry->getter != nullptr && entry->getter(self, arrayIndex, out);
}

void Variable_BuiltIn_MarkInstanceBoundary()
{
    g_InstanceBoundary = g_VariableBuiltInCount;
}

int32_t Variable_BuiltIn_InstanceCount()
{
    // With 3 variables added, the mark set and 2 more added, this gives 3; unmarked it gives 5.
    return g_InstanceBoundary >= 0 ? g_InstanceBoundary : g_VariableBuiltInCount;
}

void Variable_BuiltIn_Clear()
{
    NameMap().Empty();
    for (int32_t i = 0; i < g_VariableBuiltInCount; ++i) {
        MEMORY_FREE(g_Table[i].name);
        g_Table[i] = BuiltinVariable{};
    }
    g_VariableBuiltInCount = 0;
    g_InstanceBoundary = -1;
}

void Variable_ReleaseTables()
{
    Variable_BuiltIn_Clear();
    Variable_Global_Release();
}
