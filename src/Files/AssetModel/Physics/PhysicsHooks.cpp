// The hooks the physics library's build settings name: its memory from the memory manager, its log and its checks.
#include <cstdarg>
#include <cstdio>

#include <box2d/box2d.h>

#include "Files/Support/Support_Assert.h"
#include "Platform/Console.h"
#include "Platform/MemoryManager.h"

namespace {

// Longest log line the library writes in one piece.
constexpr size_t PHYSICS_LOG_BYTES = 512;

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

// A broken invariant of the library: logged in the game, fatal where checks are on (the tests).
void Physics_AssertHook(const char* expression, const char* file, int line)
{
    ErrorConsole->Output("Physics check failed: %s (%s:%d)\n", expression, file, line);
    if (Support_AssertionsActive()) {
        Support_AssertionFailed(expression, file, line);
    }
}
