// The recursion guard: the sorted set of containers being printed, so that cycles are detected.
#pragma once

#include <cstdint>

// Inserts the object keeping the order (after equal entries); returns its position.
int32_t RecursionGuard_Push(const void* object);

// True when the object is in the guard.
bool RecursionGuard_Contains(const void* object);

// Removes the object; an object that is not there is reported on the error console.
void RecursionGuard_Pop(int32_t position, const void* object);

// Entries currently held (for checks).
int32_t RecursionGuard_Count();

// Holds a container on the guard for one scope.
class RecursionGuardScope {
public:
    explicit RecursionGuardScope(const void* container)
        : m_container(container), m_position(RecursionGuard_Push(container))
    {
    }
    ~RecursionGuardScope() { RecursionGuard_Pop(m_position, m_container); }
    RecursionGuardScope(const RecursionGuardScope&) = delete;
    RecursionGuardScope& operator=(const RecursionGuardScope&) = delete;

private:
    const void* m_container;
    int32_t m_position;
};
