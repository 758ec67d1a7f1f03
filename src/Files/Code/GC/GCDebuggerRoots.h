// The debugger's objects that stay alive while a debugger is connected: the collector's hook for them.
#pragma once

#include <cstdint>

class KVObjectBase;
struct GCGeneration;

// The watch instance and the two inspection objects.
constexpr int32_t GC_DEBUGGER_ROOT_COUNT = 3;

// The debugger names its objects once it has made them, and again whenever one changes or goes
// (null for none). While a debugger is connected every pass keeps them and what they reach.
void GC_RegisterDebuggerRoots(KVObjectBase* watchInstance, KVObjectBase* firstInspection,
                              KVObjectBase* secondInspection);

// Pass start: while a debugger is connected, appends the registered objects to the record's extra
// roots of the pass.
void GCDebuggerRoots_AppendTo(GCGeneration* record);
