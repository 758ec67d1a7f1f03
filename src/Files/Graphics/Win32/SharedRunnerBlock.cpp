// The shared runner block: a small inheritable file mapping holding the window settings record.
#include "Files/Graphics/Win32/SharedRunnerBlock.h"

#include "Platform/Console.h"

#include <windows.h>

#include <cstdio>
#include <cstring>

namespace {

const char kHandleVariable[] = "TANDREL_RUNNER_BLOCK_HANDLE";
// Characters read from the handle variable: a 64-bit handle in hexadecimal fits with room to spare.
constexpr DWORD kHandleTextLength = 32;

// The values are positional and must follow the field order of WindowSettings. -1 stands for
// "none" in the remembered windowed size and the four limits, and the lone 1 is focus.
constexpr WindowSettings kDefaults = {
    640, 480, 640, 480, 0, 0, -1, -1, 0, 0, 0, 0, -1, -1, -1, -1, 1, 0, 0, 0, 0, 0, 0, 0, 0, {}};

struct SharedRunnerBlockState {
    // The block pointer starts at the private copy, so SharedRunnerBlock_Get returns a usable
    // record before Init and also after a failed mapping.
    WindowSettings privateCopy = kDefaults;
    WindowSettings* block = &privateCopy;
    HANDLE mapping = nullptr;
    bool blockAvailable = false;
    bool createdHere = true;
};

SharedRunnerBlockState g_Block;

// The handle text: hexadecimal digits only, fitting 64 bits.
bool ParseHandle(const char* text, uint64_t* value)
{
    constexpr int kMaxDigits = 16;
    int digits = 0;
    uint64_t parsed = 0;
    for (const char* c = text; *c != '\0'; ++c, ++digits) {
        const char ch = *c;
        int digit = ch >= '0' && ch <= '9' ? ch - '0'
                    : ch >= 'a' && ch <= 'f' ? ch - 'a' + 10
                    : ch >= 'A' && ch <= 'F' ? ch - 'A' + 10
                                             : -1;
        // The digit count is checked before the shift, so a 17th digit is refused instead of
        // pushing the top bits out. Leading zeros count as digits too. "1A4" gives 420, and an
        // empty text fails at the end.
        if (digit < 0 || digits >= kMaxDigits) {
            return false;
        }
        parsed = (parsed << 4) | static_cast<uint64_t>(digit);
    }
    *value = parsed;
    return digits > 0;
}

// Returns false only when the variable is missing or empty, which lets Init create a block. Once a
// handle was announced, failing to map it ends the process rather than falling back to defaults.
bool InheritBlock()
{
    char text[kHandleTextLength] = {};
    const DWORD length = GetEnvironmentVariableA(kHandleVariable, text, kHandleTextLength);
    if (length == 0) {
        return false;
    }
    uint64_t handle = 0;
    void* view = nullptr;
    // A text that is too long or not a handle cannot be mapped either.
    if (length < kHandleTextLength && ParseHandle(text, &handle)) {
        view = MapViewOfFile(reinterpret_cast<HANDLE>(static_cast<uintptr_t>(handle)), FILE_MAP_ALL_ACCESS, 0, 0,
                             sizeof(WindowSettings));
    } else {
        SetLastError(ERROR_INVALID_HANDLE);
    }
    g_Block.createdHere = false;
    // Removed from this process once read, so that a child started later does not pick it up
    // unless SharedRunnerBlock_PublishHandle sets it again.
    SetEnvironmentVariableA(kHandleVariable, nullptr);
    if (view == nullptr) {
        ErrorConsole->Output("Unable to map inherited SharedRunnerBlock (error %u)!\n",
                             static_cast<unsigned>(GetLastError()));
        ExitProcess(1);
    }
    // The handle is kept so that this runner can publish the same block to the next one.
    g_Block.mapping = reinterpret_cast<HANDLE>(static_cast<uintptr_t>(handle));
    g_Block.block = static_cast<WindowSettings*>(view);
    g_Block.blockAvailable = true;
    return true;
}

void CreateBlock()
{
    // The TRUE makes the handle inheritable; without it the published number would mean nothing in
    // the child.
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
    // Only a new block gets the defaults. An inherited one keeps the settings its previous runner
    // left in it.
    memcpy(view, &kDefaults, sizeof(WindowSettings));
    g_Block.mapping = mapping;
    g_Block.block = static_cast<WindowSettings*>(view);
    g_Block.blockAvailable = true;
}

}  // namespace

void SharedRunnerBlock_Init()
{
    // A second call must not replace a mapped block, since pointers to the record may already be
    // held.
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

void SharedRunnerBlock_PublishHandle()
{
    if (!g_Block.blockAvailable) {
        return;
    }
    char text[kHandleTextLength] = {};
    // Upper-case hexadecimal without a prefix, the form ParseHandle accepts.
    snprintf(text, sizeof text, "%llX", static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(g_Block.mapping)));
    SetEnvironmentVariableA(kHandleVariable, text);
}

void SharedRunnerBlock_ClearHandle()
{
    SetEnvironmentVariableA(kHandleVariable, nullptr);
}

// Offsets 80 and 88 are read and written by two processes at once during the hand-over.
void SharedRunnerBlock_SetChildThreadId(uint32_t threadId)
{
    InterlockedExchange(reinterpret_cast<volatile LONG*>(&g_Block.block->childMainThreadId), static_cast<LONG>(threadId));
}

uint32_t SharedRunnerBlock_GetChildThreadId()
{
    // An atomic read: comparing with 0 and storing 0 never changes the field.
    return static_cast<uint32_t>(
        InterlockedCompareExchange(reinterpret_cast<volatile LONG*>(&g_Block.block->childMainThreadId), 0, 0));
}

void SharedRunnerBlock_HandOver()
{
    InterlockedIncrement(reinterpret_cast<volatile LONG*>(&g_Block.block->handOverCounter));
}

uint32_t SharedRunnerBlock_GetHandOverCount()
{
    return static_cast<uint32_t>(
        InterlockedCompareExchange(reinterpret_cast<volatile LONG*>(&g_Block.block->handOverCounter), 0, 0));
}

bool SharedRunnerBlock_CreatedHere()
{
    return g_Block.createdHere;
}

void SharedRunnerBlock_ResetForTest()
{
    g_Block.privateCopy = kDefaults;
    // An existing mapping stays in use and is overwritten with the defaults, which any process
    // sharing it sees as well.
    if (!g_Block.blockAvailable) {
        g_Block.block = &g_Block.privateCopy;
    } else {
        memcpy(g_Block.block, &kDefaults, sizeof(WindowSettings));
    }
}
