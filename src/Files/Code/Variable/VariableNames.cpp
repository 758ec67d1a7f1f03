// The variable-name registry: a name map, the name array indexed by id - 100000, and the legacy list.
#include "Files/Code/Variable/VariableNames.h"

#include "Files/Code/Value/RefString.h"
#include "Files/Code/Variable/BuiltinVariables.h"
#include "Platform/CHashMap.h"
#include "Platform/MemoryManager.h"

namespace {

// Start sizes: the arrays grow on demand, so these only need to cover engines without game data.
constexpr int32_t kInitialNameCapacity = 8;
constexpr int32_t kInitialGlobalCapacity = 8;
// Counts from the data file only presize the arrays; beyond this they grow on demand instead.
constexpr int32_t kMaxPresize = 1 << 20;
// Largest user index: 100000 + index must stay a positive 32-bit id.
constexpr int32_t kMaxUserIndex = INT32_MAX - VARIABLE_USER_ID_BASE;

// The array owns its strings as well as the block that holds them. Copying the struct copies only
// the pointers, so exactly one NameArray may free them.
struct NameArray {
    char** names = nullptr;
    int32_t count = 0;
    int32_t capacity = 0;
};

// The map and the name array hold separate copies of a registered name, so each side can be freed
// without regard to the other.
struct Registry {
    TextMap* map = nullptr;  // owns its key copies
    NameArray names;         // index = id - 100000
    NameArray globals;       // the compiled game's global variables
    NameArray legacy;        // names of the older data format
    bool legacyFormat = false;
};

Registry g_Registry;

// Runs as the map's release callback. The keys come from String_Duplicate in InsertName, which is
// why the const can be cast away here.
void FreeMapKey(const char** key, int* /*value*/)
{
    MEMORY_FREE(const_cast<char*>(*key));
}

// Makes the map on first use, so names can be looked up before Code_Variable_Init. A plain lookup
// is enough to make it, and Code_Variable_Exists gives true from then on.
TextMap& Map()
{
    if (g_Registry.map == nullptr) {
        g_Registry.map = new TextMap(kInitialNameCapacity);
        g_Registry.map->SetReleaseCallback(&FreeMapKey);
    }
    return *g_Registry.map;
}

void FreeNames(NameArray& array)
{
    for (int32_t i = 0; i < array.count; ++i) {
        MEMORY_FREE(array.names[i]);
    }
    MEMORY_FREE(array.names);
    // Null pointer and zero counts let a following Reserve or Append start again on the same
    // array.
    array = NameArray{};
}

// Changes the capacity only. On failure the old block and capacity stay in place, so the array
// remains usable.
bool Reserve(NameArray& array, int32_t capacity)
{
    void* block = MEMORY_REALLOC(array.names, sizeof(char*) * static_cast<uint64_t>(capacity));
    if (block == nullptr) {
        return false;
    }
    array.names = static_cast<char**>(block);
    array.capacity = capacity;
    return true;
}

// Appends a copy of the name; the array grows to (3 x capacity + 2) / 2 when full. -1 on failure.
int32_t Append(NameArray& array, const char* name)
{
    if (array.count >= kMaxUserIndex) {
        return -1;
    }
    if (array.count == array.capacity) {
        // Worked out in 64 bits because three times a large capacity would overflow an int32. A
        // capacity of 8 grows to 13, then 20; an empty array would get 1 and is raised to 8.
        int64_t capacity = (3 * static_cast<int64_t>(array.capacity) + 2) / 2;
        if (capacity < kInitialNameCapacity) {
            capacity = kInitialNameCapacity;
        }
        if (!Reserve(array, static_cast<int32_t>(capacity < kMaxUserIndex ? capacity : kMaxUserIndex))) {
            return -1;
        }
    }
    array.names[array.count] = String_Duplicate(name);
    return array.count++;
}

int32_t FindIn(const NameArray& array, const char* name)
{
    for (int32_t i = 0; i < array.count; ++i) {
        if (HashMap_StringKeysEqual(array.names[i], name)) {
            return i;
        }
    }
    return -1;
}

// The map takes over the copy only when Insert succeeds; otherwise it still belongs to this
// function and is freed.
void InsertName(const char* name, int32_t id)
{
    char* copy = String_Duplicate(name);
    if (copy != nullptr && !Map().Insert(copy, id)) {
        MEMORY_FREE(copy);
    }
}

// Makes no check for duplicates, so callers look the name up first. The id follows from the
// position: the third name gets index 2 and id 100002.
int32_t Register(const char* name)
{
    int32_t index = Append(g_Registry.names, name);
    if (index < 0) {
        return -1;
    }
    int32_t id = VARIABLE_USER_ID_BASE + index;
    InsertName(name, id);
    return id;
}

// A negative count becomes 0, for which Code_Variable_Init falls back to its start size; 2000000
// is cut to 1048576.
int32_t ClampPresize(int32_t count)
{
    if (count < 0) {
        return 0;
    }
    return count < kMaxPresize ? count : kMaxPresize;
}

uint32_t g_Generation = 0;

}  // namespace

