// Script name table: a growable array of names in slot order and a map from name to slot.
#include "Files/Script/ScriptTable.h"

#include "Platform/CHashMap.h"
#include "Platform/MemoryManager.h"

namespace {

// First size of the name array: a small game's scripts fit without a second allocation.
constexpr int32_t kFirstNameCapacity = 64;

const char** s_names = nullptr;
int32_t s_count = 0;
int32_t s_capacity = 0;

// Name to slot index, made by the first named slot.
using ScriptNameMap = CHashMap<const char*, int32_t>;
ScriptNameMap* s_nameMap = nullptr;

bool EnsureRoomForOneMore()
{
    if (s_count < s_capacity) {
        return true;
    }
    int32_t capacity = s_capacity == 0 ? kFirstNameCapacity : s_capacity * 2;
    void* grown = MEMORY_REALLOC(s_names, static_cast<uint64_t>(capacity) * sizeof(const char*));
    if (grown == nullptr) {
        return false;
    }
    s_names = static_cast<const char**>(grown);
    s_capacity = capacity;
    return true;
}

}  // namespace

int32_t Script_AddName(const char* name)
{
    if (!EnsureRoomForOneMore()) {
        return -1;
    }
    s_names[s_count] = name;
    // Empty slots keep a placeholder name but are never found by it; a name given again moves to
    // the later slot.
    if (name != nullptr) {
        if (s_nameMap == nullptr) {
            s_nameMap = new ScriptNameMap();
        }
        s_nameMap->Insert(name, s_count);
    }
    return s_count++;
}

int32_t Script_FindIndex(const char* name)
{
    if (name == nullptr || name[0] == '\0' || s_nameMap == nullptr) {
        return -1;
    }
    const int32_t* index = s_nameMap->Find(name);
    return index != nullptr ? *index : -1;
}

const char* Script_GetSlotName(int32_t index)
{
    if (index < 0 || index >= s_count) {
        return nullptr;
    }
    return s_names[index] != nullptr ? s_names[index] : SCRIPT_MISSING_NAME;
}

int32_t Script_NameCount()
{
    return s_count;
}

void Script_ClearNames()
{
    delete s_nameMap;
    s_nameMap = nullptr;
    MEMORY_FREE(s_names);
    s_names = nullptr;
    s_count = 0;
    s_capacity = 0;
}
