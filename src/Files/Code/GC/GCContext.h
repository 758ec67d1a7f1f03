// The collector's context stack: the object currently being written into, for the write barrier.
#pragma once

#include <cstdint>

class KVObjectBase;

// Pushes the object (null allowed); does nothing while the collector is disabled.
void GC_PushContext(KVObjectBase* object);

// Pops count entries, never below an empty stack; returns the new depth.
int32_t GC_PopContext(int32_t count = 1);

// Entries on the stack now.
int32_t GC_GetContextDepth();

// The stack itself (game thread only), read inline by the value copies' write barrier.
extern KVObjectBase** g_GCContextStack;
extern int32_t g_GCContextDepth;

// The innermost context object, or null.
inline KVObjectBase* GC_GetContext()
{
    return g_GCContextDepth > 0 ? g_GCContextStack[g_GCContextDepth - 1] : nullptr;
}

// The innermost context object, or the global object when there is none.
KVObjectBase* GC_GetContextOrGlobal();

// Pushes for one scope and pops on exit (also when an error unwinds through it); pops only what it pushed.
class GCContextScope {
public:
    explicit GCContextScope(KVObjectBase* object);
    ~GCContextScope();
    GCContextScope(const GCContextScope&) = delete;
    GCContextScope& operator=(const GCContextScope&) = delete;

private:
    bool m_pushed;
};
