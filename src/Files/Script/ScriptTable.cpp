// Script name table: a growable array of names in slot order, searched by name.
#include "Files/Script/ScriptTable.h"

#include "Platform/MemoryManager.h"

#include <cstring>

namespace {

// First size of the name array: a small game's scripts fit without a second allocation.
constexpr int32_t kFirstNameCapacity = 64;

const char** s_names = nullptr;
int32_t s_count = 0;
int32_t s_capacity = 0;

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
    // Empty slots keep a placeholder name but are never found by it.
    s_names[s_count] = name;
    return s_count++;
}

int32_t Script_FindIndex(const char* name)
{
    if (name == nullptr || name[0] == '\0') {
        return -1;
    }
    // From the last slot down, so a name given twice finds its later slot.
    for (int32_t i = s_count - 1; i >= 0; --i) {
        if (s_names[i] != nullptr && std::strcmp(s_names[i], name) == 0) {
            return i;
        }
    }
    return -1;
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
    MEMORY_FREE(s_names);
    s_names = nullptr;
    s_count = 0;
    s_capacity = 0;
}
