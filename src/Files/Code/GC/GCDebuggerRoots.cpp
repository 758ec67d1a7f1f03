// The debugger's registered objects and their entry into a pass's roots.
#include "Files/Code/GC/GCDebuggerRoots.h"

#include "Files/Code/GC/GCGeneration.h"
#include "Files/Code/VM/DebuggerLink.h"

namespace {

// Each registration replaces all three entries, and a pass start copies the non-null ones into the
// given record if a debugger is connected at that moment.
KVObjectBase* g_DebuggerRoots[GC_DEBUGGER_ROOT_COUNT] = {};

}  // namespace

void GC_RegisterDebuggerRoots(KVObjectBase* watchInstance, KVObjectBase* firstInspection,
                              KVObjectBase* secondInspection)
{
    g_DebuggerRoots[0] = watchInstance;
    g_DebuggerRoots[1] = firstInspection;
    g_DebuggerRoots[2] = secondInspection;
}

void GCDebuggerRoots_AppendTo(GCGeneration* record)
{
    if (!Debug_IsConnected()) {
        return;
    }
    for (KVObjectBase* object : g_DebuggerRoots) {
        if (object != nullptr) {
            // Forced, because an unforced append skips an object whose generation differs from the
            // record's.
            GCGeneration_AppendObject(record, object, true);
        }
    }
}