uint32_t Code_Variable_Generation()
{
    return g_Generation;
}

void Code_Variable_Init(int32_t globalCount, int32_t entryCount)
{
    ++g_Generation;
    FreeNames(g_Registry.globals);
    FreeNames(g_Registry.names);
    // The results can be ignored: if a reservation fails, the capacity stays 0 and Append tries
    // again with the first name.
    Reserve(g_Registry.globals, ClampPresize(globalCount) > 0 ? ClampPresize(globalCount) : kInitialGlobalCapacity);
    Reserve(g_Registry.names, ClampPresize(entryCount) > 0 ? ClampPresize(entryCount) : kInitialNameCapacity);
    // The map owns its key copies, and deleting it does not release them.
    if (g_Registry.map != nullptr) {
        g_Registry.map->Reset();
    }
    delete g_Registry.map;
    g_Registry.map = nullptr;
    Map();
}

// Registered names are tried before built-in ones, so a name entered through Code_Variable_AddName
// can hide a built-in.
int32_t Code_Variable_FindOrAdd(KVObjectBase* /*object*/, const char* name)
{
    if (name == nullptr) {
        return -1;
    }
    if (const int* id = Map().Find(name)) {
        return *id;
    }
    int32_t builtin = Variable_BuiltIn_Find(name);
    if (builtin >= 0) {
        return builtin;
    }
    return Register(name);
}

int32_t Code_Variable_Resolve(const char* name)
{
    return Code_Variable_FindOrAdd(nullptr, name);
}

// Uses neither the map nor the name array. Its ids also start at 100000, so the same id can stand
// for different names in the two formats.
int32_t Code_Variable_ResolveLegacy(const char* name)
{
    if (name == nullptr) {
        return -1;
    }
    int32_t builtin = Variable_BuiltIn_Find(name);
    if (builtin >= 0) {
        return builtin;
    }
    int32_t index = FindIn(g_Registry.legacy, name);
    if (index < 0) {
        index = Append(g_Registry.legacy, name);
    }
    // A failed append must stay -1; adding the base would turn it into 99999.
    return index < 0 ? -1 : VARIABLE_USER_ID_BASE + index;
}

int32_t Code_Variable_Find(const char* name)
{
    if (name == nullptr) {
        return -1;
    }
    const int* id = Map().Find(name);
    return id != nullptr ? *id : -1;
}

int32_t Code_Variable_FindAny(KVObjectBase* /*object*/, const char* name)
{
    int32_t id = Code_Variable_Find(name);
    return id >= 0 ? id : Variable_BuiltIn_Find(name);
}

void Code_Variable_AddName(const char* name, int32_t id)
{
    if (name != nullptr) {
        InsertName(name, id);
    }
}

// The text belongs to the registry. Names from the name array or the map stay valid only until the
// next Code_Variable_Init.
const char* Code_Variable_GetName(KVObjectBase* /*scope*/, int32_t id)
{
    if (id < VARIABLE_USER_ID_BASE) {
        return Variable_BuiltIn_GetName(id);
    }
    int32_t index = id - VARIABLE_USER_ID_BASE;
    if (g_Registry.legacyFormat) {
        return index < g_Registry.legacy.count ? g_Registry.legacy.names[index] : "<unknown variable>";
    }
    if (index < g_Registry.names.count) {
        return g_Registry.names.names[index];
    }
    // Names entered with their own ids (Code_Variable_AddName) are only in the map.
    TextMap& map = Map();
    const TextMap::Element* elements = map.GetElements();
    // Hash 0 marks an empty slot. The map is keyed by name, so finding an id means walking the
    // whole table.
    for (int32_t i = map.GetCapacity() - 1; i >= 0; --i) {
        if (elements[i].hash != 0 && elements[i].value == id) {
            return elements[i].key;
        }
    }
    return "<unknown variable>";
}

// Built-ins win here, the reverse of Code_Variable_FindAny, and an unknown name is not registered.
int32_t Code_Variable_FindForDebugger(const char* name, int32_t scopeKind)
{
    int32_t builtin = Variable_BuiltIn_Find(name);
    if (builtin >= 0) {
        return builtin;
    }
    switch (scopeKind) {
    case 0:
    case 1:
    case 2:
    case 4:
        return Code_Variable_Find(name);
    default:
        return -1;
    }
}

// The id comes from the registry, not from the position in the global list, which holds a name
// once however often it is added.
int32_t Code_Variable_AddCompiledGlobal(const char* name)
{
    int32_t id = Code_Variable_FindOrAdd(nullptr, name);
    if (FindIn(g_Registry.globals, name) < 0) {
        Append(g_Registry.globals, name);
    }
    return id;
}

// Affects only how Code_Variable_GetName reads an id; Code_Variable_ResolveLegacy does not consult
// it.
void Code_Variable_SetLegacyFormat(bool legacy)
{
    g_Registry.legacyFormat = legacy;
}

int32_t Code_Variable_Count()
{
    return g_Registry.names.count;
}

void Code_Variable_Shutdown() {}

bool Code_Variable_Exists()
{
    return g_Registry.map != nullptr;
}
