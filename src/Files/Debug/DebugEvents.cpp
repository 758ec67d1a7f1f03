// DebugEvents: a bounded queue of event texts that the debugger link sends when it runs.
#include "Files/Debug/DebugEvents.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "Platform/Mutex.h"

namespace {

// Events kept while no debugger reads them: enough for a burst of room switches, small enough that
// a long run without a debugger holds little.
constexpr int32_t kEventCapacity = 64;
// Longest event text kept (room names are short).
constexpr uint32_t kEventTextBytes = 256;

struct DebugEvent {
    int32_t category;
    char text[kEventTextBytes];
};

struct DebugEventQueue {
    Mutex lock{"DebugEvents"};
    DebugEvent events[kEventCapacity];
    int32_t first = 0;
    int32_t count = 0;
};

DebugEventQueue& Queue()
{
    static DebugEventQueue queue;
    return queue;
}

}  // namespace

void Debug_AddEvent(int32_t category, const char* format, ...)
{
    DebugEventQueue& q = Queue();
    MutexGuard hold(q.lock);
    if (q.count == kEventCapacity) {
        q.first = (q.first + 1) % kEventCapacity;
        --q.count;
    }
    DebugEvent& event = q.events[(q.first + q.count) % kEventCapacity];
    event.category = category;
    va_list args;
    va_start(args, format);
    if (std::vsnprintf(event.text, sizeof event.text, format, args) < 0) {
        event.text[0] = '\0';
    }
    va_end(args);
    ++q.count;
}

void Debug_AddEventText(int32_t category, const char* text)
{
    Debug_AddEvent(category, "%s", text);
}

bool Debug_TakeEvent(int32_t* category, char* text, uint32_t size)
{
    DebugEventQueue& q = Queue();
    MutexGuard hold(q.lock);
    if (q.count == 0) {
        return false;
    }
    const DebugEvent& event = q.events[q.first];
    *category = event.category;
    std::snprintf(text, size, "%s", event.text);
    q.first = (q.first + 1) % kEventCapacity;
    --q.count;
    return true;
}

void Debug_ClearEvents()
{
    DebugEventQueue& q = Queue();
    MutexGuard hold(q.lock);
    q.first = 0;
    q.count = 0;
}
