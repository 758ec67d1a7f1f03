// Extension function table: the names of all extension functions in one array, in load order.
#include "Files/Extension/ExtensionTable.h"

#include "Files/Extension/DLL_RFunction.h"
#include "Files/Extension/ExtensionBinding.h"
#include "Files/Extension/ExtensionPackage.h"

#include "Platform/Console.h"

#include "Platform/MemoryManager.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace {

// First size of the name array: games use few extension functions.
constexpr int32_t kFirstFunctionCapacity = 16;

const char** s_functionNames = nullptr;
int32_t s_functionCount = 0;
int32_t s_functionCapacity = 0;

}  // namespace

int32_t Extension_AddFunction(const char* name)
{
    if (s_functionCount == s_functionCapacity) {
        int32_t capacity = s_functionCapacity == 0 ? kFirstFunctionCapacity : s_functionCapacity * 2;
        void* grown = MEMORY_REALLOC(s_functionNames, static_cast<uint64_t>(capacity) * sizeof(const char*));
        if (grown == nullptr) {
            return -1;
        }
        s_functionNames = static_cast<const char**>(grown);
        s_functionCapacity = capacity;
    }
    s_functionNames[s_functionCount] = name;
    return s_functionCount++;
}

bool Extension_SetFunction(int32_t index, const char* name)
{
    if (index < 0) return false;
    while (s_functionCount <= index) {
        if (Extension_AddFunction(nullptr) < 0) return false;
    }
    s_functionNames[index] = name;
    return true;
}

int32_t Extension_FindFunction(const char* name)
{
    if (name == nullptr || name[0] == '\0') {
        return -1;
    }
    for (int32_t i = 0; i < s_functionCount; ++i) {
        if (s_functionNames[i] != nullptr && std::strcmp(s_functionNames[i], name) == 0) {
            return i;
        }
    }
    return -1;
}

const char* Extension_GetFunctionName(int32_t index)
{
    if (index < 0 || index >= s_functionCount) {
        return nullptr;
    }
    return s_functionNames[index];
}

int32_t Extension_FunctionCount()
{
    return s_functionCount;
}

void Extension_ClearFunctions()
{
    MEMORY_FREE(s_functionNames);
    s_functionNames = nullptr;
    s_functionCount = 0;
    s_functionCapacity = 0;
}

namespace {

// The EXTN payload the pre-scan met.
const uint8_t* s_extensionPayload = nullptr;
uint32_t s_extensionLength = 0;

}  // namespace

bool Extension_Load(const uint8_t* payload, uint32_t length, const uint8_t*)
{
    s_extensionPayload = payload;
    s_extensionLength = length;
    // The packages; a chunk whose own list does not fit leaves none. Then their native functions.
    Extension_LoadChunk(payload, length);
    Extension_BindNatives();
    return true;
}

void Extension_CallInitFunction(const char* fileList, const char* functionName, const char* argument)
{
    const std::string list = fileList != nullptr ? fileList : "";
    size_t start = 0;
    while (start <= list.size()) {
        const size_t end = std::min(list.find('|', start), list.size());
        const std::string piece = list.substr(start, end - start);
        if (!piece.empty() && DLL_FileExists(piece.c_str())) {
            DLL_LoadAndCall(piece.c_str(), functionName, argument);
            return;
        }
        start = end + 1;
    }
    ErrorConsole->Output("Failed to initialized extension, tried files: %s.\n", list.c_str());
}
