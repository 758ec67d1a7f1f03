// ScopedHook: a hook swapped for the lifetime of a scope, put back however the scope is left.
#pragma once

// Works with every setter that installs a hook and returns the one it replaces
// (VM_SetErrorHandler, Console_SetTextHook, Time_SetTestHook, ...). A swap written as a set, some
// work and a set back would leave the hook installed when the work throws; this cannot.
template <typename Hook>
class ScopedHook {
public:
    using Setter = Hook (*)(Hook);

    ScopedHook(Setter set, Hook hook) : m_set(set), m_previous(set(hook)) {}
    ~ScopedHook() { m_set(m_previous); }
    ScopedHook(const ScopedHook&) = delete;
    ScopedHook& operator=(const ScopedHook&) = delete;

private:
    Setter m_set;
    Hook m_previous;
};
