// The hooks the physics library's build settings name: its memory from the memory manager, its log and its checks.
#include "Files/AssetModel/Physics/PhysicsHooks.h"

#include <cstdarg>
#include <cstdio>

#include <box2d/box2d.h>

#include "Files/Code/Script.h"
#include "Platform/Console.h"
#include "Platform/MemoryManager.h"

namespace {

// Longest log line the library writes in one piece.
constexpr size_t PHYSICS_LOG_BYTES = 512;
// Longest failed-check text kept (the library's checks are short expressions).
constexpr size_t PHYSICS_CHECK_BYTES = 256;

struct FailedChecks {
    bool reporting = false;
    bool pending = false;
    char text[PHYSICS_CHECK_BYTES] = {};
};

FailedChecks g_Checks;

}  // namespace

void* Physics_Alloc(int32 size)
{
    return MEMORY_ALLOC(static_cast<size_t>(size));
}

void Physics_Free(void* mem)
{
    MEMORY_FREE(mem);
}

void Physics_Log(const char* format, va_list args)
{
    char text[PHYSICS_LOG_BYTES];
    std::vsnprintf(text, sizeof text, format, args);
    DebugConsole->Output("%s", text);
}

// Called by the library with the text of a check that failed; it must return for the library to
// finish the call (and unlock its world).
void Physics_AssertHook(const char* expression, const char*, int)
{
    if (!g_Checks.reporting || g_Checks.pending) {
        return;
    }
    std::snprintf(g_Checks.text, sizeof g_Checks.text, "%s", expression);
    g_Checks.pending = true;
}

void Physics_SetAssertReporting(bool on)
{
    g_Checks.reporting = on;
    g_Checks.pending = false;
}

bool Physics_GetAssertReporting()
{
    return g_Checks.reporting;
}

void Physics_RaiseFailedCheck()
{
    if (!g_Checks.pending) {
        return;
    }
    g_Checks.pending = false;
    VM_Error("%s", g_Checks.text);
}
