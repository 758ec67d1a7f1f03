// The clearing of all keyboard and mouse state through the input layer's routine.
#include "Files/IO/InputClear.h"

#include <atomic>

namespace {

// Installed at start-up on the main thread, read by reports on any thread.
std::atomic<InputClearRoutine> g_ClearRoutine{nullptr};

}  // namespace

void IO_Clear()
{
    if (InputClearRoutine routine = g_ClearRoutine.load(std::memory_order_acquire)) {
        routine();
    }
}

void IO_SetClearRoutine(InputClearRoutine routine)
{
    g_ClearRoutine.store(routine, std::memory_order_release);
}
