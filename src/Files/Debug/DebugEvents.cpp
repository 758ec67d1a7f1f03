// DebugEvents: the queue of event texts that the debugger takes with its status, kept only while a link exists.
#include "Files/Debug/DebugEvents.h"

#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

#include "Platform/Mutex.h"

namespace {

// The queue's first block; it doubles whenever it is full, up to the capacity.
constexpr size_t kFirstBlockEvents = 64;

struct DebugEvent {
    int32_t category;
    std::string text;
};

struct DebugEventQueue {
    Mutex lock{"DebugEvents"};
    // Oldest first; events before first were taken.
    std::vector<DebugEvent> events;
    size_t first = 0;
    bool overflowed = false;
    bool open = false;
};

DebugEventQueue& Queue()
{
    static DebugEventQueue queue;
    return queue;
}

size_t Queued(const DebugEventQueue& q)
{
    return q.events.size() - q.first;
}

void Append(DebugEventQueue& q, int32_t category, const char* text)
{
    // Taken events make room before the block grows, so it never holds more than the capacity.
    if (q.first > 0 && q.events.size() == q.events.capacity()) {
        q.events.erase(q.events.begin(), q.events.begin() + static_cast<std::ptrdiff_t>(q.first));
        q.first = 0;
    }
    if (q.events.size() == q.events.capacity()) {
        q.events.reserve(q.events.empty() ? kFirstBlockEvents : q.events.capacity() * 2);
    }
    q.events.push_back(DebugEvent{category, text});
}

}  // namespace

void Debug_AddEvent(int32_t category, const char* format, ...)
{
    DebugEventQueue& q = Queue();
    MutexGuard hold(q.lock);
    if (!q.open) {
        return;
    }
    if (Queued(q) >= static_cast<size_t>(kDebugEventCapacity)) {
        q.overflowed = true;
        return;
    }
    char text[kDebugEventTextBytes];
    va_list args;
    va_start(args, format);
    if (std::vsnprintf(text, sizeof text, format, args) < 0) {
        text[0] = '\0';
    }
    va_end(args);
    Append(q, category, text);
}

void Debug_AddEventText(int32_t category, const char* text)
{
    Debug_AddEvent(category, "%s", text != nullptr ? text : "");
}

bool Debug_TakeEvent(int32_t* category, char* text, uint32_t size)
{
    DebugEventQueue& q = Queue();
    MutexGuard hold(q.lock);
    if (Queued(q) == 0) {
        return false;
    }
    const DebugEvent& event = q.events[q.first];
    *category = event.category;
    if (size > 0) {
        std::snprintf(text, size, "%s", event.text.c_str());
    }
    ++q.first;
    return true;
}

int32_t Debug_EventCount()
{
    DebugEventQueue& q = Queue();
    MutexGuard hold(q.lock);
    return static_cast<int32_t>(Queued(q));
}

bool Debug_EventsOverflowed()
{
    DebugEventQueue& q = Queue();
    MutexGuard hold(q.lock);
    return q.overflowed;
}

void Debug_ClearEvents()
{
    DebugEventQueue& q = Queue();
    MutexGuard hold(q.lock);
    q.events.clear();
    q.events.shrink_to_fit();
    q.first = 0;
    q.overflowed = false;
}

bool Debug_SetEventQueueOpen(bool open)
{
    DebugEventQueue& q = Queue();
    MutexGuard hold(q.lock);
    const bool previous = q.open;
    q.open = open;
    return previous;
}
