// VMStackGuard: catches a native stack overflow while the interpreter runs, reports it and ends the process.
#pragma once

#include <cstdint>

// Process exit code after a native stack overflow in the interpreter.
constexpr int VM_STACK_OVERFLOW_EXIT_CODE = 1;

// Held around the dispatch of every interpreter entry. While one is held on the game thread, a
// native stack overflow on that thread (deep native recursion: events run from built-ins, method
// calls) is reported and ends the process with VM_STACK_OVERFLOW_EXIT_CODE. The report runs in a
// vectored exception handler on the stack the thread keeps in reserve for it; it never throws and
// never raises a script error, because nothing on the overflowed stack can be unwound safely.
class VMStackGuard {
public:
    // nestedEntry: the entry runs inside another entry of this thread, whose guard is held.
    explicit VMStackGuard(bool nestedEntry);
    ~VMStackGuard();
    VMStackGuard(const VMStackGuard&) = delete;
    VMStackGuard& operator=(const VMStackGuard&) = delete;

    // Guards held now (on the guarded thread).
    static int32_t Depth();

private:
    bool m_nested = false;  // held inside another guard of the guarded thread
};
