// The shared runner block: a small inheritable file mapping holding the window settings record.
#include "Files/Graphics/Win32/SharedRunnerBlock.h"

#include "Platform/Console.h"

#include <windows.h>

#include <cstdlib>
#include <cstring>

namespace {

const char kHandleVariable[] = "TANDREL_RUNNER_BLOCK_HANDLE";
// Characters read from the handle variable: a 64-bit handle in hexadecimal fits with room to spare.
constexpr DWORD kHandleTextLength = 32;

constexpr WindowSettings kDefaults = {
    640, 480, 640, 480, 0, 0, -1, -1, 0, 0, 0, 0, -1, -1, -1, -1, 1, 0, 0, 0, 0, 0, 0, 0, 0, {}};

struct SharedRunnerBlockState {
    WindowSettings privateCopy = kDefaults;
    WindowSettings* block = &privateCopy;
    HANDLE mapping = nullptr;
    bool blockAvailable = false;
    bool createdHere = true;
};

SharedRunnerBlockState g_Block;

bool InheritBlock()
{
    char text[kHandleTextLength] = {};
    const DWORD length = GetEnvironmentVariableA(kHandleVariable, text, kHandleTextLength);
    if (length == 0 || length >= kHandleTextLength) {
        return false;
    }
    HANDLE mapping = reinterpret_cast<HANDLE>(static_cast<uintptr_t>(strtoull(text, nullptr, 16)));
    void* view = MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 0, sizeof(WindowSettings));
    if (view == nullptr) {
        ErrorConsole->Output("Unable to map inherited SharedRunnerBlock (error %u)!\n",
                             static_cast<unsigned>(GetLastError()));
        ExitProcess(1);
    }
    g_Block.mapping = mapping;
    g_Block.block = static_cast<WindowSettings*>(view);
    g_Block.createdHere = false;
    g_Block.blockAvailable = true;
    SetEnvironmentVariableA(kHandleVariable, nullptr);
    return true;
}

void CreateBlock()
{
    SECURITY_ATTRIBUTES inherit = {sizeof(inherit), nullptr, TRUE};
    HANDLE mapping = CreateFileMappingW(INVALID_HANDLE_VALUE, &inherit, PAGE_READWRITE, 0,
                                        sizeof(WindowSettings), nullptr);
    if (mapping == nullptr) {
        ErrorConsole->Output(
            "Unable to create file mapping for SharedRunnerBlock (error %u), game_change() will be unavailable\n",
            static_cast<unsigned>(GetLastError()));
        return;
    }
    void* view = MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 0, sizeof(WindowSettings));
    if (view == nullptr) {
        ErrorConsole->Output("Unable to map SharedRunnerBlock (error %u), game_change() will be unavailable\n",
                             static_cast<unsigned>(GetLastError()));
        CloseHandle(mapping);
        return;
    }
    memcpy(view, &kDefaults, sizeof(WindowSettings));
    g_Block.mapping = mapping;
    g_Block.block = static_cast<WindowSettings*>(view);
    g_Block.blockAvailable = true;
}

}  // namespace

void SharedRunnerBlock_Init()
{
    if (g_Block.blockAvailable) {
        return;
    }
    if (!InheritBlock()) {
        CreateBlock();
    }
}

WindowSettings* SharedRunnerBlock_Get()
{
    return g_Block.block;
}

bool SharedRunnerBlock_CreatedHere()
{
    return g_Block.createdHere;
}

void SharedRunnerBlock_ResetForTest()
{
    g_Block.privateCopy = kDefaults;
    if (!g_Block.blockAvailable) {
        g_Block.block = &g_Block.privateCopy;
    } else {
        memcpy(g_Block.block, &kDefaults, sizeof(WindowSettings));
    }
}
